// QuickDictionary<int, int> against std::unordered_map<int, int>: inserts, lookups and removals
// of 10^5 and 10^6 distinct keys, scattered over the int range and sequential (entity ids, the
// store's own pattern). After the runs it prints each operation's ratio of median times.
#include <Kelvora/Engine/ECS/DataStructures/QuickDictionary.hpp>

#include <benchmark/benchmark.h>
#include <time.h>

#include "MedianRatios.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Kelvora::Engine::ECS::DataStructures::QuickDictionary;
using StdMap = std::unordered_map<int, int>;
using QuickMap = QuickDictionary<int, int>;

// Both the registration and the ratio table in main loop over these sizes, so a size added here
// appears in both.
constexpr int kCounts[] = {100'000, 1'000'000};

// Distinct keys, scattered over the whole int range (an odd multiplier is a bijection mod 2^32)
// or sequential from 1, each with two independent visiting orders.
struct Keys {
  std::vector<int> insertOrder, lookupOrder, removeOrder;
  // The arithmetic is unsigned so that the product wraps instead of overflowing. In the scattered
  // set, i = 0 gives key 0 and i = 1 gives 2654435761, which becomes -1640531535 as an int.
  Keys(bool sequential, int count) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i)
      insertOrder.push_back(sequential ? static_cast<int>(i + 1) : static_cast<int>(i * 2654435761u));
    lookupOrder = removeOrder = insertOrder;
    // The fixed seed gives each run the same orders. One generator serves both shuffles, so the
    // second continues where the first stopped and yields a different order.
    std::mt19937 random(42);
    std::shuffle(lookupOrder.begin(), lookupOrder.end(), random);
    std::shuffle(removeOrder.begin(), removeOrder.end(), random);
  }
};
enum KeySet { Scattered, Sequential };
// Each set and size is built on first request and kept for the rest of the process, so both map
// types are measured on identical keys. Callers fetch the keys before their timed loop, which
// leaves the building out of the results.
const Keys& TheKeys(KeySet set, int count) {
  static std::map<std::pair<KeySet, int>, std::unique_ptr<Keys>> made;
  auto& keys = made[{set, count}];
  if (!keys) keys = std::make_unique<Keys>(set == Sequential, count);
  return *keys;
}

// These overloads give both map types one interface, so the templates below run the same loop for
// either.
void Insert(StdMap& map, int key, int value) { map.emplace(key, value); }
void Insert(QuickMap& map, int key, int value) { map.Add(key, value); }
// The result of find is dereferenced without a test, so the key must be present. That holds
// because the lookup order is a permutation of the inserted keys.
int Find(const StdMap& map, int key) { return map.find(key)->second; }
int Find(const QuickMap& map, int key) {
  int value = 0;
  map.TryGetValue(key, value);
  return value;
}
void Erase(StdMap& map, int key) { map.erase(key); }
void Erase(QuickMap& map, int key) { map.Remove(key); }

template <class Map>
void Fill(Map& map, const Keys& keys) {
  // Each key's value is its insertion position, from 0 to count - 1.
  int value = 0;
  for (int key : keys.insertOrder) Insert(map, key, value++);
}

template <class Map, KeySet Set>
void BM_Insert(benchmark::State& state) {
  const Keys& keys = TheKeys(Set, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The map is created and destroyed inside the timed body, so the result includes growth from
    // empty and the final release, not only the insertions.
    Map map;
    Fill(map, keys);
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map, KeySet Set>
void BM_Lookup(benchmark::State& state) {
  const Keys& keys = TheKeys(Set, static_cast<int>(state.range(0)));
  Map map;
  Fill(map, keys);
  for (auto _ : state) {
    // The sum needs more than 32 bits: for 100,000 keys the values 0 to 99,999 already add up to
    // 4,999,950,000.
    long long sum = 0;
    for (int key : keys.lookupOrder) sum += Find(map, key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map, KeySet Set>
void BM_Remove(benchmark::State& state) {
  const Keys& keys = TheKeys(Set, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // The map lives on the heap so that its destruction can be placed inside the second pause.
    // Filling falls into the first one, which leaves only the erasures, down to an empty map, in
    // the measured time.
    auto map = std::make_unique<Map>();
    Fill(*map, keys);
    state.ResumeTiming();
    for (int key : keys.removeOrder) Erase(*map, key);
    benchmark::DoNotOptimize(*map);
    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lookups of both maps in alternating passes over the same keys (standard, ours, standard), timed
// in CPU time: each ratio compares passes a few milliseconds apart, so a shared host's swings,
// which move separate runs by 2x, mostly cancel. Keeps the median and the 10th-90th percentile.
struct PairedRatio {
  double median = 0, low = 0, high = 0;
  std::size_t passes = 0;
};
// Holds the results of the paired benchmarks until main prints them after all runs. The map is
// ordered by label, which fixes the order of the printed lines.
std::map<std::string, PairedRatio>& PairedRatios() {
  static std::map<std::string, PairedRatio> ratios;
  return ratios;
}

// Reads the CPU time of the calling thread, so only differences between two calls on the same
// thread mean anything.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The caller's sum is passed by reference and used after the passes, so the lookups can't be
// dropped as dead code.
template <class Map>
double LookupPass(const Map& map, const Keys& keys, long long& sum) {
  const double start = ThreadSeconds();
  for (int key : keys.lookupOrder) sum += Find(map, key);
  return ThreadSeconds() - start;
}

template <KeySet Set>
void BM_LookupPaired(benchmark::State& state) {
  const Keys& keys = TheKeys(Set, static_cast<int>(state.range(0)));
  StdMap standard;
  QuickMap quick;
  Fill(standard, keys);
  Fill(quick, keys);
  std::vector<double> ratios;
  for (auto _ : state) {
    long long sum = 0;
    const double before = LookupPass(standard, keys, sum);
    const double ours = LookupPass(quick, keys, sum);
    const double after = LookupPass(standard, keys, sum);
    benchmark::DoNotOptimize(sum);
    // The standard map's time is the mean of the passes before and after, so a steady drift in
    // speed cancels. With 10 ms before, 14 ms after and 6 ms for ours, the ratio is 2 * 6 / 24 =
    // 0.5.
    ratios.push_back(2 * ours / (before + after));
  }
  std::sort(ratios.begin(), ratios.end());
  // Picks a value from the sorted ratios by truncating the position, without interpolation. For 60
  // passes the positions are 29 for the median, 5 for the 10th percentile and 53 for the 90th. It
  // needs at least one pass, which the fixed iteration count in main provides.
  const auto at = [&](double q) {
    return ratios[static_cast<std::size_t>(q * static_cast<double>(ratios.size() - 1))];
  };
  // The assignment replaces any earlier entry, so when the benchmark is repeated, the last
  // repetition's figures are the ones printed.
  PairedRatios()[std::string(Set == Sequential ? "LookupSequential/" : "Lookup/") +
                 std::to_string(state.range(0))] = {at(0.5), at(0.1), at(0.9), ratios.size()};
}

}  // namespace

int main(int argc, char** argv) {
  // The library appends each argument to the name, giving for example
  // "Insert/QuickDictionary/100000". The ratio table looks results up by exactly that string, so
  // names here and there must change together.
  auto add = [](const std::string& name, void (*fn)(benchmark::State&)) {
    auto* bench = benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
    for (int count : kCounts) bench->Arg(count);
  };
  add("Insert/QuickDictionary", BM_Insert<QuickMap, Scattered>);
  add("Insert/unordered_map", BM_Insert<StdMap, Scattered>);
  add("Lookup/QuickDictionary", BM_Lookup<QuickMap, Scattered>);
  add("Lookup/unordered_map", BM_Lookup<StdMap, Scattered>);
  add("Remove/QuickDictionary", BM_Remove<QuickMap, Scattered>);
  add("Remove/unordered_map", BM_Remove<StdMap, Scattered>);
  add("InsertSequential/QuickDictionary", BM_Insert<QuickMap, Sequential>);
  add("InsertSequential/unordered_map", BM_Insert<StdMap, Sequential>);
  add("LookupSequential/QuickDictionary", BM_Lookup<QuickMap, Sequential>);
  add("LookupSequential/unordered_map", BM_Lookup<StdMap, Sequential>);
  add("RemoveSequential/QuickDictionary", BM_Remove<QuickMap, Sequential>);
  add("RemoveSequential/unordered_map", BM_Remove<StdMap, Sequential>);
  for (auto* paired : {benchmark::RegisterBenchmark("LookupPaired", BM_LookupPaired<Scattered>),
                       benchmark::RegisterBenchmark("LookupSequentialPaired", BM_LookupPaired<Sequential>)})
    paired->Unit(benchmark::kMillisecond)->Iterations(60)->Arg(kCounts[0])->Arg(kCounts[1]);
  // Initialize removes the flags it knows from argv, so whatever the next line still finds is a
  // mistake and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ZrBench::MedianRatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nQuickDictionary time / std::unordered_map time, medians (below 1 is faster):\n");
  for (const char* op :
       {"Insert", "Lookup", "Remove", "InsertSequential", "LookupSequential", "RemoveSequential"})
    for (int count : kCounts) {
      // Rebuilds the registered names for each operation and size. Pairs that a filter left out
      // print no line.
      const std::string label = std::string(op) + "/" + std::to_string(count);
      reporter.PrintRatio(label, std::string(op) + "/QuickDictionary/" + std::to_string(count),
                          std::string(op) + "/unordered_map/" + std::to_string(count));
    }
  // The heading depends on there being results, since a filter may have skipped the paired runs.
  if (!PairedRatios().empty())
    std::printf("\nThe same ratio from alternating passes (median, 10th-90th percentile):\n");
  for (const auto& [label, r] : PairedRatios())
    std::printf("  %-34s %.2f  (%.2f-%.2f over %zu passes)\n", label.c_str(), r.median, r.low, r.high,
                r.passes);
  benchmark::Shutdown();
  return 0;
}
