// UTF-8 <-> UTF-16 conversion and ASCII case-insensitive comparison.
#include "utf.h"

#include "orvane/base/utf8.h"

namespace orvane::os {

// Converts text between UTF-8 and UTF-16 and compares names by their ASCII-folded bytes, so
// letters outside ASCII match only when their bytes are equal.
std::u16string to_u16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  utf8::decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), [&](char16_t u) { out.push_back(u); });
  return out;
}

std::string to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A pair takes two units and becomes one code point: D83D DE00 gives U+1F600. A surrogate
    // without its partner has no valid UTF-8 form and becomes U+FFFD.
    if (utf8::is_high_surrogate(cp) && i + 1 < s.size() && utf8::is_low_surrogate(s[i + 1])) {
      cp = utf8::combine_surrogates(cp, s[i + 1]);
      ++i;
    } else if (utf8::is_high_surrogate(cp) || utf8::is_low_surrogate(cp)) {
      cp = 0xFFFD;
    }
    utf8::append(out, cp);
  }
  return out;
}

}  // namespace orvane::os

namespace orvane::os::detail {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool iless(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Comparing as unsigned puts bytes from 0x80 up after ASCII, whether or not char is signed.
    auto x = static_cast<unsigned char>(fold(a[i])), y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace orvane::os::detail
