// Umbrella header of the Orvane object model on this platform: the system,
// geometry and geodatabase libraries, as far as they are built.
#pragma once

#include "orvane/com/com.h"
#include "orvane/system/system.h"
#if __has_include("orvane/geometry/geometry.h")
#include "orvane/geometry/geometry.h"
#endif
#if __has_include("orvane/geodatabase/geodatabase.h")
#include "orvane/geodatabase/geodatabase.h"
#endif
