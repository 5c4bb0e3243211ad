/*
 * Checks the growth, copying and removal rules of GrowArray and the handle rules of Cache. A cache
 * handle pairs a slot index with a version, while the values lie packed in a separate order. Most
 * cache tests therefore remove or clear entries and then check which handles still resolve.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZibbleRaiders/Utils/Cache.h"
#include "ZibbleRaiders/Utils/GrowArray.h"

using namespace ZibbleRaiders::Utils;

TEST(GrowArray, CapacityDoublesFromTheCount) {
  GrowArray<int> a(1);
  // Each pair is the value added, which is also the count afterwards, and the expected capacity.
  // The third add doubles 2 to 4 and the fifth doubles 4 to 8.
  std::vector<std::pair<int, int>> afterAdd = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}};
  for (auto [adds, capacity] : afterAdd) {
    a.Add(adds);
    EXPECT_EQ(a.Capacity(), capacity) << "after add " << adds;
  }
  int source[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  a.AddRange(std::span<const int>(source));  // 5 + 10 = 15: 8 -> 16
  EXPECT_EQ(a.count, 15);
  EXPECT_EQ(a.Capacity(), 16);
  // Offset 8 and length 2 take 18 and 19. The count of 17 no longer fits in 16, which gives the
  // capacity of 32 checked below.
  a.AddRange(std::span<const int>(source), 8, 2);
  EXPECT_EQ(a.count, 17);
  EXPECT_EQ(a[16], 19);
  EXPECT_EQ(a.ToArray().size(), 17u);
  // 9 + 2 reaches past the ten source elements.
  EXPECT_THROW(a.AddRange(std::span<const int>(source), 9, 2), Zr::ArgumentOutOfRangeException);
  EXPECT_THROW(GrowArray<int>(0), Zr::ArgumentOutOfRangeException);  // could never grow
  EXPECT_EQ(a.Capacity(), 32);
  // Clearing resets the count but keeps the storage for reuse.
  a.Clear();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.Capacity(), 32);
}

// The source of a copy may be the array itself, also when the copy makes it grow.
TEST(GrowArray, AddsFromItsOwnStorage) {
  GrowArray<std::string> a(2);
  a.Add(std::string(40, 'x'));  // long enough to live on the heap
  a.Add("y");
  a.AddRange(a);  // grows from 2 to 4 while reading itself
  ASSERT_EQ(a.count, 4);
  EXPECT_EQ(a.ToArray(), (std::vector<std::string>{std::string(40, 'x'), "y", std::string(40, 'x'), "y"}));
  // Starts at entry 1 and appends "y", the long text and "y", so a[6] is "y".
  a.AddRange(std::span<const std::string>(a.items.data(), 4), 1, 3);  // 7 entries: 4 -> 8
  EXPECT_EQ(a.count, 7);
  EXPECT_EQ(a[6], "y");
  a.Add(a[0]);  // fills the last cell
  a.Add(a[0]);  // grows while reading itself
  EXPECT_EQ(a.count, 9);
  EXPECT_EQ(a[8], std::string(40, 'x'));
}

TEST(GrowArray, RemovalForms) {
  // Shared pointers let the test see whether a slot beyond the count was cleared or still holds
  // its object.
  auto abc = [] {
    GrowArray<std::shared_ptr<std::string>> g(4);
    for (const char* s : {"a", "b", "c"}) g.Add(std::make_shared<std::string>(s));
    return g;
  };
  auto text = [](const GrowArray<std::shared_ptr<std::string>>& g) {
    std::string t;
    for (int i = 0; i < g.count; ++i) t += *g.items[static_cast<std::size_t>(i)];
    return t;
  };
  auto u = abc();
  // The last entry fills the hole, so "abc" becomes "cb" and the order is lost.
  u.UnorderedRemoveAt(0);
  EXPECT_EQ(text(u), "cb");
  EXPECT_EQ(u.items[2], nullptr);  // the freed slot is cleared
  u.UnorderedRemoveAt(u.count);    // out of range: nothing
  u.UnorderedRemoveAt(-1);
  EXPECT_EQ(u.count, 2);

  auto r = abc();
  // Later entries move down one place, which keeps the order.
  r.RemoveAt(0);
  EXPECT_EQ(text(r), "bc");
  EXPECT_NE(r.items[2], nullptr);  // not cleared
  try {
    // An index equal to the count throws here, whereas UnorderedRemoveAt ignored it above.
    r.RemoveAt(r.count);
    FAIL();
  } catch (const Zr::Exception& e) {
    EXPECT_STREQ(e.what(), "Index out of bounds: 2");
  }

  GrowArray<int> v(2);
  for (int x : {5, 6, 5}) v.Add(x);
  EXPECT_TRUE(v.Remove(5));  // the first one
  EXPECT_EQ(v[0], 6);
  EXPECT_FALSE(v.Remove(7));
  EXPECT_TRUE(v.Contains(5));
  // v holds 6 and 5 at this point, so the 5 moves to the front.
  v.UnorderedRemove(6);
  EXPECT_EQ(v.count, 1);
  EXPECT_EQ(v[0], 5);
  EXPECT_FALSE(v.Contains(6));
}

TEST(Cache, HandlesGoStaleWhenTheirSlotIsReused) {
  Cache<int> c(2);
  Handle a = c.Add(10);
  EXPECT_EQ(a.version, 1);
  // Value() holds the version above the low 16 bits: version 1 adds 1 * 65536 to the index.
  EXPECT_EQ(a.Value(), 65536u + a.index);
  c.Remove(a);
  // The freed slot is handed out again with its version raised by one, and that difference is what
  // makes a stale.
  Handle b = c.Add(20);
  EXPECT_EQ(b.index, a.index);
  EXPECT_EQ(b.version, a.version + 1);
  EXPECT_FALSE(c.Exists(a));
  EXPECT_TRUE(c.Exists(b));
  try {
    c.GetRef(a);
    FAIL();
  } catch (const Zr::Exception& e) {
    // The message gives the handle's version first and the slot's second. A find result of 0 means
    // the text starts with it.
    EXPECT_EQ(std::string(e.what()).find("GetRef<std::int32_t>: Invalid version 1 != 2"), 0u);
  }
  // A stale handle must not remove the entry that now lives in its slot.
  EXPECT_THROW(c.Remove(a), Zr::Exception);
  EXPECT_EQ(c.GetRef(b), 20);
}

TEST(Cache, RemovingMovesTheLastEntryIntoTheHole) {
  Cache<std::string> c(1);  // slots and data grow from 1
  Handle a = c.Add("a"), b = c.Add("b"), d = c.Add("d");
  // Three adds double the slots from 1 to 2 and then to 4.
  EXPECT_EQ(c.SlotCount(), 4u);
  c.Remove(d);  // the last position: nobody else moves
  EXPECT_EQ(c.GetRef(a), "a");
  EXPECT_EQ(c.GetRef(b), "b");
  EXPECT_EQ(c.GetHandleFromData(1), b);
  // The handle b keeps working because its slot is pointed at the new data position.
  c.Remove(a);  // the first position: b moves into it
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Data()[0], "b");
  EXPECT_EQ(c.GetHandleFromData(0), b);
  EXPECT_EQ(c.GetRef(b), "b");
}

TEST(Cache, ExistsAndErrorsAtTheEdges) {
  Cache<int> c(2);
  Handle h = c.Add(1);
  EXPECT_FALSE(c.Exists(Handle{2, 1}));  // index equal to the slot count
  // The slot is in use with version 1, so version 0 does not match.
  EXPECT_FALSE(c.Exists(Handle{h.index, 0}));
  EXPECT_THROW(c.GetRef(Handle{2, 1}), Zr::IndexOutOfRangeException);
  EXPECT_THROW(c.Remove(Handle{1, 0}), Zr::Exception);  // a never-used slot: no count underflow
  EXPECT_EQ(c.Count(), 1);
  // With one entry, data position 1 is already past the end.
  EXPECT_THROW(c.GetHandleFromData(1), Zr::IndexOutOfRangeException);
}

TEST(Cache, ClearKeepsOldHandlesStaleAndReusesSlotsFromTheStart) {
  Cache<int> c(4);
  Handle a = c.Add(1);
  Handle b = c.Add(2);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.Exists(a));
  Handle again = c.Add(3);
  EXPECT_EQ(again.index, 0);
  EXPECT_FALSE(c.Exists(a));  // same slot, newer version
  EXPECT_FALSE(c.Exists(b));
  EXPECT_THROW(c.GetRef(a), Zr::Exception);
  // Repeated fill-and-clear does not grow the slot array.
  c.Clear();
  // Each round fills all four slots. If Clear failed to give them back, the next round would have
  // to grow the array.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 4; ++i) c.Add(i);
    c.Clear();
  }
  EXPECT_EQ(c.SlotCount(), 4u);
}

TEST(Cache, RebuildFromSavedContentsKeepsUsedSlotsOutOfTheFreeList) {
  Cache<int> original(4);
  Handle x = original.Add(7);
  Handle y = original.Add(8);
  original.Remove(x);
  Cache<int> copy(1);
  // Copies each packed entry together with its handle. After x is removed only y is left, at data
  // position 0 but still under its old slot index.
  for (std::uint16_t i = 0; i < original.Count(); ++i)
    copy.Set(i, original.GetHandleFromData(i), original.Data()[i]);
  copy.SetDataCount(original.Count());
  EXPECT_EQ(copy.GetRef(y), 8);
  // If y's slot were still listed as free, this add could take it and overwrite y's entry.
  Handle z = copy.Add(9);
  EXPECT_NE(z.index, y.index);
  EXPECT_EQ(copy.GetRef(y), 8);
  EXPECT_EQ(copy.GetRef(z), 9);
}
