// The geometry model: creation by CLSID, emptiness, envelopes, parts that
// are shared with their whole, positions of added parts and points, areas
// and ring orientation, copies, persistence and projection.
#include <cmath>

#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::ComPtr;
using com::Variant;

// Each row goes through the same checks: the class reports its own type, counts as empty, still
// hands out an envelope which is itself empty, and names through IPersistStream the very CLSID it
// was created with.
TEST(Geometry, EveryClassIsCreatableByClsidAndStartsEmpty) {
  const struct {
    const CLSID* clsid;
    halvexGeometryType type;
  } cases[] = {{&CLSID_Point, halvexGeometryPoint},       {&CLSID_Multipoint, halvexGeometryMultipoint},
               {&CLSID_Path, halvexGeometryPath},         {&CLSID_Ring, halvexGeometryRing},
               {&CLSID_Polyline, halvexGeometryPolyline}, {&CLSID_Polygon, halvexGeometryPolygon},
               {&CLSID_Envelope, halvexGeometryEnvelope}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto g = create<IGeometry>(*c.clsid);
    ASSERT_TRUE(g);
    halvexGeometryType t = halvexGeometryNull;
    EXPECT_HR(S_OK, g->get_GeometryType(&t));
    EXPECT_EQ(c.type, t);
    // Starts at the opposite of the expected answer, so a getter that returned S_OK without
    // writing its result would fail the check below.
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_HR(S_OK, g->get_IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    ComPtr<IEnvelope> env;
    ASSERT_HR(S_OK, g->get_Envelope(env.put()));
    env->get_IsEmpty(&empty);
    EXPECT_EQ(VARIANT_TRUE, empty);
    CLSID clsid;
    EXPECT_HR(S_OK, g.as<IPersistStream>()->GetClassID(&clsid));
    EXPECT_EQ(*c.clsid, clsid);
  }
}

// Setting X alone is not enough. The point stays empty until Y is given too, and SetEmpty takes it
// back to having no coordinates.
TEST(Geometry, PointIsEmptyUntilBothCoordinatesAreSet) {
  auto p = create<IPoint>(CLSID_Point);
  VARIANT_BOOL empty = VARIANT_FALSE;
  p->put_X(3);
  p->get_IsEmpty(&empty);
  EXPECT_EQ(VARIANT_TRUE, empty);
  p->put_Y(4);
  p->get_IsEmpty(&empty);
  EXPECT_EQ(VARIANT_FALSE, empty);
  ComPtr<IEnvelope> env;
  ASSERT_HR(S_OK, p->get_Envelope(env.put()));
  double x0, y0, x1, y1;
  env->QueryCoords(&x0, &y0, &x1, &y1);
  // The envelope of a point has no extent: both corners lie at (3, 4). One value is checked from
  // each corner, the lower X and the upper Y.
  EXPECT_EQ(3, x0);
  EXPECT_EQ(4, y1);
  p->SetEmpty();
  // Starts at 0, so the NaN below can only have been written by get_X: an emptied point reports
  // NaN and not its last coordinate.
  double x = 0;
  p->get_X(&x);
  EXPECT_TRUE(std::isnan(x));
}

TEST(Geometry, PolygonEnvelopeAreaAndRingOrientation) {
  // Exterior clockwise, hole counter-clockwise.
  auto poly = multipart(CLSID_Polygon, CLSID_Ring,
                        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}});
  ComPtr<IEnvelope> env;
  ASSERT_HR(S_OK, poly->get_Envelope(env.put()));
  double w = 0, h = 0;
  env->get_Width(&w);
  env->get_Height(&h);
  EXPECT_EQ(10, w);
  EXPECT_EQ(10, h);
  double area = 0;
  ASSERT_HR(S_OK, poly.as<IArea>()->get_Area(&area));
  // Ring areas are signed and summed. The clockwise 10 by 10 square gives 100 and the
  // counter-clockwise 2 by 2 hole gives -4, which makes 96.
  EXPECT_DOUBLE_EQ(96, area);
  LONG exteriors = 0;
  poly.as<IPolygon>()->get_ExteriorRingCount(&exteriors);
  EXPECT_EQ(1, exteriors);
  ComPtr<IGeometry> hole;
  poly.as<IGeometryCollection>()->get_Geometry(1, hole.put());
  // Starts as true because the hole must be reported as not exterior. The direction of its
  // vertices is what marks it as a hole.
  VARIANT_BOOL ext = VARIANT_TRUE;
  hole.as<IRing>()->get_IsExterior(&ext);
  EXPECT_EQ(VARIANT_FALSE, ext);
  // Each ring has four corners and a repeated closing vertex, and the closing vertices count too:
  // 5 + 5 = 10.
  LONG n = 0;
  poly.as<IPointCollection>()->get_PointCount(&n);
  EXPECT_EQ(10, n) << "the polygon's points run over all its rings";
}

TEST(Geometry, PartsAreSharedWithTheirWhole) {
  auto poly = multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  ComPtr<IGeometry> ring;
  ASSERT_HR(S_OK, poly.as<IGeometryCollection>()->get_Geometry(0, ring.put()));
  // Re-start the ring at its third vertex, the way a caller normalises it.
  auto pc = ring.as<IPointCollection>();
  // Both points are fetched before RemovePoints, since indices 0 and 1 name other vertices once
  // the first two are gone.
  ComPtr<IPoint> p0, p1;
  pc->get_Point(0, p0.put());
  pc->get_Point(1, p1.put());
  ASSERT_HR(S_OK, pc->RemovePoints(0, 2));
  pc->AddPoint(p0.get(), nullptr, nullptr);
  pc->AddPoint(p1.get(), nullptr, nullptr);
  ring.as<IRing>()->Close();
  // The ring was edited through its own interface, so the polygon is told that its parts changed
  // before its points are read.
  poly.as<IGeometryCollection>()->GeometriesChanged();
  ComPtr<IPoint> first;
  ASSERT_HR(S_OK, poly.as<IPointCollection>()->get_Point(0, first.put()));
  double x, y;
  first->QueryCoords(&x, &y);
  EXPECT_EQ(1, x);
  EXPECT_EQ(1, y);
  // Traced through: removing two leaves (1,1), (1,0), (0,0). Adding p0 and p1 appends (0,0) and
  // (0,1), and Close appends (1,1) to match the new start. That makes six points, with (0,0) in
  // there twice.
  LONG n = 0;
  pc->get_PointCount(&n);
  EXPECT_EQ(6, n) << "the former closing point stays among the ring's points";
}

TEST(Geometry, AddGeometryPositionsAndRefusals) {
  // A polyline made of one path, the optional positions left out.
  auto line = create<IGeometry>(CLSID_Polyline);
  auto gc = line.as<IGeometryCollection>();
  auto a = part(CLSID_Path, {{0, 0}, {1, 1}});
  auto b = part(CLSID_Path, {{5, 5}, {6, 6}});
  auto c = part(CLSID_Path, {{9, 9}, {8, 8}});
  ASSERT_HR(S_OK, gc->AddGeometry(a.get(), nullptr, nullptr));
  // One variant serves as both positions. The parts go from [a] to [b, a] when b is put before
  // part 0, then to [b, c, a] when c is put after part 0. The checks compare object identity, so
  // the collection must return the objects it was given and not copies of them.
  Variant zero(LONG{0});
  ASSERT_HR(S_OK, gc->AddGeometry(b.get(), zero.get(), nullptr));  // before part 0
  ASSERT_HR(S_OK, gc->AddGeometry(c.get(), nullptr, zero.get()));  // after part 0
  ComPtr<IGeometry> got;
  gc->get_Geometry(0, got.put());
  EXPECT_TRUE(com::same_object(got.get(), b.get()));
  gc->get_Geometry(1, got.put());
  EXPECT_TRUE(com::same_object(got.get(), c.get()));
  gc->get_Geometry(2, got.put());
  EXPECT_TRUE(com::same_object(got.get(), a.get()));

  // Automation passes an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND. Such a
  // variant must mean the same as a null pointer, which is to append, and must not be refused as a
  // bad index.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_HR(S_OK, gc->AddGeometry(part(CLSID_Path, {{1, 2}}).get(), &missing, &missing));

  // Refusals follow: a position beyond the four parts, both positions at once, a point offered to
  // a polyline, and a null geometry, which alone gives E_POINTER. A path is refused by a polygon
  // in the same way as the point is here.
  Variant nine(LONG{9});
  EXPECT_HR(E_INVALIDARG, gc->AddGeometry(a.get(), nine.get(), nullptr));
  EXPECT_HR(E_INVALIDARG, gc->AddGeometry(a.get(), zero.get(), zero.get()));
  EXPECT_HR(E_INVALIDARG, gc->AddGeometry(point(1, 1).get(), nullptr, nullptr));
  EXPECT_HR(E_POINTER, gc->AddGeometry(nullptr, nullptr, nullptr));
  auto poly = create<IGeometryCollection>(CLSID_Polygon);
  EXPECT_HR(E_INVALIDARG, poly->AddGeometry(a.get(), nullptr, nullptr)) << "a polygon takes rings only";
  EXPECT_NE("", error_text());
  // Parts a, b, c and the one-point path make four. A refused call must leave the collection as it
  // was, so none of the attempts above may show up in the count.
  LONG count = 0;
  gc->get_GeometryCount(&count);
  EXPECT_EQ(4, count);
}

TEST(Geometry, PointCollectionAcrossPartsAndEmptyPointsRefused) {
  auto line = multipart(CLSID_Polyline, CLSID_Path, {{{0, 0}, {1, 0}}, {{5, 0}, {6, 0}, {7, 0}}});
  auto pc = line.as<IPointCollection>();
  // Point indices run on across parts: 0 and 1 are in the first path, 2 to 4 in the second. A
  // point put before index 2 therefore joins the second path and does not extend the first.
  Variant two(LONG{2});
  ASSERT_HR(S_OK, pc->AddPoint(point(4, 0).get(), two.get(), nullptr));  // before the second part's first point
  ComPtr<IGeometry> second;
  line.as<IGeometryCollection>()->get_Geometry(1, second.put());
  LONG n = 0;
  second.as<IPointCollection>()->get_PointCount(&n);
  EXPECT_EQ(4, n);
  // Indices 1 and 2 are now (1,0), the end of the first path, and (4,0), the start of the second.
  // What stays is a lone (0,0) of no length and the path from (5,0) to (7,0), so the length is 2.
  ASSERT_HR(S_OK, pc->RemovePoints(1, 2));  // spans both parts
  double len = 0;
  line.as<ICurve>()->get_Length(&len);
  EXPECT_DOUBLE_EQ(2, len);
  // Four points are left, so a range of five starting at index 3 runs past the end and is refused.
  EXPECT_HR(E_INVALIDARG, pc->RemovePoints(3, 5));
  EXPECT_HR(E_INVALIDARG, pc->AddPoint(create<IPoint>(CLSID_Point).get(), nullptr, nullptr));
}

TEST(Geometry, EnvelopeRulesAndUnion) {
  auto env = create<IEnvelope>(CLSID_Envelope);
  // A minimum may not exceed its maximum, whether all the coordinates are given together, as here
  // with 5 and 1, or a single side is moved, as below with an XMin of 3 against an XMax of 2.
  EXPECT_HR(E_INVALIDARG, env->PutCoords(5, 0, 1, 1));
  ASSERT_HR(S_OK, env->PutCoords(0, 0, 2, 2));
  EXPECT_HR(E_INVALIDARG, env->put_XMin(3));
  ComPtr<IEnvelope> other;
  ASSERT_HR(S_OK, create_envelope(-1, 1, 1, 5, other.put()));
  // Union grows this envelope in place by taking the lower minimum and the higher maximum of each
  // axis: (0,0)-(2,2) with (-1,1)-(1,5) gives (-1,0)-(2,5), whose centre is (0.5, 2.5).
  ASSERT_HR(S_OK, env->Union(other.get()));
  double x0, y0, x1, y1;
  env->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_EQ(-1, x0);
  EXPECT_EQ(0, y0);
  EXPECT_EQ(2, x1);
  EXPECT_EQ(5, y1);
  ComPtr<IPoint> centre;
  ASSERT_HR(S_OK, env.as<IArea>()->get_Centroid(centre.put()));
  double cx, cy;
  centre->QueryCoords(&cx, &cy);
  EXPECT_EQ(0.5, cx);
  EXPECT_EQ(2.5, cy);
  ASSERT_HR(S_OK, env->Union(create<IEnvelope>(CLSID_Envelope).get()));
  env->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_EQ(-1, x0) << "an empty envelope adds nothing";
}

TEST(Geometry, CloneIsEqualButIndependentAndAssignCopies) {
  auto sr = epsg(4326);
  auto poly = multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  poly->putref_SpatialReference(sr.get());
  ComPtr<IClone> copy;
  ASSERT_HR(S_OK, poly.as<IClone>()->Clone(copy.put()));
  auto g = copy.as<IGeometry>();
  EXPECT_TRUE(equal(poly.get(), g.get()));
  // IsIdentical asks whether both are the same object, which a clone is not, even though the two
  // compare as equal.
  VARIANT_BOOL same = VARIANT_TRUE;
  poly.as<IClone>()->IsIdentical(copy.get(), &same);
  EXPECT_EQ(VARIANT_FALSE, same);
  g.as<IPointCollection>()->UpdatePoint(0, point(-1, -1).get());
  EXPECT_FALSE(equal(poly.get(), g.get())) << "changing the copy leaves the original";
  ASSERT_HR(S_OK, copy->Assign(poly.as<IClone>().get()));
  EXPECT_TRUE(equal(poly.get(), g.get()));
  // Only the original's reference changes, so the geometries differ although their vertices are
  // the same.
  poly->putref_SpatialReference(epsg(3857).get());
  EXPECT_FALSE(equal(poly.get(), g.get())) << "the spatial reference counts";
  // Assign copies between geometries of one type. A point cannot be assigned to a polygon.
  EXPECT_HR(E_INVALIDARG, copy->Assign(point(0, 0).as<IClone>().get()));
}

TEST(Geometry, PersistsThroughObjectStreamsWithItsSpatialReference) {
  auto poly = multipart(CLSID_Polygon, CLSID_Ring, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  poly.as<IZAware>()->put_ZAware(VARIANT_TRUE);
  poly->putref_SpatialReference(epsg(32633).get());
  // Saves into a new memory stream and returns its bytes. Calling it twice below shows that saving
  // the same geometry gives the same bytes and does not disturb it.
  auto save = [&](IGeometry* g) {
    ComPtr<IMemoryBlobStream> blob;
    EXPECT_HR(S_OK, system::create_memory_blob_stream(blob.put()));
    EXPECT_HR(S_OK, system::io::save_object(blob.as<IStream>().get(), g));
    std::vector<std::uint8_t> bytes;
    system::io::blob_bytes(blob.get(), bytes);
    return bytes;
  };
  auto bytes = save(poly.get());
  EXPECT_EQ(bytes, save(poly.get()));
  ComPtr<IMemoryBlobStream> blob;
  // Loading starts from a new blob built out of the bytes alone, so nothing of the saved object or
  // its stream can help. The caller asks only for IGeometry, and the stream itself must lead back
  // to a polygon.
  ASSERT_HR(S_OK, system::io::make_blob(bytes.data(), bytes.size(), blob.put()));
  ComPtr<IGeometry> back;
  ASSERT_HR(S_OK, system::io::load_object(blob.as<IStream>().get(), IID_IGeometry, back.put_void()));
  EXPECT_TRUE(back.as<IPolygon>());
  EXPECT_TRUE(equal(poly.get(), back.get()));
  ComPtr<ISpatialReference> sr;
  back->get_SpatialReference(sr.put());
  LONG code = 0;
  sr->get_FactoryCode(&code);
  EXPECT_EQ(32633, code);
}

TEST(Geometry, ProjectsBetweenCoordinateSystems) {
  auto p = point(10, 50);
  p->putref_SpatialReference(epsg(4326).get());
  ASSERT_HR(S_OK, p->Project(epsg(3857).get()));
  double x, y;
  p->QueryCoords(&x, &y);
  // In Web Mercator X is the radius times the longitude in radians: 6378137 * 10 * pi / 180 =
  // 1113194.908. Project changes the point in place, so the second call has to bring it back to
  // (10, 50).
  EXPECT_NEAR(1113194.908, x, 0.01);
  EXPECT_NEAR(6446275.841, y, 0.01);
  ASSERT_HR(S_OK, p->Project(epsg(4326).get()));
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(10, x, 1e-9);
  EXPECT_NEAR(50, y, 1e-9);

  auto bare = point(1, 1);
  EXPECT_HR(E_INVALIDARG, bare->Project(epsg(4326).get())) << "nothing to project from";
  ComPtr<ISpatialReference> unknown;
  ASSERT_HR(S_OK, create_unknown_coordinate_system(unknown.put()));
  EXPECT_HR(E_INVALIDARG, p->Project(unknown.get()));
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(10, x, 1e-9) << "a failed projection changes nothing";

  ComPtr<IEnvelope> env;
  ASSERT_HR(S_OK, create_envelope(0, 0, 10, 10, env.put()));
  env->putref_SpatialReference(epsg(4326).get());
  ASSERT_HR(S_OK, env->Project(epsg(3857).get()));
  double x1, y1, x0, y0;
  env->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_NEAR(1113194.908, x1, 0.01);
}

}  // namespace
}  // namespace orvane::geometry
