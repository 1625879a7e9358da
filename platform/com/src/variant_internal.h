// Helpers shared by the VARIANT, SAFEARRAY and comparison sources of the
// runtime; not part of the SDK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvane/com/api.h"
#include "orvane/com/bstr_fill.h"

namespace orvane::com::detail {

// A VARTYPE that a VARIANT may carry: a base type this runtime knows, with
// VT_ARRAY and/or VT_BYREF; VT_EMPTY and VT_NULL alone; VT_VARIANT only
// with a flag.
bool is_valid_vartype(VARTYPE vt);

// A copy of all bytes of a BSTR (odd byte lengths kept); null for null.
BSTR copy_bstr(BSTR b);

// Where a freed block goes when the thread's cache has no room for it at
// hand: the cache (started if need be) or free().
[[gnu::visibility("hidden")]] void give_bstr_block(void* block, std::size_t bytes) noexcept;

// SysFreeString inline, for the clears of this library: into the thread's
// cache straight away when it has one with room, else the general way.
[[gnu::always_inline]] inline void free_bstr(BSTR b) noexcept {
  if (!b) return;
  char* block = reinterpret_cast<char*>(b) - sizeof(std::uint32_t);
  std::uint32_t bytes;
  std::memcpy(&bytes, block, sizeof bytes);
  const std::size_t k = bstr_class(bytes);
  if (BstrCache* c = t_bstr_cache; c && k < kBstrClasses) {
    if (c->count[k] < kBstrPerClass) {
      c->blocks[k][c->count[k]++] = block;
      return;
    }
  }
  give_bstr_block(block, bytes);
}

}  // namespace orvane::com::detail
