#pragma once
// A console reporter that keeps every repetition of every benchmark, so that ratios between two
// benchmarks come from their medians (with the range of the per-repetition ratios) instead of
// whichever repetition ran last. Run with --benchmark_repetitions=N for meaningful ranges.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ZrBench {

class MedianRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianRatioReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            m_times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
        }
    }

    // Median time of one benchmark over its repetitions; negative when it did not run.
    double Median(const std::string& name) const {
        auto it = m_times.find(name);
        if (it == m_times.end() || it->second.empty()) return -1;
        return MedianOf(it->second);
    }

    // "label  median-ratio  (lo-hi over n repetitions)"; nothing when either did not run.
    void PrintRatio(const std::string& label, const std::string& ours, const std::string& base) const {
        auto a = m_times.find(ours), b = m_times.find(base);
        if (a == m_times.end() || b == m_times.end() || a->second.empty() || b->second.empty()) return;
        const double baseMedian = MedianOf(b->second);
        if (baseMedian <= 0) return;
        std::vector<double> pairs;
        for (std::size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
            if (b->second[i] > 0) pairs.push_back(a->second[i] / b->second[i]);
        const auto [lo, hi] = std::minmax_element(pairs.begin(), pairs.end());
        std::printf("  %-34s %.2f", label.c_str(), MedianOf(a->second) / baseMedian);
        if (pairs.size() > 1) std::printf("  (%.2f-%.2f over %zu repetitions)", *lo, *hi, pairs.size());
        std::printf("\n");
    }

private:
    static double MedianOf(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> m_times;
};

} // namespace ZrBench
