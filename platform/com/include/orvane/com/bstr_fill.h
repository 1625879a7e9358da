// BSTRs that a conversion fills itself.
#pragma once

#include "orvane/com/api.h"

namespace orvane::com {

// A new BSTR of `units` units for the caller to fill: its count and
// terminator are set, its units are not (SysAllocStringLen(nullptr, n)
// zeroes them). Null when memory runs out or `units` is too many. For
// conversions that write every unit straight away; freed by SysFreeString.
BSTR alloc_unfilled_bstr(UINT units) noexcept;

}  // namespace orvane::com
