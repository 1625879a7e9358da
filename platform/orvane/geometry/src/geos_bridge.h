// The bridge between the library's shapes (model.h) and GEOS: one GEOS
// context per thread (the re-entrant C API), owning handles for GEOS
// geometries, and the conversions both ways.
//
// Shapes become GEOS geometries by kind: a point a Point, a multipoint a
// MultiPoint, a path a LineString, a polyline a MultiLineString, a ring or
// an envelope a Polygon, a polygon a MultiPolygon whose members are its
// connected components (polygon_components). Degenerate parts (paths with
// fewer than two distinct vertices, rings with fewer than three) are left
// out, as GEOS cannot hold them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <geos_c.h>

#include "model.h"

namespace orvane::geometry::detail {

// The calling thread's GEOS context, made at its first use and finished
// when the thread ends.
GEOSContextHandle_t geos_context();
// The last error GEOS reported on this thread ("" when none), and clearing
// it before a call.
const std::string& geos_last_error();
void geos_clear_error();

struct GeosDeleter {
  void operator()(GEOSGeometry* g) const noexcept;
};
using GeosPtr = std::unique_ptr<GEOSGeometry, GeosDeleter>;

// The rings of a polygon shape grouped into components: indexes into
// shape.parts, the exterior ring first. Rings with fewer than three
// distinct vertices are skipped.
std::vector<std::vector<std::size_t>> polygon_components(const Shape& polygon);

// A closed copy of a ring's coordinates (the first point repeated at the end
// when it is not already there).
Part closed_ring(const Part& ring);

// The GEOS form of a shape; null with error information on failure.
GeosPtr to_geos(const Shape& s);

// The shape of a GEOS result, as a geometry of `dimension` (0 multipoint,
// or point when `single_point` and there is at most one; 1 polyline; 2
// polygon). Members of other dimensions are left out. Exterior rings come
// out clockwise.
Shape from_geos(const GEOSGeometry* g, int dimension, bool z_aware, bool single_point = false);

// The dimension of a shape's kind: 0 points, 1 lines, 2 areas.
int dimension_of(halvexGeometryType type);

// Fails with E_FAIL and GEOS's last message (or `what` when it gave none).
HRESULT geos_failure(const char* what, REFIID iid);

}  // namespace orvane::geometry::detail
