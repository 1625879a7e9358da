// Spatial queries of the geodatabase library: the spatial filter (a query
// filter that also asks how each feature's shape relates to a geometry)
// and the enumerator of features.
//
// Declared like the library's other interfaces (orvane/geodatabase/
// interfaces.h).
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// How a feature's shape must relate to the filter's geometry. The filter's
// geometry is the first geometry of each relation, the feature's shape the
// second: "within" selects the features that the filter's geometry lies
// within.
#define ORVANE_DECLARED_halvexSpatialRelEnum
enum halvexSpatialRelEnum : int {
  halvexSpatialRelUndefined = 0,
  halvexSpatialRelIntersects = 1,
  halvexSpatialRelEnvelopeIntersects = 2,
  halvexSpatialRelIndexIntersects = 3,
  halvexSpatialRelTouches = 4,
  halvexSpatialRelOverlaps = 5,
  halvexSpatialRelCrosses = 6,
  halvexSpatialRelWithin = 7,
  halvexSpatialRelContains = 8,
  // The nine-character pattern of SpatialRelDescription (see
  // IRelationalOperator::Relation in orvane/geometry/operators.h).
  halvexSpatialRelRelation = 9,
};

// The interfaces of this header, generated from platform/orvane/geodatabase/idl/spatial_filter.idl.
#include "orvane/geodatabase/idl/spatial_filter.h"
#include "orvane/geodatabase/idl/coclasses.h"
