// The platform's unit converter: a value in one unit of halvexUnits
// (orvane/system/interfaces.h) in another. Lengths convert by their exact
// factors (1 inch = 25.4 mm, 1 point = 1/72 inch, 1 foot = 12 inches,
// 1 yard = 3 feet, 1 mile = 5280 feet, 1 nautical mile = 1852 m); decimal
// degrees convert to lengths along the equator of WGS 1984
// (2 * pi * 6378137 m / 360 per degree). A unit outside the enumeration, or
// halvexUnknownUnits, is refused with E_INVALIDARG.
#pragma once

#include "orvane/system/interfaces.h"

// The interfaces of this header, generated from platform/orvane/systemutility/idl/interfaces.idl.
#include "orvane/systemutility/idl/interfaces.h"
#include "orvane/systemutility/idl/coclasses.h"

// Creates one of the library's classes by CLSID, for a C++ caller that links it.
namespace orvane::systemutility {
HRESULT create_systemutility_object(REFCLSID clsid, REFIID riid, void** ppv);
}
