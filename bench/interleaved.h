// Starts Google Benchmark with the repetitions of all benchmarks interleaved
// in random order (unless the command line says otherwise), so that a slow
// phase of the machine falls on a benchmark and its baseline alike.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace drav::bench {

inline void initialize_interleaved(int argc, char** argv) {
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::string(argv[i]).starts_with("--benchmark_enable_random_interleaving");
  if (!given) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

}  // namespace drav::bench
