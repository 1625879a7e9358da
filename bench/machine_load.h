// Prints the machine's load: other work slows a benchmark and its baseline
// alike only while both run interleaved or in pairs, and the figures of a
// loaded machine are read with that in mind.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace drav::bench {

inline void print_load(const char* when) {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  std::printf("load average %s: %s (%u processors)\n", when, line.c_str(), std::thread::hardware_concurrency());
}

}  // namespace drav::bench
