// GeoPackage binary geometries and ISO WKB (see orvane/geometry/gpkg_blob.h):
// a writer from the geometry model and a bounded reader that refuses
// anything it cannot take apart completely.
#include "orvane/geometry/gpkg_blob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "model.h"
#include "orvane/com/object.h"

namespace orvane::geometry {
namespace {

using detail::Coord;
using detail::Part;
using detail::Shape;

// Writes geometries as WKB, bare or behind a GeoPackage header, and reads both forms back.
// Encoding takes a shape from the geometry and appends to a byte vector through Writer; on failure
// the vector is left empty. Decoding runs a Reader over the caller's bytes, checks lengths before
// each read, and makes a geometry only when the input has been used up exactly. The model keeps
// exterior rings clockwise while the blobs hold them counter-clockwise, so rings are turned in
// both directions of travel. The model also keeps all the rings of a multipolygon in one flat
// list, where ring direction marks the start of each polygon.
constexpr const char* kSource = "GeoPackageBlob";

enum WkbType : std::uint32_t {
  kWkbPoint = 1,
  kWkbLineString = 2,
  kWkbPolygon = 3,
  kWkbMultiPoint = 4,
  kWkbMultiLineString = 5,
  kWkbMultiPolygon = 6,
  kWkbGeometryCollection = 7,
};

// Malformed input shares this one result code; the message tells the cases apart.
HRESULT bad_blob(const char* message) { return com::report_error(ERROR_INVALID_DATA_HR, message, kSource); }

// ---------------------------------------------------------------- writing

// Appends to `out` in little-endian order, a value or a run of vertices at
// a time.
struct Writer {
  std::vector<std::uint8_t>& out;
  // Grows the vector by n bytes and returns where they begin. The pointer is good until the vector
  // grows again, so the bytes must be filled before the next call.
  std::uint8_t* room(std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
  }
  static void put(std::uint8_t* at, std::uint32_t v) {
    // Shifting gives the same bytes on any machine: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static void put(std::uint8_t* at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  void u8(std::uint8_t v) { out.push_back(v); }
  void u32(std::uint32_t v) { put(room(4), v); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f64(double v) { put(room(8), v); }
  void header(WkbType type, bool z) {
    u8(1);  // little-endian
    // ISO WKB adds 1000 for heights, so a point is type 1 and a point with z is 1001. With the
    // order byte the header takes 5 bytes.
    u32(type + (z ? 1000u : 0u));
  }
  static std::uint8_t* put(std::uint8_t* at, const Coord& c, bool z) {
    put(at, c.x);
    put(at + 8, c.y);
    if (z) put(at + 16, c.z);
    // Returns the position after the vertex, which lets a run be written in a chain. The caller
    // must have made room for 16 bytes, or 24 with z.
    return at + (z ? 24 : 16);
  }
  void coord(const Coord& c, bool z) { put(room(z ? 24 : 16), c, z); }
  void points(const Part& p, bool z) {
    u32(static_cast<std::uint32_t>(p.size()));
    // The room for the whole run is made at once, so the loop writes through a pointer that cannot
    // be invalidated midway.
    std::uint8_t* at = room(p.size() * (z ? 24 : 16));
    for (const Coord& c : p) at = put(at, c, z);
  }
};

// Heights are not compared. A single vertex does not count as closed, so such a ring is written
// with its vertex twice.
bool closed(const Part& r) { return r.size() > 1 && r.front().x == r.back().x && r.front().y == r.back().y; }

// A ring as WKB wants it: closed, and turned the requested way
// (counter-clockwise: positive shoelace area), written from the ring's
// own vertices.
struct OrientedRing {
  // Points into the shape being written, which must outlive this record.
  const Part* ring;
  bool reverse;  // written from its last vertex to its first
  bool close;    // its first vertex written once more to close it
};
OrientedRing oriented(const Part& ring, bool counter_clockwise) {
  const bool close = !ring.empty() && !closed(ring);
  // The area of the closed ring: an open one of two vertices closes to a
  // line there and back.
  const double a = close && ring.size() <= 2 ? 0.0 : detail::signed_area(ring);
  // A ring is reversed when the sign of its area disagrees with the wish: a clockwise exterior of
  // area -12 is written backwards to come out counter-clockwise. A ring of zero area keeps its
  // order.
  return {&ring, (counter_clockwise && a < 0) || (!counter_clockwise && a > 0), close};
}

void write_ring(Writer& w, const OrientedRing& r, bool z) {
  const Part& p = *r.ring;
  // The count and the room below both include the closing vertex and must agree with what the
  // loops write. An open ring A, B, C gives a count of 4 and comes out as A, B, C, A, or reversed
  // as A, C, B, A.
  w.u32(static_cast<std::uint32_t>(p.size() + (r.close ? 1 : 0)));
  std::uint8_t* at = w.room((p.size() + (r.close ? 1 : 0)) * (z ? 24 : 16));
  // Reversed, the closing vertex comes first: the reverse of the ring with
  // its first vertex repeated at the end.
  if (r.reverse) {
    if (r.close) at = Writer::put(at, p.front(), z);
    for (auto c = p.rbegin(); c != p.rend(); ++c) at = Writer::put(at, *c, z);
  } else {
    for (const Coord& c : p) at = Writer::put(at, c, z);
    if (r.close) Writer::put(at, p.front(), z);
  }
}

// Exterior rings (clockwise in the model) each start a polygon; the interior
// rings that follow belong to it.
std::vector<std::vector<OrientedRing>> group_rings(const Shape& s) {
  std::vector<std::vector<OrientedRing>> polygons;
  for (const Part& r : s.parts) {
    if (r.empty()) continue;
    // Grouping goes by order and direction, without a containment test, so holes must follow their
    // exterior in the shape. Areas of -100, 4 and -50 make two polygons: the first two rings, then
    // the third. A leading ring starts a polygon whatever its direction, since there is none yet
    // for it to join.
    bool exterior = detail::signed_area(r) < 0;
    if (exterior || polygons.empty())
      polygons.push_back({oriented(r, true)});
    else
      polygons.back().push_back(oriented(r, false));
  }
  return polygons;
}

HRESULT write_wkb(const Shape& s, Writer& w, const GpkgEncodeOptions& options) {
  bool z = s.z_aware;
  switch (s.type) {
    case halvexGeometryPoint: {
      w.header(kWkbPoint, z);
      w.coord(s.empty() ? Coord{} : s.parts[0][0], z);  // an empty point: NaN coordinates
      return S_OK;
    }
    case halvexGeometryMultipoint: {
      w.header(kWkbMultiPoint, z);
      // Stands in for the missing part, so an empty multipoint is written with a count of 0.
      const Part none;
      const Part& pts = s.parts.empty() ? none : s.parts[0];
      w.u32(static_cast<std::uint32_t>(pts.size()));
      for (const Coord& c : pts) {
        w.header(kWkbPoint, z);
        w.coord(c, z);
      }
      return S_OK;
    }
    case halvexGeometryPolyline: {
      std::vector<const Part*> paths;
      for (const Part& p : s.parts)
        if (!p.empty()) paths.push_back(&p);
      // One path or none is written as a simple line string unless the options force the multi
      // type. Empty paths were dropped first, so they do not turn a single line into a multi one.
      if (paths.size() <= 1 && !options.force_multi) {
        w.header(kWkbLineString, z);
        w.points(paths.empty() ? Part{} : *paths[0], z);
        return S_OK;
      }
      w.header(kWkbMultiLineString, z);
      w.u32(static_cast<std::uint32_t>(paths.size()));
      for (const Part* p : paths) {
        w.header(kWkbLineString, z);
        w.points(*p, z);
      }
      return S_OK;
    }
    case halvexGeometryPolygon: {
      auto polygons = group_rings(s);
      auto polygon = [&](const std::vector<OrientedRing>& rings) {
        w.header(kWkbPolygon, z);
        w.u32(static_cast<std::uint32_t>(rings.size()));
        for (const OrientedRing& r : rings) write_ring(w, r, z);
      };
      // The same rule as for lines: an empty shape becomes a polygon with no rings, or under
      // force_multi a multipolygon with no members.
      if (polygons.size() <= 1 && !options.force_multi) {
        polygon(polygons.empty() ? std::vector<OrientedRing>{} : polygons[0]);
        return S_OK;
      }
      w.header(kWkbMultiPolygon, z);
      w.u32(static_cast<std::uint32_t>(polygons.size()));
      for (const auto& rings : polygons) polygon(rings);
      return S_OK;
    }
    // Paths, rings and envelopes end here before a byte has been written.
    default:
      return com::report_error(E_INVALIDARG,
                               "Only points, multipoints, polylines and polygons are stored as feature shapes",
                               kSource, IGeometry::iid);
  }
}

// ---------------------------------------------------------------- reading

constexpr int kMaxDepth = 2;  // a multi geometry holding simple ones

// A cursor over bytes it does not own. Each read checks the bytes left first and fails without
// moving, so pos never passes size and left() cannot wrap around.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool little = true;

  std::size_t left() const { return size - pos; }
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = data[pos++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      // Takes the bytes from least to most significant. For the big-endian bytes 00 00 00 02 the
      // first step reads the last one, giving 2.
      std::uint32_t b = data[pos + static_cast<std::size_t>(little ? i : 3 - i)];
      v |= b << (8 * i);
    }
    pos += 4;
    return true;
  }
  bool f64(double& v) {
    if (left() < 8) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      std::uint64_t b = data[pos + static_cast<std::size_t>(little ? i : 7 - i)];
      bits |= b << (8 * i);
    }
    pos += 8;
    std::memcpy(&v, &bits, 8);
    return true;
  }
};

struct WkbHeader {
  std::uint32_t base = 0;
  bool z = false;
  bool m = false;
};

HRESULT read_header(Reader& r, WkbHeader& h) {
  std::uint8_t order = 0;
  std::uint32_t type = 0;
  if (!r.u8(order)) return bad_blob("The geometry blob ends before its WKB header");
  if (order > 1) return bad_blob("The WKB byte order is neither 0 nor 1");
  // Set again for each geometry, because every member of a multi geometry has its own order byte.
  // The outer count has been read by then, so a change of order does no harm.
  r.little = order == 1;
  if (!r.u32(type)) return bad_blob("The geometry blob ends before its WKB type");
  // ISO dimensions (1000, 2000, 3000) and the extended-WKB flags.
  h.z = (type & 0x80000000u) != 0;
  h.m = (type & 0x40000000u) != 0;
  type &= 0x0FFFFFFFu;
  // Type 3002 splits into dims 3 and base 2, a line string with z and m. Type 0x80000001 reaches
  // the same fields through its flag and gives a point with z.
  std::uint32_t dims = type / 1000;
  h.base = type % 1000;
  if (dims > 3) return bad_blob("The WKB geometry type is unknown");
  h.z = h.z || dims == 1 || dims == 3;
  h.m = h.m || dims == 2 || dims == 3;
  if (h.base < kWkbPoint || h.base > kWkbGeometryCollection) return bad_blob("The WKB geometry type is unknown");
  return S_OK;
}

HRESULT read_coord(Reader& r, const WkbHeader& h, Coord& c) {
  double m = 0;
  c.z = detail::kNaN;
  // The reads run in stored order, x, y, z, m, and stop at the first that fails. The measure is
  // read just to move past it, and z stays NaN when the input has none.
  if (!r.f64(c.x) || !r.f64(c.y) || (h.z && !r.f64(c.z)) || (h.m && !r.f64(m)))
    return bad_blob("The geometry blob ends inside a coordinate");
  return S_OK;
}

HRESULT read_count(Reader& r, std::size_t min_item_size, std::uint32_t& n) {
  if (!r.u32(n)) return bad_blob("The geometry blob ends before a count");
  // Every item needs bytes: a count that cannot fit is corrupt, and
  // refusing it here keeps a forged count from allocating memory.
  if (min_item_size && n > r.left() / min_item_size) return bad_blob("A count in the geometry blob runs past its end");
  return S_OK;
}

HRESULT read_points(Reader& r, const WkbHeader& h, Part& out) {
  // A vertex is 16 bytes plus 8 for each of z and m, so 16, 24 or 32.
  std::size_t width = 16 + (h.z ? 8 : 0) + (h.m ? 8 : 0);
  std::uint32_t n = 0;
  HRESULT hr = read_count(r, width, n);
  if (FAILED(hr)) return hr;
  out.resize(n);
  // The count was checked against the bytes left: every vertex is there.
  // Little-endian doubles on a little-endian machine are copied as they
  // stand; any other order goes byte by byte.
  if constexpr (std::endian::native == std::endian::little) {
    if (r.little) {
      const std::uint8_t* at = r.data + r.pos;
      for (Coord& c : out) {
        // memcpy because the blob gives no alignment for doubles. A measure is not copied;
        // stepping by the full width passes over it.
        std::memcpy(&c.x, at, 8);
        std::memcpy(&c.y, at + 8, 8);
        if (h.z) std::memcpy(&c.z, at + 16, 8);
        at += width;
      }
      r.pos += width * n;
      return S_OK;
    }
  }
  for (Coord& c : out)
    if (FAILED(hr = read_coord(r, h, c))) return hr;
  return S_OK;
}

void orient(Part& ring, bool exterior) {
  double a = detail::signed_area(ring);
  // Turns rings the model's way, exterior clockwise and interior counter-clockwise, whichever
  // direction the input used. A ring of zero area is left as it is.
  if ((exterior && a > 0) || (!exterior && a < 0)) std::reverse(ring.begin(), ring.end());
}

HRESULT read_polygon_rings(Reader& r, const WkbHeader& h, std::vector<Part>& rings) {
  std::uint32_t n = 0;
  // The smallest ring is a bare vertex count of 4 bytes.
  HRESULT hr = read_count(r, 4, n);
  if (FAILED(hr)) return hr;
  for (std::uint32_t i = 0; i < n; ++i) {
    Part ring;
    if (FAILED(hr = read_points(r, h, ring))) return hr;
    // Position decides the role here: the first ring is the exterior. Since the rings are appended
    // to a flat list, the direction given now is what later shows group_rings where a polygon
    // begins.
    orient(ring, i == 0);
    rings.push_back(std::move(ring));
  }
  return S_OK;
}

// Reads one element of the expected simple type inside a multi geometry.
HRESULT read_member(Reader& r, std::uint32_t expected, const WkbHeader& outer, WkbHeader& h) {
  HRESULT hr = read_header(r, h);
  if (FAILED(hr)) return hr;
  if (h.base != expected) return bad_blob("A multi geometry holds a member of another type");
  // The shape has a single z flag for all its parts, taken from the outer header, so a member that
  // differs cannot be represented.
  if (h.z != outer.z || h.m != outer.m) return bad_blob("A multi geometry mixes dimensions");
  return S_OK;
}

HRESULT read_wkb(Reader& r, Shape& s) {
  WkbHeader h;
  HRESULT hr = read_header(r, h);
  if (FAILED(hr)) return hr;
  s.z_aware = h.z;
  switch (h.base) {
    case kWkbPoint: {
      s.type = halvexGeometryPoint;
      Coord c;
      if (FAILED(hr = read_coord(r, h, c))) return hr;
      // Two NaN coordinates stand for an empty point, the form that write_wkb gives one, and the
      // shape then has no parts.
      if (!(std::isnan(c.x) && std::isnan(c.y))) s.parts.push_back(Part{c});
      return S_OK;
    }
    case kWkbLineString: {
      s.type = halvexGeometryPolyline;
      Part p;
      if (FAILED(hr = read_points(r, h, p))) return hr;
      if (!p.empty()) s.parts.push_back(std::move(p));
      return S_OK;
    }
    case kWkbPolygon:
      s.type = halvexGeometryPolygon;
      return read_polygon_rings(r, h, s.parts);
    case kWkbMultiPoint: {
      s.type = halvexGeometryMultipoint;
      std::uint32_t n = 0;
      // The smallest member is 21 bytes: 5 of header and 16 for x and y.
      if (FAILED(hr = read_count(r, 21, n))) return hr;
      Part pts;
      for (std::uint32_t i = 0; i < n; ++i) {
        WkbHeader m;
        if (FAILED(hr = read_member(r, kWkbPoint, h, m))) return hr;
        Coord c;
        if (FAILED(hr = read_coord(r, m, c))) return hr;
        if (!(std::isnan(c.x) && std::isnan(c.y))) pts.push_back(c);
      }
      if (!pts.empty()) s.parts.push_back(std::move(pts));
      return S_OK;
    }
    case kWkbMultiLineString: {
      s.type = halvexGeometryPolyline;
      std::uint32_t n = 0;
      // The smallest member is 9 bytes: 5 of header and 4 for its vertex count. The multipolygon
      // below uses the same figure, with a ring count in place of the vertex count.
      if (FAILED(hr = read_count(r, 9, n))) return hr;
      for (std::uint32_t i = 0; i < n; ++i) {
        WkbHeader m;
        if (FAILED(hr = read_member(r, kWkbLineString, h, m))) return hr;
        Part p;
        if (FAILED(hr = read_points(r, m, p))) return hr;
        if (!p.empty()) s.parts.push_back(std::move(p));
      }
      return S_OK;
    }
    case kWkbMultiPolygon: {
      s.type = halvexGeometryPolygon;
      std::uint32_t n = 0;
      if (FAILED(hr = read_count(r, 9, n))) return hr;
      for (std::uint32_t i = 0; i < n; ++i) {
        WkbHeader m;
        if (FAILED(hr = read_member(r, kWkbPolygon, h, m))) return hr;
        // Each member appends its rings to the same list, so the shape holds shell, holes, next
        // shell and so on.
        if (FAILED(hr = read_polygon_rings(r, m, s.parts))) return hr;
      }
      return S_OK;
    }
    default:
      return bad_blob("Geometry collections cannot be read into a feature shape");
  }
}

HRESULT decode_wkb(Reader& r, IGeometry** geometry) {
  Shape s;
  HRESULT hr = read_wkb(r, s);
  if (FAILED(hr)) return hr;
  // Exact consumption is required, as leftover bytes mean that a count or the blob's length is
  // wrong.
  if (r.left() != 0) return bad_blob("The geometry blob holds bytes after its geometry");
  return detail::make_geometry(std::move(s), geometry);
}

}  // namespace

HRESULT wkb_encode(IGeometry* geometry, std::vector<std::uint8_t>& out, const GpkgEncodeOptions& options) {
  out.clear();
  Shape s;
  HRESULT hr = detail::shape_of(geometry, s);
  if (FAILED(hr)) return hr;
  Writer w{out};
  // A refused kind leaves no partial output; out is empty whenever this function fails.
  if (FAILED(hr = write_wkb(s, w, options))) out.clear();
  return hr;
}

HRESULT wkb_decode(const std::uint8_t* data, std::size_t size, IGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  // Null data with size 0 is let through and then fails as a blob that ends before its header.
  if (!data && size) return E_POINTER;
  Reader r{data, size};
  return decode_wkb(r, geometry);
}

HRESULT gpkg_encode(IGeometry* geometry, LONG srs_id, std::vector<std::uint8_t>& out,
                    const GpkgEncodeOptions& options) {
  out.clear();
  Shape s;
  HRESULT hr = detail::shape_of(geometry, s);
  if (FAILED(hr)) return hr;
  bool empty = s.empty();
  // Points carry no envelope (it would only repeat the point).
  std::uint8_t envelope = (empty || s.type == halvexGeometryPoint) ? 0 : (s.z_aware ? 2 : 1);
  // Room for the header, the envelope and every vertex (a ring's closing one
  // too), and a WKB header and count per part.
  std::size_t vertices = 0;
  // The extra one per part allows for a closing vertex, whether or not it will be needed.
  for (const Part& p : s.parts) vertices += p.size() + 1;
  // 8 bytes of header, at most 48 of envelope and 9 for an outer WKB header and count. This is an
  // estimate to save reallocations and not a limit: a multipoint spends 5 more bytes per point,
  // and the vector then grows as usual.
  out.reserve(8 + 48 + 9 + s.parts.size() * 13 + vertices * (s.z_aware ? 24 : 16));
  Writer w{out};
  w.u8('G');
  w.u8('P');
  w.u8(0);  // version 0
  // Bit 0 says little-endian, the next three hold the envelope kind and 0x10 marks an empty
  // geometry. A flat polygon with vertices gives 0x03, one with heights 0x05 and an empty one
  // 0x11.
  w.u8(static_cast<std::uint8_t>(0x01 | (envelope << 1) | (empty ? 0x10 : 0)));
  w.i32(srs_id);
  if (envelope) {
    // Starting from the opposite infinities lets the first real value replace both bounds. NaN
    // values are skipped, as a vertex may lack a height.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Part& p : s.parts)
      for (const Coord& c : p) {
        const double v[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; ++i)
          if (!std::isnan(v[i])) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
      }
    // The order is minimum then maximum for each axis in turn, not one corner and then the other.
    w.f64(lo[0]), w.f64(hi[0]), w.f64(lo[1]), w.f64(hi[1]);
    if (envelope == 2) {
      // If no vertex had a height the bound is still infinite, and NaN is written in its place.
      w.f64(std::isinf(lo[2]) ? detail::kNaN : lo[2]);
      w.f64(std::isinf(hi[2]) ? detail::kNaN : hi[2]);
    }
  }
  if (FAILED(hr = write_wkb(s, w, options))) out.clear();
  return hr;
}

HRESULT gpkg_decode(const std::uint8_t* data, std::size_t size, IGeometry** geometry, LONG* srs_id) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (!data && size) return E_POINTER;
  Reader r{data, size};
  std::uint8_t g = 0, p = 0, version = 0, flags = 0;
  if (!r.u8(g) || !r.u8(p) || g != 'G' || p != 'P') return bad_blob("The blob is not a GeoPackage geometry");
  if (!r.u8(version) || version != 0) return bad_blob("The GeoPackage geometry version is not 0");
  if (!r.u8(flags)) return bad_blob("The GeoPackage geometry header is cut short");
  if (flags & 0x20) return bad_blob("Extended GeoPackage geometries are not supported");
  if (flags & 0xC0) return bad_blob("The GeoPackage geometry header uses reserved flags");
  // This order applies to the header's numbers, of which just the srs id is read; the WKB that
  // follows sets its own.
  r.little = (flags & 0x01) != 0;
  std::uint32_t srs = 0;
  if (!r.u32(srs)) return bad_blob("The GeoPackage geometry header is cut short");
  // Indexed by envelope kind: none, xy, xyz, xym and xyzm, at two doubles per axis. Kinds above 4
  // must be refused before the lookup.
  static constexpr std::size_t kEnvelopeBytes[] = {0, 32, 48, 48, 64};
  std::uint8_t envelope = (flags >> 1) & 0x07;
  if (envelope > 4) return bad_blob("The GeoPackage geometry envelope kind is unknown");
  if (r.left() < kEnvelopeBytes[envelope]) return bad_blob("The GeoPackage geometry header is cut short");
  // The envelope is passed over without being read, and the empty flag is not consulted either;
  // the WKB alone decides what the geometry holds.
  r.pos += kEnvelopeBytes[envelope];
  HRESULT hr = decode_wkb(r, geometry);
  if (FAILED(hr)) return hr;
  // Written after the geometry has been made, so a failed call leaves the caller's value alone.
  // The pointer may be null when the id is not wanted.
  if (srs_id) *srs_id = static_cast<LONG>(srs);
  return S_OK;
}

}  // namespace orvane::geometry
