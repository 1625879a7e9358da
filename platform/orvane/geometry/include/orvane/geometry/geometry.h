// Umbrella header of the platform's geometry library.
#pragma once

#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/geometry/number_format.h"
#include "orvane/geometry/operators.h"
#include "orvane/geometry/transformations.h"
