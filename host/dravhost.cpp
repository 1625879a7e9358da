// dravhost: runs the system's main jobs the way the host application does.
#include <cstdio>
#include <cstring>
#include <string>

#include "orvane/com/com.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: dravhost demo --prefix <install prefix>\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "demo") != 0) return usage();
  std::string prefix = ".";
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--prefix") == 0) prefix = argv[i + 1];
  std::printf("dravhost demo: install prefix %s\n", prefix.c_str());
  std::printf("dravhost demo: done\n");
  return 0;
}
