// A brief run (DRAV_BENCH_BRIEF set and not 0): each benchmark on a small
// size with one repetition of two pairs, so that the test run sees every
// benchmark build and run in a minute or two; its figures mean nothing.
// A benchmark fails only on an error, never on a ratio.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

namespace drav::bench {

inline bool brief() {
  const char* v = std::getenv("DRAV_BENCH_BRIEF");
  return v && *v && std::strcmp(v, "0") != 0;
}

// `full` in a measuring run, `small` in a brief one.
inline int sized(int full, int small) { return brief() ? small : full; }
inline long long sized(long long full, long long small) { return brief() ? small : full; }

// Repetitions of a benchmark, and the pairs (iterations) of each.
inline int repetitions(int full = 5) { return brief() ? 1 : full; }
inline int pairs(int full) { return brief() ? 2 : full; }

// The name Google Benchmark reports for the median of a benchmark's
// repetitions (the run itself when there is one repetition, which the
// RatioReporter also finds by this name). `time` is "real_time",
// "manual_time" or empty.
inline std::string median_name(const std::string& name, int iterations, int reps, const char* time = "real_time") {
  std::string out = name + "/iterations:" + std::to_string(iterations) + "/repeats:" + std::to_string(reps);
  if (time && *time) out += std::string("/") + time;
  return out + "_median";
}

}  // namespace drav::bench
