// BSTRs that a conversion fills itself, and reads the converters make of
// many BSTRs without a call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvane/com/api.h"

namespace orvane::com {

namespace detail {

// The thread's cache of freed BSTR blocks (memory.cpp says how it is kept):
// blocks of 16, 32, ..., 512 bytes, at most 8 of each size. Declared here
// so that a reader making a BSTR for every value it reads takes a block
// without a call into this library.
inline constexpr std::size_t kBstrGranule = 16, kBstrClasses = 32, kBstrPerClass = 8;
struct BstrCache {
  unsigned char count[kBstrClasses];
  void* blocks[kBstrClasses][kBstrPerClass];
};

// Null while the thread has no cache: before its first free with the
// cache on, when the cache is off, and after its exit handlers gave the
// cache back. Initial-exec: reached in two instructions from any library.
extern __thread BstrCache* t_bstr_cache __attribute__((tls_model("initial-exec")));

// alloc_unfilled_bstr when the thread's cache has no block of the size.
BSTR alloc_unfilled_bstr_slowly(UINT units) noexcept;

// The units of the longest BSTR whose block has a size of the cache (a
// block holds the 4-byte count, the units and 3 bytes of terminator).
inline constexpr UINT kBstrMaxClassUnits = (kBstrClasses * kBstrGranule - 7) / 2;

// The size class of the block of a BSTR of `bytes` bytes.
constexpr std::size_t bstr_class(std::size_t bytes) { return (bytes + 6) / kBstrGranule; }

}  // namespace detail

// A new BSTR of `units` units for the caller to fill: its count and
// terminator are set, its units are not (SysAllocStringLen(nullptr, n)
// zeroes them). Null when memory runs out or `units` is too many. For
// conversions that write every unit straight away; freed by SysFreeString.
[[gnu::always_inline]] inline BSTR alloc_unfilled_bstr(UINT units) noexcept {
  if (units <= detail::kBstrMaxClassUnits) {
    const std::size_t bytes = std::size_t{units} * 2, k = detail::bstr_class(bytes);
    if (detail::BstrCache* c = detail::t_bstr_cache; c && c->count[k]) {
      char* block = static_cast<char*>(c->blocks[k][--c->count[k]]);
      const auto n = static_cast<std::uint32_t>(bytes);
      std::memcpy(block, &n, sizeof n);
      // The terminator in one store: a block of a size class is even and
      // longer than the count, the units and 3 bytes, so it has 4.
      std::memset(block + sizeof n + bytes, 0, 4);
      return reinterpret_cast<BSTR>(block + sizeof n);
    }
  }
  return detail::alloc_unfilled_bstr_slowly(units);
}

// SysStringLen inline: the byte count kept in front of the first unit
// (see memory.cpp), halved; 0 for a null BSTR.
[[gnu::always_inline]] inline UINT bstr_length(const OLECHAR* b) noexcept {
  if (!b) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(b) - sizeof bytes, sizeof bytes);
  return bytes / 2;
}

}  // namespace orvane::com
