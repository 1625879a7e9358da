// Umbrella header of the platform's geoprocessing library, and its C++
// entry points for code that links liborvanegeoprocessing.so.
//
// COM clients create the classes by CLSID (CoCreateInstance); the library
// adds them to the runtime's built-in class table when it is loaded.
#pragma once

#include "orvane/geoprocessing/interfaces.h"

namespace orvane::geoprocessing {

// Any class of this library (the CLSID_* of interfaces.h), asked for riid.
// CLASS_E_CLASSNOTAVAILABLE for a CLSID that is not ours.
HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv);

// A new value of a data type class (CLSID_GPDoubleType, ...) made from a
// text; E_INVALIDARG when the type cannot read the text.
HRESULT make_value(REFCLSID data_type, std::u16string_view text, IGPValue** value);

}  // namespace orvane::geoprocessing
