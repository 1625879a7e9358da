// Umbrella header of the platform's geodatabase library: its interfaces,
// failure codes and the C++ entry points of factory.h, for a client that
// takes the library whole. The system's own code includes the topic headers
// it uses.
#pragma once

#include "orvane/geodatabase/enums.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces.h"
#include "orvane/geodatabase/memory_relationship.h"
#include "orvane/geodatabase/spatial_filter.h"
