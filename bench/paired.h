// Two pieces of work compared with each other, timed in pairs: each piece of
// ours right beside the same piece of the baseline, the order turned from one
// pair to the next. On a shared host the machine's speed drifts by half and
// more from one minute to the next (a process's pace changes with the
// physical core its processor is given), so two benchmarks timed seconds
// apart, even with interleaved repetitions, can each catch another speed.
// Timed in pairs of a millisecond or so, both sides see the same machine.
//
// A repetition should hold an even number of pairs, or so many that one
// more of either order does not count: each starts with ours first.
//
// The ratio of the summed times goes into the repetition's counters
// ("ratio", and "cpu_ratio" from the processor time of every thread of the
// process and of the child processes it waited for, such as a cp), where
// the RatioReporter reads the median of the repetitions.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

namespace drav::bench {

class PairedTimer {
 public:
  // Runs `ours` and `baseline` once each, one right after the other, and
  // `after_ours` untimed right after `ours` (work that ours leaves running
  // and that must not fall into the baseline's time).
  template <class Ours, class Baseline, class AfterOurs = void (*)()>
  void run(Ours&& ours, Baseline&& baseline, AfterOurs&& after_ours = [] {}) {
    if (ours_first_) {
      time(ours, ours_);
      after_ours();
      time(baseline, baseline_);
    } else {
      time(baseline, baseline_);
      time(ours, ours_);
      after_ours();
    }
    ours_first_ = !ours_first_;
  }

  // Puts the ratios and both sides' milliseconds (per iteration) into the
  // repetition's counters.
  void report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (baseline_.wall > 0) state.counters["ratio"] = ours_.wall / baseline_.wall;
    if (baseline_.cpu > 0) state.counters["cpu_ratio"] = ours_.cpu / baseline_.cpu;
    state.counters["ours_ms"] = ours_.wall * 1e3 / n;
    state.counters["baseline_ms"] = baseline_.wall * 1e3 / n;
  }

 private:
  struct Times {
    double wall = 0, cpu = 0;  // seconds
  };
  static double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  // Of the children waited for so far.
  static double children_cpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
  }
  template <class Work>
  static void time(Work& work, Times& into) {
    const double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) + children_cpu();
    work();
    into.cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) + children_cpu() - cpu;
    into.wall += seconds(CLOCK_MONOTONIC) - wall;
  }

  Times ours_, baseline_;
  bool ours_first_ = true;
};

}  // namespace drav::bench
