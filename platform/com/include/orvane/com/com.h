// Umbrella header of the COM runtime: types, interfaces, the flat API, smart
// pointers and the object base.
#pragma once

#include "orvane/com/api.h"
#include "orvane/com/interfaces.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"
#include "orvane/com/types.h"
