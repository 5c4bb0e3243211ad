/*
 * Pins how the dictionary stores and finds entries, and how the prime helper sizes its tables. New
 * entries go into the next free cell of dense arrays, while buckets chain the cells for lookup.
 * The cases add, remove, clear or trim, then compare cell order, bucket counters and lookups by
 * key and by index. A randomised run repeats this against a standard map for several key types.
 * Exact capacities and messages are expected, so a changed growth policy fails here even when
 * lookups still work.
 */
#include <Kelvora/Engine/ECS/DataStructures/HashHelpers.hpp>
#include <Kelvora/Engine/ECS/DataStructures/QuickDictionary.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Kelvora::Engine::ECS;
using namespace Kelvora::Engine::ECS::DataStructures;

namespace {

// Exposes the bucket state the tests observe.
template <class K, class V>
struct Probe : QuickDictionary<K, V> {
  using QuickDictionary<K, V>::QuickDictionary;
  using QuickDictionary<K, V>::BucketCount;
  using QuickDictionary<K, V>::Collisions;
  // The returned array includes its spare cells, so its size is the capacity and not the number of
  // entries. The out parameter is needed for the call and then dropped.
  int Capacity() {
    int count;
    return static_cast<int>(this->GetValuesArray(count).size());
  }
};

template <class V>
std::vector<int> WalkKeys(const QuickDictionary<int, V>& dictionary) {
  std::vector<int> keys;
  for (const auto& [key, value] : dictionary) keys.push_back(key);
  return keys;
}

// Turns a throw into its message so that the exact text can be compared. When nothing is thrown,
// the fixed text makes that comparison fail readably.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(QuickDictionary, ValueArraysGrowThroughTheTablePrimes) {
  Probe<int, int> dictionary;
  EXPECT_EQ(dictionary.Capacity(), 1);
  EXPECT_EQ(dictionary.BucketCount(), 3);
  std::vector<int> capacities;
  // The array grows on the add that fills it: key 0 fills the single cell and leads to 3 cells,
  // and the 4049th add leads to 8419 and ends the loop.
  for (int key = 0; dictionary.Capacity() < 8419; ++key) {
    const int before = dictionary.Capacity();
    dictionary.Add(key, key * 2);
    if (dictionary.Capacity() != before) {
      capacities.push_back(dictionary.Capacity());
      EXPECT_EQ(dictionary.Count(), before) << "grows when the count reaches the capacity";
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{3, 7, 17, 37, 89, 197, 431, 919, 1931, 4049, 8419}));
  for (int key = 0; key < dictionary.Count(); ++key) ASSERT_EQ(dictionary[key], key * 2);

  // A size of 0 behaves as a size of 1.
  Probe<int, int> zero(0);
  EXPECT_EQ(zero.Capacity(), 1);
  zero.Add(5, 50);
  EXPECT_EQ(zero[5], 50);
  EXPECT_THROW((Probe<int, int>(-1)), ArgumentOutOfRangeException);
}

TEST(QuickDictionary, BucketsAreRebuiltWhenCollisionsExceedThem) {
  Probe<int, int> dictionary;
  // Multiples of 3 share bucket 0 of 3, so each add after the first is one more collision. Three
  // collisions are tolerated with three buckets; the fourth, from key 12, exceeds them. After the
  // rebuild to 11 buckets the keys fall into 0, 3, 6, 9 and 1, so the counter is back at 0.
  const int keys[] = {0, 3, 6, 9, 12};
  const int collisionsAfter[] = {0, 1, 2, 3, 0};
  const int bucketsAfter[] = {3, 3, 3, 3, 11};
  for (int i = 0; i < 5; ++i) {
    dictionary.Add(keys[i], i);
    EXPECT_EQ(dictionary.Collisions(), collisionsAfter[i]) << "after key " << keys[i];
    EXPECT_EQ(dictionary.BucketCount(), bucketsAfter[i]) << "after key " << keys[i];
  }
  // A rebuild relinks the chains but leaves the entries in their cells, so walk order and cell
  // indexes stay as they were on insertion.
  EXPECT_EQ(WalkKeys(dictionary), (std::vector<int>{0, 3, 6, 9, 12}));
  for (int i = 0; i < 5; ++i) {
    std::uint32_t index;
    EXPECT_TRUE(dictionary.FindKeyIndex(keys[i], index));
    EXPECT_EQ(index, static_cast<std::uint32_t>(i));
  }
}

TEST(QuickDictionary, RemovalMovesTheLastEntryIntoTheHole) {
  QuickDictionary<int, int> dictionary;
  for (int key : {10, 20, 30, 40}) dictionary.Add(key, key);
  // 20 sits in cell 1 and 40 in the last cell, 3. Filling the hole keeps the arrays dense, but
  // insertion order and indexes fetched earlier no longer hold.
  EXPECT_TRUE(dictionary.Remove(20));
  EXPECT_EQ(WalkKeys(dictionary), (std::vector<int>{10, 40, 30}));
  std::uint32_t index;
  // The moved entry must be relinked under its new cell, or this lookup would still lead to cell
  // 3.
  EXPECT_TRUE(dictionary.FindKeyIndex(40, index));
  EXPECT_EQ(index, 1u);
  dictionary.Add(50, 50);
  EXPECT_EQ(WalkKeys(dictionary), (std::vector<int>{10, 40, 30, 50}));

  EXPECT_TRUE(dictionary.Remove(50));  // last cell: nothing moves
  EXPECT_EQ(WalkKeys(dictionary), (std::vector<int>{10, 40, 30}));
  EXPECT_FALSE(dictionary.Remove(77));
  EXPECT_EQ(dictionary.Count(), 3);

  QuickDictionary<int, int> single;
  single.Add(1, 1);
  EXPECT_TRUE(single.Remove(1));
  EXPECT_EQ(single.Count(), 0);
  EXPECT_FALSE(single.ContainsKey(1));
  EXPECT_FALSE(single.Remove(1));
}

TEST(QuickDictionary, RemovalAnywhereInAChainKeepsTheOtherKeys) {
  // 0, 3, 6 and 9 share bucket 0 of the default 3 buckets (three collisions, no rebuild);
  // take each one out in turn, then every other key must still be found, by key and by cell.
  const std::vector<int> chain{0, 3, 6, 9};
  for (int removed : chain) {
    Probe<int, int> dictionary;
    for (int key : chain) dictionary.Add(key, key * 10);
    // Precondition of the case: a rebuild would spread the keys over several buckets and leave no
    // shared chain to remove from.
    ASSERT_EQ(dictionary.BucketCount(), 3);
    ASSERT_TRUE(dictionary.Remove(removed));
    EXPECT_FALSE(dictionary.ContainsKey(removed)) << "removed " << removed;
    for (int key : chain) {
      if (key == removed) continue;
      int value = -1;
      EXPECT_TRUE(dictionary.TryGetValue(key, value)) << "removed " << removed << ", key " << key;
      EXPECT_EQ(value, key * 10) << "removed " << removed << ", key " << key;
      std::uint32_t index = 0;
      ASSERT_TRUE(dictionary.FindKeyIndex(key, index));
      EXPECT_EQ(dictionary.GetKeyValueAtIndex(static_cast<int>(index)).first, key);
    }
    // 12 also maps to bucket 0 but was not added, so the lookup must reach the end of the
    // remaining chain and stop there.
    EXPECT_FALSE(dictionary.ContainsKey(12));
  }
}

TEST(QuickDictionary, RemovedValuesAreNotKeptAlive) {
  QuickDictionary<int, std::shared_ptr<int>> dictionary;
  auto first = std::make_shared<int>(1), last = std::make_shared<int>(2);
  dictionary.Add(1, first);
  dictionary.Add(2, last);
  dictionary.Remove(1);  // moves the last entry
  EXPECT_EQ(first.use_count(), 1);
  // The two owners are the local variable and the cell the entry moved into. A copy left behind in
  // the vacated cell would make the count 3.
  EXPECT_EQ(last.use_count(), 2);
  dictionary.Remove(2);  // the last cell itself
  EXPECT_EQ(last.use_count(), 1);
  int count;
  for (const auto& cell : dictionary.GetValuesArray(count)) EXPECT_EQ(cell, nullptr);
}

// A key whose hash is shared by four neighbours: equal tags in a bucket that are different keys.
struct CoarseKey {
  int value = 0;
  // Keys 4, 5, 6 and 7 all hash to 1, so a lookup has to compare the keys themselves once the
  // hashes match.
  int GetHashCode() const { return value / 4; }
  auto operator<=>(const CoarseKey&) const = default;
};
enum class WideId : long long {};

template <class K>
K KeyFrom(int value) {
  if constexpr (std::is_same_v<K, CoarseKey>) {
    return CoarseKey{value};
  } else {
    return static_cast<K>(value);
  }
}

template <class K>
int IntOf(const K& key) {
  if constexpr (std::is_same_v<K, CoarseKey>) {
    return key.value;
  } else {
    return static_cast<int>(key);
  }
}

// Few keys and many operations: long chains, rebuilds and removals inside chains, checked against
// a standard map, with every key and the absent ones between them probed now and then.
template <class K>
void CheckMixedOperations(int keyRange, int spacing) {
  QuickDictionary<K, int> dictionary;
  std::unordered_map<int, int> model;
  // The fixed seed gives the same operations on each run, so a step number in a failure message
  // can be reproduced.
  std::mt19937 random(7);
  const auto probeAll = [&](int step) {
    // With 300 keys spaced by 7, stored keys are multiples of 7 from 0 to 2093 and probes run from
    // -7 to 2106, so the gaps between keys are tested too. As std::uint16_t the negative probes
    // wrap to 65529 and above, still clear of the stored keys.
    for (int probe = -spacing; probe < keyRange * spacing + spacing; ++probe) {
      int value = -1;
      const auto it = model.find(probe);
      ASSERT_EQ(dictionary.TryGetValue(KeyFrom<K>(probe), value), it != model.end())
          << step << " key " << probe;
      if (it != model.end()) {
        ASSERT_EQ(value, it->second) << step << " key " << probe;
      }
    }
  };
  for (int step = 0; step < 20000; ++step) {
    const int key = static_cast<int>(random() % static_cast<unsigned>(keyRange)) * spacing;
    switch (random() % 3) {
      case 0:
        dictionary.ForceAdd(KeyFrom<K>(key), step);
        model[key] = step;
        break;
      case 1:
        ASSERT_EQ(dictionary.Remove(KeyFrom<K>(key)), model.erase(key) == 1) << step;
        break;
      default: {
        int value = -1;
        const bool found = dictionary.TryGetValue(KeyFrom<K>(key), value);
        ASSERT_EQ(found, model.count(key) == 1) << step;
        if (found) {
          ASSERT_EQ(value, model[key]) << step;
        }
      }
    }
    ASSERT_EQ(dictionary.Count(), static_cast<int>(model.size()));
    if (step % 97 == 0) probeAll(step);
  }
  for (const auto& [key, value] : dictionary) ASSERT_EQ(model.at(IntOf(key)), value);
  dictionary.Clear();
  model.clear();
  probeAll(-1);
}

TEST(QuickDictionary, MatchesAStandardMapUnderMixedOperations) {
  CheckMixedOperations<int>(300, 7);
  CheckMixedOperations<long long>(300, 7);
  CheckMixedOperations<WideId>(300, 7);
  CheckMixedOperations<std::uint16_t>(300, 7);  // tagged by hash, confirmed at the node
  CheckMixedOperations<CoarseKey>(300, 1);      // equal hashes, different keys
}

TEST(QuickDictionary, KeysWithTheSameHashStayApart) {
  // The sign bit is cleared from the hash, and 64-bit keys fold their halves into it.
  QuickDictionary<int, int> ints;
  // The two keys differ in the sign bit alone, 0x00000005 and 0x80000005. Both hash to 5, so a
  // matching hash is not enough to accept an entry.
  const int low = 5, high = std::numeric_limits<int>::min() + 5;
  ints.Add(low, 1);
  EXPECT_FALSE(ints.ContainsKey(high));
  ints.Add(high, 2);
  EXPECT_EQ(ints[low], 1);
  int value = 0;
  EXPECT_TRUE(ints.TryGetValue(high, value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(ints.Remove(high));
  EXPECT_FALSE(ints.ContainsKey(high));
  EXPECT_EQ(ints.GetRefValue(low), 1);

  QuickDictionary<long long, int> wide;
  wide.Add(1, 1);
  // 1 and 1LL << 32 hold the same halves in swapped places, so folding gives both the same hash.
  EXPECT_FALSE(wide.ContainsKey(1LL << 32));
  wide.Add(1LL << 32, 2);
  wide.Add(-1, 3);
  EXPECT_EQ(wide[1], 1);
  EXPECT_EQ(wide[1LL << 32], 2);
  EXPECT_EQ(wide[-1], 3);
  EXPECT_THROW(wide.GetRefValue((1LL << 32) + 1), QuickDictionaryException);
}

TEST(QuickDictionary, AddForceAddAndLookupFailures) {
  QuickDictionary<int, std::string> dictionary;
  dictionary.Add(1, "one");
  dictionary.Add(2, "two");
  EXPECT_EQ(MessageOf([&] { dictionary.Add(1, "uno"); }), "Key already present");
  EXPECT_EQ(dictionary[1], "one") << "a failed Add overwrites nothing";
  EXPECT_EQ(dictionary.Count(), 2);

  dictionary.ForceAdd(1, "uno");
  dictionary.Set(2, "dos");
  dictionary.Set(3, "tres");
  EXPECT_EQ(dictionary.GetKeyValueAtIndex(0), (std::pair<int, std::string>{1, "uno"}));
  EXPECT_EQ(dictionary.GetKeyValueAtIndex(1), (std::pair<int, std::string>{2, "dos"}));
  EXPECT_EQ(dictionary.GetKeyValueAtIndex(2), (std::pair<int, std::string>{3, "tres"}));
  // Index 3 equals Count but lies inside the seven cells allocated by now, so a default pair comes
  // back instead of an error.
  EXPECT_EQ(dictionary.GetKeyValueAtIndex(3), (std::pair<int, std::string>{0, ""}));
  EXPECT_THROW(dictionary.GetKeyValueAtIndex(-1), ArgumentOutOfRangeException);

  EXPECT_EQ(MessageOf([&] { (void)dictionary[17]; }), "Key 17 not found");
  EXPECT_THROW(dictionary.GetRefValue(17), QuickDictionaryException);
  std::string value = "stale";
  // A miss overwrites the out value with a default, and FindKeyIndex below sets 0. As 0 is also a
  // real cell, the returned bool must be checked.
  EXPECT_FALSE(dictionary.TryGetValue(17, value));
  EXPECT_EQ(value, "");
  std::uint32_t index = 9;
  EXPECT_FALSE(dictionary.FindKeyIndex(17, index));
  EXPECT_EQ(index, 0u);

  dictionary.GetRefValue(3) = "three";
  EXPECT_EQ(dictionary[3], "three");
  // The argument type picks the overload: an int is a key, a std::uint32_t a cell index. Key 3
  // lives in cell 2, so both calls reach the same string.
  EXPECT_EQ(dictionary.GetRefValue(std::uint32_t{2}), "three");
  EXPECT_THROW(dictionary.GetRefValue(std::uint32_t{1000}), ArgumentOutOfRangeException);
  EXPECT_THROW(dictionary.Keys(), NotImplementedException);
  EXPECT_THROW(dictionary.AddCapacity(4), NotImplementedException);
}

TEST(QuickDictionary, WalksNoticeCountChanges) {
  QuickDictionary<int, int> dictionary;
  for (int key : {1, 2, 3}) dictionary.Add(key, key);

  auto walk = dictionary.GetEnumerator();
  ASSERT_TRUE(walk.MoveNext());
  dictionary.Add(4, 4);
  EXPECT_EQ(MessageOf([&] { walk.MoveNext(); }), "can't modify a dictionary during its iteration");

  auto atLast = dictionary.GetEnumerator();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(atLast.MoveNext());
  // The walk already stands on the fourth and last entry, so it ends with false instead of
  // throwing, and 5 is not visited.
  dictionary.Add(5, 5);
  EXPECT_FALSE(atLast.MoveNext());

  auto swapped = dictionary.GetEnumerator();
  ASSERT_TRUE(swapped.MoveNext());
  dictionary.Remove(5);
  dictionary.Add(6, 6);
  EXPECT_TRUE(swapped.MoveNext());  // same count: not noticed
  EXPECT_THROW(swapped.Reset(), NotImplementedException);

  // The values view holds its cells; a growth under it is reported, never read freed.
  auto values = dictionary.Values();
  auto valueWalk = values.GetEnumerator();
  ASSERT_TRUE(valueWalk.MoveNext());
  // Five entries sit in 7 cells here; thirty more force growth to 17 and then 37, so the view
  // keeps an array the dictionary has left.
  for (int key = 10; key < 40; ++key) dictionary.Add(key, key);
  EXPECT_THROW(valueWalk.MoveNext(), InvalidOperationException);
  EXPECT_EQ(values[0], 1);
}

TEST(QuickDictionary, ClearAndTrimKeepOrShrinkArrays) {
  Probe<int, int> dictionary;
  dictionary.Clear();
  EXPECT_EQ(dictionary.Count(), 0);
  for (int key = 0; key < 8; ++key) dictionary.Add(key * 3, key);  // 17 cells, rebuilt buckets
  const int capacity = dictionary.Capacity(), buckets = dictionary.BucketCount();
  EXPECT_EQ(capacity, 17);
  dictionary.Clear();
  EXPECT_EQ(dictionary.Capacity(), capacity);
  EXPECT_EQ(dictionary.BucketCount(), buckets);
  dictionary.Add(99, 1);
  std::uint32_t index;
  EXPECT_TRUE(dictionary.FindKeyIndex(99, index));
  EXPECT_EQ(index, 0u);
  EXPECT_FALSE(dictionary.ContainsKey(0));

  for (int key = 0; key < 3; ++key) dictionary.Add(key, key);
  // Four entries remain in 17 cells. The first Trim shrinks to 11, and the second must change
  // nothing.
  dictionary.Trim();
  EXPECT_EQ(dictionary.Capacity(), 11);
  dictionary.Trim();
  EXPECT_EQ(dictionary.Capacity(), 11);
  for (int key : {99, 0, 1, 2}) EXPECT_TRUE(dictionary.ContainsKey(key));
}

TEST(HashHelpers, PrimesAtTheTableEnds) {
  struct Case {
    int min, prime;
  };
  // A request is rounded up to the next table entry, so 4 gives 7. 7199370 lies above the last
  // entry, 7199369, so its result cannot come from the table and must be computed.
  for (const auto& c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 3}, Case{4, 7}, Case{8420, 10103},
                        Case{7199369, 7199369}, Case{7199370, 7199371}}) {
    EXPECT_EQ(HashHelpers::GetPrime(c.min), c.prime) << c.min;
  }
  EXPECT_THROW(HashHelpers::GetPrime(-1), ArgumentException);
  EXPECT_EQ(HashHelpers::primes.front(), 3);
  EXPECT_EQ(HashHelpers::primes.back(), 7199369);

  EXPECT_EQ(HashHelpers::ExpandPrime(1), 3);
  EXPECT_EQ(HashHelpers::ExpandPrime(3), 7);
  // Doubling 0x3FF7FFFF gives 0x7FEFFFFE, one above the expected result, so the growth is capped.
  // From the limit itself no larger size exists, hence the exception below.
  EXPECT_EQ(HashHelpers::ExpandPrime(0x3FF7FFFF), 0x7FEFFFFD);
  EXPECT_THROW(HashHelpers::ExpandPrime(HashHelpers::MaxPrimeArrayLength), ArgumentException);

  EXPECT_TRUE(HashHelpers::IsPrime(1));
  EXPECT_TRUE(HashHelpers::IsPrime(2));
  EXPECT_FALSE(HashHelpers::IsPrime(4));
  EXPECT_FALSE(HashHelpers::IsPrime(9));
  EXPECT_TRUE(HashHelpers::IsPrime(7199371));
}
