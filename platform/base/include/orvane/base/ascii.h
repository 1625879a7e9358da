// Texts compared the way names and keywords of the system compare: letters
// a to z equal to A to Z, every other code unit only to itself.
#pragma once

#include <string_view>

namespace orvane::ascii {

inline char16_t upper(char16_t c) noexcept { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

inline bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace orvane::ascii
