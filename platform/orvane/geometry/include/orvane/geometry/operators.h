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

// Spatial relations of two geometries, as the OGC simple-feature model
// defines them (interiors, boundaries, exteriors).
//   Relation  a nine-character pattern of the 9-intersection matrix: cells
//             interior, boundary, exterior of this geometry against
//             interior, boundary, exterior of the other; each cell is T
//             (non-empty), F (empty), * (anything), 0, 1 or 2 (dimension).
//             Any other text is refused with E_INVALIDARG.
#define ORVANE_DECLARED_IRelationalOperator
struct IRelationalOperator : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BC69EBC9-AA1E-512C-891B-CDEE4D6FAE8B");
  virtual HRESULT Contains(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Within(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Touches(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Overlaps(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Crosses(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Disjoint(IGeometry* other, VARIANT_BOOL* result) = 0;
  // Topological equality: the same point set, whatever the vertex order.
  virtual HRESULT Equals(IGeometry* other, VARIANT_BOOL* result) = 0;
  virtual HRESULT Relation(IGeometry* other, BSTR relationDescription, VARIANT_BOOL* result) = 0;

 protected:
  ~IRelationalOperator() = default;
};

// Equality that counts the third dimension: both geometries cover the same
// point set in X and Y, and every vertex of each has, at its place, a vertex
// of the other with the same Z (unknown Z equals unknown Z), whether or not
// the geometries are Z-aware. (This platform keeps no M values; there are
// none to compare.)
#define ORVANE_DECLARED_IShapeCoincidence
struct IShapeCoincidence : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1B07790E-38C5-11D0-92D2-00805F7C28B0");
  virtual HRESULT IsCoincident(IGeometry* other, VARIANT_BOOL* result) = 0;

 protected:
  ~IShapeCoincidence() = default;
};

// Operations that make new geometries.
//   Simplify      makes this geometry simple in place: repeated vertices
//                 and degenerate parts are removed, polygon rings are
//                 repaired (self-intersections resolved) and oriented.
//   IsSimple      whether Simplify would change nothing in the geometry's
//                 topology (GEOS's validity for polygons, simplicity for
//                 lines and points).
//   Boundary      of a polygon its rings as a polyline; of a polyline the
//                 end points of its paths as a multipoint; of points an
//                 empty multipoint.
//   ConvexHull    a polygon (a polyline or point when all vertices lie on
//                 one line or at one place).
//   Buffer        the polygon of all places within `distance` (a negative
//                 distance shrinks a polygon).
//   Intersect     the common part, of the lower dimension of the two;
//   Union, Difference, SymmetricDifference  of this geometry's dimension;
//                 Union and SymmetricDifference need the same dimension.
#define ORVANE_DECLARED_ITopologicalOperator
struct ITopologicalOperator : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("9593D701-5C3A-5F27-8A0C-A54B3CA5EC67");
  virtual HRESULT get_IsSimple(VARIANT_BOOL* isSimple) = 0;
  virtual HRESULT Simplify() = 0;
  virtual HRESULT Boundary(IGeometry** boundary) = 0;
  virtual HRESULT ConvexHull(IGeometry** hull) = 0;
  virtual HRESULT Buffer(double distance, IGeometry** buffer) = 0;
  virtual HRESULT Intersect(IGeometry* other, IGeometry** result) = 0;
  virtual HRESULT Union(IGeometry* other, IGeometry** result) = 0;
  virtual HRESULT Difference(IGeometry* other, IGeometry** result) = 0;
  virtual HRESULT SymmetricDifference(IGeometry* other, IGeometry** result) = 0;

 protected:
  ~ITopologicalOperator() = default;
};

// The connected components of a polygon: one new polygon per exterior ring,
// holding a copy of that ring followed by copies of the interior rings that
// belong to it (see the grouping rule above), in the order of the exterior
// rings. An interior ring that lies in no exterior ring forms a component
// of its own. The result is a geometry bag (class GeometryBag).
#define ORVANE_DECLARED_IConnectedComponents
struct IConnectedComponents : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("86B283CD-6975-5FE4-BAA6-543FDF64DB18");
  virtual HRESULT get_ConnectedComponents(IGeometryCollection** components) = 0;

 protected:
  ~IConnectedComponents() = default;
};

// Moves and turns a geometry in place, in its own coordinates: Move adds
// (dx, dy) to every vertex; Rotate turns every vertex by `angle` radians
// counter-clockwise about `origin`. An envelope stays axis-aligned: it
// becomes the bounds of its turned corners. Every geometry answers it.
#define ORVANE_DECLARED_ITransform2D
struct ITransform2D : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("700FB620-E8FE-5FE1-8B39-CD8CB12147B9");
  virtual HRESULT Move(double dx, double dy) = 0;
  virtual HRESULT Rotate(IPoint* origin, double angle) = 0;

 protected:
  ~ITransform2D() = default;
};

// A geometry bag: an ordered list of geometries of any kind, answered as
// IGeometryCollection. Unlike the parts of a polyline, the geometries are
// held as given (the very objects).
inline constexpr CLSID CLSID_GeometryBag = make_guid("68A9ECB0-03BA-599D-997F-4C64FC669CC9");

inline constexpr IID IID_IRelationalOperator = IRelationalOperator::iid;
inline constexpr IID IID_IShapeCoincidence = IShapeCoincidence::iid;
inline constexpr IID IID_ITopologicalOperator = ITopologicalOperator::iid;
inline constexpr IID IID_IConnectedComponents = IConnectedComponents::iid;
inline constexpr IID IID_ITransform2D = ITransform2D::iid;
