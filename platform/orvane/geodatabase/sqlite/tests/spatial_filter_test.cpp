// Spatial filters: which features searches, selections, counts and
// deletions take for each relation, together with where clauses; the
// filter geometry in another coordinate system; shapes handed out in the
// output spatial reference; filters that cannot be used.
#include "catalog_cases.h"
#include "fixture.h"
#include "orvane/geodatabase/spatial_filter.h"
#include "orvane/geometry/geometry.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {
namespace {

namespace geo = orvane::geometry;

// Builds a closed rectangle as a polygon with one ring. The five points run (x0,y0), (x0,y1),
// (x1,y1), (x1,y0) and back to the first, because the ring gets its closing point here and not
// from a later call. The result carries no spatial reference, so a caller that needs one sets it.
ComPtr<IGeometry> rect(double x0, double y0, double x1, double y1) {
  ComPtr<IGeometry> poly, ring;
  EXPECT_HR_OK(geo::create_geometry(halvexGeometryPolygon, poly.put()));
  EXPECT_HR_OK(geo::create_geometry(halvexGeometryRing, ring.put()));
  auto pc = ring.as<IPointCollection>();
  for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}) {
    ComPtr<IPoint> p;
    geo::create_point(x, y, p.put());
    pc->AddPoint(p.get(), nullptr, nullptr);
  }
  poly.as<IGeometryCollection>()->AddGeometry(ring.get(), nullptr, nullptr);
  return poly;
}

// Five features laid out around the square (0,0)-(10,10) that most tests filter with: one within
// it, one sharing only the edge x = 10, one sharing the part from 5 to 10, one clear of it and one
// with a null shape. The order of the add calls matters, since a test below addresses the first
// two by OID 1 and 2; new features go at the end.
class SpatialFilters : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("spatial");
    auto fws = ws_.as<IFeatureWorkspace>();
    ASSERT_HR_OK(fws->CreateFeatureClass(
        Bstr("PARCELS"),
        make_fields({make_field({"NAME", halvexFieldTypeString, 20}), make_shape_field("SHAPE", halvexGeometryPolygon)})
            .get(),
        nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc_.put()));
    add("inside", rect(2, 2, 4, 4));
    add("touching", rect(10, 0, 20, 10));
    add("overlapping", rect(5, 5, 15, 15));
    add("apart", rect(20, 20, 30, 30));
    add("no shape", nullptr);
  }

  // Stores one feature. The reference 4326 is set on the geometry object passed in, before the
  // feature takes it. A null shape skips that whole block, so the feature is stored with its name
  // alone.
  void add(const char* name, ComPtr<IGeometry> shape) {
    ComPtr<IFeature> f;
    ASSERT_HR_OK(fc_->CreateFeature(f.put()));
    LONG i = -1;
    fc_->FindField(Bstr("NAME"), &i);
    f->put_Value(i, *Variant(name).get());
    if (shape) {
      ComPtr<ISpatialReference> sr;
      geo::create_spatial_reference(4326, sr.put());
      shape->putref_SpatialReference(sr.get());
      ASSERT_HR_OK(f->putref_Shape(shape.get()));
    }
    ASSERT_HR_OK(f->Store());
  }

  // The setters' results are not looked at here: a filter with a missing or short pattern is still
  // returned, and the tests expect the refusal from the search that uses it.
  ComPtr<ISpatialFilter> filter(ComPtr<IGeometry> g, halvexSpatialRelEnum rel, const char* pattern = "",
                                const char* where = "") {
    ComPtr<ISpatialFilter> f;
    EXPECT_HR_OK(
        CoCreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER, IID_ISpatialFilter, f.put_void()));
    f->putref_Geometry(g.get());
    f->put_SpatialRel(rel);
    f->put_SpatialRelDescription(Bstr(pattern));
    f->put_WhereClause(Bstr(where));
    return f;
  }

  // The names of the features a search with the filter gives, in OID order.
  std::vector<std::string> names(IQueryFilter* f) {
    std::vector<std::string> out;
    ComPtr<IFeatureCursor> c;
    EXPECT_HR_OK(fc_->Search(f, VARIANT_FALSE, c.put()));
    // A failed search has already been reported by the line above; returning the empty list keeps
    // the loop from calling through a null cursor.
    if (!c) return out;
    LONG i = -1;
    fc_->FindField(Bstr("NAME"), &i);
    ComPtr<IFeature> feature;
    // Anything but S_OK ends the loop, an error as well as the end of the rows, so a row that
    // fails to read shows up as a list that is too short.
    while (c->NextFeature(feature.put()) == S_OK) {
      Variant v;
      feature->get_Value(i, v.put());
      out.push_back(Bstr(v->bstrVal).utf8());
    }
    return out;
  }

  ComPtr<IWorkspace> ws_;
  ComPtr<IFeatureClass> fc_;
};

using Names = std::vector<std::string>;

TEST_F(SpatialFilters, EachRelationTakesItsFeatures) {
  // The relation reads from the filter to the feature: Contains gives "inside" because the square
  // contains it, and Within gives nothing because no feature encloses the square. "T********" asks
  // for interiors that meet, which leaves "touching" out; "****T****" asks for boundaries that
  // meet, which leaves "inside" out. The envelope case equals Intersects as the shapes are all
  // upright rectangles.
  const struct {
    halvexSpatialRelEnum rel;
    const char* pattern;
    const char* where;
    Names expected;
  } cases[] = {
      {halvexSpatialRelIntersects, "", "", {"inside", "touching", "overlapping"}},
      {halvexSpatialRelRelation, "T********", "", {"inside", "overlapping"}},
      {halvexSpatialRelRelation, "****T****", "", {"touching", "overlapping"}},
      {halvexSpatialRelTouches, "", "", {"touching"}},
      {halvexSpatialRelOverlaps, "", "", {"overlapping"}},
      {halvexSpatialRelContains, "", "", {"inside"}},
      {halvexSpatialRelWithin, "", "", {}},
      {halvexSpatialRelEnvelopeIntersects, "", "", {"inside", "touching", "overlapping"}},
      {halvexSpatialRelIntersects, "", "NAME <> 'inside'", {"touching", "overlapping"}},
  };
  // Each case goes through a search, a count and a selection, so that the three paths cannot
  // disagree on which features pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rel) + " " + c.pattern + " " + c.where);
    auto f = filter(rect(0, 0, 10, 10), c.rel, c.pattern, c.where);
    EXPECT_EQ(c.expected, names(f.get()));
    LONG n = -1;
    EXPECT_HR_OK(fc_->FeatureCount(f.get(), &n));
    EXPECT_EQ(static_cast<LONG>(c.expected.size()), n);
    ComPtr<ISelectionSet> sel;
    ASSERT_HR_OK(fc_->Select(f.get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr, sel.put()));
    sel->get_Count(&n);
    EXPECT_EQ(static_cast<LONG>(c.expected.size()), n);
  }
}

TEST_F(SpatialFilters, WithoutGeometryTheWhereClauseAloneSelects) {
  // The feature named here has no shape, so it could not pass a spatial test; finding it shows
  // that a relation without a geometry adds no condition.
  auto f = filter(nullptr, halvexSpatialRelIntersects, "", "NAME = 'no shape'");
  EXPECT_EQ(Names{"no shape"}, names(f.get()));
}

TEST_F(SpatialFilters, DeletionTakesOnlyTheFeaturesThatPass) {
  auto f = filter(rect(0, 0, 10, 10), halvexSpatialRelRelation, "T********");
  ASSERT_HR_OK(fc_.as<ITable>()->DeleteSearchedRows(f.get()));
  // The interior pattern takes "inside" and "overlapping". A null filter then lists what is left,
  // with the feature that has no shape among it.
  EXPECT_EQ((Names{"touching", "apart", "no shape"}), names(nullptr));
}

TEST_F(SpatialFilters, FilterGeometryInAnotherSystemIsProjected) {
  // The square (1°..3°, 1°..3°) in Web Mercator metres.
  auto g = rect(111319.49, 111325.14, 333958.47, 334111.17);
  // In degrees the square meets "inside" between 2 and 3, while "overlapping" starts at 5. Taken
  // as degrees, the metre values would lie far from all the features and the list would be empty.
  ComPtr<ISpatialReference> merc;
  geo::create_spatial_reference(3857, merc.put());
  g->putref_SpatialReference(merc.get());
  EXPECT_EQ(Names{"inside"}, names(filter(g, halvexSpatialRelIntersects).get()));
}

TEST_F(SpatialFilters, SearchCursorsHandOutShapesInTheOutputSystem) {
  auto f = filter(rect(2.5, 2.5, 3, 3), halvexSpatialRelIntersects);
  ComPtr<IFeature> again;
  shapes_come_in_the_output_system(fc_.get(), f.get(), &again);
  EXPECT_TRUE(again);
}

// A shape that cannot be handed out in the output system fails that row's
// read, and the feature a recycling search handed out before stays the
// feature it was: its OID and its own values.
TEST_F(SpatialFilters, FailedProjectionLeavesTheRecycledFeatureWhole) {
  // Row 2 is "touching", the second feature added. The single zero byte is too short to be a
  // GeoPackage geometry, and it is written straight into the file past the open workspace.
  ASSERT_TRUE(sql_exec(path("spatial.mdb"), "UPDATE PARCELS SET SHAPE = X'00' WHERE rowid = 2"));
  auto f = filter(nullptr, halvexSpatialRelIntersects);
  ComPtr<ISpatialReference> merc;
  geo::create_spatial_reference(3857, merc.put());
  ASSERT_HR_OK(f->putref_OutputSpatialReference(Bstr("SHAPE"), merc.get()));
  ComPtr<IFeatureCursor> c;
  // VARIANT_TRUE asks for a recycling cursor, which may reuse one feature object for row after
  // row. That is why the first feature stays in held while the second read goes to its own
  // pointer.
  ASSERT_HR_OK(fc_->Search(f.get(), VARIANT_TRUE, c.put()));
  LONG name = -1;
  fc_->FindField(Bstr("NAME"), &name);
  ComPtr<IFeature> held;
  ASSERT_HR(S_OK, c->NextFeature(held.put()));
  ComPtr<IFeature> next;
  // The end of a cursor would be S_FALSE, which counts as success, so this tells a failed row from
  // a search that merely ran out.
  EXPECT_FALSE(SUCCEEDED(c->NextFeature(next.put())));
  LONG oid = -1;
  ASSERT_HR_OK(held->get_OID(&oid));
  EXPECT_EQ(1, oid);
  Variant v;
  ASSERT_HR_OK(held->get_Value(name, v.put()));
  ASSERT_EQ(VT_BSTR, v.vt());
  EXPECT_EQ("inside", Bstr(v->bstrVal).utf8());
  ComPtr<IGeometry> shape;
  ASSERT_HR_OK(held->get_Shape(shape.put()));
  // The shape held is still the projected one: 2 × 111319.49 m = 222638.98 m.
  EXPECT_NEAR(222638.98, xmin_of(shape.get()), 0.1);  // 2° east
}

TEST_F(SpatialFilters, SelectionSetsSearchWithSpatialFilters) {
  ComPtr<ISelectionSet> all;
  ASSERT_HR_OK(fc_->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr, all.put()));
  ComPtr<ICursor> c;
  // The search runs within the selected set of all five features, and only "touching" shares an
  // edge with the square without sharing its interior.
  ASSERT_HR_OK(all->Search(filter(rect(0, 0, 10, 10), halvexSpatialRelTouches).get(), VARIANT_FALSE, c.put()));
  ComPtr<IRow> row;
  int n = 0;
  while (c->NextRow(row.put()) == S_OK) ++n;
  EXPECT_EQ(1, n);
}

TEST_F(SpatialFilters, UnusableFiltersAreRefused) {
  ComPtr<IFeatureCursor> c;
  // Relation string missing or of the wrong length.
  EXPECT_HR(E_INVALIDARG,
            fc_->Search(filter(rect(0, 0, 1, 1), halvexSpatialRelRelation).get(), VARIANT_FALSE, c.put()));
  // A relation string has nine places, one for each pair of interior, boundary and exterior; this
  // one has five.
  EXPECT_HR(E_INVALIDARG,
            fc_->Search(filter(rect(0, 0, 1, 1), halvexSpatialRelRelation, "T****").get(), VARIANT_FALSE, c.put()));
  // Another geometry field than the shape field.
  auto f = filter(rect(0, 0, 1, 1), halvexSpatialRelIntersects);
  // NAME does exist, but as a text field, and the error is the same as for a field that is absent.
  f->put_GeometryField(Bstr("NAME"));
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, fc_->Search(f.get(), VARIANT_FALSE, c.put()));
  // An unknown relation.
  EXPECT_HR(E_INVALIDARG,
            filter(nullptr, halvexSpatialRelIntersects)->put_SpatialRel(static_cast<halvexSpatialRelEnum>(12)));
  // A table has no shapes.
  auto table = create_table(ws_.get(), "PLAIN", {{"NAME", halvexFieldTypeString, 20}});
  LONG n = 0;
  EXPECT_HR(ORV_E_NOT_SUPPORTED, table->RowCount(filter(rect(0, 0, 1, 1), halvexSpatialRelIntersects).get(), &n));
  EXPECT_NE(std::string::npos, error_text().find("PLAIN"));
}

}  // namespace
}  // namespace gdbtest
