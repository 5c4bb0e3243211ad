#pragma once
// A console reporter that keeps every repetition of every benchmark, so that ratios between two
// benchmarks come from their medians (with the range of the per-repetition ratios) instead of
// whichever repetition ran last. Run with --benchmark_repetitions=N (and, on a shared machine,
// --benchmark_enable_random_interleaving=true) for meaningful ranges. Times are CPU times: the
// programs are single-threaded and pinned, and CPU time leaves out the moments another process
// held the core.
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
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration) m_times[run.run_name.str()].push_back(run.GetAdjustedCPUTime());
      // Only aggregates reach the reporter of a benchmark that reports nothing else.
      else if (run.aggregate_name == "median")
        m_medians[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
  }

  // Median time of one benchmark over its repetitions; negative when it did not run.
  double Median(const std::string& name) const {
    auto it = m_times.find(name);
    if (it != m_times.end() && !it->second.empty()) return MedianOf(it->second);
    auto m = m_medians.find(name);
    return m == m_medians.end() ? -1 : m->second;
  }

  // "label  median-ratio  (lo-hi over n repetitions)"; nothing when either did not run.
  void PrintRatio(const std::string& label, const std::string& ours, const std::string& base) const {
    const double a = Median(ours), b = Median(base);
    if (a < 0 || b <= 0) return;
    std::printf("  %-34s %.2f", label.c_str(), a / b);
    // Repetition i of one against repetition i of the other (interleaved with
    // --benchmark_enable_random_interleaving, they ran at about the same time).
    auto ra = m_times.find(ours), rb = m_times.find(base);
    if (ra != m_times.end() && rb != m_times.end()) {
      std::vector<double> pairs;
      for (std::size_t i = 0; i < std::min(ra->second.size(), rb->second.size()); ++i)
        if (rb->second[i] > 0) pairs.push_back(ra->second[i] / rb->second[i]);
      if (pairs.size() > 1) {
        const auto [lo, hi] = std::minmax_element(pairs.begin(), pairs.end());
        std::printf("  (%.2f-%.2f over %zu repetitions)", *lo, *hi, pairs.size());
      }
    }
    std::printf("\n");
  }

 private:
  static double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> m_times;
  std::map<std::string, double> m_medians;
};

}  // namespace ZrBench
