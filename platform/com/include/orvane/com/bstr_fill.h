// BSTRs that a conversion fills itself, and reads the converters make of
// many BSTRs without a call each.
#pragma once

#include <cstdint>
#include <cstring>

#include "orvane/com/api.h"

namespace orvane::com {

// A new BSTR of `units` units for the caller to fill: its count and
// terminator are set, its units are not (SysAllocStringLen(nullptr, n)
// zeroes them). Null when memory runs out or `units` is too many. For
// conversions that write every unit straight away; freed by SysFreeString.
BSTR alloc_unfilled_bstr(UINT units) noexcept;

// SysStringLen inline: the byte count kept in front of the first unit
// (see memory.cpp), halved; 0 for a null BSTR.
[[gnu::always_inline]] inline UINT bstr_length(const OLECHAR* b) noexcept {
  if (!b) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(b) - sizeof bytes, sizeof bytes);
  return bytes / 2;
}

}  // namespace orvane::com
