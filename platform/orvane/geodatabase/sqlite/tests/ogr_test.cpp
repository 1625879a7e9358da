// An independent reader judges the files: GDAL's ogrinfo lists the tables
// and feature classes that a workspace wrote and reads their features.
// Skipped, with a message, only when ogrinfo is not installed.
#include <cstdio>

#include "fixture.h"
#include "orvane/os/system.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "drav/testing/required_tool.h"

namespace gdbtest {
namespace {

// Runs ogrinfo with the arguments (each single-quoted) and gives its output.
std::string run(const std::string& ogrinfo, const std::vector<std::string>& args) {
  // The quotes keep spaces and shell characters in a path literal; an argument must not itself
  // contain a single quote.
  std::string command = "'" + ogrinfo + "'";
  for (const auto& a : args) command += " '" + a + "'";
  // Error output is merged into the result, so the checks for ERROR and for conformance warnings
  // can see it.
  command += " 2>&1";
  std::string out;
  // If the command cannot be started the result stays empty, and the exit status is not reported;
  // callers judge by the text alone.
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Holds no workspace of its own, because the test has to close it halfway through, before ogrinfo
// opens the file.
class Ogrinfo : public Workspaces, public ::testing::WithParamInterface<gdb::LocalKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, Ogrinfo, ::testing::Values(gdb::LocalKind::personal, gdb::LocalKind::file),
                         [](const auto& kind) { return kind.param == gdb::LocalKind::file ? "file" : "personal"; });

TEST_P(Ogrinfo, ListsTablesAndFeatureClassesAndReadsFeatures) {
  std::string ogrinfo = orvane::os::find_program("ogrinfo");
  if (ogrinfo.empty())
    DRAV_MISSING_TOOL("ogrinfo (Debian package gdal-bin) is not on PATH; the file is not checked by GDAL");

  ComPtr<IWorkspace> ws = create("checked", GetParam());
  ComPtr<ITable> table = create_table(
      ws.get(), "CKB_TOOLVERSION",
      {{"CLSID", halvexFieldTypeString, 38}, {"MAJOR", halvexFieldTypeInteger}, {"LAST_MOD", halvexFieldTypeDate}});
  insert(table.get(), {{"CLSID", Variant("{7DDF4C6B-782C-415C-A291-8D9A9B808584}")},
                       {"MAJOR", Variant(LONG(9))},
                       {"LAST_MOD", Variant::date(make_date(2026, 12, 18, 0, 9, 32))}});

  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr("PCAT_TOPO_AOI"),
      make_fields({make_field({"NAME", halvexFieldTypeString, 40}), make_shape_field("SHAPE", halvexGeometryPolygon)})
          .get(),
      nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()));
  ComPtr<IGeometry> g;
  orvane::geometry::create_geometry(halvexGeometryPolygon, g.put());
  // A one-degree square given as five points, the last repeating the first to close the ring.
  for (auto [x, y] : {std::pair{10.0, 50.0}, {10.0, 51.0}, {11.0, 51.0}, {11.0, 50.0}, {10.0, 50.0}}) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(x, y, p.put());
    g.as<IPointCollection>()->AddPoint(p.get(), nullptr, nullptr);
  }
  ComPtr<IFeature> feature;
  ASSERT_HR_OK(fc->CreateFeature(feature.put()));
  // Index 1 is NAME although NAME is first in the list passed above, since the object ID field
  // comes before it.
  feature->put_Value(1, *Variant("first sheet").get());
  feature->putref_Shape(g.get());
  ASSERT_HR_OK(feature->Store());

  // Readers see what was committed; the workspace closes so that GDAL sees one file.
  table.reset();
  fc.reset();
  feature.reset();
  ws.reset();
  // A file geodatabase is a directory with the GeoPackage inside, while a personal one is a single
  // .mdb file; the checks below expect GeoPackage content from both.
  std::string file = GetParam() == gdb::LocalKind::file ? path("checked.gdb/workspace.gpkg") : path("checked.mdb");

  std::string listing = run(ogrinfo, {"-ro", file});
  EXPECT_NE(listing.find("GPKG"), std::string::npos) << listing;
  EXPECT_NE(listing.find("CKB_TOOLVERSION"), std::string::npos) << listing;
  // The class was created as a polygon, but it is stored and listed as a multi polygon, so even
  // the single ring above reads back as MULTIPOLYGON.
  EXPECT_NE(listing.find("PCAT_TOPO_AOI (Multi Polygon)"), std::string::npos) << listing;

  std::string features = run(ogrinfo, {"-ro", "-al", file, "PCAT_TOPO_AOI"});
  EXPECT_NE(features.find("NAME (String) = first sheet"), std::string::npos) << features;
  // Only the start of the text is compared: 10 50 shows that x is written before y, without fixing
  // how the remaining coordinates are printed.
  EXPECT_NE(features.find("MULTIPOLYGON (((10 50"), std::string::npos) << features;
  // No spatial reference is passed in this test, so 4326 is what the shape field gets without one.
  EXPECT_NE(features.find("EPSG\",4326"), std::string::npos) << features;

  std::string rows = run(ogrinfo, {"-ro", "-al", file, "CKB_TOOLVERSION"});
  EXPECT_NE(rows.find("MAJOR (Integer) = 9"), std::string::npos) << rows;
  // The time was given as 0, 9, 32, so the hour after midnight must come back as 00.
  EXPECT_NE(rows.find("LAST_MOD (DateTime) = 2026/12/18 00:09:32"), std::string::npos) << rows;
  // Empty output would also pass the two checks for absent text; the matches on MAJOR and LAST_MOD
  // above rule that out.
  EXPECT_EQ(rows.find("ERROR"), std::string::npos) << rows;
  // Dates are in GeoPackage's own DATETIME form: no conformance warning.
  EXPECT_EQ(rows.find("content for record"), std::string::npos) << rows;
}

}  // namespace
}  // namespace gdbtest
