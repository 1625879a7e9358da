// Umbrella header of the Orvane object model on this platform: the COM
// runtime, the system, geometry and geodatabase libraries. It lives with
// the geodatabase, the highest of them, so that no lower library's headers
// reach up to it.
#pragma once

#include "orvane/com/com.h"
#include "orvane/geodatabase/geodatabase.h"
#include "orvane/geometry/geometry.h"
#include "orvane/system/system.h"
