// Forward declarations of the geodatabase library's interfaces and what
// all of them stand on (see orvane/geodatabase/interfaces.h).
#pragma once

#include "orvane/geodatabase/enums.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/system/interfaces.h"

// Every interface of the library, generated from its IDL.
#include "orvane/geodatabase/idl/forward.h"
