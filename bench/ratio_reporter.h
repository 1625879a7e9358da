// The console reporter of the benchmarks: the usual table, then for each
// pair of benchmarks (ours, baseline) the ratio of their times against its
// goal (1.5 unless the pair names another).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace drav::bench {

struct Ratio {
  const char* ours;      // benchmark names as reported, "BM_X/iterations:5"
  const char* baseline;
  const char* what;      // the line's label
  double goal = 1.5;     // the most the ratio may be
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& r : ratios_) {
      auto a = times_.find(r.ours), b = times_.find(r.baseline);
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      std::printf("%-58s %.2fx  (goal <= %.2fx)\n", r.what, a->second / b->second, r.goal);
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
};

}  // namespace drav::bench
