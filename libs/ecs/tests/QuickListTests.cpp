/*
 * Pins the growth, removal, reuse and enumeration rules of the list, then those of its read-only,
 * casting and locking wrappers, the stack and the weak reference. Many checks look at the whole
 * buffer and not just the counted items, because cells past Count matter: some removals blank
 * them, while others leave objects there to be handed out again. Views and enumerators share the
 * buffer with the list, so replacing it must be noticed without making the old cells unreadable.
 */
#include <Kelvora/Engine/ECS/DataStructures/QuickList.hpp>
#include <Kelvora/Engine/ECS/DataStructures/ReadOnlyCollectionStruct.hpp>
#include <Kelvora/Engine/ECS/DataStructures/StackList.hpp>
#include <Kelvora/Engine/ECS/DataStructures/WeakReference.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Kelvora::Engine::ECS;
using namespace Kelvora::Engine::ECS::DataStructures;

namespace {

using Strings = QuickList<std::string>;

int Capacity(const Strings& list) { return static_cast<int>(list.ToArrayFast().size()); }

Strings Make(std::initializer_list<const char*> items, int size = Strings::MinSize) {
  Strings list(size);
  for (const char* item : items) list.Add(item);
  return list;
}

// Copies the whole buffer, spare cells included, so a test can see whether a removal blanked a
// cell or left its content. ToArray returns the counted items alone.
std::vector<std::string> Cells(const Strings& list) {
  auto cells = list.ToArrayFast();
  return {cells.begin(), cells.end()};
}

struct Thing {
  // The virtual destructor makes the type polymorphic, which a run-time checked cast from Thing
  // down to Other requires.
  virtual ~Thing() = default;
};
struct Other : Thing {};

}  // namespace

TEST(QuickList, GrowthDoublesFromFourCells) {
  Strings list;
  // Growth waits until an add finds no room: the fourth add fills the buffer and the fifth doubles
  // it to 8, the ninth to 16.
  const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  for (int i = 0; i < 9; ++i) {
    list.Add(std::to_string(i));
    EXPECT_EQ(Capacity(list), expected[i]) << "after add " << i + 1;
  }
  EXPECT_EQ(list.Count(), 9);
  EXPECT_EQ(list[8], "8");

  // Doubling zero cells would stay at zero, so the first add has to jump to four.
  Strings empty(0);
  EXPECT_EQ(Capacity(empty), 0);
  empty.Add("a");
  EXPECT_EQ(Capacity(empty), 4);
}

TEST(QuickList, AddRangeGrowsOnceForTheWholeRange) {
  // Exactly filling the buffer replaces it by one of the same length, without spare contents.
  Strings list = Make({"a", "b"});
  list.ToArrayFast()[2] = "spare";
  const auto* before = list.ToArrayFast().data();
  const std::vector<std::string> two = {"c", "d"};
  list.AddRange(std::span<const std::string>(two));
  EXPECT_NE(list.ToArrayFast().data(), before);
  EXPECT_EQ(Capacity(list), 4);
  EXPECT_EQ(Cells(list), (std::vector<std::string>{"a", "b", "c", "d"}));

  Strings empty;
  const std::vector<std::string> five = {"1", "2", "3", "4", "5"};
  empty.AddRange(five);
  EXPECT_EQ(Capacity(empty), 8);
  EXPECT_EQ(empty.Count(), 5);

  // A range the list holds itself.
  Strings self = Make({"x", "y", "z", "w"});
  // The source is the list's own full buffer, and eight items need a new one, so the four old
  // items must stay readable during the growth.
  self.AddRange(self);
  EXPECT_EQ(self.ToArray(), (std::vector<std::string>{"x", "y", "z", "w", "x", "y", "z", "w"}));

  // An enumerator yielding more than announced fails after appending what fitted.
  Strings over(0);
  // One announced item grows the empty buffer to four cells. The enumerator yields five, so four
  // are appended and the fifth throws.
  EXPECT_THROW(over.AddRange(Make({"1", "2", "3", "4", "5"}, 8).GetEnumerator(), 1),
               ArgumentOutOfRangeException);
  EXPECT_EQ(over.Count(), 4);
}

TEST(QuickList, IndexerInsertAndRemoveAtBounds) {
  Strings list = Make({"a", "b", "c"});
  EXPECT_EQ(list[3], "a");  // at Count: cell 0
  // A write at Count is dropped: cell 3 stays empty, and the list still starts with "a" below.
  list.Set(3, "x");
  EXPECT_EQ(Cells(list)[3], "");
  EXPECT_THROW((void)list[-1], ArgumentOutOfRangeException);
  // Index 0 equals Count here too, but with no cells there is no cell 0 to fall back on, so it
  // throws.
  EXPECT_THROW((void)Strings(0)[0], ArgumentOutOfRangeException);

  list.Insert(5, "beyond");
  EXPECT_EQ(list.Count(), 3);
  list.Insert(3, "d");
  EXPECT_EQ(list.ToArray(), (std::vector<std::string>{"a", "b", "c", "d"}));
  list.Insert(0, "first");  // full: grows
  EXPECT_EQ(list.ToArray(), (std::vector<std::string>{"first", "a", "b", "c", "d"}));
  EXPECT_THROW(list.Insert(-1, "n"), ArgumentOutOfRangeException);
  list.RemoveAt(list.Count());
  EXPECT_EQ(list.Count(), 5);
  EXPECT_THROW(list.RemoveAt(-1), ArgumentOutOfRangeException);
}

TEST(QuickList, RemovalsTable) {
  struct Case {
    const char* name;
    bool (*remove)(Strings&);
    // For the index-based unordered removals, true means the last item was moved into the hole, so
    // removing the last item gives false. For removals by value it means the item was found.
    bool result;
    int count;
    std::vector<std::string> cells;
  };
  // Each case starts from a, b, c in four cells. UnorderedRemoveAt(0) moves c into the hole and
  // blanks cell 2, while UnorderedFreeAt(0) swaps the two, so the removed a stays in cell 2, just
  // past Count.
  const Case cases[] = {
      {"RemoveAt(0)",
       [](Strings& l) {
         l.RemoveAt(0);
         return true;
       },
       true,
       2,
       {"b", "c", "", ""}},
      {"UnorderedRemoveAt(0)",
       [](Strings& l) { return l.UnorderedRemoveAt(0); },
       true,
       2,
       {"c", "b", "", ""}},
      {"UnorderedRemoveAt(2)",
       [](Strings& l) { return l.UnorderedRemoveAt(2); },
       false,
       2,
       {"a", "b", "", ""}},
      {"UnorderedRemoveAt(3)",
       [](Strings& l) { return l.UnorderedRemoveAt(3); },
       false,
       3,
       {"a", "b", "c", ""}},
      {"UnorderedFreeAt(0)", [](Strings& l) { return l.UnorderedFreeAt(0); }, true, 2, {"c", "b", "a", ""}},
      {"UnorderedFreeAt(2)", [](Strings& l) { return l.UnorderedFreeAt(2); }, false, 2, {"a", "b", "c", ""}},
      {"Remove(b)", [](Strings& l) { return l.Remove("b"); }, true, 2, {"a", "c", "", ""}},
      {"Remove(q)", [](Strings& l) { return l.Remove("q"); }, false, 3, {"a", "b", "c", ""}},
      {"UnorderedRemove(a)", [](Strings& l) { return l.UnorderedRemove("a"); }, true, 2, {"c", "b", "", ""}},
      {"UnorderedRemove(c)", [](Strings& l) { return l.UnorderedRemove("c"); }, true, 2, {"a", "b", "", ""}},
      {"UnorderedRemove(q)",
       [](Strings& l) { return l.UnorderedRemove("q"); },
       false,
       3,
       {"a", "b", "c", ""}},
  };
  for (const auto& c : cases) {
    Strings list = Make({"a", "b", "c"});
    EXPECT_EQ(c.remove(list), c.result) << c.name;
    EXPECT_EQ(Cells(list), c.cells) << c.name;
    EXPECT_EQ(list.Count(), c.count) << c.name;
  }
}

TEST(QuickList, SpareCellsAreHandedOutAgain) {
  using Things = QuickList<std::shared_ptr<Thing>>;
  auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>(), c = std::make_shared<Thing>();
  Things list;
  list.Add(a);
  list.Add(b);
  list.Add(c);
  EXPECT_TRUE(list.UnorderedFreeAt(0));
  std::shared_ptr<Thing> reused;
  // UnorderedFreeAt left the cells as c, b, a, null, so cell 2 yields a. Cell 3 is null and index
  // 4 is past the buffer; both give false, and a negative index throws.
  EXPECT_TRUE(list.Reuse(2, reused));
  EXPECT_EQ(reused, a);
  EXPECT_FALSE(list.Reuse(3, reused));
  EXPECT_EQ(reused, nullptr);
  EXPECT_FALSE(list.Reuse(4, reused));
  EXPECT_THROW(list.Reuse(-1, reused), ArgumentOutOfRangeException);
  std::shared_ptr<Other> wrong;
  // Cell 0 holds c, a plain Thing, so it cannot be handed out as an Other.
  EXPECT_THROW(list.Reuse(0, wrong), InvalidCastException);

  // PreFill creates objects in the cells but leaves Count at 0, so they are reachable through
  // Reuse and not as items.
  auto pool = Things::PreFill<Other>(3);
  EXPECT_EQ(pool.Count(), 0);
  std::shared_ptr<Other> fresh[3];
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.Reuse(i, fresh[i]));
  EXPECT_NE(fresh[0], fresh[1]);
  EXPECT_NE(fresh[1], fresh[2]);
  std::shared_ptr<Other> none;
  EXPECT_FALSE(pool.Reuse(3, none));
  EXPECT_EQ(none, nullptr);
}

TEST(QuickList, SetAtSetCountResizeAndTrim) {
  Strings list;
  list.SetAt(6, "x");
  EXPECT_EQ(Capacity(list), 8);
  EXPECT_EQ(list.Count(), 7);
  EXPECT_EQ(Cells(list), (std::vector<std::string>{"", "", "", "", "", "", "x", ""}));

  Strings five = Make({"a", "b", "c", "d", "e"}, 8);
  five.SetCount(2);
  // Lowering the count does not blank the cells beyond it, so "e" is still in cell 4.
  EXPECT_EQ(five.Count(), 2);
  EXPECT_EQ(Cells(five)[4], "e");
  EXPECT_THROW(five.SetCount(-1), ArgumentOutOfRangeException);

  struct Case {
    int items, capacity;
    bool trim;
    int size;  // for Resize
    int expectCapacity, expectCount;
  };
  // Both operations keep at least four cells. Trim fits the buffer to Count, so 6 items in 8 cells
  // end in 6, but 2 items in 16 end in 4. Resize also sets Count to the requested size, so 10 on
  // an empty list gives ten default items.
  const Case cases[] = {
      {2, 16, true, 0, 4, 2}, {6, 8, true, 0, 6, 6},     {4, 4, true, 0, 4, 4},
      {0, 4, false, 2, 4, 2}, {0, 4, false, 10, 10, 10}, {3, 8, false, 0, 4, 0},
  };
  for (const auto& c : cases) {
    Strings l(c.capacity);
    for (int i = 0; i < c.items; ++i) l.Add(std::to_string(i));
    if (c.trim)
      l.Trim();
    else
      l.Resize(c.size);
    EXPECT_EQ(Capacity(l), c.expectCapacity) << c.items << "/" << c.capacity;
    EXPECT_EQ(l.Count(), c.expectCount) << c.items << "/" << c.capacity;
    for (int i = 0; i < std::min(c.items, c.expectCount); ++i) EXPECT_EQ(l[i], std::to_string(i));
  }
  EXPECT_THROW(Strings().Resize(-1), ArgumentOutOfRangeException);
}

TEST(QuickList, EnumeratorsEndAsTheirContractsSay) {
  Strings list = Make({"a", "b"});
  auto e = list.GetEnumerator();
  EXPECT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), "a");
  EXPECT_TRUE(e.MoveNext());
  EXPECT_FALSE(e.MoveNext());
  // Past the end this enumerator yields a default value, whereas the view's enumerator below stays
  // on its last item, "b".
  EXPECT_EQ(e.Current(), "");
  e.Reset();
  EXPECT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), "a");
  e.Dispose();
  EXPECT_THROW(e.MoveNext(), InvalidOperationException);

  ReadOnlyCollectionStruct<std::string> view(list.SharedCells(), list.Count());
  auto r = view.GetEnumerator();
  while (r.MoveNext()) {}
  EXPECT_EQ(r.Current(), "b");
  EXPECT_EQ(view[3], "");  // bounded by the array, not the count
  EXPECT_THROW((void)view[4], ArgumentOutOfRangeException);
  EXPECT_THROW(view.Add("x"), NotSupportedException);

  std::vector<std::string> walked;
  for (const auto& item : list) walked.push_back(item);
  EXPECT_EQ(walked, (std::vector<std::string>{"a", "b"}));
}

TEST(QuickList, ChangeDuringAWalkIsDetectedAndNeverReadsFreedCells) {
  // Four items fill the buffer exactly, so the next Add is certain to replace it.
  Strings list = Make({"a", "b", "c", "d"});
  auto e = list.GetEnumerator();
  ReadOnlyCollectionStruct<std::string> view(list.SharedCells(), list.Count());
  auto r = view.GetEnumerator();
  ASSERT_TRUE(e.MoveNext());
  ASSERT_TRUE(r.MoveNext());
  list.Add("grows");  // replaces the buffer the walks hold
  EXPECT_THROW(e.MoveNext(), InvalidOperationException);
  EXPECT_THROW(r.MoveNext(), InvalidOperationException);
  EXPECT_EQ(view[1], "b");  // the old cells stay readable

  auto removal = list.GetEnumerator();
  ASSERT_TRUE(removal.MoveNext());
  // This removal keeps the same buffer, so the enumerator must notice more than a replaced array.
  list.UnorderedRemoveAt(0);
  EXPECT_THROW(removal.MoveNext(), InvalidOperationException);

  // Writes in place are not changes.
  auto inPlace = list.GetEnumerator();
  ASSERT_TRUE(inPlace.MoveNext());
  list.Set(1, "B");
  EXPECT_TRUE(inPlace.MoveNext());
  EXPECT_EQ(inPlace.Current(), "B");
}

TEST(QuickList, ReadOnlyViewsAndSharedEmptyList) {
  static_assert(std::is_const_v<std::remove_reference_t<decltype(Strings::DefaultList())>>);
  EXPECT_EQ(Strings::DefaultList().Count(), 0);
  EXPECT_EQ(Strings::DefaultList().ToArrayFast().size(), 4u);
  EXPECT_EQ(QuickReadOnlyList<std::string>::DefaultList().Count(), 0);

  Strings list = Make({"a"});
  // The view reads through to the list, so the item added afterwards is counted and found.
  auto view = list.AsReadOnly();
  list.Add("b");
  EXPECT_EQ(view.Count(), 2);
  EXPECT_TRUE(view.IsReadOnly());
  EXPECT_EQ(view.IndexOf("b"), 1);
  EXPECT_THROW(view.Add("c"), NotSupportedException);
  EXPECT_THROW(view.RemoveAt(0), NotSupportedException);

  QuickList<std::shared_ptr<Thing>> things;
  auto other = std::make_shared<Other>();
  things.Add(other);
  things.Add(std::make_shared<Thing>());
  // The element type is checked on access and not when the view is built. Cell 0 holds an Other
  // and passes; cell 1 holds a plain Thing, so reading it throws, while MoveNext onto it still
  // succeeds.
  QuickReadOnlyListCast<std::shared_ptr<Thing>, std::shared_ptr<Other>> cast(things);
  EXPECT_EQ(cast[0], other);
  EXPECT_THROW((void)cast[1], InvalidCastException);
  EXPECT_TRUE(cast.Contains(other));
  auto ce = cast.GetEnumerator();
  EXPECT_TRUE(ce.MoveNext());
  EXPECT_EQ(ce.Current(), other);
  EXPECT_TRUE(ce.MoveNext());
  EXPECT_THROW((void)ce.Current(), InvalidCastException);
  // Two cells are enough room, so the failure comes from the cast of the second item and not from
  // the range.
  std::vector<std::shared_ptr<Other>> into(2);
  EXPECT_THROW(cast.CopyTo(into, 0), InvalidCastException);
  EXPECT_THROW(cast.Clear(), NotSupportedException);
}

TEST(QuickList, CopiesSearchesAndSort) {
  Strings list = Make({"c", "a", "b"}, 16);
  Strings copy(list);
  // A copy gets as many cells as there are items, 3 here, not the 16 of its source. The second
  // constructor argument below adds spare cells: 2 + 3 = 5.
  EXPECT_EQ(Capacity(copy), 3);
  EXPECT_EQ(copy.ToArray(), list.ToArray());
  QuickList<int> fromVector(std::vector<int>{1, 2}, 3);
  EXPECT_EQ(fromVector.ToArrayFast().size(), 5u);
  EXPECT_EQ(fromVector.Count(), 2);

  list.Sort([](const std::string& x, const std::string& y) { return x.compare(y); });
  EXPECT_EQ(list.ToArray(), (std::vector<std::string>{"a", "b", "c"}));
  list.AddUnique("a");
  list.AddUnique("d");
  EXPECT_EQ(list.Count(), 4);
  std::vector<std::string> small(3);
  EXPECT_THROW(list.CopyTo(small, 0), ArgumentOutOfRangeException);
  std::vector<std::string> big(5);
  list.CopyTo(big, 1);
  EXPECT_EQ(big, (std::vector<std::string>{"", "a", "b", "c", "d"}));

  // FastClear resets the count and leaves the contents in place. Clear blanks the cells even
  // though Count is already 0.
  list.FastClear();
  EXPECT_EQ(Cells(list)[0], "a");
  list.Clear();
  EXPECT_EQ(Cells(list)[0], "");
  list.Release();
  EXPECT_EQ(Capacity(list), 0);
}

TEST(QuickListThreadSafe, GuardsSharedListAndRefusesWalks) {
  try {
    QuickListThreadSafe<int> missing(nullptr);
    FAIL();
  } catch (const ArgumentException& e) {
    EXPECT_STREQ(e.what(), "invalid list");
  }

  auto list = std::make_shared<QuickList<int>>();
  QuickListThreadSafe<int> guarded(list);
  // A copy guards the same list, so it must share the same lock. With separate locks the two
  // threads could lose adds and miss the total of 1000.
  QuickListThreadSafe<int> copy = guarded;
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) guarded.Add(i);
  });
  for (int i = 0; i < 500; ++i) copy.Add(-i);
  int seen = 0;
  for (int i = 0; i < 100; ++i) seen = std::max(seen, copy.Count());
  // The list is read directly below, without the guard, so the writer has to be finished first.
  writer.join();
  EXPECT_EQ(list->Count(), 1000);
  EXPECT_LE(seen, 1000);
  EXPECT_THROW(guarded.GetEnumerator(), NotSupportedException);
  EXPECT_THROW(guarded.RemoveAt(-1), ArgumentOutOfRangeException);
  guarded.Add(7);  // the lock was released by the failure
  EXPECT_EQ(guarded.Count(), 1001);
}

TEST(StackList, PushPopPeek) {
  StackList<std::string> stack;
  // Peek on an empty stack returns a default value, while Pop on an empty stack throws. Indexes
  // count from the bottom, so Peek(0) is the oldest item.
  EXPECT_EQ(stack.Peek(), "");
  stack.Push("a");
  stack.Push("b");
  EXPECT_EQ(stack.Peek(), "b");
  EXPECT_EQ(stack.Peek(0), "a");
  EXPECT_THROW(stack.Peek(2), ArgumentOutOfRangeException);
  EXPECT_EQ(stack.Pop(), "b");
  EXPECT_EQ(stack.Pop(), "a");
  EXPECT_THROW(stack.Pop(), ArgumentOutOfRangeException);
}

TEST(WeakReference, IsValidOnlyWhileTheTargetLives) {
  auto target = std::make_shared<int>(3);
  WeakReference<int> ref(target);
  EXPECT_TRUE(ref.IsValid());
  EXPECT_EQ(*static_cast<std::shared_ptr<int>>(ref), 3);
  ref.Target(nullptr);
  EXPECT_FALSE(ref.IsValid());
  ref.Target(target);
  // This drops the last owner. The reference must not hold one of its own, or the target would
  // live on and still be reported as valid.
  target.reset();
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(ref.Target(), nullptr);
}
