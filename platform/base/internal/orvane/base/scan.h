// The scanning primitives of the hot paths, written once on the compiler's
// vector types (GCC's and Clang's vector extensions: sixteen bytes at a
// time, which the compiler turns into the machine's vector instructions,
// or into plain ones where it has none), each with a scalar twin that does
// the same one unit at a time and that the tests hold it to:
//
//   narrow_ascii   UTF-16 units to bytes while they are ASCII
//   widen_ascii    bytes to UTF-16 units while they are ASCII
//   guid_upper     a GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//                  checked and its hexadecimal digits upper-cased
//   first_difference  where two UTF-16 texts first differ
//   copy_units     a short UTF-16 text moved with a few sixteen-byte moves
//   find_any       the first of a few given units in a text of bytes or of
//                  UTF-16 units (the where-clause lexer's literals)
//
// Nothing else in the system uses vector instructions of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orvane::scan {

namespace vec {
typedef std::uint16_t u16x8 __attribute__((vector_size(16)));
typedef std::uint16_t u16x16 __attribute__((vector_size(32)));
typedef std::uint8_t u8x16 __attribute__((vector_size(16)));
typedef std::uint8_t u8x8 __attribute__((vector_size(8)));

template <class V>
[[gnu::always_inline]] inline V load(const void* p) noexcept {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
[[gnu::always_inline]] inline void store(void* p, V v) noexcept {
  std::memcpy(p, &v, sizeof v);
}
// Whether every bit of a sixteen-byte vector is clear.
template <class V>
[[gnu::always_inline]] inline bool none(V v) noexcept {
  static_assert(sizeof(V) == 16);
  std::uint64_t w[2];
  std::memcpy(w, &v, sizeof w);
  return (w[0] | w[1]) == 0;
}
}  // namespace vec

// ---------------------------------------------------------------- narrow_ascii

// The ASCII units at the start of `data` narrowed into `to` (room for
// `size` bytes): how many there were.
inline std::size_t narrow_ascii_scalar(const char16_t* data, std::size_t size, char* to) noexcept {
  std::size_t i = 0;
  for (; i < size && data[i] < 0x80; ++i) to[i] = static_cast<char>(data[i]);
  return i;
}

[[gnu::always_inline]] inline std::size_t narrow_ascii(const char16_t* data, std::size_t size, char* to) noexcept {
  using namespace vec;
  std::size_t i = 0;
  // Eight units at a time while they are ASCII.
  for (; i + 8 <= size; i += 8) {
    const u16x8 units = load<u16x8>(data + i);
    if (!none(units & static_cast<std::uint16_t>(0xFF80))) break;
    store(to + i, __builtin_convertvector(units, u8x8));
  }
  if (i < size && i + 8 > size && size >= 8) {
    // The last eight units, overlapping those before (narrowed twice, to
    // the same bytes).
    const u16x8 units = load<u16x8>(data + size - 8);
    if (none(units & static_cast<std::uint16_t>(0xFF80))) {
      store(to + size - 8, __builtin_convertvector(units, u8x8));
      return size;
    }
  }
  return i + narrow_ascii_scalar(data + i, size - i, to + i);
}

// ---------------------------------------------------------------- widen_ascii

// The ASCII bytes at the start of `p` widened into `to` (room for `size`
// units): how many there were.
inline std::size_t widen_ascii_scalar(const char* p, std::size_t size, char16_t* to) noexcept {
  std::size_t i = 0;
  for (; i < size && static_cast<unsigned char>(p[i]) < 0x80; ++i) to[i] = static_cast<char16_t>(p[i]);
  return i;
}

[[gnu::always_inline]] inline std::size_t widen_ascii(const char* p, std::size_t size, char16_t* to) noexcept {
  using namespace vec;
  auto widen16 = [&](std::size_t at) {
    const u8x16 bytes = load<u8x16>(p + at);
    if (!none(bytes & static_cast<std::uint8_t>(0x80))) return false;
    store(to + at, __builtin_convertvector(bytes, u16x16));
    return true;
  };
  std::size_t i = 0;
  if (size >= 16) {
    // Sixteen bytes at a time; the last sixteen overlap the ones before
    // (widened twice, to the same units).
    for (; i + 16 <= size; i += 16)
      if (!widen16(i)) break;
    if (i < size && i + 16 > size && widen16(size - 16)) return size;
  } else if (size >= 8) {
    // Eight at a time, the second eight overlapping the first.
    auto widen8 = [&](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      if (word & 0x8080808080808080ULL) return false;
      store(to + at, __builtin_convertvector(load<u8x8>(p + at), u16x8));
      return true;
    };
    if (widen8(0)) {
      if (widen8(size - 8)) return size;
      i = 8;
    }
  }
  return i + widen_ascii_scalar(p + i, size - i, to + i);
}

// ---------------------------------------------------------------- guid_upper

// Whether the 38 units at `in` are a GUID text in braces with four dashes
// and hexadecimal digits of either case; when they are, `out` (38 units)
// gets the text with its digits upper-cased.
inline bool guid_upper_scalar(const char16_t* in, char16_t* out) noexcept {
  char16_t key[38];
  for (int i = 0; i < 38; ++i) {
    const char16_t c = in[i];
    const bool fixed = i == 0 || i == 37 || i == 9 || i == 14 || i == 19 || i == 24;
    if (fixed) {
      const char16_t want = i == 0 ? u'{' : i == 37 ? u'}' : u'-';
      if (c != want) return false;
      key[i] = c;
    } else if (c >= u'0' && c <= u'9') {
      key[i] = c;
    } else if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') {
      key[i] = static_cast<char16_t>(c & ~0x20);
    } else {
      return false;
    }
  }
  std::memcpy(out, key, sizeof key);
  return true;
}

inline bool guid_upper(const char16_t* in, char16_t* out) noexcept {
  using namespace vec;
  // Five vectors (the last overlapping the fourth): the lanes that hold a
  // brace or a dash, and those units.
  static constexpr std::size_t kAt[5] = {0, 8, 16, 24, 30};
  static constexpr u16x8 kFixed[5] = {{0xFFFF, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 0},
                                      {0, 0, 0, 0xFFFF, 0, 0, 0, 0},
                                      {0xFFFF, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 0, 0, 0, 0, 0, 0, 0xFFFF}};
  static constexpr u16x8 kUnits[5] = {{u'{', 0, 0, 0, 0, 0, 0, 0},
                                      {0, u'-', 0, 0, 0, 0, u'-', 0},
                                      {0, 0, 0, u'-', 0, 0, 0, 0},
                                      {u'-', 0, 0, 0, 0, 0, 0, 0},
                                      {0, 0, 0, 0, 0, 0, 0, u'}'}};
  static constexpr u16x8 kZero = {u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0'};
  static constexpr u16x8 kA = {u'a', u'a', u'a', u'a', u'a', u'a', u'a', u'a'};
  static constexpr u16x8 kNine = {9, 9, 9, 9, 9, 9, 9, 9};
  static constexpr u16x8 kFive = {5, 5, 5, 5, 5, 5, 5, 5};
  u16x8 v[5];
  u16x8 bad = {};
#pragma GCC unroll 5
  for (std::size_t i = 0; i < 5; ++i) {
    v[i] = load<u16x8>(in + kAt[i]);
    // Whole vectors on both sides: clang 14 fails on a comparison with a
    // scalar here.
    const u16x8 digit = (u16x8)((u16x8)(v[i] - kZero) <= kNine);
    const u16x8 letter = (u16x8)((u16x8)((v[i] | 0x20) - kA) <= kFive);
    const u16x8 unit = (u16x8)(v[i] == kUnits[i]);
    bad |= ~((~kFixed[i] & (digit | letter)) | (kFixed[i] & unit));
    v[i] &= ~(letter & 0x20);
  }
  if (!none(bad)) return false;
#pragma GCC unroll 5
  for (std::size_t i = 0; i < 5; ++i) store(out + kAt[i], v[i]);
  return true;
}

// ---------------------------------------------------------------- first_difference

// The index of the first of `n` units where `a` and `b` differ; `n` when
// none does.
inline std::size_t first_difference_scalar(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

[[gnu::always_inline]] inline std::size_t first_difference(const char16_t* a, const char16_t* b,
                                                           std::size_t n) noexcept {
  using namespace vec;
  std::size_t i = 0;
  // Eight units at a time until a block differs; the unit within it is
  // found one at a time.
  for (; i + 8 <= n; i += 8)
    if (!none(load<u16x8>(a + i) ^ load<u16x8>(b + i))) break;
  return i + first_difference_scalar(a + i, b + i, n - i);
}

// ---------------------------------------------------------------- copy_units

// `n` UTF-16 units from `from` to `to` (which may be the same): 8 to 32
// units with a few overlapping sixteen-byte moves, all read before any is
// written; others with memmove.
[[gnu::always_inline]] inline void copy_units(char16_t* to, const char16_t* from, std::size_t n) noexcept {
  using namespace vec;
  if (n >= 8 && n <= 32) {
    const u16x8 first = load<u16x8>(from), last = load<u16x8>(from + n - 8);
    if (n <= 16) {
      store(to, first);
      store(to + n - 8, last);
      return;
    }
    const u16x8 second = load<u16x8>(from + 8), before_last = load<u16x8>(from + n - 16);
    store(to, first);
    store(to + 8, second);
    store(to + n - 16, before_last);
    store(to + n - 8, last);
    return;
  }
  std::memmove(to, from, n * sizeof(char16_t));
}

// ---------------------------------------------------------------- find_any

// The index of the first of the `n` units of `s` at or after `i` that is one
// of `units`; `n` when there is none.
template <class C, class... U>
inline std::size_t find_any_scalar(const C* s, std::size_t n, std::size_t i, U... units) noexcept {
  for (; i < n; ++i)
    if (((s[i] == static_cast<C>(units)) || ...)) return i;
  return n;
}

template <class C, class... U>
requires(sizeof(C) <= 2 && sizeof...(U) > 0) [[gnu::always_inline]] inline std::size_t
    find_any(const C* s, std::size_t n, std::size_t i, U... units) noexcept {
  // One unit a lane, compared as signed lanes of its width: a vector
  // compared with a char16_t is not what every compiler takes.
  using Lane = std::conditional_t<sizeof(C) == 1, std::int8_t, std::int16_t>;
  typedef Lane Lanes __attribute__((vector_size(16)));
  constexpr std::size_t per_vector = 16 / sizeof(C);
  constexpr unsigned bits = 8 * sizeof(C);
  for (; i + per_vector <= n; i += per_vector) {
    const Lanes v = vec::load<Lanes>(s + i);
    const Lanes hits = ((v == static_cast<Lane>(static_cast<C>(units))) | ...);
    std::uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    if (half[0]) return i + static_cast<std::size_t>(std::countr_zero(half[0])) / bits;
    if (half[1]) return i + per_vector / 2 + static_cast<std::size_t>(std::countr_zero(half[1])) / bits;
  }
  return find_any_scalar(s, n, i, units...);
}

}  // namespace orvane::scan
