// Feature geometry operations: splitting multipart features (new keys for
// new features, the attribute-copy exclusions, the file GDAL reads
// afterwards), features outside a shape, shared boundaries, shape checks
// and graphic elements.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include <orvane/carto/interfaces.h>
#include <orvane/geodatabase/errors.h>

#include "feature_fixture.h"
#include "drav/testing/required_tool.h"

namespace h14test {
namespace {

// Drains the set's enumerator and keeps the order it yields, which matters because the split tests
// pair ids[0] and ids[1] with particular components. A null set gives an empty vector, so a call
// that returned nothing shows up as a wrong count.
std::vector<LONG> ids_of(ISelectionSet* set) {
  std::vector<LONG> out;
  if (!set) return out;
  ComPtr<IEnumIDs> e;
  set->IDs(e.put());
  LONG id;
  while (e && e->Next(&id) == S_OK) out.push_back(id);
  return out;
}

// The result is -1 when get_OID writes nothing, since oid starts at that value.
LONG oid_of(IRow* row) {
  LONG oid = -1;
  row->get_OID(&oid);
  return oid;
}

// Counts the members of the geometry collection, which are rings for a polygon and paths for a
// polyline. A square with one hole therefore counts 2, not 1. The geometry has to support
// IGeometryCollection, because the converted pointer is used without a check.
LONG part_count(IGeometry* g) {
  LONG n = 0;
  ComPtr<IGeometry>(g).as<IGeometryCollection>()->get_GeometryCount(&n);
  return n;
}

// The expected values count holes as negative: a 10 by 10 square with a 2 by 2 hole has area 100 -
// 4 = 96.
double area_of(IGeometry* g) {
  double a = 0;
  ComPtr<IGeometry>(g).as<IArea>()->get_Area(&a);
  return a;
}

ComPtr<IGeometry> shape_of(IFeature* f) {
  ComPtr<IGeometry> g;
  EXPECT_HR_OK(f->get_Shape(g.put()));
  return g;
}

// Runs the command through the shell with its error output merged into the text. The exit status
// is dropped, so callers judge success by what was printed. The result is empty when the pipe
// cannot be opened or the command prints nothing, which is how the search for ogrinfo tells that
// the tool is absent.
std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Accepts exactly 38 characters: two braces around 36 characters in groups of 8-4-4-4-12. It
// checks the form only, so an old key passes as readily as a new one, and hex digits may be in
// either case.
bool is_braced_guid(const std::string& s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    char c = s[i];
    // Positions count the opening brace as 0. Digits fill 1 to 8, so the first dash is at 9;
    // groups of four then put the others at 14, 19 and 24, and the last twelve digits end at 36.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    // The cast is needed because isxdigit is undefined for a negative char, which a byte above 127
    // can be where char is signed.
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Gives each test an empty PARCELS class. Its two plain text fields show attribute copying, while
// GFID shows whether a new feature gets a key of its own.
class Split : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    // GFID is 38 wide so that a braced GUID just fits.
    parcels_ = create_class("PARCELS", halvexGeometryPolygon,
                            {{"NAME", halvexFieldTypeString, 20},
                             {"OWNER", halvexFieldTypeString, 20},
                             {"GFID", halvexFieldTypeString, 38}});
  }

  // Three components: a square with a hole, a square, and a square with a
  // hole listed before its exterior ring.
  static ComPtr<IGeometry> three_parts() {
    // Ring direction tells the two kinds apart: the outer squares run clockwise and the holes
    // counterclockwise. The fourth ring lies inside the fifth but follows the second square, so
    // attaching each hole to the ring before it would put it in the wrong component. Correct
    // grouping gives areas of 96, 100 and 96.
    return multipart(halvexGeometryPolygon, {
                                                {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                                {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}},
                                                {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}},
                                                {{42, 2}, {44, 2}, {44, 4}, {42, 4}, {42, 2}},
                                                {{40, 0}, {40, 10}, {50, 10}, {50, 0}, {40, 0}},
                                            });
  }

  // Stores a feature with known attributes. The fixed GFID lets a test tell a key copied from the
  // source from one newly made.
  ComPtr<IFeature> source(ComPtr<IGeometry> shape) {
    return add_feature(parcels_.get(), std::move(shape),
                       {{"NAME", Variant("lot 7")},
                        {"OWNER", Variant("Hale")},
                        {"GFID", Variant("{0F0F0F0F-1111-2222-3333-444444444444}")}});
  }

  void add_exclusions(std::initializer_list<const char*> names) {
    auto t = create_table("DRAV_ACExclusion", {{"FIELD_NAME", halvexFieldTypeString, 40}});
    for (const char* n : names) add_row(t.get(), {{"FIELD_NAME", Variant(n)}});
  }

  // Reads the row from the class again, so checks made on the result see what was stored and not
  // just the object that was passed to the split.
  ComPtr<IFeature> fetch(LONG oid) {
    ComPtr<IFeature> f;
    EXPECT_HR_OK(parcels_->GetFeature(oid, f.put()));
    return f;
  }

  ComPtr<IFeatureClass> parcels_;
};

TEST_F(Split, ThreeComponentsGiveTheSourceAndTwoNewFeaturesWithKeysOfTheirOwn) {
  auto feature = source(three_parts());
  LONG source_oid = oid_of(feature.get());
  ComPtr<ISelectionSet> created;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_SplitMultipart(feature.get(), created.put()));
  auto ids = ids_of(created.get());
  // Fatal on purpose: ids also indexes expected[], which has two entries, so a third ID would read
  // past its end.
  ASSERT_EQ(2u, ids.size());
  // The selection reports just the added features; a caller that wants all the components has to
  // add the source itself.
  EXPECT_EQ(0, std::count(ids.begin(), ids.end(), source_oid));

  // The stored source keeps the first component (the square with its hole).
  auto stored = fetch(source_oid);
  EXPECT_EQ(2, part_count(shape_of(stored.get()).get()));
  // 10 × 10 less the 2 × 2 hole is 96, so the hole stayed with its square.
  EXPECT_DOUBLE_EQ(96, area_of(shape_of(stored.get()).get()));
  // In the order of the returned IDs: the second component is a plain square, and the third has
  // its exterior and the hole listed ahead of it, giving 100 - 4 = 96.
  const struct {
    LONG rings;
    double area;
  } expected[] = {{1, 100}, {2, 96}};
  // A set drops duplicates, so its final size shows whether the keys differ from each other as
  // well as from the source's.
  std::set<std::string> keys{text_of(value_of(stored.get(), "GFID"))};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    auto f = fetch(ids[i]);
    EXPECT_EQ(expected[i].rings, part_count(shape_of(f.get()).get()));
    EXPECT_DOUBLE_EQ(expected[i].area, area_of(shape_of(f.get()).get()));
    EXPECT_EQ("lot 7", text_of(value_of(f.get(), "NAME")));
    EXPECT_EQ("Hale", text_of(value_of(f.get(), "OWNER")));
    std::string key = text_of(value_of(f.get(), "GFID"));
    EXPECT_TRUE(is_braced_guid(key)) << key;
    keys.insert(key);
  }
  EXPECT_EQ(3u, keys.size());  // the source's key and two new ones
  // Shows that the source kept its key and did not receive a new one along with the others.
  EXPECT_EQ(1u, keys.count("{0F0F0F0F-1111-2222-3333-444444444444}"));
  // With no filter the whole class is counted: the source plus two additions, so no surplus row
  // was left behind.
  LONG n = 0;
  parcels_->FeatureCount(nullptr, &n);
  EXPECT_EQ(3, n);

  // GDAL reads the result: three features in PARCELS.
  if (run("command -v ogrinfo").empty()) DRAV_MISSING_TOOL("ogrinfo (gdal-bin) is not installed");
  // Lets go of the workspace, the features and the selection before another process opens the same
  // file. ws_ is null from here on, so later steps in this test must not use it.
  ws_.reset();
  feature.reset();
  stored.reset();
  created.reset();
  // The -so option limits the output to a layer summary, which carries the count but no attribute
  // values. The quotes keep a directory name with spaces in one argument.
  std::string out = run("ogrinfo -ro -al -so '" + dir_ + "/data.mdb' PARCELS");
  EXPECT_NE(std::string::npos, out.find("Feature Count: 3")) << out;
  // Without -so each feature is listed with its attributes, so the stored keys can be searched for
  // as text.
  std::string lots = run("ogrinfo -ro -al '" + dir_ + "/data.mdb' PARCELS");
  for (const auto& key : keys) EXPECT_NE(std::string::npos, lots.find(key)) << lots;
}

// Each case fills the exclusion table, splits a two-part feature and looks at the one new feature.
// NAME is in no list, so it has to arrive in each case and shows that copying as such still works.
TEST_F(Split, ExclusionTableNamesFieldsThatAreNotCopied) {
  const struct {
    std::vector<const char*> exclusions;
    // A field that was not copied reads back as the text "<null>", which is how text_of shows a
    // null value.
    const char* owner;  // OWNER of the new feature
    // GFID gets a new key unless it is excluded itself. The third case also lists OWNER twice,
    // which has to act like listing it once.
    bool new_key;       // GFID of the new feature set
  } cases[] = {
      {{"OWNER"}, "<null>", true},
      {{"owner"}, "Hale", true},  // letter case counts
      {{"OWNER", "OWNER", "GFID"}, "<null>", false},
  };
  // Each pass adds to the same PARCELS class, so rows pile up and the checks go by returned ID and
  // not by the class's count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exclusions.size());
    ComPtr<ITable> existing;
    // Removes the table of the previous pass. On the first pass there is none, so a failed open is
    // expected here and is no test failure.
    if (SUCCEEDED(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("DRAV_ACExclusion"), existing.put())))
      existing.as<IDataset>()->Delete();
    // Drops the reference to the deleted table before a table of the same name is created.
    existing.reset();
    auto t = create_table("DRAV_ACExclusion", {{"FIELD_NAME", halvexFieldTypeString, 40}});
    for (const char* n : c.exclusions) add_row(t.get(), {{"FIELD_NAME", Variant(n)}});
    t.reset();
    // Two separate unit squares: the first stays with the source and the second becomes the one
    // new feature.
    auto feature = source(multipart(halvexGeometryPolygon, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
                                                            {{5, 0}, {5, 1}, {6, 1}, {6, 0}, {5, 0}}}));
    ComPtr<ISelectionSet> created;
    ASSERT_HR(S_OK, CDRAVUtils::Feature_SplitMultipart(feature.get(), created.put()));
    auto ids = ids_of(created.get());
    ASSERT_EQ(1u, ids.size());
    auto f = fetch(ids[0]);
    EXPECT_EQ("lot 7", text_of(value_of(f.get(), "NAME")));
    EXPECT_EQ(c.owner, text_of(value_of(f.get(), "OWNER")));
    std::string key = text_of(value_of(f.get(), "GFID"));
    // For the excluded GFID this rules out two results at once: a new key, and a copy of the
    // source's key, which is a well-formed braced GUID too.
    EXPECT_EQ(c.new_key, is_braced_guid(key)) << key;
  }
}

// The three paths have lengths 5, 5 and 9. The source keeps the first, so the new features hold
// the second and third, and the unequal last length shows that they come in path order.
TEST_F(Split, PolylinesSplitByPath) {
  auto roads = create_class("ROADS", halvexGeometryPolyline, {{"NAME", halvexFieldTypeString, 20}});
  auto feature = add_feature(roads.get(),
                             multipart(halvexGeometryPolyline, {{{0, 0}, {5, 0}}, {{0, 1}, {5, 1}}, {{0, 2}, {9, 2}}}),
                             {{"NAME", Variant("A1")}});
  ComPtr<ISelectionSet> created;
  ASSERT_HR(S_OK, CDRAVUtils::Feature_SplitMultipart(feature.get(), created.put()));
  auto ids = ids_of(created.get());
  ASSERT_EQ(2u, ids.size());
  ComPtr<IFeature> last;
  // Fatal because last is used right after.
  ASSERT_HR_OK(roads->GetFeature(ids[1], last.put()));
  double length = 0;
  shape_of(last.get()).as<ICurve>()->get_Length(&length);
  EXPECT_DOUBLE_EQ(9, length);
  // Looks at the object passed in, without reading it again: the split changes the caller's
  // feature as well as the stored row.
  EXPECT_EQ(1, part_count(shape_of(feature.get()).get()));
}

TEST_F(Split, SinglePartsAndOtherShapeTypesAreNotSplit) {
  auto feature = source(rect(0, 0, 1, 1));
  // Starts from a value that is not null, so the null check below proves that the call wrote the
  // pointer. It is a raw pointer because a ComPtr would try to release this address, which belongs
  // to no object.
  ISelectionSet* created = reinterpret_cast<ISelectionSet*>(0x1);
  // A single part is a normal outcome, reported as S_FALSE with no selection, and the class keeps
  // its one row.
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::Feature_SplitMultipart(feature.get(), &created));
  EXPECT_EQ(nullptr, created);
  LONG n = 0;
  parcels_->FeatureCount(nullptr, &n);
  EXPECT_EQ(1, n);
  auto points = create_class("WELLS", halvexGeometryPoint, {});
  auto well = add_feature(points.get(), as_geometry(point(1, 1).get()));
  // A shape type that cannot be split is an error, in contrast to the S_FALSE for a polygon with
  // one part.
  EXPECT_UTILS(E_INVALIDARG, u"The input feature is not a polygon or polyline",
               CDRAVUtils::Feature_SplitMultipart(well.get(), &created));
  EXPECT_UTILS(E_INVALIDARG, u"The input feature is NULL", CDRAVUtils::Feature_SplitMultipart(nullptr, &created));
  EXPECT_UTILS(E_POINTER, u"The output pointer is NULL", CDRAVUtils::Feature_SplitMultipart(feature.get(), nullptr));
}

// ---------------------------------------------------------------- outside features

class Outside : public Workspace {
 protected:
  // Lays out one feature for each position relative to the square from 0 to 10, which the tests
  // below use as their search shape.
  void SetUp() override {
    Workspace::SetUp();
    parcels_ = create_class("PARCELS", halvexGeometryPolygon, {{"NAME", halvexFieldTypeString, 20}});
    // "touching" shares the edge x = 10 with the square, and "overlapping" shares the area from 5
    // to 10 on both axes. "no shape" stores a row with a null geometry.
    for (auto [name, shape] : std::vector<std::pair<const char*, ComPtr<IGeometry>>>{
             {"inside", rect(2, 2, 4, 4)},
             {"touching", rect(10, 0, 20, 10)},
             {"overlapping", rect(5, 5, 15, 15)},
             {"apart", rect(20, 20, 30, 30)},
             {"apart too", rect(40, 40, 50, 50)},
             {"no shape", nullptr}})
      oids_[name] = oid_of(add_feature(parcels_.get(), shape, {{"NAME", Variant(name)}}).get());
  }
  // Sorts the IDs, while the selections are compared in the order they come, so the tests also
  // expect ascending IDs from the enumerator. A misspelt name would add an entry with ID 0 to the
  // map and not fail here.
  std::vector<LONG> expect(std::initializer_list<const char*> names) {
    std::vector<LONG> out;
    for (const char* n : names) out.push_back(oids_[n]);
    std::sort(out.begin(), out.end());
    return out;
  }
  ComPtr<IFeatureClass> parcels_;
  std::map<std::string, LONG> oids_;
};

TEST_F(Outside, TouchingCountsAsOutsideAndShapelessFeaturesAreDropped) {
  auto shape = rect(0, 0, 10, 10);
  shape->putref_SpatialReference(epsg(4326).get());
  ComPtr<ISelectionSet> out;
  EXPECT_UTILS(S_OK, u"",
               CDRAVUtils::FeatureClass_SelectOutsideFeatures(parcels_.get(), shape.get(), Bstr(""), out.put()));
  // "touching" has the edge x = 10 in common with the square but no area, and is still returned.
  // "overlapping" has area in common and is left out, as is "inside".
  EXPECT_EQ(expect({"touching", "apart", "apart too"}), ids_of(out.get()));
  // The where clause narrows the result further: "touching" qualifies by position but not by name.
  // The wildcard is an asterisk here, not the percent sign of standard SQL.
  EXPECT_UTILS(S_OK, u"",
               CDRAVUtils::FeatureClass_SelectOutsideFeatures(parcels_.get(), shape.get(), Bstr("NAME LIKE 'apart*'"),
                                                              out.put()));
  EXPECT_EQ(expect({"apart", "apart too"}), ids_of(out.get()));
}

// Points differ from polygons here: one at (10, 5) on the edge is not selected, although a polygon
// that merely touches that edge is.
TEST_F(Outside, PointsOnTheBoundaryAreNotOutside) {
  auto wells = create_class("WELLS", halvexGeometryPoint, {});
  LONG on_edge = oid_of(add_feature(wells.get(), as_geometry(point(10, 5).get())).get());
  LONG inside = oid_of(add_feature(wells.get(), as_geometry(point(5, 5).get())).get());
  LONG away = oid_of(add_feature(wells.get(), as_geometry(point(15, 5).get())).get());
  (void)on_edge;
  (void)inside;
  ComPtr<ISelectionSet> out;
  // The where clause may be null, and this rectangle is given no spatial reference, which the
  // shared-boundary searches further down insist on.
  ASSERT_HR(S_OK,
            CDRAVUtils::FeatureClass_SelectOutsideFeatures(wells.get(), rect(0, 0, 10, 10).get(), nullptr, out.put()));
  EXPECT_EQ(std::vector<LONG>{away}, ids_of(out.get()));
}

TEST_F(Outside, BadInputIsRefused) {
  ComPtr<ISelectionSet> out;
  auto shape = rect(0, 0, 1, 1);
  EXPECT_UTILS(E_INVALIDARG, u"The input feature class is NULL",
               CDRAVUtils::FeatureClass_SelectOutsideFeatures(nullptr, shape.get(), Bstr(""), out.put()));
  EXPECT_UTILS(E_INVALIDARG, u"The input shape is NULL",
               CDRAVUtils::FeatureClass_SelectOutsideFeatures(parcels_.get(), nullptr, Bstr(""), out.put()));
  EXPECT_UTILS(E_POINTER, u"The output pointer is NULL",
               CDRAVUtils::FeatureClass_SelectOutsideFeatures(parcels_.get(), shape.get(), Bstr(""), nullptr));
  // A where clause the platform cannot use is its failure.
  EXPECT_HR(ORV_E_WHERE_CLAUSE,
            CDRAVUtils::FeatureClass_SelectOutsideFeatures(parcels_.get(), shape.get(), Bstr("NAME = = 1"), out.put()));
  // None of the refused calls left a selection behind.
  EXPECT_FALSE(out);
}

// ---------------------------------------------------------------- shared boundaries

std::vector<std::string> names_of(IFeatureCursor* c) {
  // Collects names in cursor order and reads the cursor to its end, so it can be used once per
  // search. A null cursor gives an empty list.
  std::vector<std::string> out;
  ComPtr<IFeature> f;
  while (c && c->NextFeature(f.put()) == S_OK) out.push_back(text_of(value_of(f.get(), "NAME")));
  return out;
}

TEST_F(Outside, SharedBoundariesOfPolygonsAndPolylines) {
  auto square = rect(0, 0, 10, 10);
  square->putref_SpatialReference(epsg(4326).get());
  ComPtr<IFeatureCursor> c;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Polygon_FindSharedFeatures(square.get(), parcels_.get(), c.put()));
  // "overlapping" counts because its outline crosses the square's at (10, 5) and (5, 10). "inside"
  // lies within the square without meeting its outline, so area in common is not enough.
  EXPECT_EQ((std::vector<std::string>{"touching", "overlapping"}), names_of(c.get()));
  // A line along the edge x = 10 lies on the boundary of "touching" only.
  auto edge = multipart(halvexGeometryPolyline, {{{10, 1}, {10, 3}}});
  // The search refuses a geometry without a spatial reference, so one has to be set first.
  edge->putref_SpatialReference(epsg(4326).get());
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Polyline_FindSharedFeatures(edge.get(), parcels_.get(), c.put()));
  // The line runs from y = 1 to y = 3, while "overlapping" begins at y = 5 and "inside" ends at x
  // = 4, so neither is reached.
  EXPECT_EQ(std::vector<std::string>{"touching"}, names_of(c.get()));
}

// The search runs in degrees, and just the shapes handed out are converted to the reference asked
// for.
TEST_F(Outside, SharedFeaturesComeInTheSpatialReferenceAsked) {
  auto square = rect(0, 0, 10, 10);
  square->putref_SpatialReference(epsg(4326).get());
  ComPtr<IFeatureCursor> c;
  ASSERT_HR(S_OK, CDRAVUtils::Polygon_FindSharedFeaturesInSpatialReference(square.get(), parcels_.get(),
                                                                           epsg(3857).get(), c.put()));
  ComPtr<IFeature> f;
  // "touching" was stored first and comes first, so its left edge at x = 10 is the one measured.
  ASSERT_HR(S_OK, c->NextFeature(f.put()));
  ComPtr<IEnvelope> env;
  shape_of(f.get())->get_Envelope(env.put());
  double xmin = 0;
  env->get_XMin(&xmin);
  // Web Mercator scales longitude by the radius 6378137: 6378137 × 10 × π / 180 is about
  // 1113194.91. An unconverted shape would give 10.
  EXPECT_NEAR(1113194.91, xmin, 0.1);  // 10 degrees east in metres
}

TEST_F(Outside, SharedFeatureSearchesRefuseBadInput) {
  // Lacking a spatial reference, this square would fail in each call below, so the message
  // received also shows which check runs first.
  auto square = rect(0, 0, 10, 10);  // no spatial reference
  ComPtr<IFeatureCursor> c;
  EXPECT_UTILS(E_INVALIDARG, u"The spatialreference pointer has not been initialized.",
               CDRAVUtils::Polygon_FindSharedFeatures(square.get(), parcels_.get(), c.put()));
  // A polygon goes to the polyline search here, and the complaint is still about the spatial
  // reference.
  EXPECT_UTILS(E_INVALIDARG, u"The spatialreference pointer has not been initialized.",
               CDRAVUtils::Polyline_FindSharedFeatures(square.get(), parcels_.get(), c.put()));
  EXPECT_UTILS(E_INVALIDARG, u"The geometry pointer has not been initialized.",
               CDRAVUtils::Polygon_FindSharedFeatures(nullptr, parcels_.get(), c.put()));
  // The square has no spatial reference either, so this message shows that the feature class is
  // checked earlier. The null cursor below is reported ahead of it in the same way.
  EXPECT_UTILS(E_INVALIDARG, u"The featureclass pointer has not been initialized.",
               CDRAVUtils::Polyline_FindSharedFeatures(square.get(), nullptr, c.put()));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (ipFeatureCursor) is null.",
               CDRAVUtils::Polygon_FindSharedFeatures(square.get(), parcels_.get(), nullptr));
  // Here the reference asked for is null, which gives the same text as a geometry without one.
  EXPECT_UTILS(
      E_INVALIDARG, u"The spatialreference pointer has not been initialized.",
      CDRAVUtils::Polyline_FindSharedFeaturesInSpatialReference(square.get(), parcels_.get(), nullptr, c.put()));
  EXPECT_FALSE(c);
}

// ---------------------------------------------------------------- shape checks and graphics

TEST_F(Workspace, ValidShapesNeedAMeasureAboveZeroForLinesAndAreas) {
  auto lots = create_class("LOTS", halvexGeometryPolygon, {{"AREA", halvexFieldTypeDouble}});
  // A class placed in front of LOTS whose area field the test can set. Features wrapped with it
  // report it as their class, while those used directly still belong to LOTS.
  auto cls = orvane::com::make_object<ForwardingClass>(lots);
  auto real_with = [&](ComPtr<IGeometry> g, Variant area) { return add_feature(lots.get(), g, {{"AREA", area}}); };
  auto wrapped = [&](ComPtr<IFeature> f) {
    ComPtr<IFeature> out;
    EXPECT_HR_OK(wrap(f, cls.get(), out.put()));
    return out;
  };
  ComPtr<IFields> fields;
  lots->get_Fields(fields.put());
  ComPtr<IField> area;
  fields->get_Field(field_index(lots.get(), "AREA"), area.put());

  auto points = create_class("WELLS", halvexGeometryPoint, {});
  auto multi = create_class("CLUSTERS", halvexGeometryMultipoint, {});
  ComPtr<IGeometry> empty_point;
  geo::create_geometry(halvexGeometryPoint, empty_point.put());
  // The decision rests on the stored AREA value, not on the geometry: a 10 by 10 square with AREA
  // 0 is invalid. A value without a shape is not enough either. Points need just a shape, and a
  // multipoint passes even without one.
  const struct {
    const char* name;
    ComPtr<IFeature> feature;
    bool with_area_field;
    VARIANT_BOOL expected;
  } cases[] = {
      {"area 100", wrapped(real_with(rect(0, 0, 10, 10), Variant(100.0))), true, VARIANT_TRUE},
      {"area 0", wrapped(real_with(rect(0, 0, 10, 10), Variant(0.0))), true, VARIANT_FALSE},
      {"area NULL", wrapped(real_with(rect(0, 0, 10, 10), Variant::null())), true, VARIANT_FALSE},
      {"area but no shape", wrapped(real_with(nullptr, Variant(5.0))), true, VARIANT_FALSE},
      {"class without area field", real_with(rect(0, 0, 10, 10), Variant(100.0)), false, VARIANT_FALSE},
      {"point", add_feature(points.get(), as_geometry(point(1, 1).get())), false, VARIANT_TRUE},
      {"point without shape", add_feature(points.get(), nullptr), false, VARIANT_FALSE},
      {"multipoint without shape", add_feature(multi.get(), nullptr), false, VARIANT_TRUE},
  };
  // Set after the features were wrapped, which works because they share this one class object and
  // the field is asked for during the check.
  cls->area_field = area;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that left the output alone
    // would fail the comparison.
    VARIANT_BOOL valid = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_ValidateShape(c.feature.get(), &valid));
    EXPECT_EQ(c.expected, valid);
  }
  // Starts as true so that the false below must come from the call, which clears its output even
  // when it refuses the input.
  VARIANT_BOOL valid = VARIANT_TRUE;
  EXPECT_UTILS(E_INVALIDARG, u"The IFeature pointer has not been initialized",
               CDRAVUtils::Feature_ValidateShape(nullptr, &valid));
  EXPECT_EQ(VARIANT_FALSE, valid);
  // A feature whose class is no feature class: the unexpected-error message.
  auto odd = orvane::com::make_object<ForwardingClass>(lots);
  // Makes the class object deny the feature class interface when asked for it.
  odd->disable(IID_IFeatureClass);
  auto f = wrapped(real_with(rect(0, 0, 1, 1), Variant(1.0)));
  ComPtr<IFeature> odd_feature;
  // Wraps the already wrapped feature once more, now with the odd class as the one it reports.
  ASSERT_HR_OK(wrap(f, odd.get(), odd_feature.put()));
  EXPECT_UTILS(E_INVALIDARG,
               u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.",
               CDRAVUtils::Feature_ValidateShape(odd_feature.get(), &valid));
}

TEST_F(Workspace, GraphicsShowTheFeaturesOwnShape) {
  const struct {
    halvexGeometryType type;
    IID kind;
  } cases[] = {{halvexGeometryPoint, IID_IMarkerElement},
               {halvexGeometryPolyline, IID_ILineElement},
               {halvexGeometryPolygon, IID_IPolygonElement}};
  // In the same order as cases, since k steps through both together.
  ComPtr<IGeometry> shapes[] = {as_geometry(point(1, 1).get()), multipart(halvexGeometryPolyline, {{{0, 0}, {1, 1}}}),
                                rect(0, 0, 1, 1)};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto fc = create_class(("C" + std::to_string(k)).c_str(), c.type, {});
    // k is raised here, after the class name above has used it, so the names run from C0 to C2 in
    // step with the shapes.
    auto feature = add_feature(fc.get(), shapes[k++]);
    ComPtr<IElement> element;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_ConvertToGraphic(feature.get(), element.put()));
    ASSERT_TRUE(element);
    ComPtr<IUnknown> kind;
    EXPECT_HR(S_OK, element->QueryInterface(c.kind, kind.put_void()));
    ComPtr<IGeometry> shown;
    element->get_Geometry(shown.put());
    // Compares addresses, not coordinates: the element shares the geometry, so a change made
    // through one is seen through the other.
    EXPECT_EQ(shape_of(feature.get()).get(), shown.get());  // the feature's own object
    // An element already held is released and replaced.
    IElement* held = element.detach();
    // detach handed the reference over to held, so the call receives a pointer that owns an
    // element.
    EXPECT_HR(S_OK, CDRAVUtils::Feature_ConvertToGraphic(feature.get(), &held));
    ComPtr<IElement> replaced;
    // Takes ownership back without adding a reference, so the new element is released at the end
    // of the pass.
    replaced.attach(held);
    EXPECT_TRUE(replaced);
  }
  // The three supported types must not bring up a message; the list holds the calls recorded
  // during this test.
  EXPECT_TRUE(orvane::os::message_box_calls().empty());
}

TEST_F(Workspace, UnsupportedShapesShowAMessageAndGiveNoElement) {
  auto fc = create_class("CLUSTERS", halvexGeometryMultipoint, {});
  auto mp = part(halvexGeometryMultipoint, {{0, 0}, {1, 1}});
  auto feature = add_feature(fc.get(), mp);
  ComPtr<IElement> element;
  // The result is S_OK even though no element is made, so callers have to test the element and not
  // just the result.
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Feature_ConvertToGraphic(feature.get(), element.put()));
  EXPECT_FALSE(element);
  auto calls = orvane::os::message_box_calls();
  // Fatal because calls[0] is read next; it also shows that the message appears once.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(u"The input geometry is not supported.", calls[0].text);
  EXPECT_EQ(u"Feature Utilities", calls[0].caption);
  EXPECT_EQ(MB_OK, calls[0].flags);

  EXPECT_UTILS(E_INVALIDARG, u"The feature pointer has not been initialized.",
               CDRAVUtils::Feature_ConvertToGraphic(nullptr, element.put()));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (pElement) is null. (Does not point to a raw interface pointer)",
               CDRAVUtils::Feature_ConvertToGraphic(feature.get(), nullptr));
  // A missing shape is an error result, unlike the unsupported shape above, which succeeds with a
  // message.
  auto shapeless = add_feature(fc.get(), nullptr);
  EXPECT_UTILS(E_INVALIDARG,
               u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.",
               CDRAVUtils::Feature_ConvertToGraphic(shapeless.get(), element.put()));
}

}  // namespace
}  // namespace h14test
