/*
 * Exercises the simulation frame through its public calls: versioned entity references, component
 * storage, singletons, filters, frame-allocated containers, globals and player slots, plus the
 * random session, bit stream and command registry used beside it. The fixture registers the shared
 * test types first, because a frame rejects component types registered after it was built. Tests
 * that need a Frame then make their own from Config(), so nothing stored in one reaches the next.
 * Within a test, entities are created, given components and read back by reference or filter, and
 * destroys take full effect only at CommitDestroys.
 */
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

#include "TestWorld.h"

using namespace Simkit;
using namespace TestWorld;

namespace {
class FrameTest : public ::testing::Test {
 protected:
  // Runs before every test in the fixture, so Register has to accept repeated calls in one
  // process. It must come before any Frame is constructed.
  void SetUp() override { TestWorld::Register(); }
};
}  // namespace

TEST_F(FrameTest, EntitiesHaveVersionedReferencesAndDeferredDestroy) {
  Frame f(Config());
  EXPECT_FALSE(f.Exists(EntityRef::None));
  const EntityRef a = f.Create();
  const EntityRef b = f.Create();
  EXPECT_EQ(a, (EntityRef{0, 1}));  // index 0 is a real entity; only {0, 0} is none
  // References from outside (a command, a snapshot) may name any index.
  for (const EntityRef bad : {EntityRef{-1, 1}, EntityRef{-64, 1}, EntityRef{INT32_MIN, 1}, EntityRef{64, 1}})
    EXPECT_FALSE(f.Exists(bad)) << bad.Index;
  EXPECT_TRUE(a.IsValid());
  EXPECT_EQ(b.Index, 1);
  // Destroy only marks the entity. Its Tag stays readable through the same reference until
  // CommitDestroys, so code still holding a keeps working up to that point.
  f.Add(a, Tag{5});
  EXPECT_TRUE(f.Destroy(a));
  EXPECT_FALSE(f.Destroy(a));  // already marked
  EXPECT_TRUE(f.Exists(a));    // until committed
  EXPECT_TRUE(f.IsDestroyPending(a));
  EXPECT_EQ(f.Get<Tag>(a).Value, 5);
  f.CommitDestroys();
  EXPECT_FALSE(f.Exists(a));
  EXPECT_EQ(f.Count<Tag>(), 0);
  EXPECT_EQ(f.EntityCount(), 1);
  // Raising the version on reuse is what exposes old references: a is still {0, 1} while slot 0
  // now carries version 2, so Exists(a) fails although the index is occupied.
  const EntityRef c = f.Create();  // reuses index 0 with a new version
  EXPECT_EQ(c, (EntityRef{0, 2}));
  EXPECT_FALSE(f.Exists(a));
  EXPECT_FALSE(f.Has<Tag>(c));  // storage was cleared
  EXPECT_THROW(f.Add(a, Tag{1}), InvalidOperationError);
  EXPECT_FALSE(f.Destroy(a));
}

TEST_F(FrameTest, ComponentOperations) {
  Frame f(Config());
  const EntityRef e = f.Create();
  EXPECT_TRUE(f.Add(e, Health{10, 20}));
  EXPECT_FALSE(f.Add(e, Health{1, 1}));  // existing value kept
  EXPECT_EQ(f.Get<Health>(e).Hp, 10);
  // The result of Set tells whether the component was newly added, not whether the write happened:
  // Health is overwritten and gives false, while Tag was missing and gives true.
  EXPECT_FALSE(f.Set(e, Health{3, 4}));
  EXPECT_EQ(f.Get<Health>(e).Hp, 3);
  EXPECT_TRUE(f.Set(e, Tag{9}));
  Health h{};
  EXPECT_TRUE(f.TryGet(e, h));
  EXPECT_EQ(h.Max, 4);
  Position* p = nullptr;
  EXPECT_FALSE(f.TryGetPointer(e, p));
  EXPECT_EQ(p, nullptr);
  EXPECT_THROW(f.Get<Position>(e), InvalidOperationError);
  // Taken before 200 more Health records are added; storage that moved its records on growth would
  // leave this pointer dangling.
  Health* hp = f.GetPointer<Health>(e);
  // Pointers stay valid while other entities gain components.
  for (int i = 0; i < 200; ++i) f.Add(f.Create(), Health{i, i});
  EXPECT_EQ(hp, f.GetPointer<Health>(e));
  EXPECT_EQ(f.Count<Health>(), 201);
  EXPECT_TRUE(f.Remove<Health>(e));
  EXPECT_FALSE(f.Remove<Health>(e));
  EXPECT_FALSE(f.Has<Health>(e));
  EXPECT_TRUE(f.Has<Tag>(e));
}

TEST_F(FrameTest, SingletonsAllowOneHolder) {
  Frame f(Config());
  GameState* gs = nullptr;
  EXPECT_FALSE(f.TryGetSingleton(gs));
  EXPECT_THROW(f.GetSingleton<GameState>(), InvalidOperationError);
  // With no holder yet, SetSingleton supplies the entity itself. The later call returns that same
  // reference instead of making a second holder.
  const EntityRef holder = f.SetSingleton(GameState{3, 0});
  EXPECT_EQ(f.GetSingleton<GameState>().Spawned, 3u);
  EXPECT_EQ(f.SetSingleton(GameState{4, 0}), holder);
  EXPECT_EQ(f.GetSingletonEntity<GameState>(), holder);
  EXPECT_THROW(f.Add(f.Create(), GameState{}), InvalidOperationError);
  f.Destroy(holder);
  f.CommitDestroys();
  EXPECT_FALSE(f.TryGetSingleton(gs));
}

TEST_F(FrameTest, FiltersVisitInIndexOrderAndTolerateChanges) {
  Frame f(Config());
  std::vector<EntityRef> all;
  for (int i = 0; i < 300; ++i) {
    const EntityRef e = f.Create();
    all.push_back(e);
    f.Add(e, Tag{i});
    // Every third entity gets both components, so the two-type filter must yield 0, 3, ... 297,
    // which is 100 entities. Both values equal the index, which lets each visit prove that the
    // records belong to the entity.
    if (i % 3 == 0) f.Add(e, Health{i, 0});
  }
  std::vector<int32_t> seen;
  for (auto [e, t, h] : f.Filter<Tag, Health>()) {
    EXPECT_EQ(t->Value, e.Index);
    EXPECT_EQ(h->Hp, e.Index);
    seen.push_back(e.Index);
  }
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // Block at a time: the same entities, in the same order, with their own records.
  {
    f.Destroy(all[30]);  // pending destroys are left out, as by Next
    std::vector<int32_t> blocks;
    auto byBlock = f.Filter<Tag, Health>();
    decltype(byBlock)::Block block;
    Tag* tags;
    Health* healths;
    // Each bit b of Mask stands for one entity, so a block covers at most 64, and tags and healths
    // are indexed by the same b. Slots whose bit is clear do not match the filter and must not be
    // read.
    while (byBlock.NextBlock(block, tags, healths)) {
      // Clearing the lowest set bit each round visits matches in rising order: a mask of 0b1010
      // gives b = 1, then b = 3, then ends.
      for (uint64_t bits = block.Mask; bits != 0; bits &= bits - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(bits));
        const EntityRef be = block.Entity(b);
        EXPECT_EQ(be, all[static_cast<size_t>(be.Index)]);
        EXPECT_EQ(tags[b].Value, be.Index);
        EXPECT_EQ(healths[b].Hp, be.Index);
        blocks.push_back(be.Index);
      }
    }
    // The first loop saw entity 30 before it was marked, so 99 indices are expected from here on.
    // Its destroy is never committed, and filters keep leaving it out.
    std::erase(seen, 30);
    EXPECT_EQ(blocks, seen);
    std::vector<int32_t> each;
    f.Filter<Tag, Health>().ForEachInBlocks([&](EntityRef fe, Tag& tag, Health& health) {
      EXPECT_EQ(fe, all[static_cast<size_t>(fe.Index)]);
      EXPECT_EQ(tag.Value, fe.Index);
      EXPECT_EQ(health.Hp, fe.Index);
      each.push_back(fe.Index);
    });
    EXPECT_EQ(each, seen);
    // Another type's records in a block: what Find gives for each of its entities.
    auto tagged = f.Filter<Tag>();
    decltype(tagged)::Block tagBlock;
    size_t withHealth = 0;
    while (tagged.NextBlock(tagBlock, tags)) {
      uint64_t mask = 0;
      // Health is not required by this filter, so mask reports which slots hold one. A record
      // pointer may be used only where its bit is set; elsewhere Find gives null.
      Health* records = tagged.RecordsInBlock<Health>(tagBlock, mask);
      for (uint64_t bits = tagBlock.Mask; bits != 0; bits &= bits - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(bits));
        Health* found = f.Find<Health>(tagBlock.Entity(b));
        EXPECT_EQ(((mask >> b) & 1u) != 0 ? &records[b] : nullptr, found) << tagBlock.Entity(b).Index;
        withHealth += found != nullptr ? 1 : 0;
      }
    }
    EXPECT_EQ(withHealth, seen.size());
    size_t withHealthEach = 0;
    f.Filter<Tag>().ForEachInBlocksWith<Health>([&](EntityRef fe, Tag& tag, Health* health) {
      EXPECT_EQ(tag.Value, fe.Index);
      EXPECT_EQ(health, f.Find<Health>(fe)) << fe.Index;
      withHealthEach += health != nullptr ? 1 : 0;
    });
    EXPECT_EQ(withHealthEach, seen.size());
  }

  // Removing ahead of the cursor, destroying, adding and creating while iterating.
  seen.clear();
  // The cursor looks at live state as it advances: at 3 the removal makes 9 the next visit instead
  // of 6, at 9 the pending destroy hides 12, and at 15 the new Health on 16 makes it the next
  // match.
  auto filter = f.Filter<Tag, Health>();
  EntityRef e;
  Tag* t;
  Health* h;
  while (filter.Next(e, t, h)) {
    seen.push_back(e.Index);
    if (e.Index == 3) f.Remove<Health>(all[6]);
    if (e.Index == 9) f.Destroy(all[12]);
    if (e.Index == 15) f.Add(all[16], Health{16, 0});
    if (e.Index == 18) {
      // No destroy has been committed, so no index is free for reuse and the new entity gets 300,
      // which the cursor has yet to reach.
      const EntityRef n = f.Create();
      f.Add(n, Tag{0});
      f.Add(n, Health{0, 0});
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 6), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 12), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 16), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 300), 1);  // created behind the cursor, visited
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(FrameTest, FrameListHashSetAndDictionary) {
  Frame f(Config());
  ListHandle<int32_t> lh = f.AllocateList<int32_t>();
  auto list = f.ResolveList(lh);
  for (int i = 0; i < 100; ++i) list.Add(i);
  // Leaves 1..99; after the insert the list is -1, 1, 2 ... 99, so value and index agree from 1
  // on. Removing the value 50 shifts the tail down, which puts 51 at index 50 and 99 at index 98.
  list.RemoveAt(0);
  list.Insert(0, -1);
  EXPECT_TRUE(list.Remove(50));
  EXPECT_EQ(list.Count(), 99);
  EXPECT_EQ(list[0], -1);
  EXPECT_EQ(list[50], 51);
  EXPECT_EQ(list.IndexOf(99), 98);
  EXPECT_THROW(list[99], ArgumentOutOfRangeError);
  list.Add(list[0]);  // element of the list itself while growing
  EXPECT_EQ(list[99], -1);

  auto set = f.ResolveHashSet(f.AllocateHashSet<EntityRef>());
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(set.Add(EntityRef{i, 1}));
  EXPECT_FALSE(set.Add(EntityRef{7, 1}));
  for (int i = 0; i < 500; i += 2) EXPECT_TRUE(set.Remove(EntityRef{i, 1}));
  EXPECT_FALSE(set.Remove(EntityRef{0, 1}));
  EXPECT_EQ(set.Count(), 250);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(set.Contains(EntityRef{i, 1}), i % 2 == 1) << i;

  auto dict = f.ResolveDictionary(f.AllocateDictionary<int32_t, FP>());
  for (int i = 0; i < 300; ++i) dict.Add(i * 7, FP::FromInt(i));
  EXPECT_THROW(dict.Add(7, FP::One), InvalidOperationError);
  dict.Set(7, FP::FromInt(70));
  for (int i = 0; i < 300; i += 3) EXPECT_TRUE(dict.Remove(i * 7));
  FP v;
  EXPECT_TRUE(dict.TryGetValue(7, v));
  EXPECT_EQ(v, FP::FromInt(70));
  EXPECT_FALSE(dict.ContainsKey(0));
  EXPECT_EQ(dict.Count(), 200);
  int n = 0;
  for (auto [key, value] : dict) {
    EXPECT_EQ(key % 7, 0);
    EXPECT_EQ(value, key == 7 ? FP::FromInt(70) : FP::FromInt(key / 7));
    ++n;
  }
  EXPECT_EQ(n, 200);
  dict.Clear();
  EXPECT_EQ(dict.Count(), 0);

  f.FreeList(lh);
  EXPECT_FALSE(lh.IsValid());
  FrameList<int32_t> out;
  EXPECT_FALSE(f.TryResolveList(ListHandle<int32_t>{}, out));
  EXPECT_THROW(f.ResolveList(ListHandle<int32_t>{12345}), InvalidOperationError);
  EXPECT_THROW(f.ResolveHashSet(HashSetHandle<int32_t>{lh.Ptr}), InvalidOperationError);
}

TEST_F(FrameTest, GlobalsInputSlotsAndButtons) {
  Frame f(Config());
  f.Globals<Globals>().Sum = 42;
  EXPECT_EQ(f.Globals<Globals>().Sum, 42);
  EXPECT_THROW(f.Globals<Health>(), InvalidOperationError);
  EXPECT_THROW(f.GetInput<TestInput>(20), ArgumentOutOfRangeError);
  EXPECT_THROW(f.GetInput<TestInput>(-1), ArgumentOutOfRangeError);
  try {
    f.InputSlot(25);
  } catch (const ArgumentOutOfRangeError& e) {
    EXPECT_EQ(e.ParamName(), "player");
  }
  Button b;
  EXPECT_FALSE(b.IsDown());
  // WasPressed and WasReleased hold only for the update that changed the state: pressed at 1, held
  // at 2, released at 3, idle at 4.
  b.Update(1, true);
  EXPECT_TRUE(b.IsDown() && b.WasPressed());
  b.Update(2, true);
  EXPECT_TRUE(b.IsDown() && !b.WasPressed());
  b.Update(3, false);
  EXPECT_TRUE(!b.IsDown() && b.WasReleased());
  b.Update(4, false);
  EXPECT_FALSE(b.WasReleased());
}

TEST_F(FrameTest, RandomHelpersDrawOnceAndStayInRange) {
  RNGSession a(1234), b(1234);
  EXPECT_EQ(a.NextUInt(), b.NextUInt());
  // One draw per helper: every helper advances the state exactly as NextUInt does.
  for (int i = 0; i < 1000; ++i) {
    // The copy takes one NextUInt and is compared with a after the switch. A helper that redrew a
    // rejected value, or skipped its draw, would leave the two states different.
    RNGSession ref = a;
    ref.NextUInt();
    switch (i % 6) {
      case 0: {
        const int32_t v = a.Next(-3, 4);
        EXPECT_TRUE(v >= -3 && v < 4);
        break;
      }
      case 1: {
        const int32_t v = a.NextInclusive(-3, 4);
        EXPECT_TRUE(v >= -3 && v <= 4);
        break;
      }
      case 2: {
        const FP v = a.NextFP();
        EXPECT_TRUE(v >= FP::Zero && v < FP::One);
        break;
      }
      case 3: {
        const FP v = a.Next(FP::FromInt(2), FP::FromInt(3));
        EXPECT_TRUE(v >= FP::FromInt(2) && v < FP::FromInt(3));
        break;
      }
      case 4: {
        const FP v = a.NextInclusive(FP::Zero, FP::Epsilon);
        EXPECT_TRUE(v == FP::Zero || v == FP::Epsilon);
        break;
      }
      default:
        // An empty range returns its lower bound and still consumes a draw.
        EXPECT_EQ(a.Next(5, 5), 5);
        break;
    }
    EXPECT_EQ(a, ref);
  }
  std::set<int32_t> values;
  for (int i = 0; i < 200; ++i) values.insert(a.NextInclusive(0, 3));
  EXPECT_EQ(values, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(a.NextInclusive(INT32_MIN, INT32_MAX) <= INT32_MAX, true);
  EXPECT_NE(RNGSession(1).NextUInt(), RNGSession(2).NextUInt());
}

namespace {
struct SpawnCmd : DeterministicCommand {
  AssetRef<EntityPrototype> Class;
  std::optional<std::string> Hat;
  int32_t Seat = 0;
  // One method serves both writing and reading, so the order of the fields is the wire layout;
  // reordering them makes bytes written earlier unreadable.
  void Serialize(BitStream& s) override {
    s.Serialize(Class);
    s.Serialize(Hat);
    s.Serialize(Seat);
  }
};
struct OtherCmd : DeterministicCommand {
  bool Flag = false;
  void Serialize(BitStream& s) override { s.Serialize(Flag); }
};
}  // namespace

TEST_F(FrameTest, BitStreamAndCommands) {
  BitStream w;
  bool flag = true;
  uint16_t n16 = 0xBEEF;
  std::optional<std::string> none, text = std::string("h\xc3\xa9llo");
  FP fp = FP::FromString("-2.5");
  EntityRef e{7, 3};
  w.Serialize(flag);
  w.Serialize(n16);
  w.Serialize(none);
  w.Serialize(text);
  w.Serialize(fp);
  w.Serialize(e);
  // 1 + 16 + 1 + (1 + 16 + 6 * 8) + 64 + 64 bits
  EXPECT_EQ(w.BitPosition(), 1u + 16 + 1 + 1 + 16 + 48 + 64 + 64);
  BitStream r(w.Data());
  bool flag2 = false;
  uint16_t m16 = 0;
  // Preset to a value, so that reading an absent string has to clear it.
  std::optional<std::string> a = "x", b;
  FP fp2;
  EntityRef e2;
  r.Serialize(flag2);
  r.Serialize(m16);
  r.Serialize(a);
  r.Serialize(b);
  r.Serialize(fp2);
  r.Serialize(e2);
  EXPECT_TRUE(flag2);
  EXPECT_EQ(m16, 0xBEEF);
  EXPECT_FALSE(a.has_value());
  EXPECT_EQ(b, text);
  EXPECT_EQ(fp2, fp);
  EXPECT_EQ(e2, e);
  // The 211 bits written fill 27 bytes and leave 5 spare bits, so asking for 8 runs past the end.
  EXPECT_THROW(r.ReadBits(8), FormatError);
  // Byte count is 16 bits, low byte first.
  BitStream t;
  std::string s = "ab";
  t.Serialize(s);
  EXPECT_EQ(t.Data()[0] & 1, 0);  // present
  // The flag shifts the count by one bit: its low byte lies in bits 1 to 7 of byte 0 and bit 0 of
  // byte 1. For a count of 2, byte 0 is 4, and 4 >> 1 gives 2.
  EXPECT_EQ((t.Data()[0] >> 1) | ((t.Data()[1] & 1) << 7), 2);

  CommandRegistry reg;
  EXPECT_EQ(reg.Register<OtherCmd>(), 2);
  EXPECT_EQ(reg.Register<SpawnCmd>(), 3);
  EXPECT_EQ(reg.Register<OtherCmd>(), 2);
  SpawnCmd cmd;
  cmd.Class = AssetRef<EntityPrototype>{99};
  cmd.Hat = "cap";
  cmd.Seat = -1;
  const auto bytes = reg.ToBytes(cmd);
  auto back = reg.FromBytes(bytes);
  auto* sc = dynamic_cast<SpawnCmd*>(back.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->Class.Id, 99u);
  EXPECT_EQ(sc->Hat, std::optional<std::string>("cap"));
  EXPECT_EQ(sc->Seat, -1);
  // Two decodes give two commands (one per player slot).
  auto again = reg.FromBytes(bytes);
  EXPECT_NE(again.get(), back.get());
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 3);
  EXPECT_THROW(reg.FromBytes(truncated), FormatError);
  std::vector<uint8_t> unknown = {0x09, 0x00};
  EXPECT_THROW(reg.FromBytes(unknown), FormatError);

  Frame f(Config());
  // The frame hands back the very pointer it was given. The command still belongs to back, which
  // is declared earlier and so outlives f.
  f.SetPlayerCommand(3, sc);
  EXPECT_EQ(f.GetPlayerCommand(3), sc);
  EXPECT_EQ(f.GetPlayerCommand(4), nullptr);
  EXPECT_THROW(f.GetPlayerCommand(20), ArgumentOutOfRangeError);
}

// The registry is process-wide, so the late type lives only in a forked child.
TEST_F(FrameTest, TypesRegisteredAfterAFrameAreRejectedByIt) {
  // The child counts its failures and passes them on as the exit code, so 0 means that every check
  // held. Count, Add and Filter must throw for the late type, while Has just answers false.
  EXPECT_EXIT(
      {
        Frame f(Config());
        const EntityRef e = f.Create();
        struct Late {
          int32_t Value;
        };
        ComponentRegistry::Register<Late>("Late");
        int failures = 0;
        auto rejects = [&](auto op) {
          try {
            op();
            ++failures;
          } catch (const InvalidOperationError&) {}
        };
        rejects([&] { f.Count<Late>(); });
        rejects([&] { f.Add(e, Late{1}); });
        rejects([&] { f.Filter<Late>(); });
        if (f.Has<Late>(e)) ++failures;
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}
