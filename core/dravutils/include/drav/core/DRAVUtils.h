// The creatable DRAVUtils class (CLSID_DRAVUtils, "DRAVLibrary.DRAVUtils.1"):
// IDRAVUtils over the static operations of CDRAVUtils.
#pragma once

#include <Ondrel/shared.h>

namespace drav::core {

// The creator of the class: no aggregation; the object as `riid`.
HRESULT CreateDRAVUtils(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::core
