// Geometry operators: relations between two geometries, topological
// operations that make new geometries, the connected components of a
// polygon, and a comparison that counts Z values. They are computed with
// GEOS and answered by every geometry of this library through
// QueryInterface (points, multipoints, polylines, polygons and envelopes;
// paths and rings answer the relational operator and the coincidence test
// only).
//
// Declared like the other geometry interfaces (orvane/geometry/interfaces.h).
//
// Common rules:
// - The other geometry must be one of this library's geometries (else
//   E_INVALIDARG). When both geometries have a coordinate system and the
//   two differ, the other one is projected into this one's for the
//   operation (it is not changed).
// - A polygon's rings are grouped into polygons by nesting: each interior
//   ring (counter-clockwise) belongs to the smallest exterior ring
//   (clockwise) that holds it. An envelope counts as its rectangle.
// - Results are new geometries with this geometry's spatial reference and
//   Z-awareness; polygon results have clockwise exterior rings.
// - A computation GEOS cannot do (invalid input it refuses) fails with
//   E_FAIL and error information carrying GEOS's message.
#pragma once

#include "orvane/geometry/interfaces.h"

// The interfaces of this header, generated from platform/orvane/geometry/idl/operators.idl.
#include "orvane/geometry/idl/operators.h"
#include "orvane/geometry/idl/coclasses.h"

// A geometry bag: an ordered list of geometries of any kind, answered as
// IGeometryCollection. Unlike the parts of a polyline, the geometries are
// held as given (the very objects).
