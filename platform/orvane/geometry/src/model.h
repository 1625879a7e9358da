// The value form of a geometry, shared inside the geometry library by the
// geometry classes (copies, equality, persistence, projection) and by the
// GeoPackage codec, and the internal interface through which our own
// geometry objects hand it out.
//
// Shape layout by type:
//   point            no part (empty) or one part with one coordinate
//   multipoint       one part with the points (none when empty)
//   path, ring       one part with the vertices (none when empty)
//   polyline         one part per path; polygon: one part per ring
//   envelope         no part (empty) or one part {min corner, max corner}
// Z values are kept in every coordinate (NaN when unknown); they take part in
// envelopes, equality and blobs only when the geometry is Z-aware.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "orvane/com/ptr.h"
#include "orvane/geometry/interfaces.h"

namespace orvane::geometry::detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Coord {
  double x = kNaN;
  double y = kNaN;
  double z = kNaN;
};

using Part = std::vector<Coord>;

struct Shape {
  halvexGeometryType type = halvexGeometryNull;
  bool z_aware = false;
  std::vector<Part> parts;

  bool empty() const {
    for (const Part& p : parts)
      if (!p.empty()) return false;
    return true;
  }
};

// Coordinates are equal when their doubles are; Z counts only when `z`.
bool same_coord(const Coord& a, const Coord& b, bool z);
bool same_shape(const Shape& a, const Shape& b);

// Signed area of a closed or open ring by the shoelace formula: positive for
// counter-clockwise, negative for clockwise rings.
double signed_area(const Part& ring);

// Our own geometry objects answer this internal interface.
struct IShapeAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6C1E2A71-3B8D-4C5E-9F02-7A4D1B6E8C93");
  virtual Shape shape() const = 0;
  // Replaces the geometry's coordinates with those of a shape of its type.
  virtual HRESULT set_shape(const Shape& s) = 0;
  // set_shape for a shape the caller is done with: its vertices are taken,
  // not copied.
  virtual HRESULT take_shape(Shape&& s) { return set_shape(s); }

 protected:
  ~IShapeAccess() = default;
};

// A new geometry object of the shape's type holding the shape (taking its
// vertices when it is given up).
HRESULT make_geometry(const Shape& shape, IGeometry** out);
HRESULT make_geometry(Shape&& shape, IGeometry** out);
// The shape of any geometry: our own objects through IShapeAccess.
HRESULT shape_of(IGeometry* g, Shape& out);

// Equality of two spatial references for geometry comparison (both null, or
// IClone::IsEqual says so).
bool same_spatial_reference(ISpatialReference* a, ISpatialReference* b);

// Moves every coordinate from one spatial reference to another (PROJ). Both
// must be coordinate systems (not the unknown one). `coords` are changed in
// place; on failure nothing is changed.
HRESULT project_coords(ISpatialReference* from, ISpatialReference* to, std::vector<Coord*>& coords);

HRESULT create_point_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_multipoint_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_path_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_ring_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_polyline_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_polygon_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_envelope_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_line_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_gcs_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_pcs_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_unknown_cs_class(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_sr_environment_class(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::geometry::detail
