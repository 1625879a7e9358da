// Small text helpers of the coordinate conversions: printf-style formatting
// into UTF-16 and strict reading of decimal numbers.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace drav::measure {

inline std::u16string ascii_u16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

template <typename... Args>
std::u16string format_u16(const char* format, Args... args) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n < 0) return {};
  return ascii_u16(
      std::string_view(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1));
}

// A whole decimal number: optional sign, digits with at most one point, at
// least one digit; nothing else (no blanks, exponents, "inf" or hex).
bool read_decimal(std::u16string_view s, double& out);
// A whole integer: optional sign and digits.
bool read_integer(std::u16string_view s, long& out);

}  // namespace drav::measure
