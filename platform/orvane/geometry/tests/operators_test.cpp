// The geometry operators: relations (with nine-cell patterns), the
// comparison that counts Z, connected components of polygons, topological
// operations, projection of the other operand, and COM identity of the
// operator tear-off.
#include <cmath>

#include "test_util.h"

namespace orvane::geometry {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;


// Takes the rings exactly as listed and does not orient them. The caller decides by vertex order
// which are exteriors (clockwise) and which are holes.
ComPtr<IGeometry> polygon(std::initializer_list<std::initializer_list<XY>> rings) {
  return multipart(CLSID_Polygon, CLSID_Ring, rings);
}

// The vertices go up the left side first, which is clockwise, so the rectangle is an exterior ring
// and its area is positive.
ComPtr<IGeometry> rect(double x0, double y0, double x1, double y1) {
  return polygon({{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
}

ComPtr<IGeometry> pt(double x, double y) { return ComPtr<IGeometry>(point(x, y).get()); }

ComPtr<IGeometry> line(std::initializer_list<XY> xys) { return multipart(CLSID_Polyline, CLSID_Path, {xys}); }

// Returns the signed area: negative for a lone counter-clockwise ring. It uses EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value; a failed call is
// recorded and the function goes on.
double area_of(IGeometry* g) {
  double a = 0;
  EXPECT_HR(S_OK, ComPtr<IGeometry>(g).as<IArea>()->get_Area(&a));
  return a;
}

TEST(GeometryOperators, RelationsOfPolygonsAndPoints) {
  auto a = rect(0, 0, 10, 10);
  // The flags describe the square in relation to the other geometry, so contains means that the
  // square contains it. The line across has all named relations false: it shares interior points
  // with the square, runs outside it and is of another dimension, which makes it a crossing and
  // not an overlap.
  const struct {
    const char* name;
    ComPtr<IGeometry> other;
    bool contains, within, touches, overlaps, disjoint, interiors_meet;
  } cases[] = {
      {"inside", rect(2, 2, 4, 4), true, false, false, false, false, true},
      {"touching edge", rect(10, 0, 20, 10), false, false, true, false, false, false},
      {"overlapping", rect(5, 5, 15, 15), false, false, false, true, false, true},
      {"apart", rect(20, 20, 30, 30), false, false, false, false, true, false},
      {"covering", rect(-1, -1, 11, 11), false, true, false, false, false, true},
      {"point on boundary", pt(10, 5), false, false, true, false, false, false},
      {"point inside", pt(5, 5), true, false, false, false, false, true},
      {"line across", line({{-5, 5}, {15, 5}}), false, false, false, false, false, true},
  };
  auto rel = a.as<IRelationalOperator>();
  ASSERT_TRUE(rel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL r = VARIANT_FALSE;
    EXPECT_HR(S_OK, rel->Contains(c.other.get(), &r));
    EXPECT_EQ(c.contains ? VARIANT_TRUE : VARIANT_FALSE, r);
    EXPECT_HR(S_OK, rel->Within(c.other.get(), &r));
    EXPECT_EQ(c.within ? VARIANT_TRUE : VARIANT_FALSE, r);
    EXPECT_HR(S_OK, rel->Touches(c.other.get(), &r));
    EXPECT_EQ(c.touches ? VARIANT_TRUE : VARIANT_FALSE, r);
    EXPECT_HR(S_OK, rel->Overlaps(c.other.get(), &r));
    EXPECT_EQ(c.overlaps ? VARIANT_TRUE : VARIANT_FALSE, r);
    EXPECT_HR(S_OK, rel->Disjoint(c.other.get(), &r));
    EXPECT_EQ(c.disjoint ? VARIANT_TRUE : VARIANT_FALSE, r);
    // The first of the nine cells is interior against interior. With the other cells left open,
    // the pattern asks only whether the interiors meet: true for the overlapping square, false for
    // the one that shares just an edge.
    EXPECT_HR(S_OK, rel->Relation(c.other.get(), Bstr("T********"), &r));
    EXPECT_EQ(c.interiors_meet ? VARIANT_TRUE : VARIANT_FALSE, r);
  }
}

TEST(GeometryOperators, BoundaryPatternsAndLineRelations) {
  auto a = rect(0, 0, 10, 10);
  auto rel = a.as<IRelationalOperator>();
  VARIANT_BOOL r = VARIANT_FALSE;
  // Boundaries meet for a neighbour and for an overlapping square.
  EXPECT_HR(S_OK, rel->Relation(rect(10, 0, 20, 10).get(), Bstr("****T****"), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  EXPECT_HR(S_OK, rel->Relation(rect(2, 2, 4, 4).get(), Bstr("****T****"), &r));
  EXPECT_EQ(VARIANT_FALSE, r);
  // A line along the square's edge lies in the square's boundary; lower
  // case t and f are read as T and F.
  auto edge = line({{0, 0}, {0, 10}});
  // The first cell demands that the interiors do not meet, the second that the line's interior
  // meets the square's boundary. Both hold for a line drawn along the edge x = 0.
  EXPECT_HR(S_OK, edge.as<IRelationalOperator>()->Relation(a.get(), Bstr("ft*******"), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  EXPECT_HR(S_OK, line({{-5, 5}, {15, 5}}).as<IRelationalOperator>()->Crosses(a.get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  // Equality is topological: another start vertex is the same square.
  EXPECT_HR(S_OK, rel->Equals(polygon({{{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}}}).get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  // An envelope counts as its rectangle.
  ComPtr<IEnvelope> env;
  ASSERT_HR(S_OK, create_envelope(0, 0, 10, 10, env.put()));
  EXPECT_HR(S_OK, env.as<IRelationalOperator>()->Equals(a.get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
}

TEST(GeometryOperators, BadArgumentsAreRefused) {
  auto rel = rect(0, 0, 10, 10).as<IRelationalOperator>();
  VARIANT_BOOL r = VARIANT_TRUE;
  // A pattern needs exactly nine cells out of the accepted characters. These have eight, ten, nine
  // with a wrong letter, and none.
  for (const char* pattern : {"T*******", "T*********", "TX*******", ""}) {
    SCOPED_TRACE(pattern);
    // Set back to true for each pattern, since a refused call must also write false to its result.
    r = VARIANT_TRUE;
    EXPECT_HR(E_INVALIDARG, rel->Relation(pt(1, 1).get(), Bstr(pattern), &r));
    EXPECT_EQ(VARIANT_FALSE, r);
  }
  EXPECT_HR(E_INVALIDARG, rel->Relation(pt(1, 1).get(), nullptr, &r));
  EXPECT_HR(E_POINTER, rel->Contains(nullptr, &r));
  EXPECT_HR(E_POINTER, rel->Contains(pt(1, 1).get(), nullptr));
  ComPtr<IGeometry> out;
  // A polygon and a point differ in dimension and have no union here, so the call is refused and
  // the output stays null. The NaN distance for Buffer below is refused likewise.
  EXPECT_HR(E_INVALIDARG, rect(0, 0, 1, 1).as<ITopologicalOperator>()->Union(pt(1, 1).get(), out.put()));
  EXPECT_FALSE(out);
  EXPECT_HR(E_INVALIDARG, rect(0, 0, 1, 1).as<ITopologicalOperator>()->Buffer(NAN, out.put()));
}

TEST(GeometryOperators, TheOtherGeometryIsProjectedIntoThisOnesSystem) {
  auto a = rect(0, 0, 10, 10);
  a->putref_SpatialReference(epsg(4326).get());
  // (5°E, 5°N) in Web Mercator metres.
  auto p = pt(556597.4539663679, 557305.2572745753);
  p->putref_SpatialReference(epsg(3857).get());
  VARIANT_BOOL r = VARIANT_FALSE;
  EXPECT_HR(S_OK, a.as<IRelationalOperator>()->Contains(p.get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  // The other geometry is not changed.
  double x = 0;
  p.as<IPoint>()->get_X(&x);
  EXPECT_NEAR(556597.45, x, 0.01);
}

TEST(GeometryOperators, CoincidenceCountsZWhereCloneEqualityDoesNot) {
  // Gives only the end vertex a height and leaves the line not Z-aware, so the three lines differ
  // in that one Z and in nothing else.
  auto with_z = [](double z) {
    auto l = line({{0, 0}, {10, 0}});
    ComPtr<IPoint> p = point(10, 0);
    p->put_Z(z);
    l.as<IPointCollection>()->UpdatePoint(1, p.get());
    return l;
  };
  auto a = with_z(1), b = with_z(1), c = with_z(2);
  auto co = a.as<IShapeCoincidence>();
  ASSERT_TRUE(co);
  VARIANT_BOOL r = VARIANT_FALSE;
  EXPECT_HR(S_OK, co->IsCoincident(b.get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  EXPECT_HR(S_OK, co->IsCoincident(c.get(), &r));
  EXPECT_EQ(VARIANT_FALSE, r);
  EXPECT_TRUE(equal(a.get(), c.get()));  // not Z-aware: clone equality ignores Z
  // The same line drawn the other way round is coincident.
  auto reversed = line({{10, 0}, {0, 0}});
  ComPtr<IPoint> p = point(10, 0);
  p->put_Z(1);
  // The line runs from (10,0) here, so the vertex that carries the height is index 0 and not 1.
  // Coincidence has to match vertices by place and Z, not by their index.
  reversed.as<IPointCollection>()->UpdatePoint(0, p.get());
  EXPECT_HR(S_OK, co->IsCoincident(reversed.get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  // A line is never coincident with a polygon, and empty with empty is.
  EXPECT_HR(S_OK, co->IsCoincident(rect(0, 0, 1, 1).get(), &r));
  EXPECT_EQ(VARIANT_FALSE, r);
  EXPECT_HR(S_OK, create<IGeometry>(CLSID_Polygon).as<IShapeCoincidence>()->IsCoincident(
                      create<IGeometry>(CLSID_Polygon).get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
}

TEST(GeometryOperators, ConnectedComponentsGroupHolesWithTheirExteriors) {
  // Rings: exterior A, exterior B, a hole of C listed before C, C, a hole
  // of A.
  auto g = polygon({
      {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
      {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}},
      {{42, 2}, {44, 2}, {44, 4}, {42, 4}, {42, 2}},
      {{40, 0}, {40, 10}, {50, 10}, {50, 0}, {40, 0}},
      {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
  });
  // Holes are grouped by the exterior that surrounds them, not by their place in the list: the
  // ring at (42,2) comes before C and still belongs to it.
  ComPtr<IGeometryCollection> bag;
  ASSERT_HR(S_OK, g.as<IConnectedComponents>()->get_ConnectedComponents(bag.put()));
  LONG n = 0;
  bag->get_GeometryCount(&n);
  ASSERT_EQ(3, n);
  // Components follow the order of their exteriors: A with its hole (100 - 4 = 96), B alone (100),
  // then C with its hole (96).
  const struct {
    LONG rings;
    double area;
  } expected[] = {{2, 96}, {1, 100}, {2, 96}};
  for (LONG i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    ComPtr<IGeometry> comp;
    ASSERT_HR(S_OK, bag->get_Geometry(i, comp.put()));
    halvexGeometryType t = halvexGeometryNull;
    comp->get_GeometryType(&t);
    EXPECT_EQ(halvexGeometryPolygon, t);
    LONG rings = 0;
    comp.as<IGeometryCollection>()->get_GeometryCount(&rings);
    EXPECT_EQ(expected[i].rings, rings);
    EXPECT_DOUBLE_EQ(expected[i].area, area_of(comp.get()));
  }
  // The source polygon is untouched.
  LONG rings = 0;
  g.as<IGeometryCollection>()->get_GeometryCount(&rings);
  EXPECT_EQ(5, rings);
  // Only polygons have components.
  EXPECT_FALSE(line({{0, 0}, {1, 1}}).as<IConnectedComponents>());
}

TEST(GeometryOperators, TopologicalOperationsMakeNewGeometries) {
  auto a = rect(0, 0, 10, 10);
  auto topo = a.as<ITopologicalOperator>();
  ASSERT_TRUE(topo);
  ComPtr<IGeometry> r;
  // The two squares share a 5 by 5 corner of 25. The union is 100 + 100 - 25 = 175, the difference
  // 100 - 25 = 75, and the symmetric difference 75 + 75 = 150.
  ASSERT_HR(S_OK, topo->Intersect(rect(5, 5, 15, 15).get(), r.put()));
  EXPECT_DOUBLE_EQ(25, area_of(r.get()));
  ASSERT_HR(S_OK, topo->Union(rect(5, 5, 15, 15).get(), r.put()));
  EXPECT_DOUBLE_EQ(175, area_of(r.get()));
  ASSERT_HR(S_OK, topo->Difference(rect(5, 5, 15, 15).get(), r.put()));
  EXPECT_DOUBLE_EQ(75, area_of(r.get()));
  ASSERT_HR(S_OK, topo->SymmetricDifference(rect(5, 5, 15, 15).get(), r.put()));
  EXPECT_DOUBLE_EQ(150, area_of(r.get()));
  // A polygon cut by a line: the intersection is a polyline.
  ASSERT_HR(S_OK, topo->Intersect(line({{-5, 5}, {15, 5}}).get(), r.put()));
  halvexGeometryType t = halvexGeometryNull;
  r->get_GeometryType(&t);
  EXPECT_EQ(halvexGeometryPolyline, t);
  double len = 0;
  r.as<ICurve>()->get_Length(&len);
  EXPECT_DOUBLE_EQ(10, len);
  ASSERT_HR(S_OK, topo->Boundary(r.put()));
  r->get_GeometryType(&t);
  EXPECT_EQ(halvexGeometryPolyline, t);
  r.as<ICurve>()->get_Length(&len);
  EXPECT_DOUBLE_EQ(40, len);
  ASSERT_HR(S_OK, pt(0, 0).as<ITopologicalOperator>()->Buffer(1, r.put()));
  // The circle around the point is built from straight segments, so its area only comes near pi
  // and needs the tolerance.
  EXPECT_NEAR(M_PI, area_of(r.get()), 0.05);
  auto mp = create<IGeometry>(CLSID_Multipoint);
  // The hull is the triangle over (0,0), (10,0) and (5,5), with an area of 10 * 5 / 2 = 25. The
  // point (5,1) lies inside it and adds nothing.
  add_points(mp.get(), {{0, 0}, {10, 0}, {5, 5}, {5, 1}});
  ASSERT_HR(S_OK, mp.as<ITopologicalOperator>()->ConvexHull(r.put()));
  EXPECT_DOUBLE_EQ(25, area_of(r.get()));
  // Results keep this geometry's spatial reference; paths have no
  // topological operator.
  a->putref_SpatialReference(epsg(4326).get());
  ASSERT_HR(S_OK, topo->Buffer(1, r.put()));
  ComPtr<ISpatialReference> sr;
  r->get_SpatialReference(sr.put());
  EXPECT_TRUE(sr);
  EXPECT_FALSE(create<IGeometry>(CLSID_Path).as<ITopologicalOperator>());
}

TEST(GeometryOperators, SimplifyRepairsAndOrientsPolygons) {
  // A lone counter-clockwise ring becomes an exterior ring.
  auto ccw = polygon({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
  EXPECT_DOUBLE_EQ(-100, area_of(ccw.get()));
  // Simplify works on the geometry itself and returns no new one, so the same object is measured
  // again afterwards.
  ASSERT_HR(S_OK, ccw.as<ITopologicalOperator>()->Simplify());
  EXPECT_DOUBLE_EQ(100, area_of(ccw.get()));
  // A bow tie is not simple and becomes two triangles.
  auto bow = polygon({{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}});
  VARIANT_BOOL simple = VARIANT_TRUE;
  EXPECT_HR(S_OK, bow.as<ITopologicalOperator>()->get_IsSimple(&simple));
  EXPECT_EQ(VARIANT_FALSE, simple);
  ASSERT_HR(S_OK, bow.as<ITopologicalOperator>()->Simplify());
  EXPECT_HR(S_OK, bow.as<ITopologicalOperator>()->get_IsSimple(&simple));
  EXPECT_EQ(VARIANT_TRUE, simple);
  EXPECT_DOUBLE_EQ(50, area_of(bow.get()));
  // A polyline loses repeated vertices and degenerate paths.
  auto pl = multipart(CLSID_Polyline, CLSID_Path, {{{0, 0}, {0, 0}, {5, 0}}, {{7, 7}}});
  ASSERT_HR(S_OK, pl.as<ITopologicalOperator>()->Simplify());
  LONG n = 0;
  pl.as<IPointCollection>()->get_PointCount(&n);
  EXPECT_EQ(2, n);
}

TEST(GeometryOperators, TheTearOffKeepsComIdentity) {
  auto g = rect(0, 0, 1, 1);
  auto rel = g.as<IRelationalOperator>();
  // COM requires that asking any interface of an object for IUnknown gives the same pointer. The
  // operator is a separate interface object, so it must pass this query on to its geometry.
  ComPtr<IUnknown> a, b;
  g->QueryInterface(IID_IUnknown, a.put_void());
  rel->QueryInterface(IID_IUnknown, b.put_void());
  EXPECT_EQ(a.get(), b.get());
  // Back to the geometry and across to another operator.
  EXPECT_TRUE(rel.as<IPolygon>());
  EXPECT_TRUE(rel.as<ITopologicalOperator>());
  // The tear-off keeps its geometry alive.
  IGeometry* raw = g.get();
  // Drops the geometry and both identity pointers, which leaves rel as the only holder. The
  // Contains call then works only if the tear-off has its own reference to the geometry.
  g.reset();
  a.reset();
  b.reset();
  VARIANT_BOOL r = VARIANT_FALSE;
  EXPECT_HR(S_OK, rel->Contains(pt(0.5, 0.5).get(), &r));
  EXPECT_EQ(VARIANT_TRUE, r);
  (void)raw;
}

TEST(GeometryOperators, GeometryBagHoldsTheGeometriesGiven) {
  auto bag = create<IGeometryCollection>(CLSID_GeometryBag);
  ASSERT_TRUE(bag);
  auto p = pt(1, 1);
  EXPECT_HR(S_OK, bag->AddGeometry(p.get(), nullptr, nullptr));
  // Inserting before position 0 moves the point to index 1. The check there compares plain
  // pointers, so the bag must hand back the same object. With two members, index 2 is the first
  // one refused.
  com::Variant before(LONG(0));
  EXPECT_HR(S_OK, bag->AddGeometry(rect(0, 0, 1, 1).get(), before.get(), nullptr));
  ComPtr<IGeometry> got;
  ASSERT_HR(S_OK, bag->get_Geometry(1, got.put()));
  EXPECT_EQ(p.get(), got.get());
  EXPECT_HR(E_INVALIDARG, bag->get_Geometry(2, got.put()));
  EXPECT_HR(E_POINTER, bag->AddGeometry(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace orvane::geometry
