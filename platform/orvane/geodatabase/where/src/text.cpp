// Text helpers of the where-clause translator (see text.h).
#include "text.h"

#include "orvane/base/utf8.h"

namespace orvane::gdb::where::detail {

// Checks, converts and decodes the text of a clause, without state of its own. Validation comes
// first: next_code_point() takes the length from the lead byte and does not test the bytes, so it
// relies on text that find_invalid_utf8() has passed or that utf16_to_utf8() has produced. The
// functions that report trouble return the offset where the bad sequence begins, or npos.
std::size_t find_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A code point must use its shortest form: C0 AF decodes to 2F, which needs one byte, and is
    // refused. So are surrogates and values above 10FFFF.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                          (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return std::string_view::npos;
}

void append_utf8(std::string& out, char32_t cp) { utf8::append(out, cp); }

std::size_t utf16_to_utf8(std::u16string_view s, std::string& out,
                          std::vector<std::size_t>& positions) {
  out.clear();
  positions.clear();
  out.reserve(s.size());
  positions.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t start = i;
    char32_t cp = s[i];
    if (utf8::is_high_surrogate(cp)) {
      if (i + 1 >= s.size() || !utf8::is_low_surrogate(s[i + 1])) return i;
      cp = utf8::combine_surrogates(cp, s[i + 1]);
      ++i;
    } else if (utf8::is_low_surrogate(cp)) {
      return i;
    }
    const std::size_t before = out.size();
    append_utf8(out, cp);
    // One entry for each byte written: a euro sign followed by a gives 0, 0, 0, 1, and the final
    // entry adds 2. The bytes of a surrogate pair map to its first half.
    positions.insert(positions.end(), out.size() - before, start);
  }
  positions.push_back(s.size());
  return std::u16string_view::npos;
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Folds a to z only; bytes of other letters must be equal, so É and é differ.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace orvane::gdb::where::detail
