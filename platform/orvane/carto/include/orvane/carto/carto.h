// Umbrella header of the platform's carto library.
#pragma once

#include "orvane/carto/interfaces.h"
#include "orvane/carto/map_document.h"
