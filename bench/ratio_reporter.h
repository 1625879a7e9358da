// The console reporter of the benchmarks: the usual table, then for each
// pair of benchmarks (ours, baseline) the ratio of their times against its
// goal (1.5 unless the pair names another), in wall time and, since the
// machine may be shared, in processor time as well; for a benchmark that
// timed both sides in pairs (paired.h), the median of its ratios. It
// reports and does not judge: a ratio above its goal fails nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace drav::bench {

struct Ratio {
  const char* ours;      // benchmark names as reported, "BM_X/iterations:5"
  const char* baseline;  // null: `ours` timed both sides in pairs (paired.h)
  const char* what;      // the line's label
  double goal = 1.5;     // the most the ratio may be
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  // Whether a benchmark stopped on an error (SkipWithError): the program's
  // exit status says so (status()), since Google Benchmark's does not.
  bool failed() const { return failed_; }
  int status() const { return failed_ ? 1 : 0; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) {
        failed_ = true;
        continue;
      }
      times_[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu_times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      for (const char* c : {"ratio", "cpu_ratio"})
        if (auto it = r.counters.find(c); it != r.counters.end()) counters_[r.benchmark_name() + "#" + c] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& r : ratios_) {
      if (!r.baseline) {
        const std::string ours = counted(r.ours);
        auto wall = counters_.find(ours + "#ratio"), cpu = counters_.find(ours + "#cpu_ratio");
        if (wall == counters_.end()) continue;
        std::printf("%-58s %.2fx  (goal <= %.2fx)", r.what, wall->second, r.goal);
        if (cpu != counters_.end()) std::printf("  CPU %.2fx", cpu->second);
        std::printf("\n");
        continue;
      }
      auto a = times_.find(counted(r.ours)), b = times_.find(counted(r.baseline));
      if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
      const double cpu_ours = cpu_times_[counted(r.ours)], cpu_baseline = cpu_times_[counted(r.baseline)];
      std::printf("%-58s %.2fx  (goal <= %.2fx)", r.what, a->second / b->second, r.goal);
      if (cpu_baseline > 0) std::printf("  CPU %.2fx", cpu_ours / cpu_baseline);
      std::printf("\n");
    }
  }

 private:
  // The name a median was reported under; a benchmark of one repetition
  // (a brief run, brief.h) has no median, and its one run stands for it.
  std::string counted(const char* name) const {
    const std::string n = name;
    if (times_.count(n) || !n.ends_with("_median")) return n;
    return n.substr(0, n.size() - 7);
  }

  std::vector<Ratio> ratios_;
  bool failed_ = false;
  std::map<std::string, double> times_, cpu_times_, counters_;
};

}  // namespace drav::bench
