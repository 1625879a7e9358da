// Helpers shared by the VARIANT, SAFEARRAY and comparison sources of the
// runtime; not part of the SDK.
#pragma once

#include "orvane/com/api.h"

namespace orvane::com::detail {

// A VARTYPE that a VARIANT may carry: a base type this runtime knows, with
// VT_ARRAY and/or VT_BYREF; VT_EMPTY and VT_NULL alone; VT_VARIANT only
// with a flag.
bool is_valid_vartype(VARTYPE vt);

// A copy of all bytes of a BSTR (odd byte lengths kept); null for null.
BSTR copy_bstr(BSTR b);

// SysFreeString, then S_OK: for a clear to end in (one jump, no frame).
HRESULT free_bstr_ok(BSTR b) noexcept;

}  // namespace orvane::com::detail
