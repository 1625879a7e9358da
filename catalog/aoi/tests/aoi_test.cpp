// Areas of interest on both backends: shapes (start point, projection,
// simplification, refusals), the manager's look-ups and listings, the
// extraction queries of deleted AOIs, and what a second connection reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <Ondrel/extraction.h>
#include <orvane/com/testing.h>
#include <drav/testing/error_info.h>
#include <drav/testing/required_tool.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/operators.h>

#include <drav/cdb/testing/manager_fixture.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/pg_scratch.h>
#include <orvane/system/interfaces.h>
#include <orvane/com/boundary.h>

#include "drav/catalog/PCatID.h"
#include "drav/catalog/level_indexes.h"
#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/aoi/PCatScaleBandManager.h"

#include "aoi_doubles.h"

namespace drav::catalog::testing {
namespace {

using drav::cdb::Variant;
namespace geo = orvane::geometry;

// Rings are clockwise (exterior) in this model.
TEST(NormalizeStartPoint, RestartsTheOuterRingAtTheLowerLeftVertex) {
  using Ring = std::vector<std::pair<double, double>>;
  struct Case {
    const char* what;
    Ring ring;
    HRESULT result;
    Ring after;  // without repeated vertices, which Simplify drops
  } cases[] = {
      {"square from its upper-right corner",
       {{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}},
       S_OK,
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"already at the lower-left corner",
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
       S_FALSE,
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {"two vertices of equal x + y: the first",
       {{2, 2}, {2, 0}, {1, 0}, {0, 1}, {0, 2}, {2, 2}},
       S_OK,
       {{1, 0}, {0, 1}, {0, 2}, {2, 2}, {2, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    ComPtr<IPolygon> p = polygon(c.ring);
    EXPECT_EQ(CPCatAOI::NormalizeStartPoint(p.get()), c.result) << c.what;
    auto points = ring_points(p.get());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    EXPECT_EQ(points, c.after) << c.what << ": every vertex kept, in order, the ring closed";
  }
  // Two outer rings keep their starts.
  ComPtr<IPolygon> two = polygon({{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}});
  ComPtr<IPolygon> other = polygon({{6, 6}, {6, 5}, {5, 5}, {5, 6}, {6, 6}});
  ComPtr<IGeometry> ring;
  ComPtr<IGeometryCollection>(ComPtr<IUnknown>(other))->get_Geometry(0, ring.put());
  ComPtr<IGeometryCollection>(ComPtr<IUnknown>(two))->AddGeometry(ring.get(), nullptr, nullptr);
  EXPECT_EQ(CPCatAOI::NormalizeStartPoint(two.get()), S_FALSE);
  EXPECT_EQ(ring_points(two.get()).front(), std::make_pair(1.0, 1.0));
  EXPECT_EQ(CPCatAOI::NormalizeStartPoint(nullptr), E_POINTER);
}

// The vertices that move to the end keep their heights.
TEST(NormalizeStartPoint, MovedVerticesKeepTheirHeights) {
  ComPtr<IPolygon> shape = polygon({{1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}});
  ASSERT_HR_OK(ComPtr<IZAware>(ComPtr<IUnknown>(shape))->put_ZAware(VARIANT_TRUE));
  auto height = [](double x, double y) { return 100 * x + 10 * y + 1; };
  ComPtr<IGeometry> ring;
  ASSERT_HR_OK(ComPtr<IGeometryCollection>(ComPtr<IUnknown>(shape))->get_Geometry(0, ring.put()));
  ComPtr<IPointCollection> points(ring);
  auto each_vertex = [&](auto&& visit) {
    LONG count = 0;
    ASSERT_HR_OK(points->get_PointCount(&count));
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPoint> vertex;
      ASSERT_HR_OK(points->get_Point(i, vertex.put()));
      double x = 0, y = 0;
      ASSERT_HR_OK(vertex->QueryCoords(&x, &y));
      visit(i, vertex.get(), x, y);
    }
  };
  each_vertex([&](LONG i, IPoint* vertex, double x, double y) {
    ASSERT_HR_OK(vertex->put_Z(height(x, y)));
    ASSERT_HR_OK(points->UpdatePoint(i, vertex));
  });
  ASSERT_HR_OK(ComPtr<IGeometryCollection>(ComPtr<IUnknown>(shape))->GeometriesChanged());
  ASSERT_EQ(CPCatAOI::NormalizeStartPoint(shape.get()), S_OK);
  ASSERT_HR_OK(ComPtr<IGeometryCollection>(ComPtr<IUnknown>(shape))->get_Geometry(0, ring.put()));
  points = ComPtr<IPointCollection>(ring);
  each_vertex([&](LONG, IPoint* vertex, double x, double y) {
    double z = 0;
    ASSERT_HR_OK(vertex->get_Z(&z));
    EXPECT_EQ(z, height(x, y)) << x << " " << y;
  });
}

// What a command prints (empty when it cannot run).
std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::size_t count_of(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------- fixture

class AOIFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_HR_OK(create_aoi_class(workspace(), u"PCAT_TOPO_AOI"));
    instance_ = make_instance();
    ASSERT_TRUE(instance_);
    wire(environment());
    manager_ = make_manager(environment());
  }

  // The catalog, library, extraction and instance doubles on an environment.
  void wire(drav::cdb::testing::TestEnvironment* env) {
    env->add_component(u"PCatEnvironment", catalog_.get());
    env->add_component(u"PLEnvironment", library_.get());
    env->add_component(u"PNEnvironment", extraction_.get());
  }
  ComPtr<CPCatAOIManager> make_manager(drav::cdb::testing::TestEnvironment* env) {
    ComPtr<CPCatAOIManager> m = orvane::com::make_object<CPCatAOIManager>();
    instances_->items = {instance_};
    EXPECT_HR_OK(m->InitializeManagerForClass(Bstr(u"TOPO").get(), instances_.get(), env));
    return m;
  }

  ComPtr<IPCatAOI> create(CPCatAOIManager* m, const char16_t* name, IPolygon* shape, double scale = 50000) {
    ComPtr<IPCatAOI> aoi;
    EXPECT_HR_OK(m->CreateAOI(Bstr(name).get(), Bstr(u"d").get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                              instance_.get(), ComPtr<IGeometry>(shape).get(), scale, scale / 2, scale / 4, aoi.put()));
    return aoi;
  }
  static std::string name_of(IUnknown* entry) {
    Bstr name;
    ComPtr<ICDBNamedObject>(ComPtr<IUnknown>(entry))->get_Name(name.put());
    return name.utf8();
  }
  // The names in the list's own order.
  static std::vector<std::string> listing(IPCatAOICollection* list) {
    std::vector<std::string> out;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatAOI> aoi;
      list->Item(i, aoi.put());
      out.push_back(name_of(aoi.get()));
    }
    return out;
  }
  static std::vector<std::string> names(IPCatAOICollection* list) {
    std::vector<std::string> out = listing(list);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Stores 640 AOIs of the shape under the instance, each named by one of
  // the heads and a number, and lists them through a manager holding none
  // of them yet (which reads the table in its own order) and through one
  // holding one of them (which searches through the index): both lists
  // are the same.
  void lists_in_one_order(std::span<const std::u16string> heads, IPolygon* shape) {
    std::vector<std::u16string> made;
    for (int i = 0; i < 640; ++i) {
      // Stored out of the names' order: the numbers step by 37.
      const int n = (i * 37) % 640;
      made.push_back(heads[static_cast<std::size_t>(i) % heads.size()] + orvane::com::to_u16(std::to_string(n)));
    }
    ComPtr<ITable> table;
    ASSERT_HR_OK(orvane::com::query<IFeatureWorkspace>(workspace())->OpenTable(Bstr(u"PCAT_TOPO_AOI"), table.put()));
    ASSERT_HR_OK(drav::catalog::index_level_table(table.get()));
    for (const std::u16string& name : made) ASSERT_TRUE(create(manager_.get(), name.c_str(), shape));
    ASSERT_HR_OK(manager_->Store());
    ComPtr<drav::cdb::testing::TestEnvironment> fresh = second_connection();
    wire(fresh.get());
    ComPtr<CPCatAOIManager> in_order = make_manager(fresh.get());
    ComPtr<IPCatAOICollection> first;
    ASSERT_HR_OK(in_order->GetRelatedAOIs(instance_.get(), first.put()));
    ComPtr<drav::cdb::testing::TestEnvironment> other = second_connection();
    wire(other.get());
    ComPtr<CPCatAOIManager> indexed = make_manager(other.get());
    ComPtr<IPCatAOI> held;
    ASSERT_EQ(indexed->GetAOIByName(Bstr(made[5]).get(), instance_.get(), held.put()), S_OK);
    ComPtr<IPCatAOICollection> second;
    ASSERT_HR_OK(indexed->GetRelatedAOIs(instance_.get(), second.put()));
    const std::vector<std::string> listed = listing(first.get());
    EXPECT_EQ(listed.size(), made.size());
    EXPECT_EQ(listed, listing(second.get()));
  }

  ComPtr<TestCatalog> catalog_{orvane::com::make_object<TestCatalog>()};
  ComPtr<TestLibrary> library_{orvane::com::make_object<TestLibrary>()};
  ComPtr<TestExtraction> extraction_{orvane::com::make_object<TestExtraction>()};
  ComPtr<TestInstances> instances_{orvane::com::make_object<TestInstances>()};
  ComPtr<TestAOIInstance> instance_;
  ComPtr<CPCatAOIManager> manager_;
};

DRAV_ON_BOTH_BACKENDS(AOITest, AOIFixture);

const std::vector<std::pair<double, double>> kSquare = {{1000, 1000}, {1000, 0}, {0, 0}, {0, 1000}, {1000, 1000}};

// Three AOIs, one given in geographic degrees and one with a
// self-intersection, are read back on a second connection: in the class's
// spatial reference, simple, with their columns.
TEST_P(AOITest, ThreeAOIsWrittenAreReadBackElsewhere) {
  ComPtr<IPolygon> degrees = polygon({{0.01, 0.01}, {0.01, 0}, {0, 0}, {0, 0.01}, {0.01, 0.01}}, 4326);
  ComPtr<IPolygon> bowtie = polygon({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {-100, 500}, {0, 0}});
  ComPtr<IPolygon> square = polygon(kSquare);
  create(manager_.get(), u"Degrees", degrees.get());
  create(manager_.get(), u"Bowtie", bowtie.get());
  create(manager_.get(), u"Square", square.get(), 25000);
  // The callers' polygons are theirs: still in degrees, still crossing.
  ComPtr<ISpatialReference> sr;
  ComPtr<IGeometry>(degrees)->get_SpatialReference(sr.put());
  LONG code = 0;
  sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 4326);
  EXPECT_EQ(ring_points(square.get()).front(), std::make_pair(1000.0, 1000.0));
  ASSERT_HR_OK(manager_->Store());

  ComPtr<drav::cdb::testing::TestEnvironment> other = second_connection();
  wire(other.get());
  ComPtr<CPCatAOIManager> reader = make_manager(other.get());
  ComPtr<IPCatAOICollection> related;
  ASSERT_HR_OK(reader->GetRelatedAOIs(instance_.get(), related.put()));
  EXPECT_EQ(names(related.get()), (std::vector<std::string>{"Bowtie", "Degrees", "Square"}));
  LONG count = 0;
  related->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatAOI> aoi;
    related->Item(i, aoi.put());
    ComPtr<IGeometry> shape;
    ASSERT_HR_OK(aoi->get_Shape(shape.put()));
    ASSERT_TRUE(shape);
    VARIANT_BOOL simple = VARIANT_FALSE;
    ASSERT_HR_OK(ComPtr<ITopologicalOperator>(shape)->get_IsSimple(&simple));
    EXPECT_NE(simple, VARIANT_FALSE) << name_of(aoi.get());
    ComPtr<IEnvelope> box;
    shape->get_Envelope(box.put());
    double xmax = 0;
    box->get_XMax(&xmax);
    if (name_of(aoi.get()) == "Degrees") {
      EXPECT_NEAR(xmax, 1113.19, 0.1) << "projected into web Mercator";
    }
    if (name_of(aoi.get()) == "Square") {
      EXPECT_EQ(ring_points(ComPtr<IPolygon>(shape).get()).front(), std::make_pair(0.0, 0.0));
      double scale = 0;
      aoi->get_MapScale(&scale);
      EXPECT_EQ(scale, 25000);
      VARIANT_BOOL use = VARIANT_FALSE;
      aoi->get_UseData(&use);
      EXPECT_EQ(use, VARIANT_TRUE);
    }
  }
  auto rows = sql_rows("PCAT_TOPO_AOI", "NAME, PARENTID, PRODUCTID, SERIESID, USEDATA");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[1], "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(row[2], "{A0000000-0000-0000-0000-000000000004}");
    EXPECT_EQ(row[3], "{A0000000-0000-0000-0000-000000000003}");
    EXPECT_EQ(row[4], "-1");
  }
  // GDAL reads the three polygons: from the GeoPackage file, or from the
  // PostGIS table.
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
    DRAV_MISSING_TOOL("ogrinfo (Debian package gdal-bin) is not on PATH; the polygons are not read back by GDAL");
  {
    std::string source = "'" + path() + "'", layer = "PCAT_TOPO_AOI";
    if (remote()) {
      source = "'PG:host=" + orvane::geodatabase::testing::pg_socket_dir() + " dbname=" + server_database_->name() +
               " user=drav'";
      std::string layers = output_of("ogrinfo -ro -q " + source + " 2>/dev/null");
      std::string lower = layers;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      const std::size_t at = lower.find("pcat_topo_aoi");
      ASSERT_NE(at, std::string::npos) << layers;
      layer = layers.substr(at, std::string("pcat_topo_aoi").size());
    }
    const std::string features = output_of("ogrinfo -ro -q " + source + " '" + layer + "' 2>&1");
    EXPECT_EQ(count_of(features, "POLYGON ("), 3u) << features;
  }
}

// Two writers of one new area of interest under one instance at once: the
// first is held between its check of other writers' names and its commit,
// and the rival cannot store between them.
TEST_P(AOITest, WritersRacingOnOneNameStoreOneAOI) {
  register_tool(CLSID_PCatAOIManager);
  ComPtr<drav::cdb::testing::TestEnvironment> other = rival_connection();
  wire(other.get());
  ComPtr<CPCatAOIManager> theirs = make_manager(other.get());
  ComPtr<IPolygon> square = polygon(kSquare);
  create(manager_.get(), u"Sheet", square.get());
  create(theirs.get(), u"SHEET", square.get());
  expect_one_of_two_writers_stored(
      manager_->core(), [&] { return manager_->Store(); }, [&] { return theirs->Store(); }, E_INVALIDARG,
      u"Input Name already exists. Please try again with a different name.");
  EXPECT_EQ(sql_rows("PCAT_TOPO_AOI", "NAME"), (std::vector<std::vector<std::string>>{{"Sheet"}}));
  theirs = nullptr;
  other->Shutdown();
}

// A shape the AOI refuses leaves nothing created: the next Store writes
// nothing and the name stays free.
TEST_P(AOITest, RefusedShapesLeaveNothingPending) {
  ComPtr<IGeometry> line, point;
  geo::create_geometry(halvexGeometryPolyline, line.put());
  geo::create_geometry(halvexGeometryPoint, point.put());
  ComPtr<IPolygon> no_reference = polygon(kSquare, 0);
  ComPtr<IPolygon> flat = polygon({{0, 0}, {0, 10}, {0, 20}, {0, 0}});
  struct Case {
    const char* what;
    IGeometry* shape;
    HRESULT hr;
    const char* message;
  } cases[] = {
      {"a polyline", line.get(), E_POINTER, "Input IGeometry is not a polygon"},
      {"a point", point.get(), E_POINTER, "Input IGeometry is not a polygon"},
      {"no geometry", nullptr, E_POINTER, "Input IGeometry is not a polygon"},
      {"no spatial reference", ComPtr<IGeometry>(no_reference).get(), E_INVALIDARG,
       "Input IGeometry has no spatial reference"},
      {"no outer ring", ComPtr<IGeometry>(flat).get(), E_POINTER, "Input IPolygon has no exterior ring"},
  };
  for (const Case& c : cases) {
    ComPtr<IPCatAOI> aoi;
    EXPECT_EQ(manager_->CreateAOI(Bstr(u"Area").get(), Bstr(u"").get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                                  instance_.get(), c.shape, 0, 0, 0, aoi.put()),
              c.hr)
        << c.what;
    EXPECT_EQ(drav::cdb::testing::error_text(), c.message) << c.what;
  }
  ASSERT_HR_OK(manager_->Store());
  EXPECT_TRUE(sql_rows("PCAT_TOPO_AOI", "NAME").empty());
  EXPECT_TRUE(create(manager_.get(), u"Area", polygon(kSquare).get())) << "the name is free";

  // Setting a refused shape on an AOI leaves it unchanged and not marked.
  ComPtr<IPCatAOI> aoi = create(manager_.get(), u"Kept", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ(aoi->putref_Shape(line.get()), E_POINTER);
  ComPtr<IGeometry> kept;
  ASSERT_HR_OK(aoi->get_Shape(kept.put()));
  EXPECT_TRUE(kept && ComPtr<IPolygon>(kept));
}

// A full listing after single look-ups, and deletions seen by both.
TEST_P(AOITest, GetAllAfterLookupsAndDeletions) {
  ComPtr<IPCatAOI> a = create(manager_.get(), u"A", polygon(kSquare).get());
  create(manager_.get(), u"B", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  ComPtr<CPCatAOIManager> fresh = make_manager(environment());
  ComPtr<IUID> id;
  a->get_ID(id.put());
  ComPtr<IPCatAOI> found;
  ASSERT_EQ(fresh->GetAOIById(id.get(), found.put()), S_OK);
  ComPtr<IPCatAOI> by_name;
  ASSERT_EQ(fresh->GetAOIByName(Bstr(u"B").get(), instance_.get(), by_name.put()), S_OK);
  ComPtr<IPCatAOICollection> all;
  ASSERT_HR_OK(fresh->GetAll(all.put()));
  EXPECT_EQ(names(all.get()), (std::vector<std::string>{"A", "B"}));

  ASSERT_HR_OK(fresh->DeleteAOI(VARIANT_FALSE, found.get()));
  ComPtr<IPCatAOI> gone;
  EXPECT_EQ(fresh->GetAOIById(id.get(), gone.put()), S_FALSE);
  all = nullptr;
  ASSERT_HR_OK(fresh->GetAll(all.put()));
  EXPECT_EQ(names(all.get()), (std::vector<std::string>{"B"}));
}

// An instance's AOIs come from the rows of one search, each row fetched
// once (no look-up by ID of each AOI after it): an AOI the manager holds
// already as that same object, one pending deletion left out.
TEST_P(AOITest, RelatedAOIsComeFromOneSearch) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) create(manager_.get(), name, polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  auto plan = std::make_shared<drav::cdb::testing::gdbt::FaultPlan>();
  auto env = faulty(plan);
  wire(env.get());
  ComPtr<CPCatAOIManager> reader = make_manager(env.get());
  ComPtr<IPCatAOI> held, gone;
  ASSERT_EQ(reader->GetAOIByName(Bstr(u"B").get(), instance_.get(), held.put()), S_OK);
  ASSERT_EQ(reader->GetAOIByName(Bstr(u"C").get(), instance_.get(), gone.put()), S_OK);
  ASSERT_HR_OK(reader->DeleteAOI(VARIANT_FALSE, gone.get()));
  const int fetched = plan->seen(drav::cdb::testing::gdbt::Call::fetch);
  ComPtr<IPCatAOICollection> related;
  ASSERT_HR_OK(reader->GetRelatedAOIs(instance_.get(), related.put()));
  EXPECT_EQ(plan->seen(drav::cdb::testing::gdbt::Call::fetch) - fetched, 5) << "four rows and the end, once";
  std::vector<std::string> listed;
  LONG count = 0;
  ASSERT_HR_OK(related->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatAOI> aoi;
    ASSERT_HR_OK(related->Item(i, aoi.put()));
    listed.push_back(name_of(aoi.get()));
    if (listed.back() == "B") {
      EXPECT_EQ(ComPtr<IUnknown>(aoi).get(), ComPtr<IUnknown>(held).get());
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "B", "D"}));
}

// An instance holding most of the class's AOIs is listed by a manager that
// holds none yet from the table read in its own order: the listing is the
// one a search through the (PARENTID, NAME) index (the level's, as a
// library's class has it) gives, which a manager holding one of them
// already makes (lists_in_one_order). The heads mix cases, prefixes of one another, letters outside ASCII
// (which the index does not fold) and one outside the basic plane (code
// point order, not UTF-16's).
TEST_P(AOITest, AnInstanceListsInOneOrderWhicheverWayItIsRead) {
  const std::u16string heads[] = {u"b", u"A", u"a_", u"B ", u"\u00e9", u"\U0001F600", u"\uFF21", u"Z"};
  lists_in_one_order(heads, polygon(kSquare).get());
}

// The same for names that all begin alike (the shortest head is that
// beginning alone), differing past it in case, spaces, letters and numbers
// of every length.
TEST_P(AOITest, NamesBeginningAlikeListInOneOrderWhicheverWayTheyAreRead) {
  const std::u16string heads[] = {u"Sheet ", u"sheet ", u"SHEET 0", u"Sheet", u"Sheet \u00e9", u"sheet a", u"Sheet  "};
  lists_in_one_order(heads, polygon(kSquare).get());
}

// New AOIs under one instance have their names checked against the rows
// of the instance once, not with a search each; a name another connection
// stored (a row this manager does not hold) is refused, also after a
// commit, which reads the rows again.
TEST_P(AOITest, NewNamesAreCheckedWithOneSearchPerInstance) {
  create(manager_.get(), u"Stored", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  auto plan = std::make_shared<drav::cdb::testing::gdbt::FaultPlan>();
  auto env = faulty(plan);
  wire(env.get());
  ComPtr<CPCatAOIManager> writer = make_manager(env.get());
  const int fetched = plan->seen(drav::cdb::testing::gdbt::Call::fetch);
  for (const char16_t* name : {u"N1", u"N2", u"N3", u"N4"})
    EXPECT_TRUE(create(writer.get(), name, polygon(kSquare).get()));
  EXPECT_EQ(plan->seen(drav::cdb::testing::gdbt::Call::fetch) - fetched, 2) << "one row and the end, once";
  ComPtr<IPCatAOI> twin;
  EXPECT_HR(E_INVALIDARG,
            writer->CreateAOI(Bstr(u"STORED").get(), Bstr(u"").get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                              instance_.get(), ComPtr<IGeometry>(polygon(kSquare)).get(), 0, 0, 0, twin.put()));
  ASSERT_HR_OK(writer->Store());
  create(manager_.get(), u"Later", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  EXPECT_HR(E_INVALIDARG,
            writer->CreateAOI(Bstr(u"later").get(), Bstr(u"").get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                              instance_.get(), ComPtr<IGeometry>(polygon(kSquare)).get(), 0, 0, 0, twin.put()))
      << "stored by the other connection after this one's commit";
}

// The commit's check of new names against other writers' rows reads the
// rows under the new areas' instance, not those of every instance; a name
// stored there by another connection is still refused by it.
TEST_P(AOITest, TheCommitChecksNewNamesAmongTheirInstancesRows) {
  for (int i = 0; i < 40; ++i)
    sql_exec("INSERT INTO PCAT_TOPO_AOI (GFID, NAME, PARENTID) VALUES ('{D0000000-0000-0000-0000-0000000000" +
             std::string(i < 10 ? "0" : "") + std::to_string(i) +
             "}', 'Elsewhere', '{E0000000-0000-0000-0000-000000000001}')");
  auto plan = std::make_shared<drav::cdb::testing::gdbt::FaultPlan>();
  auto env = faulty(plan);
  wire(env.get());
  ComPtr<CPCatAOIManager> writer = make_manager(env.get());
  EXPECT_TRUE(create(writer.get(), u"Elsewhere", polygon(kSquare).get()));
  const int fetched = plan->seen(drav::cdb::testing::gdbt::Call::fetch);
  ASSERT_HR_OK(writer->Store());
  EXPECT_LT(plan->seen(drav::cdb::testing::gdbt::Call::fetch) - fetched, 40) << "the other instance's rows unread";
  EXPECT_EQ(sql_rows("PCAT_TOPO_AOI", "NAME").size(), 41u);

  // Another connection stores a name under the instance after this one
  // checked it at creation: the commit refuses it, nothing written.
  EXPECT_TRUE(create(writer.get(), u"Twin", polygon(kSquare).get()));
  create(manager_.get(), u"Twin", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  EXPECT_HR(E_INVALIDARG, writer->Store());
  EXPECT_EQ(sql_rows("PCAT_TOPO_AOI", "NAME").size(), 42u);
}

// The extraction queries of a deleted AOI go with the Store that deletes
// it: a Cancel keeps the AOI and its queries.
TEST_P(AOITest, ExtractionQueriesGoWithTheStoreThatDeletes) {
  ComPtr<IPCatAOI> a = create(manager_.get(), u"A", polygon(kSquare).get());
  ASSERT_HR_OK(manager_->Store());
  TestQueries& queries = *extraction_->queries.get();
  ASSERT_HR_OK(manager_->DeleteAOI(VARIANT_TRUE, a.get()));
  EXPECT_TRUE(queries.deleted.empty());
  ASSERT_HR_OK(manager_->Cancel());
  ASSERT_HR_OK(manager_->Store());
  EXPECT_TRUE(queries.deleted.empty());
  EXPECT_EQ(queries.stores, 0);
  EXPECT_EQ(sql_rows("PCAT_TOPO_AOI", "NAME").size(), 1u);

  ASSERT_HR_OK(manager_->DeleteAOI(VARIANT_TRUE, a.get()));
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ(queries.deleted, std::vector<std::string>{"A"});
  EXPECT_EQ(queries.stores, 1);
  EXPECT_TRUE(sql_rows("PCAT_TOPO_AOI", "NAME").empty());
}

// A copy is a new AOI under the same instance with the same data; the
// shape a caller reads is its own.
TEST_P(AOITest, CopiesAndShapesAreTheirOwn) {
  ComPtr<IPCatAOI> a = create(manager_.get(), u"A", polygon(kSquare).get(), 20000);
  ComPtr<IPCatAOI> twin;
  EXPECT_EQ(a->CopyAOI(Bstr(u"a").get(), twin.put()), E_INVALIDARG) << "the name is taken under the instance";
  const struct {
    const char16_t* name;
    const char* text;
  } refused[] = {{u"", "Input string is NULL"},
                 {u"\u001b[31mred",
                  "Input name holds a control character (U+001B) at position 1. Please remove it and try again."}};
  ComPtr<IGeometry> square(polygon(kSquare));
  for (const auto& r : refused) {
    EXPECT_HR(E_INVALIDARG, a->CopyAOI(Bstr(r.name).get(), twin.put()));
    EXPECT_EQ(drav::cdb::testing::error_text(), r.text);
    EXPECT_HR(E_INVALIDARG, manager_->CreateAOI(Bstr(r.name).get(), Bstr(u"").get(), VARIANT_TRUE, VARIANT_FALSE,
                                                VARIANT_FALSE, instance_.get(), square.get(), 0, 0, 0, twin.put()));
    EXPECT_EQ(drav::cdb::testing::error_text(), r.text);
    EXPECT_FALSE(twin);
  }
  ASSERT_HR_OK(a->CopyAOI(Bstr(u"B").get(), twin.put()));
  double scale = 0;
  twin->get_MapScale(&scale);
  EXPECT_EQ(scale, 20000);
  ComPtr<IPCatInstance> parent;
  ASSERT_HR_OK(twin->get_ParentInstance(parent.put()));
  EXPECT_EQ(parent.get(), static_cast<IPCatInstance*>(instance_.get()));
  ComPtr<IGeometry> shape;
  ASSERT_HR_OK(a->get_Shape(shape.put()));
  ComPtr<ITransform2D>(shape)->Move(5000, 0);
  ComPtr<IGeometry> again;
  ASSERT_HR_OK(a->get_Shape(again.put()));
  EXPECT_EQ(ring_points(ComPtr<IPolygon>(again).get()).front(), std::make_pair(0.0, 0.0));
  ASSERT_HR_OK(manager_->Store());
  EXPECT_EQ(sql_rows("PCAT_TOPO_AOI", "NAME").size(), 2u);

  // Loaded from its row, an AOI hands out copies too: a moved one changes
  // neither the next read nor, with the AOI changed and stored, the row.
  auto first_vertex = [](IPCatAOI* aoi) {
    ComPtr<IGeometry> g;
    EXPECT_HR_OK(aoi->get_Shape(g.put()));
    return g ? ring_points(ComPtr<IPolygon>(g).get()).front() : std::make_pair(-1.0, -1.0);
  };
  auto loaded_a = [&](CPCatAOIManager* m) {
    ComPtr<IPCatAOI> aoi;
    EXPECT_EQ(m->GetAOIByName(Bstr(u"A").get(), instance_.get(), aoi.put()), S_OK);
    return aoi;
  };
  ComPtr<drav::cdb::testing::TestEnvironment> other = second_connection();
  wire(other.get());
  ComPtr<CPCatAOIManager> reader = make_manager(other.get());
  ComPtr<IPCatAOI> loaded = loaded_a(reader.get());
  ASSERT_TRUE(loaded);
  ComPtr<IGeometry> handed;
  ASSERT_HR_OK(loaded->get_Shape(handed.put()));
  ComPtr<ITransform2D>(handed)->Move(5000, 0);
  EXPECT_EQ(first_vertex(loaded.get()), std::make_pair(0.0, 0.0));
  ASSERT_HR_OK(loaded->put_MapScale(30000));
  ASSERT_HR_OK(reader->Store());
  ComPtr<CPCatAOIManager> again_reader = make_manager(other.get());
  ComPtr<IPCatAOI> reread = loaded_a(again_reader.get());
  ASSERT_TRUE(reread);
  reread->get_MapScale(&scale);
  EXPECT_EQ(scale, 30000);
  EXPECT_EQ(first_vertex(reread.get()), std::make_pair(0.0, 0.0));
}

// ---------------------------------------------------------------- upgrade

bool has_column(IWorkspace* workspace, const char16_t* table, const char16_t* column) {
  ComPtr<ITable> t;
  if (FAILED(ComPtr<IFeatureWorkspace>(ComPtr<IWorkspace>(workspace))->OpenTable(Bstr(table), t.put())) || !t)
    return false;
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  LONG index = -1;
  fields->FindField(Bstr(column), &index);
  return index >= 0;
}

class AOIUpgradeFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  // The AOI feature classes of two classes, one whose name base holds "_",
  // before the scale columns, with one AOI each under a stored instance.
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    drav::cdb::testing::create_stored_table(workspace(), u"PCAT_PRODUCTCLASS", {{u"NAME", halvexFieldTypeString}});
    sql_exec("INSERT INTO PCAT_PRODUCTCLASS (GFID, NAME) VALUES ('{B0000000-0000-0000-0000-000000000001}', 'TOPO')");
    sql_exec(
        "INSERT INTO PCAT_PRODUCTCLASS (GFID, NAME) VALUES ('{B0000000-0000-0000-0000-000000000002}', 'Road_Map')");
    for (const char16_t* base : {u"TOPO", u"Road_Map"}) {
      const std::u16string b(base);
      ASSERT_HR_OK(create_aoi_class(workspace(), (u"PCAT_" + b + u"_AOI").c_str(), false));
      drav::cdb::testing::create_stored_table(
          workspace(), (u"PCAT_" + b + u"_Instance").c_str(),
          {{u"MapScale", halvexFieldTypeDouble}, {u"ReferenceScale", halvexFieldTypeDouble}});
      const std::string t = orvane::com::to_utf8(b);
      sql_exec("INSERT INTO PCAT_" + t + "_Instance (GFID, MapScale, ReferenceScale) VALUES ('" +
               orvane::com::to_utf8(kInstance) + "', 50000, 25000)");
      sql_exec("INSERT INTO PCAT_" + t + "_AOI (GFID, NAME, PARENTID) VALUES ('{C0000000-0000-0000-0000-00000000000" +
               (t == "TOPO" ? "1" : "2") + "}', 'A', '" + orvane::com::to_utf8(kInstance) + "')");
    }
  }
  void record(tagCDBVersionData version) {
    ComPtr<IUID> uid;
    ASSERT_HR_OK(drav::cdb::new_uid(drav::cdb::guid_text(CLSID_PCatAOIManager), uid));
    ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(uid.get(), version));
  }
  std::pair<cdbVOCompare, cdbUpgradeError> upgrade() {
    ComPtr<CPCatAOIManager> m = orvane::com::make_object<CPCatAOIManager>();
    UINT count = 7;
    cdbVOCompare compared = cdbVOCEqual;
    EXPECT_HR_OK(m->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &compared));
    EXPECT_EQ(count, 7u) << "Compare leaves the count alone";
    cdbUpgradeError error = cdbUEUnknown;
    EXPECT_HR_OK(m->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error));
    return {compared, error};
  }
  void check_steps(const char* what, const tagCDBVersionData* version, bool scales, bool use_data);
  // MapScale and ReferenceScale of every AOI of a feature class (-1 for none).
  std::vector<double> scales(const std::string& table) const {
    std::vector<double> out;
    for (const auto& row : sql_rows(table, "MapScale, ReferenceScale"))
      for (const std::string& v : row) out.push_back(v == "<null>" ? -1 : std::stod(v));
    return out;
  }
  cdbVOCompare compare_now() {
    ComPtr<CPCatAOIManager> m = orvane::com::make_object<CPCatAOIManager>();
    UINT count = 0;
    cdbVOCompare compared = cdbVOCOlder;
    EXPECT_HR_OK(m->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &compared));
    return compared;
  }
};

DRAV_ON_BOTH_BACKENDS(AOIUpgradeTest, AOIUpgradeFixture);

// What a recorded version makes the upgrade add, in both AOI feature
// classes (also the one whose class name holds "_"); a second upgrade
// finds the schema equal.
void AOIUpgradeFixture::check_steps(const char* what, const tagCDBVersionData* version, bool scales, bool use_data) {
  SCOPED_TRACE(what);
  if (version) record(*version);
  auto [compared, error] = upgrade();
  EXPECT_EQ(compared, cdbVOCOlder);
  EXPECT_EQ(error, cdbUENone);
  for (const char16_t* table : {u"PCAT_TOPO_AOI", u"PCAT_Road_Map_AOI"}) {
    EXPECT_EQ(has_column(workspace(), table, u"MapScale"), scales);
    EXPECT_EQ(has_column(workspace(), table, u"ReferenceScale"), scales);
    EXPECT_EQ(has_column(workspace(), table, u"USEDATA"), use_data);
    EXPECT_EQ(has_column(workspace(), table, u"CompilationScale"), use_data);
    EXPECT_EQ(has_column(workspace(), table, u"EntryTypeId"), use_data);
  }
  EXPECT_EQ(compare_now(), cdbVOCEqual);
  auto [again, again_error] = upgrade();
  EXPECT_EQ(again, cdbVOCEqual);
  EXPECT_EQ(again_error, cdbUENone);
}

const tagCDBVersionData kLegacy2{92, 640, 2, 0}, kLegacy3{92, 640, 3, 0}, kOlder{9, 2, 0, 0};
TEST_P(AOIUpgradeTest, WithoutARecordBothSteps) { check_steps("no record", nullptr, true, true); }
TEST_P(AOIUpgradeTest, After92640_2TheUseDataStep) { check_steps("92.640.2.0", &kLegacy2, false, true); }
TEST_P(AOIUpgradeTest, After92640_3OnlyTheRecord) { check_steps("92.640.3.0", &kLegacy3, false, false); }
TEST_P(AOIUpgradeTest, AnOlderRecordOnlyTheRecord) { check_steps("9.2.0.0", &kOlder, false, false); }

// The record alone says whether the instances' scales were copied: an
// upgrade after the recorded one keeps the scales users edited since, and
// one that finds no record (lost, or never written) copies them again.
TEST_P(AOIUpgradeTest, TheRecordDecidesTheScaleCopy) {
  upgrade();
  EXPECT_EQ(scales("PCAT_TOPO_AOI"), (std::vector<double>{50000, 25000}));
  EXPECT_EQ(scales("PCAT_Road_Map_AOI"), (std::vector<double>{50000, 25000}));
  sql_exec("UPDATE PCAT_TOPO_AOI SET MapScale = 10000");
  auto [compared, error] = upgrade();
  EXPECT_EQ(compared, cdbVOCEqual);
  EXPECT_EQ(scales("PCAT_TOPO_AOI"), (std::vector<double>{10000, 25000})) << "recorded: nothing copied";
  sql_exec("DELETE FROM CKB_TOOLVERSION WHERE CLSID = '" +
           orvane::com::to_utf8(drav::cdb::guid_text(CLSID_PCatAOIManager)) + "'");
  ASSERT_EQ(compare_now(), cdbVOCOlder);
  std::tie(compared, error) = upgrade();
  EXPECT_EQ(error, cdbUENone);
  EXPECT_EQ(scales("PCAT_TOPO_AOI"), (std::vector<double>{50000, 25000})) << "no record: copied again";
}

// An upgrade that fails after adding the scale columns (a class's instance
// table is missing) records nothing; run again once the table is back, it
// copies the scales into every class's AOIs, those whose columns the
// failed run added included, and only then records itself.
TEST_P(AOIUpgradeTest, ARetriedUpgradeCopiesTheScales) {
  ComPtr<ITable> instances;
  ASSERT_HR_OK(
      orvane::com::query<IFeatureWorkspace>(workspace())->OpenTable(Bstr(u"PCAT_Road_Map_Instance"), instances.put()));
  ASSERT_HR_OK(ComPtr<IDataset>(instances)->Delete());
  instances = nullptr;
  ComPtr<CPCatAOIManager> m = orvane::com::make_object<CPCatAOIManager>();
  cdbUpgradeError error = cdbUENone;
  const HRESULT failed = m->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error);
  EXPECT_TRUE(FAILED(failed)) << std::hex << failed;
  EXPECT_EQ(error, cdbUEUnknown);
  EXPECT_TRUE(has_column(workspace(), u"PCAT_Road_Map_AOI", u"MapScale")) << "the failed run added the columns";
  ASSERT_EQ(compare_now(), cdbVOCOlder) << "and recorded nothing";

  drav::cdb::testing::create_stored_table(
      workspace(), u"PCAT_Road_Map_Instance",
      {{u"MapScale", halvexFieldTypeDouble}, {u"ReferenceScale", halvexFieldTypeDouble}});
  sql_exec("INSERT INTO PCAT_Road_Map_Instance (GFID, MapScale, ReferenceScale) VALUES ('" +
           orvane::com::to_utf8(kInstance) + "', 50000, 25000)");
  auto [compared, retried] = upgrade();
  EXPECT_EQ(retried, cdbUENone);
  EXPECT_EQ(scales("PCAT_TOPO_AOI"), (std::vector<double>{50000, 25000}));
  EXPECT_EQ(scales("PCAT_Road_Map_AOI"), (std::vector<double>{50000, 25000}));
  EXPECT_EQ(compare_now(), cdbVOCEqual);
}

// A fetch that fails fails the copy (an instance's, or an AOI's of an
// instance): the upgrade would otherwise record as done a copy that left
// AOIs out.
TEST_P(AOIUpgradeTest, AFailingFetchFailsTheScaleCopy) {
  upgrade();
  sql_exec("UPDATE PCAT_TOPO_AOI SET MapScale = NULL, ReferenceScale = NULL");
  constexpr HRESULT kInjected = DRAV_HR(0x80041202);
  auto plan = std::make_shared<drav::cdb::testing::gdbt::FaultPlan>();
  auto env = faulty(plan);
  ComPtr<IWorkspace> faulty_workspace;
  ASSERT_HR_OK(env->get_Workspace(faulty_workspace.put()));
  for (int nth : {1, 2}) {
    plan->fail(drav::cdb::testing::gdbt::Call::fetch, kInjected, nth);
    EXPECT_HR(kInjected, CPCatAOIManager::CopyInstanceScales(faulty_workspace.get(), Bstr(u"PCAT_TOPO_Instance").get(),
                                                             Bstr(u"PCAT_TOPO_AOI").get()))
        << "fetch " << nth;
    plan->clear();
  }
  env->Shutdown();
}

// ---------------------------------------------------------------- retired scale-band table

class ScaleBandFixture : public drav::cdb::testing::LibraryFixture {
 protected:
  bool table_there() { return has_column(workspace(), u"CKB_SCALEBAND", u"GFID"); }
  HRESULT upgrade(cdbUpgradeError& error, cdbVOCompare& compared) {
    ComPtr<CPCatScaleBandManager> m = orvane::com::make_object<CPCatScaleBandManager>();
    UINT count = 3;
    EXPECT_HR_OK(m->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &compared));
    EXPECT_EQ(count, 3u);
    error = cdbUEUnknown;
    return m->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error);
  }
  std::string recorded() {
    ComPtr<IUID> uid;
    drav::cdb::new_uid(drav::cdb::guid_text(CLSID_PCatScaleBandManager), uid);
    ComPtr<ICDBToolVersion> record;
    EXPECT_HR_OK(drav::cdb::GetOwnToolVersion(CLSID_PCatScaleBandManager, environment()->registry(), record.put()));
    if (!record) return "none";
    Bstr text;
    record->GetVersionString(text.put());
    return text.utf8();
  }
};

DRAV_ON_BOTH_BACKENDS(ScaleBandTest, ScaleBandFixture);

// The library as a user who may read the retired table but not delete it:
// on the server a login of its own, which is not the table's owner; on a
// file a read-only connection.
class NonOwner {
 public:
  NonOwner(bool remote, orvane::geodatabase::testing::ScratchDatabase* server, const std::string& folder,
           const std::string& path)
      : server_(server) {
    if (!remote) {
      EXPECT_HR_OK(orvane::geodatabase::open_read_only_connection(
          orvane::geodatabase::LocalKind::personal, orvane::com::to_u16(path), u"This user may only read the library",
          workspace.put()));
      return;
    }
    static int made = 0;
    role_ = "drav_scaleband_reader_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    server_->exec("CREATE ROLE " + role_ + " LOGIN PASSWORD 'Rd-pw-1'; GRANT USAGE ON SCHEMA drav TO " + role_ +
                  "; GRANT SELECT ON ALL TABLES IN SCHEMA drav TO " + role_);
    ComPtr<IWorkspaceFactory> factory;
    EXPECT_HR_OK(orvane::geodatabase::create_remote_workspace_factory(factory.put()));
    ComPtr<IPropertySet> props;
    EXPECT_HR_OK(CoCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_ALL, IPropertySet::iid, props.put_void()));
    props->SetProperty(Bstr(u"SERVER"), Variant(Bstr(orvane::geodatabase::testing::pg_socket_dir())));
    props->SetProperty(Bstr(u"DATABASE"), Variant(Bstr(server_->name())));
    props->SetProperty(Bstr(u"USER"), Variant(Bstr(role_)));
    props->SetProperty(Bstr(u"PASSWORD"), Variant(Bstr(u"Rd-pw-1")));
    ComPtr<IWorkspaceName> name;
    EXPECT_HR_OK(factory->Create(Bstr(folder), Bstr(u"reader.conn"), props.get(), 0, name.put()));
    EXPECT_HR_OK(factory->OpenFromFile(Bstr(folder + "/reader.conn"), 0, workspace.put()));
  }
  ~NonOwner() {
    workspace = nullptr;
    if (!role_.empty()) server_->exec("DROP OWNED BY " + role_ + "; DROP ROLE " + role_);
  }

  ComPtr<IWorkspace> workspace;

 private:
  orvane::geodatabase::testing::ScratchDatabase* server_;
  std::string role_;
};

// A user who may not delete the retired table has the upgrade refused: the
// table stays and no record is written, so the owner's upgrade removes it.
TEST_P(ScaleBandTest, AUserWhoMayNotDeleteTheTableIsRefusedAndNothingIsRecorded) {
  drav::cdb::testing::create_stored_table(workspace(), u"CKB_SCALEBAND", {{u"NAME", halvexFieldTypeString}});
  sql_exec("DELETE FROM CKB_TOOLVERSION");
  // A library's domains, through whose owner another user finds its tables.
  ComPtr<IDomain> domain;
  ASSERT_HR_OK(CoCreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_ALL, IDomain::iid, domain.put_void()));
  ASSERT_HR_OK(domain->put_Name(Bstr(u"Code_Scale")));
  ASSERT_HR_OK(domain->put_FieldType(halvexFieldTypeInteger));
  ASSERT_HR_OK(ComPtr<ICodedValueDomain>(domain)->AddCode(Variant(LONG(1)), Bstr(u"Large")));
  LONG domain_id = 0;
  ASSERT_HR_OK(ComPtr<IWorkspaceDomains>(ComPtr<IWorkspace>(workspace()))->AddDomain(domain.get(), &domain_id));
  {
    NonOwner reader(remote(), server_database_ ? &*server_database_ : nullptr, folder_->dir(), path());
    ASSERT_TRUE(reader.workspace);
    ComPtr<CPCatScaleBandManager> m = orvane::com::make_object<CPCatScaleBandManager>();
    cdbUpgradeError error = cdbUENone;
    EXPECT_ERROR_INFO(E_ACCESSDENIED,
                      m->Upgrade(reader.workspace.get(), environment()->registry(), VARIANT_TRUE, nullptr, &error),
                      u"The retired table \"CKB_SCALEBAND\" cannot be deleted by this user; it stays, and the upgrade "
                      u"is not recorded",
                      CPCatScaleBandManager::kProgID, IPCatScaleBandManager::iid);
    EXPECT_EQ(error, cdbUEUnknown);
  }
  EXPECT_TRUE(table_there());
  EXPECT_EQ(recorded(), "none");
  cdbUpgradeError error = cdbUEUnknown;
  cdbVOCompare compared = cdbVOCEqual;
  EXPECT_HR_OK(upgrade(error, compared));
  EXPECT_FALSE(table_there()) << "the owner's upgrade removes it";
  EXPECT_EQ(recorded(), "9.3.0.1398");
}

// The table goes once, with the first upgrade of a library that has no
// record; a recorded library keeps it; a new library has nothing to remove.
TEST_P(ScaleBandTest, RemovedOnceAndRecorded) {
  struct Case {
    const char* what;
    bool table;
    const tagCDBVersionData* record;
    bool table_after;
  };
  const tagCDBVersionData legacy{92, 640, 2, 0}, legacy3{92, 640, 3, 0};
  const Case cases[] = {
      {"the table, no record", true, nullptr, false},
      {"no table, no record (a new library)", false, nullptr, false},
      {"the table, a 92.640.2.0 record", true, &legacy, true},
      {"the table, a 92.640.3.0 record", true, &legacy3, true},
  };
  ComPtr<IUID> uid;
  ASSERT_HR_OK(drav::cdb::new_uid(drav::cdb::guid_text(CLSID_PCatScaleBandManager), uid));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sql_exec("DELETE FROM CKB_TOOLVERSION");
    if (c.table && !table_there())
      drav::cdb::testing::create_stored_table(workspace(), u"CKB_SCALEBAND", {{u"NAME", halvexFieldTypeString}});
    if (!c.table && table_there()) {
      ASSERT_HR_OK(CPCatScaleBandManager::DeleteDataset(workspace(), Bstr(u"CKB_SCALEBAND").get(), VARIANT_FALSE));
    }
    if (c.record) {
      ASSERT_HR_OK(environment()->registry()->UpdateToolVersion(uid.get(), *c.record));
    }
    cdbUpgradeError error = cdbUEUnknown;
    cdbVOCompare compared = cdbVOCEqual;
    EXPECT_HR_OK(upgrade(error, compared));
    EXPECT_EQ(compared, cdbVOCOlder);
    EXPECT_EQ(error, cdbUENone);
    EXPECT_EQ(table_there(), c.table_after);
    EXPECT_EQ(recorded(), "9.3.0.1398");
    EXPECT_HR_OK(upgrade(error, compared));
    EXPECT_EQ(compared, cdbVOCEqual);
  }
  ComPtr<CPCatScaleBandManager> m = orvane::com::make_object<CPCatScaleBandManager>();
  cdbVOCompare compared = cdbVOCEqual;
  UINT count = 0;
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, m->Compare(workspace(), nullptr, VARIANT_TRUE, &count, &compared),
                    u"Input tool version manager is Null");
  cdbUpgradeError error = cdbUEUnknown;
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, m->Upgrade(workspace(), nullptr, VARIANT_TRUE, nullptr, &error),
                    u"Input tool version manager is Null");
  EXPECT_EQ(m->Initialize(environment()), E_NOTIMPL);
}

}  // namespace
}  // namespace drav::catalog::testing
