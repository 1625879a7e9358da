// Symbolic names of HRESULTs, for logs and test output.
#pragma once

#include <string>

#include "orvane/com/types.h"

namespace orvane::com {

// "E_INVALIDARG", "S_OK", ... for the codes of types.h; any other code as
// eight hexadecimal digits, "0x8004D00A".
std::string hresult_name(HRESULT hr);

}  // namespace orvane::com
