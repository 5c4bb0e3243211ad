/*
 * Checks how a key packs two 32-bit numbers into 64 bits, with the group in the upper half and the
 * entity in the lower. Validity needs both halves to be zero or more, and ordering and equality
 * follow from both halves.
 */
#include <Kelvora/Engine/ECS/EntityKey.hpp>

#include <gtest/gtest.h>

using Kelvora::Engine::ECS::EntityKey;

TEST(EntityKey, HalvesValidityAndText) {
  struct Case {
    int entityId, groupId;
    bool valid;
    const char* text;
  };
  const Case cases[] = {
      {5, 2, true, "(5, 2)"},
      {0, 0, true, "(0, 0)"},
      {-1, 0, false, "(-1, 0)"},
      {0, -1, false, "(0, -1)"},
      {-1, -1, false, "(-1, -1)"},
      {2147483647, 2147483647, true, "(2147483647, 2147483647)"},
      {-2147483647 - 1, 3, false, "(-2147483648, 3)"},
  };
  for (const auto& c : cases) {
    const EntityKey key(c.entityId, c.groupId);
    EXPECT_EQ(key.EntityId(), c.entityId) << c.text;
    // For (-1, 0) this shows that the sign of the entity id does not spill into the group half.
    EXPECT_EQ(key.GroupId(), c.groupId) << c.text;
    EXPECT_EQ(key.IsValid(), c.valid) << c.text;
    EXPECT_EQ(key.ToString(), c.text);
    EXPECT_EQ(key.groupIdentifier, EntityKey::MakeIdentifier(c.entityId, c.groupId));
    EXPECT_EQ(static_cast<int>(key), c.entityId);
    EXPECT_EQ(EntityKey(key.groupIdentifier), key);
  }
  // Group 2 gives 2 * 4294967296, and adding entity 5 makes 8589934597.
  EXPECT_EQ(EntityKey(5, 2).groupIdentifier, (std::int64_t{2} << 32) | 5);
  EXPECT_EQ(EntityKey::Invalid(), EntityKey(-1, -1));
  EXPECT_FALSE(EntityKey::Invalid().IsValid());
}

TEST(EntityKey, OrdersByGroupThenEntity) {
  // The group decides first, so entity 5 of group 0 sorts before entity 0 of group 1.
  EXPECT_EQ(EntityKey(5, 0).CompareTo(EntityKey(0, 1)), -1);
  EXPECT_EQ(EntityKey(0, 1).CompareTo(EntityKey(5, 0)), 1);
  EXPECT_EQ(EntityKey(3, 3).CompareTo(EntityKey(3, 3)), 0);
  EXPECT_LT(EntityKey(5, 0), EntityKey(0, 1));
  EXPECT_LT(EntityKey(1, 4), EntityKey(2, 4));
  EXPECT_TRUE(EntityKey::Equals(EntityKey(1, 2), EntityKey(1, 2)));
  EXPECT_NE(EntityKey(1, 2), EntityKey(2, 1));
  EXPECT_EQ(EntityKey::GetHashCode(EntityKey(1, 2)), EntityKey(1, 2).GetHashCode());
}
