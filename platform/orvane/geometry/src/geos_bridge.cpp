// Shapes to GEOS geometries and back, on a per-thread GEOS context (see
// geos_bridge.h).
#include "geos_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "orvane/com/object.h"

namespace orvane::geometry::detail {
namespace {

// Converts between the library's shapes and GEOS geometries, using a GEOS context that each thread
// makes for itself. Going in, to_geos clears the thread's last error, builds sequences, rings and
// members bottom-up, and returns an owning pointer; ownership passes upward, so a failed step must
// free what has not yet been handed on. Coming back, from_geos walks the result recursively and
// keeps the members of one dimension. Rings are clockwise for exteriors and counter-clockwise for
// holes on the shape side, and polygon_components relies on that sign to pair them. Failures are
// reported by geos_failure, which reads the message that the context's handler stored.
struct ThreadContext {
  GEOSContextHandle_t handle = nullptr;
  std::string last_error;

  ThreadContext() {
    handle = GEOS_init_r();
    // GEOS keeps this address and passes it back to the handler, so the object must stay where it
    // was built; the deleted copy operations below guarantee that.
    GEOSContext_setErrorMessageHandler_r(handle, &ThreadContext::on_error, this);
    GEOSContext_setNoticeMessageHandler_r(handle, &ThreadContext::on_notice, this);
  }
  ~ThreadContext() {
    if (handle) GEOS_finish_r(handle);
  }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  static void on_error(const char* message, void* self) {
    // The text is copied because the message belongs to GEOS and need not outlive the callback.
    static_cast<ThreadContext*>(self)->last_error = message ? message : "";
  }
  static void on_notice(const char*, void*) {}
};

ThreadContext& thread_context() {
  thread_local ThreadContext ctx;
  return ctx;
}

bool same_xy(const Coord& a, const Coord& b) { return a.x == b.x && a.y == b.y; }

// The number of distinct consecutive vertices (a closing vertex equal to the
// first does not count).
std::size_t distinct_vertices(const Part& p) {
  // Counts runs of equal neighbours: A, B, B, A makes three runs, and the closing A is taken off
  // again, leaving 2. A repeat that is not adjacent still counts, so A, B, A, B gives 4.
  std::size_t n = 0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (i == 0 || !same_xy(p[i], p[i - 1])) ++n;
  // The n > 1 guard keeps a part whose vertices are all the same at 1 rather than 0.
  if (n > 1 && same_xy(p.front(), p.back())) --n;
  return n;
}

// Point in ring (the ring's boundary counts as inside).
bool on_segment(const Coord& p, const Coord& a, const Coord& b) {
  // Twice the signed area of the triangle a, b, p; it is exactly zero when the three are
  // collinear, and no tolerance is applied. The range test after it then limits the line to the
  // segment.
  double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  if (cross != 0) return false;
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool covers_point(const Part& ring, const Coord& p) {
  bool inside = false;
  std::size_t n = ring.size();
  // j trails i by one and starts at the last vertex, so the closing edge is tested even for an
  // open ring. For a closed ring that edge has no length and matches just its own point. With n of
  // 0 the loop does not run and the answer is false.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Coord& a = ring[i];
    const Coord& b = ring[j];
    if (on_segment(p, a, b)) return true;
    // One end counts as above and the other as not above, so a vertex at the ray's height is not
    // counted twice and a horizontal edge is skipped, which also keeps the division below from
    // having a zero divisor. For the square from (0,0) to (10,10) and the point (5,5), the edge at
    // x = 10 flips inside and the edge at x = 0 does not: the result is true.
    if ((a.y > p.y) != (b.y > p.y)) {
      double x = (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x;
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

bool ring_in_ring(const Part& inner, const Part& outer) {
  // The test looks at the inner ring's vertices, not its edges. Boundary points pass, so a hole
  // that touches its exterior still belongs to it.
  for (const Coord& c : inner)
    if (!covers_point(outer, c)) return false;
  return true;
}

GEOSCoordSequence* make_sequence(GEOSContextHandle_t h, const Part& pts, bool z) {
  auto n = static_cast<unsigned>(pts.size());
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n, z ? 3 : 2);
  if (!seq) return nullptr;
  for (unsigned i = 0; i < n; ++i) {
    const Coord& c = pts[i];
    // A vertex without a height, in a shape that has them, goes to GEOS with z 0 instead of NaN.
    int ok = z ? GEOSCoordSeq_setXYZ_r(h, seq, i, c.x, c.y, std::isnan(c.z) ? 0.0 : c.z)
               : GEOSCoordSeq_setXY_r(h, seq, i, c.x, c.y);
    if (!ok) {
      GEOSCoordSeq_destroy_r(h, seq);
      return nullptr;
    }
  }
  return seq;
}

GEOSGeometry* make_line(GEOSContextHandle_t h, const Part& pts, bool z) {
  // A null from here can mean a degenerate part and not just a GEOS failure; the callers leave
  // such a part out or use an empty line instead.
  if (distinct_vertices(pts) < 2) return nullptr;
  GEOSCoordSequence* seq = make_sequence(h, pts, z);
  // The line takes over the sequence, so it is not freed here.
  return seq ? GEOSGeom_createLineString_r(h, seq) : nullptr;
}

// The first index in rings is the shell and the rest are holes. Either a complete polygon comes
// back or null, with the rings made so far destroyed.
GEOSGeometry* make_polygon(GEOSContextHandle_t h, const Shape& s, const std::vector<std::size_t>& rings) {
  std::vector<GEOSGeometry*> made;
  for (std::size_t k : rings) {
    GEOSCoordSequence* seq = make_sequence(h, closed_ring(s.parts[k]), s.z_aware);
    GEOSGeometry* ring = seq ? GEOSGeom_createLinearRing_r(h, seq) : nullptr;
    if (!ring) {
      for (GEOSGeometry* g : made) GEOSGeom_destroy_r(h, g);
      return nullptr;
    }
    made.push_back(ring);
  }
  if (made.empty()) return GEOSGeom_createEmptyPolygon_r(h);
  // The polygon takes over the rings but not the array that holds them, which is the local vector.
  // The address of made[1] is taken just when there is a hole.
  return GEOSGeom_createPolygon_r(h, made[0], made.size() > 1 ? &made[1] : nullptr,
                                  static_cast<unsigned>(made.size() - 1));
}

GEOSGeometry* make_collection(GEOSContextHandle_t h, int type, std::vector<GEOSGeometry*>& members) {
  // The empty collection still carries the requested type, so an empty multipoint and an empty
  // polygon remain distinct to GEOS.
  if (members.empty()) return GEOSGeom_createEmptyCollection_r(h, type);
  GEOSGeometry* g = GEOSGeom_createCollection_r(h, type, members.data(), static_cast<unsigned>(members.size()));
  if (!g)
    for (GEOSGeometry* m : members) GEOSGeom_destroy_r(h, m);
  return g;
}

// Walks a GEOS geometry and collects the members of one dimension.
void collect(GEOSContextHandle_t h, const GEOSGeometry* g, int dimension, bool z_aware, Shape& out) {
  int type = GEOSGeomTypeId_r(h, g);
  auto read_seq = [&](const GEOSGeometry* line) {
    Part part;
    // The sequence is borrowed from the geometry, as are the rings and members fetched below; none
    // of them may be destroyed here.
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, line);
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &n)) return part;
    int dims = GEOSGeom_getCoordinateDimension_r(h, line);
    for (unsigned i = 0; i < n; ++i) {
      Coord c;
      GEOSCoordSeq_getX_r(h, seq, i, &c.x);
      GEOSCoordSeq_getY_r(h, seq, i, &c.y);
      if (dims > 2) GEOSCoordSeq_getZ_r(h, seq, i, &c.z);
      if (!z_aware && dims <= 2) c.z = kNaN;
      part.push_back(c);
    }
    return part;
  };
  switch (type) {
    case GEOS_POINT:
      if (dimension == 0 && !GEOSisEmpty_r(h, g)) {
        Part p = read_seq(g);
        if (!p.empty()) {
          // All points gather in one part, whichever member of a collection they come from.
          if (out.parts.empty()) out.parts.emplace_back();
          out.parts[0].push_back(p[0]);
        }
      }
      break;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
      if (dimension == 1 && !GEOSisEmpty_r(h, g)) out.parts.push_back(read_seq(g));
      break;
    case GEOS_POLYGON:
      if (dimension == 2 && !GEOSisEmpty_r(h, g)) {
        Part shell = read_seq(GEOSGetExteriorRing_r(h, g));
        // A positive area means counter-clockwise, so the shell is turned to the model's clockwise
        // order. The shell is stored before its holes, which are turned the other way; code that
        // groups rings by order and sign depends on both.
        if (signed_area(shell) > 0) std::reverse(shell.begin(), shell.end());
        out.parts.push_back(std::move(shell));
        int holes = GEOSGetNumInteriorRings_r(h, g);
        for (int i = 0; i < holes; ++i) {
          Part hole = read_seq(GEOSGetInteriorRingN_r(h, g, i));
          if (signed_area(hole) < 0) std::reverse(hole.begin(), hole.end());
          out.parts.push_back(std::move(hole));
        }
      }
      break;
    // Multi geometries and collections have no vertices of their own, so their members are visited
    // and each is tested against the dimension. A collection of a point and a polygon read with
    // dimension 2 yields just the polygon's rings.
    default: {
      int n = GEOSGetNumGeometries_r(h, g);
      for (int i = 0; i < n; ++i) collect(h, GEOSGetGeometryN_r(h, g, i), dimension, z_aware, out);
      break;
    }
  }
}

}  // namespace

GEOSContextHandle_t geos_context() { return thread_context().handle; }
const std::string& geos_last_error() { return thread_context().last_error; }
void geos_clear_error() { thread_context().last_error.clear(); }

void GeosDeleter::operator()(GEOSGeometry* g) const noexcept {
  // Destroys with the context of the thread that runs the deleter, which need not be the one that
  // built the geometry.
  if (g) GEOSGeom_destroy_r(geos_context(), g);
}

Part closed_ring(const Part& ring) {
  Part out = ring;
  if (!out.empty() && !same_xy(out.front(), out.back())) out.push_back(out.front());
  return out;
}

std::vector<std::vector<std::size_t>> polygon_components(const Shape& polygon) {
  struct Ring {
    std::size_t index;
    Part closed;
    double area;  // signed: negative for exterior (clockwise) rings
  };
  std::vector<Ring> exteriors, interiors;
  for (std::size_t i = 0; i < polygon.parts.size(); ++i) {
    if (distinct_vertices(polygon.parts[i]) < 3) continue;
    Part closed = closed_ring(polygon.parts[i]);
    // A ring without area (a bow tie, say) is no hole: it stands alone, so
    // that a validity test sees it.
    double a = signed_area(closed);
    (a <= 0 ? exteriors : interiors).push_back(Ring{i, std::move(closed), a});
  }
  // Components keyed by the position of their leading ring.
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> comps;
  // Component k stands for exteriors[k] as long as these entries come first; the loop below
  // indexes comps with that k and adds lone interiors only behind them.
  for (const Ring& e : exteriors) comps.push_back({e.index, {e.index}});
  for (const Ring& in : interiors) {
    // The size of comps serves as the mark for "none found", since it is never less than the
    // number of exteriors.
    std::size_t best = comps.size();
    double best_area = 0;
    for (std::size_t k = 0; k < exteriors.size(); ++k) {
      const Ring& e = exteriors[k];
      // The hole must be strictly smaller than its exterior and lie within it. The smallest
      // candidate wins: a hole of area 4 inside exteriors of -100 and -25 goes to the one of -25,
      // which is what an island within a lake needs.
      if (-e.area <= in.area || !ring_in_ring(in.closed, e.closed)) continue;
      if (best == comps.size() || -e.area < best_area) best = k, best_area = -e.area;
    }
    if (best < exteriors.size())
      comps[best].second.push_back(in.index);
    else
      comps.push_back({in.index, {in.index}});
  }
  std::stable_sort(comps.begin(), comps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<std::size_t>> out;
  for (auto& c : comps) {
    // Sorting starts at the second entry because the first is the shell, and its index may be
    // higher than those of its holes.
    std::sort(c.second.begin() + 1, c.second.end());
    out.push_back(std::move(c.second));
  }
  return out;
}

int dimension_of(halvexGeometryType type) {
  switch (type) {
    case halvexGeometryPoint:
    case halvexGeometryMultipoint:
      return 0;
    case halvexGeometryPath:
    case halvexGeometryPolyline:
      return 1;
    default:
      return 2;
  }
}

GeosPtr to_geos(const Shape& s) {
  GEOSContextHandle_t h = geos_context();
  // Clearing first makes sure that a message reported on failure comes from this conversion.
  geos_clear_error();
  bool z = s.z_aware;
  GEOSGeometry* g = nullptr;
  switch (s.type) {
    case halvexGeometryPoint:
      if (s.empty()) {
        g = GEOSGeom_createEmptyPoint_r(h);
      } else {
        GEOSCoordSequence* seq = make_sequence(h, Part{s.parts[0][0]}, z);
        g = seq ? GEOSGeom_createPoint_r(h, seq) : nullptr;
      }
      break;
    case halvexGeometryMultipoint: {
      std::vector<GEOSGeometry*> pts;
      for (const Part& p : s.parts)
        for (const Coord& c : p) {
          GEOSCoordSequence* seq = make_sequence(h, Part{c}, z);
          GEOSGeometry* pt = seq ? GEOSGeom_createPoint_r(h, seq) : nullptr;
          if (pt) pts.push_back(pt);
        }
      g = make_collection(h, GEOS_MULTIPOINT, pts);
      break;
    }
    case halvexGeometryPath: {
      g = s.parts.empty() ? nullptr : make_line(h, s.parts[0], z);
      if (!g) g = GEOSGeom_createEmptyLineString_r(h);
      break;
    }
    case halvexGeometryPolyline: {
      std::vector<GEOSGeometry*> lines;
      for (const Part& p : s.parts)
        if (GEOSGeometry* line = make_line(h, p, z)) lines.push_back(line);
      g = make_collection(h, GEOS_MULTILINESTRING, lines);
      break;
    }
    case halvexGeometryRing: {
      Shape poly{halvexGeometryPolygon, z, s.parts};
      // Just the first part is used, and its direction is not looked at: it becomes the shell
      // either way.
      if (!s.parts.empty() && distinct_vertices(s.parts[0]) >= 3)
        g = make_polygon(h, poly, {0});
      else
        g = GEOSGeom_createEmptyPolygon_r(h);
      break;
    }
    case halvexGeometryEnvelope: {
      if (s.empty() || s.parts[0].size() < 2) {
        g = GEOSGeom_createEmptyPolygon_r(h);
      } else {
        const Coord& lo = s.parts[0][0];
        const Coord& hi = s.parts[0][1];
        // The corners run clockwise and carry no heights. From (0,0) and (4,3) come (0,0), (0,3),
        // (4,3), (4,0), (0,0). A box without width or height becomes an empty polygon.
        Shape poly{halvexGeometryPolygon, false,
                   {Part{{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}, {lo.x, lo.y}}}};
        g = (lo.x == hi.x || lo.y == hi.y) ? GEOSGeom_createEmptyPolygon_r(h) : make_polygon(h, poly, {0});
      }
      break;
    }
    case halvexGeometryPolygon: {
      std::vector<GEOSGeometry*> polys;
      bool failed = false;
      for (const auto& comp : polygon_components(s)) {
        GEOSGeometry* p = make_polygon(h, s, comp);
        if (!p) {
          failed = true;
          break;
        }
        polys.push_back(p);
      }
      if (failed) {
        // The members finished before the failure have no owner yet, so they are freed here; g
        // stays null and leads to the error below.
        for (GEOSGeometry* p : polys) GEOSGeom_destroy_r(h, p);
      } else {
        g = make_collection(h, GEOS_MULTIPOLYGON, polys);
      }
      break;
    }
    default:
      break;
  }
  if (!g) {
    geos_failure("The geometry cannot be handed to the geometry engine", IGeometry::iid);
    return nullptr;
  }
  return GeosPtr(g);
}

Shape from_geos(const GEOSGeometry* g, int dimension, bool z_aware, bool single_point) {
  Shape s;
  s.z_aware = z_aware;
  s.type = dimension == 0 ? halvexGeometryMultipoint : dimension == 1 ? halvexGeometryPolyline : halvexGeometryPolygon;
  // A null geometry is accepted and gives an empty shape of the requested kind.
  if (g) collect(geos_context(), g, dimension, z_aware, s);
  if (dimension == 0 && single_point) {
    // The kind becomes a point however many were read, and of several the first is kept.
    s.type = halvexGeometryPoint;
    if (!s.parts.empty() && s.parts[0].size() > 1) s.parts[0].resize(1);
    if (!s.parts.empty() && s.parts[0].empty()) s.parts.clear();
  }
  return s;
}

HRESULT geos_failure(const char* what, REFIID iid) {
  const std::string& message = geos_last_error();
  std::string text = what;
  // The caller's text comes first and the GEOS message follows it after a colon; without a message
  // the caller's text stands alone.
  if (!message.empty()) text += ": " + message;
  return com::report_error(E_FAIL, text, "Geometry", iid);
}

}  // namespace orvane::geometry::detail
