// QuickDictionary<int, int> against std::unordered_map<int, int>: 10^6 inserts, lookups and
// removals of distinct scattered keys. After the runs it prints each operation's time ratio.
#include <Kelvora/Engine/ECS/DataStructures/QuickDictionary.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Kelvora::Engine::ECS::DataStructures::QuickDictionary;
using StdMap = std::unordered_map<int, int>;
using QuickMap = QuickDictionary<int, int>;

constexpr int kCount = 1'000'000;

// Distinct keys spread over the whole int range (an odd multiplier is a bijection mod 2^32),
// plus two independent visiting orders.
struct Keys {
    std::vector<int> insertOrder, lookupOrder, removeOrder;
    Keys() {
        for (std::uint32_t i = 0; i < kCount; ++i) insertOrder.push_back(static_cast<int>(i * 2654435761u));
        lookupOrder = removeOrder = insertOrder;
        std::mt19937 random(42);
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), random);
        std::shuffle(removeOrder.begin(), removeOrder.end(), random);
    }
};
const Keys& TheKeys() {
    static const Keys keys;
    return keys;
}

void Insert(StdMap& map, int key, int value) { map.emplace(key, value); }
void Insert(QuickMap& map, int key, int value) { map.Add(key, value); }
int Find(const StdMap& map, int key) { return map.find(key)->second; }
int Find(const QuickMap& map, int key) {
    int value = 0;
    map.TryGetValue(key, value);
    return value;
}
void Erase(StdMap& map, int key) { map.erase(key); }
void Erase(QuickMap& map, int key) { map.Remove(key); }

template <class Map>
void Fill(Map& map) {
    int value = 0;
    for (int key : TheKeys().insertOrder) Insert(map, key, value++);
}

template <class Map>
void BM_Insert(benchmark::State& state) {
    for (auto _ : state) {
        Map map;
        Fill(map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Map>
void BM_Lookup(benchmark::State& state) {
    Map map;
    Fill(map);
    for (auto _ : state) {
        long long sum = 0;
        for (int key : TheKeys().lookupOrder) sum += Find(map, key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Map>
void BM_Remove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<Map>();
        Fill(*map);
        state.ResumeTiming();
        for (int key : TheKeys().removeOrder) Erase(*map, key);
        benchmark::DoNotOptimize(*map);
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Keeps every run's time so the ratios come from this very run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void PrintRatios() const {
        std::printf("\nQuickDictionary time / std::unordered_map time (below 1 is faster):\n");
        for (const char* op : {"Insert", "Lookup", "Remove"}) {
            const auto quick = m_times.find(std::string(op) + "/QuickDictionary");
            const auto standard = m_times.find(std::string(op) + "/unordered_map");
            if (quick == m_times.end() || standard == m_times.end()) continue;
            std::printf("  %-7s %.2f\n", op, quick->second / standard->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Insert/QuickDictionary", BM_Insert<QuickMap>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Insert/unordered_map", BM_Insert<StdMap>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Lookup/QuickDictionary", BM_Lookup<QuickMap>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Lookup/unordered_map", BM_Lookup<StdMap>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Remove/QuickDictionary", BM_Remove<QuickMap>)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Remove/unordered_map", BM_Remove<StdMap>)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
