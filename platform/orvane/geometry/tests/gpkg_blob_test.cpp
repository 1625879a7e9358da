// The GeoPackage geometry codec: round trips of every geometry type (empty
// and with Z), the header layout, ring orientation, both byte orders, and
// refusal of truncated, forged and garbage blobs.
#include <cmath>
#include <random>

#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::ComPtr;

// Makes a geometry Z-aware and gives it heights. Vertex i gets z + i, so five vertices from 100
// run up to 104 and a mixed-up order would show. Each point is put back with UpdatePoint, so the
// change does not rest on get_Point sharing its vertex. A geometry without a point collection is
// taken to be a single point.
ComPtr<IGeometry> with_z(ComPtr<IGeometry> g, double z) {
  g.as<IZAware>()->put_ZAware(VARIANT_TRUE);
  auto pc = g.as<IPointCollection>();
  if (pc) {
    LONG n = 0;
    pc->get_PointCount(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPoint> p;
      pc->get_Point(i, p.put());
      p->put_Z(z + i);
      pc->UpdatePoint(i, p.get());
    }
  } else {
    g.as<IPoint>()->put_Z(z);
  }
  return g;
}

struct Case {
  const char* name;
  ComPtr<IGeometry> geometry;
};

// Builds new objects on each call. The order matters: other tests pick by index, with 8 as the
// polygon with a hole and 10 as the polygon with Z, so new cases belong at the end.
std::vector<Case> cases() {
  auto multipoint = create<IGeometry>(CLSID_Multipoint);
  add_points(multipoint.get(), {{1, 2}, {3, 4}});
  return {
      {"point", point(1.5, -2.25).as<IGeometry>()},
      {"point z", with_z(point(1, 2).as<IGeometry>(), 7.5)},
      {"empty point", create<IGeometry>(CLSID_Point)},
      {"multipoint", multipoint},
      {"empty multipoint", create<IGeometry>(CLSID_Multipoint)},
      {"linestring", multipart(CLSID_Polyline, CLSID_Path, {{{0, 0}, {1, 1}, {2, 0}}})},
      {"multilinestring", multipart(CLSID_Polyline, CLSID_Path, {{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}})},
      {"empty polyline", create<IGeometry>(CLSID_Polyline)},
      {"polygon with hole", multipart(CLSID_Polygon, CLSID_Ring,
                                      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                       {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}})},
      {"multipolygon", multipart(CLSID_Polygon, CLSID_Ring,
                                 {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
                                  {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}}})},
      {"polygon z", with_z(multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}}), 100)},
      {"empty polygon", create<IGeometry>(CLSID_Polygon)},
  };
}

TEST(GpkgBlob, EveryGeometryTypeRoundTrips) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> blob;
    ASSERT_HR(S_OK, gpkg_encode(c.geometry.get(), 4326, blob));
    ComPtr<IGeometry> back;
    LONG srs = 0;
    ASSERT_HR(S_OK, gpkg_decode(blob.data(), blob.size(), back.put(), &srs));
    EXPECT_EQ(4326, srs);
    EXPECT_TRUE(equal(c.geometry.get(), back.get()));
    // Encoding the decoded geometry must give the same bytes. This is stricter than the comparison
    // above, as it also covers the header flags, the envelope and the vertex order.
    std::vector<std::uint8_t> again;
    ASSERT_HR(S_OK, gpkg_encode(back.get(), 4326, again));
    EXPECT_EQ(blob, again);
  }
}

TEST(GpkgBlob, HeaderLayout) {
  std::vector<std::uint8_t> blob;
  ASSERT_HR(S_OK, gpkg_encode(point(1, 2).get(), 3857, blob));
  // 'G' 'P', version 0, flags little-endian without envelope, srs 3857, WKB point.
  const std::vector<std::uint8_t> head = {'G', 'P', 0, 0x01, 0x11, 0x0F, 0, 0, 0x01, 0x01, 0, 0, 0};
  // The header is 8 bytes without an envelope. The WKB point takes 21: one for byte order, four
  // for the type and sixteen for X and Y. In the header 3857 is 0x0F11, stored low byte first.
  ASSERT_EQ(8u + 21u, blob.size());
  EXPECT_EQ(head, std::vector<std::uint8_t>(blob.begin(), blob.begin() + 13));

  auto poly = multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}}});
  ASSERT_HR(S_OK, gpkg_encode(poly.get(), 4326, blob));
  // Bit 0 of the flags means little-endian and the next three bits give the envelope kind: kind 1
  // (XY) makes 0x03, and kind 2 (XYZ), further down, makes 0x05.
  EXPECT_EQ(0x03, blob[3]) << "XY envelope";
  double env[4];
  // The envelope follows the 8-byte header and is ordered min X, max X, min Y, max Y, so the width
  // of 20 turns up in the second value and not in the third.
  std::memcpy(env, blob.data() + 8, 32);
  EXPECT_EQ(0, env[0]);
  EXPECT_EQ(20, env[1]);
  EXPECT_EQ(0, env[2]);
  EXPECT_EQ(10, env[3]);

  ASSERT_HR(S_OK, gpkg_encode(create<IGeometry>(CLSID_Polygon).get(), 4326, blob));
  EXPECT_EQ(0x11, blob[3]) << "empty flag, no envelope";
  ASSERT_HR(S_OK, gpkg_encode(cases()[10].geometry.get(), 4326, blob));
  EXPECT_EQ(0x05, blob[3]) << "XYZ envelope";
  std::uint32_t type = 0;
  // The type code sits behind the header, six envelope doubles (48 bytes) and the WKB byte-order
  // mark. ISO WKB adds 1000 to the type for Z, so polygon 3 becomes 1003.
  std::memcpy(&type, blob.data() + 8 + 48 + 1, 4);
  EXPECT_EQ(1003u, type) << "ISO polygon Z";

  // An envelope object is refused by the encoder. The blob still holds the previous result at this
  // point, so finding it empty shows that a failed call clears its output.
  EXPECT_HR(E_INVALIDARG, gpkg_encode(create<IGeometry>(CLSID_Envelope).get(), 0, blob));
  EXPECT_TRUE(blob.empty());
}

TEST(GpkgBlob, RingsAreWrittenTheOgcWayAndNormalisedOnReading) {
  auto poly = multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
  std::vector<std::uint8_t> wkb;
  ASSERT_HR(S_OK, wkb_encode(poly.get(), wkb));
  // The first ring's second vertex: counter-clockwise from (0,0) goes to (10,0).
  double x1;
  // Skips the byte order (1), type (4), ring count (4), point count (4) and the first vertex (16).
  // The ring was built clockwise, with (0,10) second, so a 10 here means that it was turned.
  std::memcpy(&x1, wkb.data() + 1 + 4 + 4 + 4 + 16, 8);
  EXPECT_EQ(10, x1);

  // A multipolygon whose exterior rings run either way reads as two
  // exterior rings.
  std::vector<std::uint8_t> multi;
  auto one = multipart(CLSID_Polygon, CLSID_Ring,
                       {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}}});
  ASSERT_HR(S_OK, wkb_encode(one.get(), multi));
  ComPtr<IGeometry> back;
  // Both exteriors are counter-clockwise in the bytes, which is the direction of holes in this
  // geometry model. Reading must turn them back, or the polygon would report no exterior rings.
  ASSERT_HR(S_OK, wkb_decode(multi.data(), multi.size(), back.put()));
  LONG exteriors = 0;
  back.as<IPolygon>()->get_ExteriorRingCount(&exteriors);
  EXPECT_EQ(2, exteriors);
}

// Each ring is written closed and turned the OGC way (exterior rings
// counter-clockwise, holes clockwise) from the ring's own vertices, with Z
// too: open or closed, either way round, and rings of one or two vertices.
TEST(GpkgBlob, RingsAreWrittenClosedAndTurnedFromTheirOwnVertices) {
  using Ring = std::vector<XY>;
  // A turned ring keeps its first vertex and reverses the others: (0,0), (0,10), (10,10), (10,0)
  // is written as (0,0), (10,0), (10,10), (0,10) and closed with (0,0). Two vertices enclose no
  // area, so they keep their order and are only closed.
  const struct {
    const char* name;
    std::vector<Ring> rings;
    std::vector<Ring> written;
  } rings_cases[] = {
      {"closed, clockwise", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}},
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
      {"open, clockwise", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
      {"open, counter-clockwise", {{{0, 0}, {10, 0}, {10, 10}}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
      {"closed, counter-clockwise", {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}},
      {"with open holes either way",
       {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {4, 2}, {4, 4}}, {{6, 6}, {8, 6}, {8, 8}, {6, 6}}},
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
        {{2, 2}, {4, 4}, {4, 2}, {2, 2}},
        {{6, 6}, {8, 8}, {8, 6}, {6, 6}}}},
      {"two vertices", {{{0, 0}, {3, 4}}}, {{{0, 0}, {3, 4}, {0, 0}}}},
  };
  for (const auto& c : rings_cases) {
    for (const bool z : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(z);
      ComPtr<IGeometry> poly = create<IGeometry>(CLSID_Polygon);
      for (const Ring& r : c.rings) {
        auto ring = create<IGeometry>(CLSID_Ring);
        for (const XY& xy : r) {
          auto p = point(xy.first, xy.second);
          // The height is worked out from X and Y, so (10,0) gets 1000 and (0,10) gets 10. If
          // turning a ring moved X and Y without their Z, the check on the written vertex would
          // fail.
          if (z) p->put_Z(xy.first * 100 + xy.second);
          ASSERT_HR(S_OK, ring.as<IPointCollection>()->AddPoint(p.get(), nullptr, nullptr));
        }
        if (z) ring.as<IZAware>()->put_ZAware(VARIANT_TRUE);
        ASSERT_HR(S_OK, poly.as<IGeometryCollection>()->AddGeometry(ring.get(), nullptr, nullptr));
      }
      if (z) poly.as<IZAware>()->put_ZAware(VARIANT_TRUE);
      std::vector<std::uint8_t> wkb;
      ASSERT_HR(S_OK, wkb_encode(poly.get(), wkb));
      // Polygon: byte order, type, ring count, then each ring's count and
      // vertices.
      auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, wkb.data() + at, 4);
        return v;
      };
      auto f64 = [&](std::size_t at) {
        double v;
        std::memcpy(&v, wkb.data() + at, 8);
        return v;
      };
      ASSERT_GE(wkb.size(), 9u);
      EXPECT_EQ(u32(1), z ? 1003u : 3u);
      ASSERT_EQ(u32(5), c.written.size());
      // Starts behind the byte order, type and ring count (1 + 4 + 4), then moves 4 for each
      // ring's count and 16 or 24 for each vertex. The size is asserted before each read, so a
      // short result fails the test without reading past the buffer.
      std::size_t at = 9;
      for (const Ring& want : c.written) {
        ASSERT_LE(at + 4, wkb.size());
        ASSERT_EQ(u32(at), want.size());
        at += 4;
        for (const XY& xy : want) {
          ASSERT_LE(at + (z ? 24 : 16), wkb.size());
          EXPECT_EQ(f64(at), xy.first);
          EXPECT_EQ(f64(at + 8), xy.second);
          if (z) {
            EXPECT_EQ(f64(at + 16), xy.first * 100 + xy.second);
          }
          at += z ? 24 : 16;
        }
      }
      // The walk must end exactly at the last byte. For two vertices without Z that is 9 + 4 + 3 *
      // 16 = 61.
      EXPECT_EQ(at, wkb.size());
    }
  }
}

TEST(GpkgBlob, ReadsBigEndianHeadersAndWkb) {
  // The header and the WKB each state their own byte order, and both are 0 here. The bytes 0x10
  // 0xE6 read high byte first are 4326; read the other way they would give another id.
  const std::uint8_t blob[] = {'G', 'P', 0, 0x00, 0, 0, 0x10, 0xE6,  // big-endian srs 4326
                               0x00, 0, 0, 0, 1,                      // big-endian point
                               0x40, 0x24, 0, 0, 0, 0, 0, 0,          // 10.0
                               0xC0, 0x14, 0, 0, 0, 0, 0, 0};         // -5.0
  ComPtr<IGeometry> g;
  LONG srs = 0;
  ASSERT_HR(S_OK, gpkg_decode(blob, sizeof blob, g.put(), &srs));
  EXPECT_EQ(4326, srs);
  double x, y;
  g.as<IPoint>()->QueryCoords(&x, &y);
  EXPECT_EQ(10, x);
  EXPECT_EQ(-5, y);
}

TEST(GpkgBlob, TruncatedForgedAndGarbageBlobsAreRefused) {
  std::vector<std::uint8_t> good;
  ASSERT_HR(S_OK, gpkg_encode(cases()[8].geometry.get(), 4326, good));
  // Tries each proper prefix, the empty one included. Whatever point the data stops at, the
  // decoder must report invalid data and hand out no geometry.
  for (std::size_t n = 0; n < good.size(); ++n) {
    ComPtr<IGeometry> g;
    ASSERT_HR(ERROR_INVALID_DATA_HR, gpkg_decode(good.data(), n, g.put(), nullptr)) << "cut at " << n;
    ASSERT_FALSE(g);
  }
  auto refused = [](std::vector<std::uint8_t> bytes, const char* why) {
    SCOPED_TRACE(why);
    ComPtr<IGeometry> g;
    EXPECT_HR(ERROR_INVALID_DATA_HR, gpkg_decode(bytes.data(), bytes.size(), g.put(), nullptr));
    EXPECT_NE("", error_text());
  };
  // Changes one byte in a new copy of the good blob, so a refusal can be put down to that byte
  // alone.
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  refused(with(0, 'X'), "magic");
  refused(with(2, 1), "version");
  // Envelope kinds run from 0 to 4 in GeoPackage, so 5 is invalid. The 0x21 below keeps the
  // little-endian bit and sets the one that marks an extended geometry.
  refused(with(3, 0x01 | (5 << 1)), "envelope kind");
  refused(with(3, 0x21), "extended geometry");
  auto trailing = good;
  trailing.push_back(0);
  refused(trailing, "bytes after the geometry");
  // A ring count of 0xFFFFFFFF must be refused before anything is allocated.
  auto forged = good;
  // The ring count follows the header (8), the XY envelope (32), the byte order (1) and the type
  // (4), which puts it at offset 45.
  std::size_t rings_at = 8 + 32 + 5;
  forged[rings_at] = forged[rings_at + 1] = forged[rings_at + 2] = forged[rings_at + 3] = 0xFF;
  refused(forged, "forged count");
  refused({'G', 'P', 0, 1, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0}, "geometry collection");
  // A multipoint (type 4) whose single member is again a multipoint. Members must be of the
  // matching simple type, or nesting could go on without end.
  refused({'G', 'P', 0, 1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 1, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0}, "multi inside multi");
  refused({'G', 'P', 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0}, "byte order 2");

  // Random damage never crashes, and what decodes is a whole geometry.
  std::mt19937 rng(1234);
  for (int i = 0; i < 3000; ++i) {
    auto b = good;
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < hits; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    ComPtr<IGeometry> g;
    HRESULT hr = gpkg_decode(b.data(), b.size(), g.put(), nullptr);
    // Some damage only alters a coordinate or writes the byte already there, so success is
    // allowed. What must hold is that a geometry is returned exactly when the call succeeds.
    EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(g));
  }
}

}  // namespace
}  // namespace orvane::geometry
