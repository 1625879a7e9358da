// Number formats of the geometry library: the latitude/longitude format that
// reads degree-minute-second texts and splits angles into their parts.
#pragma once

#include "orvane/geometry/interfaces.h"

// The interfaces of this header, generated from platform/orvane/geometry/idl/number_format.idl.
#include "orvane/geometry/idl/number_format.h"

inline constexpr CLSID CLSID_LatLonFormat = make_guid("8E1F6A93-C4D2-5B07-A3E8-2F9B5C1D7E40");
