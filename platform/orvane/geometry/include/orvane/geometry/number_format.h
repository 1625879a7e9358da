// Number formats of the geometry library: the latitude/longitude format that
// reads degree-minute-second texts and splits angles into their parts.
#pragma once

#include "orvane/geometry/interfaces.h"

// The interfaces of this header, generated from platform/orvane/geometry/idl/number_format.idl.
#include "orvane/geometry/idl/number_format.h"
#include "orvane/geometry/idl/coclasses.h"
