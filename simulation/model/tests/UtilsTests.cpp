/*
 * Pins down the exact results of small simulation helpers: fixed-point angle maths, integer grid
 * coordinates, a heap and a list over caller-owned arrays, bounded text, flag tests and seeded
 * random directions. Each test builds its own values on the stack and calls the helpers directly,
 * with no frame or world. Expectations are mostly exact rather than approximate, so a change in
 * rounding, tie order or the number of random draws shows up as a failure. Running out of room or
 * reading an empty container is expected to throw, except where a Try function returns false.
 */
#include <gtest/gtest.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>
#include <ZibbleRaiders/Simulation/Utils/FPMathUtils.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>
#include <ZibbleRaiders/Simulation/Utils/MaxHeap.h>
#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

namespace ZibbleRaiders::Simulation {
namespace {

// Results lie above -180 and up to 180 inclusive, so a half turn is +180 in either direction: 90
// to -90 differs by -180 but must give 180. Inputs may be whole turns away: 30 to -690 is -720,
// which reduces to 0.
TEST(GameFPMathUtils, DeltaAngleTable) {
  struct Case {
    int current, target, expected;
  } cases[] = {{350, 10, 20},  {10, 350, -20}, {0, 180, 180}, {180, 0, 180},  {0, 181, -179},
               {-720, 30, 30}, {30, -690, 0},  {0, 0, 0},     {0, -180, 180}, {90, -90, 180}};
  for (const auto& c : cases)
    EXPECT_EQ(FPMathUtils::DeltaAngle(FP::FromInt(c.current), FP::FromInt(c.target)), FP::FromInt(c.expected))
        << c.current << " -> " << c.target;
}

// From 350 to 10 the short way is up through 360, hence 355. A step larger than the 2 degrees left
// lands on 12 instead of overshooting to 15. The last check is the plain version, which does not
// treat its numbers as angles.
TEST(GameFPMathUtils, MoveTowardsAngleStopsAtTargetAndStepsTheShortWay) {
  const FP five = FP::FromInt(5);
  EXPECT_EQ(FPMathUtils::MoveTowardsAngle(FP::FromInt(350), FP::FromInt(10), five), FP::FromInt(355));
  EXPECT_EQ(FPMathUtils::MoveTowardsAngle(FP::FromInt(10), FP::FromInt(350), five), FP::FromInt(5));
  EXPECT_EQ(FPMathUtils::MoveTowardsAngle(FP::FromInt(10), FP::FromInt(12), five), FP::FromInt(12));
  EXPECT_EQ(FPMathUtils::MoveTowardsAngle(FP::FromInt(10), FP::FromInt(15), five), FP::FromInt(15));
  EXPECT_EQ(FPMathUtils::MoveTowards(FP::FromInt(1), FP::FromInt(-10), FP::FromInt(2)), FP::FromInt(-1));
}

// FloorDiv rounds towards negative infinity, so -1 / 16 is cell -1, not 0.
TEST(GameInt2, FloorDivAndIndexPacking) {
  struct Div {
    int a, b, expected;
  } divs[] = {{7, 2, 3}, {-7, 2, -4}, {7, -2, -4}, {-7, -2, 3}, {-8, 2, -4}, {0, 3, 0}, {-1, 16, -1}};
  for (const auto& d : divs) EXPECT_EQ(Int2::FloorDiv(d.a, d.b), d.expected) << d.a << "/" << d.b;

  // Covers both ends of the signed 16-bit range, since each coordinate must survive in half of a
  // 32-bit index.
  const Int2 coords[] = {{0, 0}, {1, 2}, {-1, 0}, {0, -1}, {-32768, 32767}, {32767, -32768}, {-5, -7}};
  for (const auto& c : coords) {
    EXPECT_EQ(Int2::FromIndex(c.ToIndex()), c) << c.ToString();
  }
  // Y fills the high half and X the low half: {3, 2} packs to 131075. A negative X must be masked
  // to 16 bits, or its sign bits would overwrite Y.
  EXPECT_EQ((Int2{3, 2}.ToIndex()), (2 << 16) | 3);
  EXPECT_EQ((Int2{-1, 0}.ToIndex()), 0xFFFF);
  EXPECT_EQ((Int2{-3, 7}.ToString()), "(-3, 7)");
  // The operator truncates towards zero while FloorDiv rounds down: -7 / 2 gives -3 here and -4 on
  // the next line.
  EXPECT_EQ((Int2{-7, 7} / 2), (Int2{-3, 3}));
  EXPECT_EQ(Int2::FloorDiv(Int2{-7, 7}, 2), (Int2{-4, 3}));
}

// The id tells items of equal rank apart, which makes their pop order visible.
struct Item {
  int rank;
  int id;
};

TEST(GameMaxHeap, PopsHighestFirstAndKeepsEqualItemsInPlace) {
  Item storage[8];
  auto byRank = [](const Item& a, const Item& b) { return a.rank - b.rank; };
  MaxHeap<Item, decltype(byRank)> heap(storage, 8, byRank);
  // Equal ranks never swap, so their pop order follows the sift rules exactly.
  for (int id = 0; id < 4; ++id) heap.Push({5, id});
  std::vector<int> ids;
  while (!heap.IsEmpty()) ids.push_back(heap.Pop().id);
  // Popping 0 moves the last item, 3, to the root, where it stays because no child ranks higher; 2
  // and then 1 follow the same way.
  EXPECT_EQ(ids, (std::vector<int>{0, 3, 2, 1}));

  for (int r : {3, 9, 1, 7, 9}) heap.Push({r, r * 10 + static_cast<int>(heap.Count())});
  std::vector<int> ranks;
  while (!heap.IsEmpty()) ranks.push_back(heap.Pop().rank);
  EXPECT_EQ(ranks, (std::vector<int>{9, 9, 7, 3, 1}));

  // The drained heap is reused and filled to its capacity of 8, so the ninth push must throw.
  for (int i = 0; i < 8; ++i) heap.Push({i, i});
  EXPECT_THROW(heap.Push({1, 1}), Simkit::InvalidOperationError);
  heap.Clear();
  EXPECT_THROW(heap.Pop(), Simkit::InvalidOperationError);
}

TEST(GameUnsafeList, FixedStorageOperations) {
  int storage[3];
  UnsafeList<int> list(storage, 3);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(list.AddUnique(1));
  EXPECT_FALSE(list.AddUnique(1));
  list.Add(2);
  list.Add(3);
  EXPECT_TRUE(list.IsFull());
  EXPECT_THROW(list.Add(4), Simkit::InvalidOperationError);
  // The contents go from 1, 2, 3 to 3, 2, so removal does not keep order.
  list.RemoveAt(0);  // the last item fills the hole
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(list.IndexOf(2), 1);
  // The bound is the current count of 2, not the capacity of 3.
  EXPECT_THROW(list[2], Simkit::ArgumentOutOfRangeError);
  EXPECT_EQ(list.Pop(), 2);
  EXPECT_EQ(list.Pop(), 3);
  EXPECT_THROW(list.Pop(), Simkit::InvalidOperationError);
}

TEST(GameFixedText, FitsOrFailsAndNeverReadsPastItsStorage) {
  EXPECT_EQ(ItemIdText::Create("hat_01").View(), "hat_01");
  ItemIdText text;
  // 30 bytes is the longest text that fits; at 31, TryCreate returns false and Create throws.
  EXPECT_TRUE(ItemIdText::TryCreate(std::string(30, 'a'), text));
  EXPECT_FALSE(ItemIdText::TryCreate(std::string(31, 'a'), text));
  EXPECT_THROW(ItemIdText::Create(std::string(31, 'a')), Simkit::InvalidOperationError);
  // A byte count taken from a corrupted snapshot.
  text.ByteCount = 0xFFFF;
  // View limits the stored count to the 30-byte capacity.
  EXPECT_EQ(text.View().size(), 30u);
}

TEST(GameEnumUtil, FlagHelpers) {
  const auto v = CharacterState::Idle | CharacterState::Jump;
  // HasFlag is satisfied by one shared bit, here Jump, while HasAllFlags also needs Dive.
  EXPECT_TRUE(EnumUtil::HasFlag(v, CharacterState::Jump | CharacterState::Dive));
  EXPECT_FALSE(EnumUtil::HasAllFlags(v, CharacterState::Jump | CharacterState::Dive));
  EXPECT_TRUE(EnumUtil::CheckFlags(v, CharacterState::Idle, CharacterState::Jump | CharacterState::Run,
                                   CharacterState::Downed));
  EXPECT_FALSE(EnumUtil::CheckFlags(v, CharacterState::Idle, CharacterState::None, CharacterState::Jump));
  EXPECT_EQ(EnumUtil::EnableFlags(v, CharacterState::Idle, false), CharacterState::Jump);
  EXPECT_TRUE(FlagsExtensions::IsFlagSet(InputButtons::Jump | InputButtons::Kick, InputButtons::Kick));
  // Unlike HasFlag, IsFlagSet needs every bit of the mask, so Jump alone does not match Jump with
  // Kick.
  EXPECT_FALSE(FlagsExtensions::IsFlagSet(InputButtons::Jump, InputButtons::Jump | InputButtons::Kick));
  EXPECT_EQ(FlagsExtensions::ClearFlag(InputButtons::Jump | InputButtons::Kick, InputButtons::Jump),
            InputButtons::Kick);
  EXPECT_TRUE(EnumUtil::HasFlag(std::uint16_t{6}, std::uint16_t{2}));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation

#include <ZibbleRaiders/Simulation/Utils/ExtensionMethods.h>

namespace ZibbleRaiders::Simulation {
namespace {

TEST(GameExtensionMethods, RandomDirectionsAreDeterministicAndInRange) {
  // Both sessions share a seed and must make the same calls in the same order; one extra draw on
  // either side would break every later comparison.
  RNGSession a(99), b(99);
  for (int i = 0; i < 200; ++i) {
    const FPVector3 onSphere = ExtensionMethods::OnUnitSphere(a);
    EXPECT_EQ(onSphere, ExtensionMethods::OnUnitSphere(b));
    // Fixed-point rounding keeps the length from being exactly 1, so 64 raw units are allowed
    // either way.
    EXPECT_LE((onSphere.Magnitude() - FP::One).RawValue, 64);
    EXPECT_GE((onSphere.Magnitude() - FP::One).RawValue, -64);
    const FPVector3 inside = ExtensionMethods::InsideUnitSphere(a);
    EXPECT_EQ(inside, ExtensionMethods::InsideUnitSphere(b));
    EXPECT_LE(inside.Magnitude(), FP::One + FP::FromRaw(64));
    const FPVector3 circle = ExtensionMethods::InCircle(a, FP::FromInt(3));
    EXPECT_EQ(circle, ExtensionMethods::InCircle(b, FP::FromInt(3)));
    EXPECT_EQ(circle.Y, FP::Zero);
    EXPECT_LT(circle.Magnitude(), FP::FromInt(3) + FP::FromRaw(64));
  }
  // Each helper takes its draws in a fixed number: two for a sphere point, three inside, two in a circle.
  RNGSession c(5), d(5);
  ExtensionMethods::InsideUnitSphere(c);
  d.NextUInt();
  d.NextUInt();
  d.NextUInt();
  // Equal sessions show that exactly three draws were consumed.
  EXPECT_EQ(c, d);
}

struct Hit {
  EntityRef Entity;
};

// Only neighbouring repeats are dropped: entity 1 is kept again after 2, so a caller wanting each
// entity once needs its hits grouped by entity.
TEST(GameExtensionMethods, WithUniqueEntitiesSkipsRepeatsOfThePreviousHit) {
  const Hit hits[] = {{{1, 1}}, {{1, 1}}, {{2, 1}}, {{1, 1}}, {{1, 1}}, {{3, 1}}};
  std::vector<int> kept;
  ExtensionMethods::WithUniqueEntities(hits, [&](const Hit& h) { kept.push_back(h.Entity.Index); });
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 1, 3}));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
