// The geometry operators of orvane/geometry/operators.h, served by a tear-off
// object that a geometry hands out from QueryInterface: it keeps its
// geometry alive, reads the geometry's shape at every call, and answers
// every other interface (IUnknown included) through the geometry, so COM
// identity holds. The geometry bag class lives here too.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "geos_bridge.h"
#include "operators_internal.h"
#include "orvane/com/object.h"
#include "orvane/geometry/operators.h"

namespace orvane::geometry::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

constexpr const char* kSource = "Geometry";

// `iid` names the interface whose method failed, so callers pass the one they are serving.
HRESULT invalid(const char* message, REFIID iid) { return report_error(E_INVALIDARG, message, kSource, iid); }

// The kind of system is told by whether the object answers IUnknownCoordinateSystem, not by a name
// or code.
bool is_unknown_cs(ISpatialReference* sr) {
  return ComPtr<ISpatialReference>(sr).as<IUnknownCoordinateSystem>() != nullptr;
}

// A geometry's shape and spatial reference.
struct Operand {
  Shape shape;
  ComPtr<ISpatialReference> sr;
};

// A null geometry and a foreign one fail with different codes. out.sr may stay null for a geometry
// without a spatial reference; align then leaves its coordinates as they are.
HRESULT read_operand(IGeometry* g, Operand& out, REFIID iid) {
  if (!g) return report_error(E_POINTER, "The other geometry is null", kSource, iid);
  if (FAILED(shape_of(g, out.shape)))
    return invalid("The other geometry is not one of this platform's geometries", iid);
  g->get_SpatialReference(out.sr.put());
  return S_OK;
}

// Moves `other` into the coordinate system of `self` when both have one and
// they differ.
HRESULT align(const Operand& self, Operand& other) {
  // Only `other` is ever moved, so results are in the system of `self`. When either side has no
  // reference, the raw coordinates are used together unchanged.
  if (!self.sr || !other.sr || same_spatial_reference(self.sr.get(), other.sr.get())) return S_OK;
  // project_coords accepts real coordinate systems only, so an unknown one on either side means no
  // conversion rather than an error.
  if (is_unknown_cs(self.sr.get()) || is_unknown_cs(other.sr.get())) return S_OK;
  // These pointers reach into other.shape, so the projection changes the shape in place. The parts
  // must not grow or shrink until it has finished.
  std::vector<Coord*> coords;
  for (Part& p : other.shape.parts)
    for (Coord& c : p) coords.push_back(&c);
  HRESULT hr = project_coords(other.sr.get(), self.sr.get(), coords);
  if (FAILED(hr)) return hr;
  other.sr = self.sr;
  return S_OK;
}

// The vertices of a shape as (x, y, z) with unknown Z marked, sorted.
std::vector<std::tuple<double, double, bool, double>> vertex_set(const Shape& s) {
  std::vector<std::tuple<double, double, bool, double>> out;
  // NaN would break both the sort order and the comparison of two sets, so an unknown Z becomes
  // the pair (true, 0.0). It still differs from a known Z of zero, which is (false, 0.0).
  for (const Part& p : s.parts)
    for (const Coord& c : p) out.emplace_back(c.x, c.y, std::isnan(c.z), std::isnan(c.z) ? 0.0 : c.z);
  std::sort(out.begin(), out.end());
  // Dropping duplicates makes the start vertex of a ring irrelevant: A B C A and B C A B both
  // become the set A, B, C.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Exact comparison without a tolerance; Z is ignored.
bool same_xy(const Coord& a, const Coord& b) { return a.x == b.x && a.y == b.y; }

// Repeated consecutive vertices removed.
Part without_repeats(const Part& p) {
  // Each vertex is compared with the last one kept, so A A B A becomes A B A. Of a run that
  // differs only in Z, the first vertex stays.
  Part out;
  for (const Coord& c : p)
    if (out.empty() || !same_xy(out.back(), c)) out.push_back(c);
  return out;
}

// No shape is stored here. Queries read the owner's shape through read_self, hand it to GEOS and
// build a new geometry or a flag from the answer, while Simplify and the ITransform2D methods
// write the changed shape back with set_shape. For a two-geometry call, pair first brings the
// other geometry into the owner's coordinate system.
class GeometryOperators final
    : public ComObject<GeometryOperators, IRelationalOperator, IShapeCoincidence, ITopologicalOperator,
                       IConnectedComponents, ITransform2D> {
 public:
  GeometryOperators(ComPtr<IUnknown> owner, halvexGeometryType kind) : owner_(std::move(owner)), kind_(kind) {}

  // The one table of which interface goes with which geometry kind. Both query_operators and
  // QueryInterface consult it, so a new operator interface must be added here as well as to the
  // base list.
  static bool serves(halvexGeometryType kind, REFIID riid) {
    if (riid == IRelationalOperator::iid || riid == IShapeCoincidence::iid || riid == ITransform2D::iid) return true;
    if (riid == ITopologicalOperator::iid) return kind != halvexGeometryPath && kind != halvexGeometryRing;
    if (riid == IConnectedComponents::iid) return kind == halvexGeometryPolygon;
    return false;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An operator interface that does not fit the kind goes to the owner as well, such as
    // ITopologicalOperator on a path, although this class implements it.
    if (!serves(kind_, riid)) return owner_->QueryInterface(riid, ppv);
    return ComObject::QueryInterface(riid, ppv);
  }

  // ------------------------------------------------------------ IRelationalOperator

  HRESULT Contains(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSContains_r); }
  // The owner is the first GEOS argument and `other` the second, so this asks whether the owner
  // lies within `other`. The order matters for Contains and Within.
  HRESULT Within(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSWithin_r); }
  HRESULT Touches(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSTouches_r); }
  HRESULT Overlaps(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSOverlaps_r); }
  HRESULT Crosses(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSCrosses_r); }
  HRESULT Disjoint(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSDisjoint_r); }
  HRESULT Equals(IGeometry* other, VARIANT_BOOL* result) override { return relate(other, result, GEOSEquals_r); }

  HRESULT Relation(IGeometry* other, BSTR relationDescription, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    std::string pattern;
    for (OLECHAR c : com::bstr_view(relationDescription)) {
      // Lower-case letters are accepted, but the pattern is built in upper case: "t*f**f***"
      // becomes "T*F**F***".
      if (c == u't' || c == u'f') c = static_cast<OLECHAR>(c - u'a' + u'A');
      if (c != u'T' && c != u'F' && c != u'*' && c != u'0' && c != u'1' && c != u'2') {
        // An emptied pattern fails the length test below, so wrong characters and wrong lengths
        // end in the same error.
        pattern.clear();
        break;
      }
      pattern.push_back(static_cast<char>(c));
    }
    if (pattern.size() != 9 || com::bstr_view(relationDescription).size() != 9)
      return invalid("The relation is not a nine-character pattern of T, F, *, 0, 1 and 2", IRelationalOperator::iid);
    // GEOSRelatePattern_r takes the pattern as an extra argument; the lambda gives it the
    // three-argument form that relate expects. Capturing by reference works because relate runs
    // the test before it returns.
    return relate(other, result, [&](GEOSContextHandle_t h, const GEOSGeometry* a, const GEOSGeometry* b) {
      return GEOSRelatePattern_r(h, a, b, pattern.c_str());
    });
  }

  // ------------------------------------------------------------ IShapeCoincidence

  HRESULT IsCoincident(IGeometry* other, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    Operand self, o;
    HRESULT hr = pair(other, self, o, IShapeCoincidence::iid);
    if (FAILED(hr)) return hr;
    // Empty shapes are settled before GEOS is asked: two empty ones coincide whatever their types,
    // an empty and a filled one do not.
    if (self.shape.empty() || o.shape.empty()) {
      *result = self.shape.empty() && o.shape.empty() ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    // Different dimensions are an ordinary "no", reported as S_OK with a false result.
    if (dimension_of(self.shape.type) != dimension_of(o.shape.type)) return S_OK;
    VARIANT_BOOL xy = VARIANT_FALSE;
    hr = relate_shapes(self.shape, o.shape, &xy, GEOSEquals_r, IShapeCoincidence::iid);
    if (FAILED(hr)) return hr;
    // GEOSEquals_r compares only the covered points in the plane. The line (0,0)-(2,0) equals
    // (0,0)-(1,0)-(2,0) there, but the extra vertex makes the sets differ, so the two are not
    // coincident.
    if (xy == VARIANT_TRUE && vertex_set(self.shape) == vertex_set(o.shape)) *result = VARIANT_TRUE;
    return S_OK;
  }

  // ------------------------------------------------------------ ITopologicalOperator

  HRESULT get_IsSimple(VARIANT_BOOL* isSimple) override {
    if (!isSimple) return E_POINTER;
    *isSimple = VARIANT_FALSE;
    Operand self;
    HRESULT hr = read_self(self);
    if (FAILED(hr)) return hr;
    if (self.shape.empty() || self.shape.type == halvexGeometryPoint || self.shape.type == halvexGeometryEnvelope) {
      *isSimple = VARIANT_TRUE;
      return S_OK;
    }
    // Degenerate parts and repeated vertices are not simple.
    for (const Part& p : self.shape.parts)
      if (self.shape.type != halvexGeometryMultipoint && without_repeats(p).size() != p.size()) return S_OK;
    GeosPtr g = to_geos(self.shape);
    if (!g) return E_FAIL;
    // Polygons are tested for validity, because ring crossings and nesting matter for them; lines
    // and multipoints get the simplicity test. Both functions return 0, 1, or 2 for an exception.
    char ok = self.shape.type == halvexGeometryPolygon ? GEOSisValid_r(geos_context(), g.get())
                                                       : GEOSisSimple_r(geos_context(), g.get());
    if (ok == 2) return geos_failure("The geometry cannot be tested", ITopologicalOperator::iid);
    *isSimple = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT Simplify() override {
    Operand self;
    HRESULT hr = read_self(self);
    if (FAILED(hr)) return hr;
    // All work is done on this copy and stored by the last line, so a failure on the way leaves
    // the geometry untouched.
    Shape s = self.shape;
    switch (s.type) {
      case halvexGeometryMultipoint: {
        Part kept;
        for (const Part& p : s.parts)
          for (const Coord& c : p)
            if (std::none_of(kept.begin(), kept.end(), [&](const Coord& k) { return same_xy(k, c); }))
              kept.push_back(c);
        s.parts.clear();
        // An empty multipoint has no part at all, so an empty one must not be added.
        if (!kept.empty()) s.parts.push_back(std::move(kept));
        break;
      }
      case halvexGeometryPolyline: {
        std::vector<Part> parts;
        for (const Part& p : s.parts) {
          Part q = without_repeats(p);
          // A path needs two vertices after the repeats are gone; (1,1),(1,1) shrinks to one and
          // is dropped.
          if (q.size() >= 2) parts.push_back(std::move(q));
        }
        s.parts = std::move(parts);
        break;
      }
      case halvexGeometryPolygon: {
        std::vector<Part> rings;
        for (const Part& p : s.parts) {
          Part q = closed_ring(without_repeats(p));
          // The count includes the closing vertex, so four means at least three corners. A ring A
          // B A has only three entries and is dropped.
          if (q.size() >= 4) rings.push_back(std::move(q));
        }
        s.parts = std::move(rings);
        GeosPtr g = to_geos(s);
        if (!g) return E_FAIL;
        GEOSContextHandle_t h = geos_context();
        char valid = GEOSisValid_r(h, g.get());
        if (valid == 2) return geos_failure("The polygon cannot be simplified", ITopologicalOperator::iid);
        if (!valid) {
          GeosPtr fixed(GEOSMakeValid_r(h, g.get()));
          if (!fixed) return geos_failure("The polygon cannot be simplified", ITopologicalOperator::iid);
          // The repair may also yield lines or points; the 2 asks from_geos for an areal result.
          s = from_geos(fixed.get(), 2, s.z_aware);
        } else {
          // Valid already: keep the vertices, order each component's rings
          // exterior first and orient them.
          Shape oriented{halvexGeometryPolygon, s.z_aware, {}};
          for (const auto& comp : polygon_components(s))
            for (std::size_t k = 0; k < comp.size(); ++k) {
              Part r = s.parts[comp[k]];
              bool exterior = k == 0;
              // signed_area is negative for clockwise rings, so exteriors end up clockwise and
              // holes counter-clockwise. An exterior with area +4 gives false != true and is
              // reversed, while a hole with +4 stays as it is.
              if ((signed_area(r) < 0) != exterior) std::reverse(r.begin(), r.end());
              oriented.parts.push_back(std::move(r));
            }
          s = std::move(oriented);
        }
        break;
      }
      default:
        // Other types are left alone, and set_shape is not called for them.
        return S_OK;
    }
    return access()->set_shape(s);
  }

  HRESULT Boundary(IGeometry** boundary) override {
    // The boundary has one dimension less than the geometry: lines for areas, points for lines.
    // Point types ask for dimension 0 too.
    return unary(boundary, [](GEOSContextHandle_t h, const GEOSGeometry* g) { return GEOSBoundary_r(h, g); },
                 [this] { return dimension_of(kind_) == 2 ? 1 : 0; }, false);
  }

  HRESULT ConvexHull(IGeometry** hull) override {
    // The dimension is left to GEOS because it depends on the input: the hull of one point is a
    // point, of collinear points a line, otherwise a polygon.
    return unary(hull, [](GEOSContextHandle_t h, const GEOSGeometry* g) { return GEOSConvexHull_r(h, g); }, nullptr,
                 true);
  }

  HRESULT Buffer(double distance, IGeometry** buffer) override {
    if (!std::isfinite(distance)) {
      // unary, which normally clears the output, is not reached on this path.
      if (buffer) *buffer = nullptr;
      return invalid("The buffer distance is not a number", ITopologicalOperator::iid);
    }
    // The 8 is the number of segments per quarter circle, so a full round cap around a point has
    // 32. A negative distance shrinks an area and may leave it empty.
    return unary(buffer,
                 [distance](GEOSContextHandle_t h, const GEOSGeometry* g) { return GEOSBuffer_r(h, g, distance, 8); },
                 [] { return 2; }, false);
  }

  HRESULT Intersect(IGeometry* other, IGeometry** result) override {
    return binary(other, result, GEOSIntersection_r, Combination::intersect);
  }
  HRESULT Union(IGeometry* other, IGeometry** result) override {
    return binary(other, result, GEOSUnion_r, Combination::same_dimension);
  }
  HRESULT Difference(IGeometry* other, IGeometry** result) override {
    // The owner is the geometry that is cut and `other` is taken away from it, so the result keeps
    // the owner's dimension.
    return binary(other, result, GEOSDifference_r, Combination::difference);
  }
  HRESULT SymmetricDifference(IGeometry* other, IGeometry** result) override {
    return binary(other, result, GEOSSymDifference_r, Combination::same_dimension);
  }

  // ------------------------------------------------------------ IConnectedComponents

  HRESULT get_ConnectedComponents(IGeometryCollection** components) override {
    if (!components) return E_POINTER;
    *components = nullptr;
    Operand self;
    HRESULT hr = read_self(self);
    if (FAILED(hr)) return hr;
    // The bag is handed over only after the last component was added; on an earlier failure this
    // pointer releases the partly filled bag and the caller sees null.
    ComPtr<IGeometryCollection> bag;
    if (FAILED(hr = create_geometry_bag_class(nullptr, IGeometryCollection::iid, bag.put_void()))) return hr;
    for (const auto& comp : polygon_components(self.shape)) {
      Shape poly{halvexGeometryPolygon, self.shape.z_aware, {}};
      // Rings are copied in the order polygon_components lists them, which puts the exterior
      // first.
      for (std::size_t k : comp) poly.parts.push_back(self.shape.parts[k]);
      ComPtr<IGeometry> g;
      if (FAILED(hr = make_geometry(poly, g.put()))) return hr;
      g->putref_SpatialReference(self.sr.get());
      if (FAILED(hr = bag->AddGeometry(g.get(), nullptr, nullptr))) return hr;
    }
    *components = bag.detach();
    return S_OK;
  }

  // ------------------------------------------------------------ ITransform2D

  HRESULT Move(double dx, double dy) override {
    return transform([&](Coord& c) {
      c.x += dx;
      c.y += dy;
    });
  }

  HRESULT Rotate(IPoint* origin, double angle) override {
    if (!origin) return report_error(E_POINTER, "The origin of the rotation is null", kSource, ITransform2D::iid);
    double ox = 0, oy = 0;
    HRESULT hr = origin->QueryCoords(&ox, &oy);
    if (FAILED(hr)) return hr;
    // An empty point has NaN coordinates, which would otherwise spread to every vertex.
    if (std::isnan(ox) || std::isnan(oy)) return invalid("The origin of the rotation is empty", ITransform2D::iid);
    const double cs = std::cos(angle), sn = std::sin(angle);
    // The angle is in radians and positive turns are counter-clockwise. A quarter turn about (1,1)
    // takes (3,1) to offsets x = 2, y = 0 and so to (1,3).
    return transform([&](Coord& c) {
      // Both offsets are taken before c.x is overwritten, since the new y needs the old x.
      const double x = c.x - ox, y = c.y - oy;
      c.x = ox + x * cs - y * sn;
      c.y = oy + x * sn + y * cs;
    });
  }

 private:
  ~GeometryOperators() override = default;

  // Applies `step` to every vertex of the geometry; an envelope takes the
  // bounds of its four moved corners.
  template <typename Step>
  HRESULT transform(Step step) {
    auto a = access();
    if (!a) return E_UNEXPECTED;
    Shape s = a->shape();
    if (s.type == halvexGeometryEnvelope && !s.parts.empty() && s.parts[0].size() == 2) {
      const Coord lo = s.parts[0][0], hi = s.parts[0][1];
      // All four corners are needed, because moving only the stored two can turn the box inside
      // out. A quarter turn about the origin takes the box (0,0)-(2,1) to corners (0,0), (0,2),
      // (-1,2), (-1,0), and the bounds become (-1,0)-(0,2).
      Part corners{lo, Coord{hi.x, lo.y, lo.z}, hi, Coord{lo.x, hi.y, hi.z}};
      // The infinite start values give way to the first finite corner. Z is not part of the
      // transformation, so the low and high values carry over.
      Coord nlo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), lo.z};
      Coord nhi{-nlo.x, -nlo.y, hi.z};
      for (Coord& c : corners) {
        step(c);
        nlo.x = std::min(nlo.x, c.x), nlo.y = std::min(nlo.y, c.y);
        nhi.x = std::max(nhi.x, c.x), nhi.y = std::max(nhi.y, c.y);
      }
      s.parts[0] = Part{nlo, nhi};
    } else {
      for (Part& p : s.parts)
        for (Coord& c : p) step(c);
    }
    return a->set_shape(s);
  }

  // Null when the owner does not answer the internal interface. The owner is asked anew at each
  // call.
  ComPtr<IShapeAccess> access() const { return ComPtr<IUnknown>(owner_).as<IShapeAccess>(); }

  // Both interfaces are checked before anything is read, so after success the other methods can
  // rely on access() for this owner.
  HRESULT read_self(Operand& self) const {
    auto a = access();
    auto g = ComPtr<IUnknown>(owner_).as<IGeometry>();
    if (!a || !g) return E_UNEXPECTED;
    self.shape = a->shape();
    g->get_SpatialReference(self.sr.put());
    return S_OK;
  }

  // align comes last because it needs both spatial references. Only the copy in `o` is projected;
  // the caller's geometry is not changed. `iid` makes operand errors carry the interface that was
  // called.
  HRESULT pair(IGeometry* other, Operand& self, Operand& o, REFIID iid) const {
    HRESULT hr = read_self(self);
    if (SUCCEEDED(hr)) hr = read_operand(other, o, iid);
    if (SUCCEEDED(hr)) hr = align(self, o);
    return hr;
  }

  // `test` is a GEOS predicate that returns 0, 1, or 2 for an exception, so its answer must not be
  // used as a plain boolean.
  template <typename Test>
  static HRESULT relate_shapes(const Shape& a, const Shape& b, VARIANT_BOOL* result, Test test, REFIID iid) {
    GeosPtr ga = to_geos(a);
    GeosPtr gb = ga ? to_geos(b) : nullptr;
    if (!ga || !gb) return E_FAIL;
    geos_clear_error();
    char r = test(geos_context(), ga.get(), gb.get());
    if (r == 2) return geos_failure("The relation of the two geometries cannot be computed", iid);
    *result = r ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  template <typename Test>
  HRESULT relate(IGeometry* other, VARIANT_BOOL* result, Test test) {
    if (!result) return E_POINTER;
    *result = VARIANT_FALSE;
    Operand self, o;
    HRESULT hr = pair(other, self, o, IRelationalOperator::iid);
    if (FAILED(hr)) return hr;
    return relate_shapes(self.shape, o.shape, result, test, IRelationalOperator::iid);
  }

  // Expects *out to be null already and sets it only on success. The new geometry gets the given
  // spatial reference, which make_geometry does not receive.
  HRESULT hand_out(const Shape& s, ISpatialReference* sr, IGeometry** out) {
    ComPtr<IGeometry> g;
    HRESULT hr = make_geometry(s, g.put());
    if (FAILED(hr)) return hr;
    g->putref_SpatialReference(sr);
    *out = g.detach();
    return S_OK;
  }

  // A one-geometry operation; `dim` gives the result's dimension (null: that
  // of GEOS's result).
  template <typename Op, typename Dim>
  HRESULT unary(IGeometry** out, Op op, Dim dim, bool single_point) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Operand self;
    HRESULT hr = read_self(self);
    if (FAILED(hr)) return hr;
    GeosPtr g = to_geos(self.shape);
    if (!g) return E_FAIL;
    GEOSContextHandle_t h = geos_context();
    GeosPtr r(op(h, g.get()));
    if (!r) return geos_failure("The operation cannot be computed", ITopologicalOperator::iid);
    int d = 0;
    // The branch must be chosen at compile time, since a null `dim` cannot be called. An empty
    // result says nothing useful about its dimension, so the owner's is used in its place.
    if constexpr (std::is_same_v<Dim, std::nullptr_t>)
      d = GEOSisEmpty_r(h, r.get()) ? dimension_of(self.shape.type) : GEOSGeom_getDimensions_r(h, r.get());
    else
      d = dim();
    return hand_out(from_geos(r.get(), d, self.shape.z_aware, single_point), self.sr.get(), out);
  }

  // How a two-geometry operation sets its result's dimension.
  enum class Combination { intersect, difference, same_dimension };

  // The result is expressed in the owner's coordinate system and follows the owner's Z-awareness,
  // whatever `other` has.
  template <typename Op>
  HRESULT binary(IGeometry* other, IGeometry** out, Op op, Combination how) {
    const bool same_dimension = how == Combination::same_dimension;
    if (!out) return E_POINTER;
    *out = nullptr;
    Operand self, o;
    HRESULT hr = pair(other, self, o, ITopologicalOperator::iid);
    if (FAILED(hr)) return hr;
    int da = dimension_of(self.shape.type), db = dimension_of(o.shape.type);
    // Union and SymmetricDifference refuse mixed input such as a polygon with a line, whose result
    // would not fit one geometry type.
    if (same_dimension && da != db)
      return invalid("The two geometries are not of the same dimension", ITopologicalOperator::iid);
    GeosPtr ga = to_geos(self.shape);
    GeosPtr gb = ga ? to_geos(o.shape) : nullptr;
    if (!ga || !gb) return E_FAIL;
    geos_clear_error();
    GeosPtr r(op(geos_context(), ga.get(), gb.get()));
    if (!r) return geos_failure("The operation cannot be computed", ITopologicalOperator::iid);
    // An intersection has at most the lower of the two dimensions: a polygon with a polyline gives
    // min(2, 1) = 1, so lines. The other operations keep the owner's.
    int d = how == Combination::intersect ? std::min(da, db) : da;
    // Intersecting a point or subtracting from it leaves at most that one point, so a point is
    // asked for; a union of two points may need a multipoint.
    bool single = self.shape.type == halvexGeometryPoint && !same_dimension;
    return hand_out(from_geos(r.get(), d, self.shape.z_aware, single), self.sr.get(), out);
  }

  // This strong reference keeps the geometry alive for as long as a caller holds an operator
  // interface.
  ComPtr<IUnknown> owner_;
  halvexGeometryType kind_;
};

// An ordered list of references to geometries, with indices from zero. The geometries are shared
// with the caller, not copied, so later changes to one show through the bag.
class GeometryBag final
    : public ComObject<GeometryBag, IGeometryCollection, com::SupportErrorInfo<IGeometryCollection>> {
 public:
  HRESULT get_GeometryCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT get_Geometry(LONG Index, IGeometry** Geometry) override {
    if (!Geometry) return E_POINTER;
    *Geometry = nullptr;
    if (Index < 0 || static_cast<std::size_t>(Index) >= items_.size())
      return invalid("The geometry index is out of range", IGeometryCollection::iid);
    return items_[static_cast<std::size_t>(Index)].copy_to(Geometry);
  }
  HRESULT AddGeometry(IGeometry* inGeometry, VARIANT* before, VARIANT* after) override {
    if (!inGeometry) return report_error(E_POINTER, "The geometry to add is null", kSource, IGeometryCollection::iid);
    std::size_t pos = 0;
    // The position is settled before the list is touched, so a bad `before` or `after` leaves the
    // bag as it was.
    if (HRESULT hr = insert_position(before, after, items_.size(), pos, IGeometryCollection::iid); FAILED(hr))
      return hr;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), ComPtr<IGeometry>(inGeometry));
    return S_OK;
  }
  HRESULT RemoveGeometries(LONG Index, LONG Count) override {
    // Negative values are ruled out before the casts, and the sum is formed as size_t so it cannot
    // overflow a LONG. With three items, index 1 and count 2 pass, while index 2 and count 2 give
    // 4 and fail. A count of zero is accepted even at the end.
    if (Index < 0 || Count < 0 || static_cast<std::size_t>(Index) + static_cast<std::size_t>(Count) > items_.size())
      return invalid("The geometry index is out of range", IGeometryCollection::iid);
    items_.erase(items_.begin() + Index, items_.begin() + Index + Count);
    return S_OK;
  }
  // The bag keeps nothing derived from its items, so there is nothing to refresh.
  HRESULT GeometriesChanged() override { return S_OK; }

 private:
  ~GeometryBag() override = default;
  std::vector<ComPtr<IGeometry>> items_;
};

}  // namespace

// `kind` must be the owner's real type, as it decides both the interfaces offered and the
// dimension of a boundary. Each successful request makes a new operator object; the local
// reference ends on return, leaving the one that QueryInterface gave the caller.
HRESULT query_operators(IUnknown* owner, halvexGeometryType kind, REFIID riid, void** ppv) {
  if (!GeometryOperators::serves(kind, riid)) return E_NOINTERFACE;
  auto ops = com::make_object<GeometryOperators>(ComPtr<IUnknown>(owner), kind);
  if (!ops) return E_OUTOFMEMORY;
  return ops->QueryInterface(riid, ppv);
}

HRESULT create_geometry_bag_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<GeometryBag>(riid, ppv);
}

}  // namespace orvane::geometry::detail
