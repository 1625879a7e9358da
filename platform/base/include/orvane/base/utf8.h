// The one UTF-8 codec: a Unicode code point as one to four bytes and back,
// and a code point as its UTF-16 units or a unit pair as its code point.
// Every conversion between UTF-16 and UTF-8 of the platform goes through it.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::utf8 {

inline bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends `cp` (at most U+10FFFF, no surrogate) as UTF-8.
inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads the code point that starts at s[i] (i < n) and moves i past it.
// A sequence of the right shape whose value is overlong, a surrogate or
// beyond U+10FFFF is passed over whole and reads as U+FFFD; a byte that
// starts no complete sequence reads as U+FFFD and is passed over alone.
inline char32_t next(const unsigned char* s, std::size_t n, std::size_t& i) {
  auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  const unsigned c = s[i];
  char32_t cp;
  if (c < 0x80) {
    cp = c, i += 1;
  } else if ((c & 0xE0) == 0xC0 && cont(1)) {
    cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), i += 2;
    if (cp < 0x80) cp = 0xFFFD;
  } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), i += 3;
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), i += 4;
    if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
  } else {
    cp = 0xFFFD, i += 1;
  }
  return cp;
}

// The offset of the first byte of `n` bytes that starts no well-formed
// sequence (what next() reads as U+FFFD, the encoded U+FFFD itself aside),
// or n when all of them are UTF-8.
inline std::size_t malformed_at(const unsigned char* s, std::size_t n) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t at = i;
    if (next(s, n, i) == 0xFFFD && !(i - at == 3 && s[at] == 0xEF && s[at + 1] == 0xBF && s[at + 2] == 0xBD)) return at;
  }
  return n;
}

// Hands the UTF-16 units of `cp` (at most U+10FFFF) to `emit`: one, or a
// surrogate pair.
template <typename Emit>
inline void to_utf16(char32_t cp, Emit&& emit) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
    emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    emit(static_cast<char16_t>(cp));
  }
}

// Decodes `n` bytes of UTF-8, handing each UTF-16 unit to `emit` (malformed
// input as next() reads it).
template <typename Emit>
inline void decode(const unsigned char* s, std::size_t n, Emit&& emit) {
  for (std::size_t i = 0; i < n;) to_utf16(next(s, n, i), emit);
}

}  // namespace orvane::utf8
