// Tests that need something from outside the project (a program such as
// ogrinfo, a Python module, the tests' PostgreSQL server) end the test when
// it is missing: skipped with the reason in a local run, failed with the
// reason where DRAV_REQUIRE_TOOLS is set. scripts/test sets it, since it
// installs everything, so a missing tool there is a fault and never hides
// what the test would have checked.
//
//   if (!have_tool) DRAV_MISSING_TOOL("ogrinfo (gdal-bin) is not on PATH");
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace drav::testing {

// True where DRAV_REQUIRE_TOOLS is set to anything but "" or "0".
inline bool tools_required() {
  const char* v = std::getenv("DRAV_REQUIRE_TOOLS");
  return v && *v && std::string_view(v) != "0";
}

}  // namespace drav::testing

// Ends the test (or its SetUp) for a missing tool; `why` is streamed as in
// GTEST_SKIP() << why.
#define DRAV_MISSING_TOOL(why)                                                       \
  do {                                                                               \
    if (::drav::testing::tools_required()) {                                         \
      GTEST_FAIL() << why << " (DRAV_REQUIRE_TOOLS is set: every tool is expected)"; \
    } else {                                                                         \
      GTEST_SKIP() << why;                                                           \
    }                                                                                \
  } while (0)
