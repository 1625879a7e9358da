// The platform tools run by the geoprocessor, on small synthetic inputs,
// with GDAL's own readers (ogrinfo, gdalinfo) judging what they wrote.
#include <cmath>
#include <map>
#include <regex>

#include "orvane/datasourcesraster/interfaces.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "test_support.h"
#include "drav/testing/required_tool.h"

namespace {

using namespace gptest;
namespace fs = std::filesystem;

// Each test gets its own folder and its own geoprocessor, so files, environment settings and the
// overwrite switch can't leak from one test into the next.
class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("ogrinfo") || !have("gdalinfo")) DRAV_MISSING_TOOL("ogrinfo and gdalinfo (gdal-bin) are needed");
    CoInitialize(nullptr);
    gp = geoprocessor();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `gp` without
    // checking it.
    ASSERT_TRUE(gp);
  }
  void TearDown() override {
    // Released while COM is still up; the member's own destructor would run only after
    // CoUninitialize.
    gp = nullptr;
    CoUninitialize();
  }
  std::string path(const std::string& name) const { return folder.dir() + "/" + name; }

  // A cone over 101 x 101 cells: 100 at the centre, falling by 2 per cell of
  // distance, 0 from a distance of 50 on; every level from 1 to 99 is one
  // closed ring.
  std::string cone() {
    const std::string file = path("cone.tif");
    // The highest value sits at column 50, row 50. The nearest edge cells are 50 away, where 100 -
    // 2 * 50 = 0, and the corners, about 70.7 away, are held at 0 by the max. No positive level
    // therefore reaches the edge, which is what keeps the rings closed.
    write_raster(file, 101, 101, [](int c, int r) {
      return std::max(0.0, 100.0 - 2.0 * std::hypot(c - 50.0, r - 50.0));
    });
    return file;
  }

  std::map<double, int> levels(const std::string& file) { return contour_levels(file); }
  // -stats makes gdalinfo compute the statistics from the cells, so the minimum and maximum it
  // prints reflect what was written.
  std::string gdalinfo(const std::string& file, int* status) {
    return command("gdalinfo -stats '" + file + "'", status);
  }

  drav::testing::PrivateFolder folder{"gp-tools"};
  ComPtr<IGeoProcessor> gp;
};

TEST_F(Tools, ContourOfAConeGivesOneRingPerLevelAtTheAskedLevels) {
  const std::string raster = cone();
  // The last two arguments are the interval and the base. An interval of 10 from a base of 5 draws
  // 5, 15 and so on up to 95, ten levels in all; a base that was ignored would show as shifted
  // levels.
  RunResult r = run(gp.get(), "Contour_sa",
                    {Variant(raster.c_str()), Variant(path("lines").c_str()), Variant(10.0), Variant(5.0)});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  EXPECT_EQ(r.status, halvexJobSucceeded);
  // The output was named without an extension, and the result must name the file really written,
  // with ".shp" added.
  ASSERT_EQ(r.outputs, std::vector<std::string>{path("lines.shp")});
  std::map<double, int> expected;
  for (int level = 5; level < 100; level += 10) expected[level] = 1;
  EXPECT_EQ(levels(path("lines.shp")), expected);
}

TEST_F(Tools, ContourListDrawsOnlyTheListedLevels) {
  const std::string raster = cone();
  // The levels come as one text separated by semicolons. 50.5 has no regular spacing to the others
  // and is not whole, so neither an interval nor rounding to integers could give this result.
  RunResult r = run(gp.get(), "ContourList_sa",
                    {Variant(raster.c_str()), Variant(path("list.shp").c_str()), Variant("20;50.5;80")});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  EXPECT_EQ(levels(path("list.shp")), (std::map<double, int>{{20, 1}, {50.5, 1}, {80, 1}}));
}

TEST_F(Tools, ContourIntoAGeodatabaseGoesThroughItsInsertCursors) {
  const std::string raster = cone();
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_EQ(orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put()),
            S_OK);
  ComPtr<IWorkspaceName> name;
  ASSERT_EQ(factory->Create(Bstr(folder.dir()), Bstr("work.mdb"), nullptr, 0, name.put()), S_OK);
  // The output path runs through the geodatabase file: the part up to "work.mdb" is the workspace
  // and "Isolines" the feature class to create in it.
  RunResult r = run(gp.get(), "ContourList_sa",
              {Variant(raster.c_str()), Variant(path("work.mdb/Isolines").c_str()), Variant("30;60")});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  // The feature class is the geodatabase's own: it opens there, and GDAL
  // reads the same two lines from the file.
  ComPtr<IWorkspace> ws;
  ASSERT_EQ(factory->OpenFromFile(Bstr(path("work.mdb")), 0, ws.put()), S_OK);
  ComPtr<IFeatureClass> fc;
  ASSERT_EQ(ws.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("Isolines"), fc.put()), S_OK);
  LONG count = 0;
  // A null filter counts all features; one ring at 30 and one at 60 make two.
  fc->FeatureCount(nullptr, &count);
  EXPECT_EQ(count, 2);
  halvexGeometryType shape = halvexGeometryNull;
  fc->get_ShapeType(&shape);
  EXPECT_EQ(shape, halvexGeometryPolyline);
  const std::string listing = command("ogrinfo -ro -al -q '" + path("work.mdb") + "' Isolines");
  EXPECT_NE(listing.find("CONTOUR (Real) = 30"), std::string::npos) << listing;
  EXPECT_NE(listing.find("CONTOUR (Real) = 60"), std::string::npos) << listing;
}

TEST_F(Tools, RasterToPointGivesOnePointPerCellWithItsValue) {
  // 3 x 2 cells, one without a value.
  write_raster(path("small.tif"), 3, 2, [](int c, int r) { return (c == 1 && r == 1) ? NAN : 10.0 * r + c + 0.5; });
  RunResult r = run(gp.get(), "RasterToPoint_conversion",
                    {Variant(path("small.tif").c_str()), Variant(path("pts").c_str()), Variant("VALUE")});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  const std::string listing = command("ogrinfo -ro -al -q '" + path("pts.shp") + "'");
  std::vector<std::pair<std::string, double>> seen;
  // The lazy gap pairs each GRID_CODE with the nearest POINT after it. This relies on ogrinfo
  // printing a feature's fields before its geometry.
  static const std::regex code(R"(GRID_CODE \(Real\) = ([-0-9.]+)[\s\S]*?POINT \(([-0-9.]+ [-0-9.]+)\))");
  for (std::sregex_iterator i(listing.begin(), listing.end(), code), end; i != end; ++i)
    seen.emplace_back((*i)[2].str(), std::stod((*i)[1].str()));
  // Values are 10 * row + column + 0.5, so each one tells its cell: 12.5 is row 1, column 2. The
  // top row comes first, with y = 1.5. The cell at column 1, row 1 had no value, so (1.5, 0.5) is
  // missing and five points remain.
  const std::vector<std::pair<std::string, double>> expected = {
      {"0.5 1.5", 0.5}, {"1.5 1.5", 1.5}, {"2.5 1.5", 2.5}, {"0.5 0.5", 10.5}, {"2.5 0.5", 12.5}};
  EXPECT_EQ(seen, expected) << listing;
}

TEST_F(Tools, PointToRasterTakesTheMeanOfThePointsInEachCell) {
  // Points on a grid of spacing 2 from (1, 1): the raster's cells are
  // centred on them; two points share the cell at (3, 1).
  write_points(path("in.shp"), {{1, 1, 4}, {3, 1, 10}, {3.4, 1.4, 20}, {1, 3, 7}});
  // The name "VAL" is the field that `write_points` creates, and the last argument is the cell
  // size of 2.
  RunResult r = run(gp.get(), "PointToRaster",
                    {Variant(path("in.shp").c_str()), Variant(path("grid").c_str()), Variant("VAL"), Variant("MEAN"),
                     Variant("NONE"), Variant(2.0)});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  int cols = 0, rows = 0, status = -1;
  double nodata = 0;
  std::vector<double> cells = read_raster(path("grid.tif"), &cols, &rows, &nodata);
  // The dimensions are checked fatally before indexing, since a failed read leaves them at 0 and
  // the vector empty.
  ASSERT_EQ(cols, 2);
  ASSERT_EQ(rows, 2);
  EXPECT_DOUBLE_EQ(cells[0], 7);       // (1, 3)
  // A cell without points must hold the raster's own nodata value, not 0, which could be taken for
  // a measured mean.
  EXPECT_EQ(cells[1], nodata);         // (3, 3): no point
  EXPECT_DOUBLE_EQ(cells[2], 4);       // (1, 1)
  // (3, 1) and (3.4, 1.4) both fall in the cell from (2, 0) to (4, 2), so it gets (10 + 20) / 2 =
  // 15.
  EXPECT_DOUBLE_EQ(cells[3], 15);      // (3, 1): mean of 10 and 20
  const std::string info = gdalinfo(path("grid.tif"), &status);
  EXPECT_EQ(status, 0) << info;
  // The origin is the outer corner, half a cell beyond the outermost points: x is 1 - 1 = 0 and y
  // is 3 + 1 = 4. An origin at (1, 5) or (1, 3) would mean that points lie on cell edges instead
  // of centres.
  EXPECT_NE(info.find("Origin = (0.000000000000000,4.000000000000000)"), std::string::npos) << info;
}

TEST_F(Tools, CreateConstantRasterCoversTheExtentInTheOutputCoordinateSystem) {
  // The setting stays on the geoprocessor for later runs. It is the only source of the coordinate
  // system here, as the tool has no input dataset to take one from.
  ASSERT_EQ(gp->SetEnvironmentValue(Bstr("outputCoordinateSystem"), *Variant("4326").get()), S_OK);
  RunResult r = run(gp.get(), "CreateConstantRaster_sa",
              {Variant(path("const").c_str()), Variant(1.0), Variant("FLOAT"), Variant(0.5), Variant("10 20 12 21.2")});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  int status = -1;
  const std::string info = gdalinfo(path("const.tif"), &status);
  ASSERT_EQ(status, 0) << info;
  // The width is (12 - 10) / 0.5 = 4 cells. The height is 1.2 / 0.5 = 2.4, which is rounded up to
  // 3 so that the raster covers the whole extent.
  EXPECT_NE(info.find("Size is 4, 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Type=Float32"), std::string::npos) << info;
  EXPECT_NE(info.find("Minimum=1.000, Maximum=1.000"), std::string::npos) << info;
  EXPECT_NE(info.find("WGS 84"), std::string::npos) << info;
}

TEST_F(Tools, CopyFeaturesAndAddFieldAreReadBackByGdal) {
  write_points(path("a.shp"), {{1, 2, 3.5}, {4, 5, 6.5}});
  ComPtr<IWorkspaceFactory> factory;
  orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> name;
  ASSERT_EQ(factory->Create(Bstr(folder.dir()), Bstr("copy.mdb"), nullptr, 0, name.put()), S_OK);
  // The same steps run once on a shapefile and once on a geodatabase, which must read back alike.
  for (const std::string& out : {path("b.shp"), path("copy.mdb/Points")}) {
    SCOPED_TRACE(out);
    RunResult r = run(gp.get(), "CopyFeatures_management", {Variant(path("a.shp").c_str()), Variant(out.c_str())});
    ASSERT_EQ(r.hr, S_OK) << r.all();
    // AddField changes the copy in place, so the listing below checks the results of both tools at
    // once.
    r = run(gp.get(), "AddField_management", {Variant(out.c_str()), Variant("WMM"), Variant("DOUBLE")});
    ASSERT_EQ(r.hr, S_OK) << r.all();
    const bool gdb = out.find(".mdb") != std::string::npos;
    const std::string listing = gdb ? command("ogrinfo -ro -al -q '" + path("copy.mdb") + "' Points")
                                    : command("ogrinfo -ro -al -q '" + out + "'");
    EXPECT_NE(listing.find("VAL (Real) = 3.5"), std::string::npos) << listing;
    EXPECT_NE(listing.find("VAL (Real) = 6.5"), std::string::npos) << listing;
    EXPECT_NE(listing.find("POINT (4 5)"), std::string::npos) << listing;
    // The new field has no value in the existing features, and must read as null rather than 0.
    EXPECT_NE(listing.find("WMM (Real) = (null)"), std::string::npos) << listing;
  }
  // The field is there now: adding it again is refused.
  RunResult again =
      run(gp.get(), "AddField_management", {Variant(path("b.shp").c_str()), Variant("WMM"), Variant("DOUBLE")});
  // The first pass of the loop already added the field to b.shp.
  EXPECT_EQ(again.status, halvexJobFailed);
  EXPECT_TRUE(again.says("Field WMM already exists")) << again.all();
}

// Bad input: a clear message, a failing result, and nothing written.
TEST_F(Tools, BadInputFailsWithAMessageAndWritesNothing) {
  const std::string raster = cone();
  write_points(path("taken.shp"), {{1, 1, 1}});
  // Times are taken before the bad runs, so a file that is opened for writing and then left behind
  // is noticed as well as one that is removed.
  const auto before = fs::last_write_time(path("taken.shp"));
  const auto raster_before = fs::last_write_time(raster);
  // `refused`: the parameters are refused before the tool runs, which alone
  // answers E_INVALIDARG; a failure of the run answers another code.
  struct Case {
    const char* what;
    std::string tool;
    std::vector<Variant> args;
    std::string message;
    bool refused;
  };
  // The cases share the output name "x", so one check after the loop shows that none of them
  // created it. Two cases name an existing file as output, a shapefile and the cone raster,
  // because a failing run that tidies up its output must not take a file that was there before.
  const std::vector<Case> cases = {
      {"unknown tool", "NoSuchTool_sa", {}, "Tool NoSuchTool_sa not found", true},
      {"missing parameter",
       "Contour_sa",
       {Variant(raster.c_str()), Variant(path("x").c_str())},
       "Missing value for the required parameter contour_interval",
       true},
      {"wrongly typed parameter",
       "Contour_sa",
       {Variant(raster.c_str()), Variant(path("x").c_str()), Variant("ten")},
       "contour_interval: \"ten\" is not a number",
       true},
      {"input that does not exist",
       "Contour_sa",
       {Variant(path("none.tif").c_str()), Variant(path("x").c_str()), Variant(10.0)},
       "does not exist",
       false},
      {"output that exists",
       "Contour_sa",
       {Variant(raster.c_str()), Variant(path("taken.shp").c_str()), Variant(10.0)},
       "already exists",
       false},
      {"name stepping out of its folder",
       "Contour_sa",
       {Variant(raster.c_str()), Variant((path("sub") + "/../x").c_str()), Variant(10.0)},
       "\"..\"",
       false},
      {"too many parameters",
       "ContourList_sa",
       {Variant(raster.c_str()), Variant(path("x").c_str()), Variant("1"), Variant("2")},
       "at most 3 parameters",
       true},
      {"raster output that exists",
       "CreateConstantRaster_sa",
       {Variant(raster.c_str()), Variant(5.0), Variant("INTEGER"), Variant(1.0), Variant("0 0 10 10")},
       "already exists",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run(gp.get(), c.tool, c.args);
    EXPECT_TRUE(FAILED(r.hr));
    // Compares in both directions: a refused call must give E_INVALIDARG, and a failed run must
    // not.
    EXPECT_EQ(r.hr == E_INVALIDARG, c.refused) << std::hex << r.hr;
    EXPECT_EQ(r.status, halvexJobFailed);
    EXPECT_TRUE(r.outputs.empty());
    // Failing runs report at least one message with the error prefix, on top of the specific text
    // looked for next.
    EXPECT_TRUE(r.says("ERROR: ")) << r.all();
    EXPECT_TRUE(r.says(c.message)) << r.all();
  }
  EXPECT_FALSE(fs::exists(path("x.shp")));
  EXPECT_EQ(fs::last_write_time(path("taken.shp")), before);
  // Fatal because last_write_time throws for a file that is gone, which would hide the explanation
  // given here.
  ASSERT_TRUE(fs::exists(raster)) << "a refused run removed the existing raster";
  EXPECT_EQ(fs::last_write_time(raster), raster_before);
  // With overwriting on, the same output is written over.
  gp->put_OverwriteOutput(VARIANT_TRUE);
  RunResult r =
      run(gp.get(), "Contour_sa", {Variant(raster.c_str()), Variant(path("taken.shp").c_str()), Variant(10.0)});
  EXPECT_EQ(r.hr, S_OK) << r.all();
  // The file held a single point before; contour levels in it show that the old content was
  // replaced, not added to.
  EXPECT_EQ(levels(path("taken.shp")).size(), 10u);
}

}  // namespace

namespace {

TEST_F(Tools, UtilitiesOpenTheFeatureClassAValueNamesAndCheckItsGeometry) {
  write_points(path("two.shp"), {{1, 1, 1}, {2, 2, 2}});
  ComPtr<IGPValue> value;
  ASSERT_EQ(
      orvane::geoprocessing::make_value(CLSID_DEFeatureClassType, orvane::com::to_u16(path("two.shp")), value.put()),
      S_OK);
  ComPtr<IGPUtilities> utilities;
  ASSERT_EQ(CoCreateInstance(CLSID_GPUtilities, nullptr, CLSCTX_INPROC_SERVER, IGPUtilities::iid, utilities.put_void()),
            S_OK);
  ComPtr<IUnknown> dataset;
  // The dataset comes back as a plain IUnknown, since its kind depends on the value. Asking for
  // IFeatureClass is how a caller finds out what was opened.
  ASSERT_EQ(utilities->OpenDataset(value.get(), dataset.put()), S_OK);
  auto fc = dataset.as<IFeatureClass>();
  ASSERT_TRUE(fc);
  LONG count = 0;
  fc->FeatureCount(nullptr, &count);
  EXPECT_EQ(count, 2);
  // The same point shapefile is tried against a domain that allows points and one that allows
  // polylines. The second is a normal S_FALSE, not a failing code.
  for (auto [allowed, member] : {std::pair{halvexGeometryPoint, S_OK}, std::pair{halvexGeometryPolyline, S_FALSE}}) {
    ComPtr<IGPDomain> domain;
    ASSERT_EQ(
        CoCreateInstance(CLSID_GPFeatureClassDomain, nullptr, CLSCTX_INPROC_SERVER, IGPDomain::iid, domain.put_void()),
        S_OK);
    domain.as<IGPTypeDomain>()->AddType(allowed);
    ComPtr<IGPMessage> why;
    EXPECT_EQ(domain->MemberOf(value.get(), why.put()), member);
  }
  ComPtr<IGPValue> missing;
  // A value can name a file that isn't there; making it only takes the text.
  orvane::geoprocessing::make_value(CLSID_DEFeatureClassType, orvane::com::to_u16(path("none.shp")), missing.put());
  VARIANT_BOOL exists = VARIANT_TRUE;
  // Asking about a missing dataset is not an error: the call succeeds and the answer is in
  // `exists`, which starts as true so that it has to be written. Opening the same value does fail.
  EXPECT_EQ(utilities->Exists(missing.get(), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_TRUE(FAILED(utilities->OpenDataset(missing.get(), dataset.put())));

  // A raster value opens as a raster dataset, also named without ".tif".
  cone();
  ComPtr<IGPValue> raster;
  orvane::geoprocessing::make_value(CLSID_DERasterDatasetType, orvane::com::to_u16(path("cone")), raster.put());
  ASSERT_EQ(utilities->OpenDataset(raster.get(), dataset.put()), S_OK);
  auto props = dataset.as<IRasterProps>();
  ASSERT_TRUE(props);
  LONG width = 0;
  props->get_Width(&width);
  // The cone is 101 cells wide, so this also confirms that the right file was found for the short
  // name.
  EXPECT_EQ(width, 101);
}

}  // namespace

namespace {

// The chain the isoline tool runs: a constant raster over an extent, one
// point per cell, a field added, and the points back into a raster, which
// must be the same grid.
TEST_F(Tools, PointsOfARasterGoBackIntoTheSameGrid) {
  gp->SetEnvironmentValue(Bstr("outputCoordinateSystem"), *Variant("32633").get());
  const std::string extent = "500000 4000000 520000 4010000";
  // The extent is 20000 by 10000 and the cell size 1000, so the raster has 20 columns and 10 rows.
  // Each step is asserted, because the next one reads the file it wrote.
  ASSERT_EQ(run(gp.get(), "CreateConstantRaster_sa",
                {Variant(path("WMMInRaster").c_str()), Variant(1.0), Variant("FLOAT"), Variant(1000.0),
                 Variant(extent.c_str())})
                .hr,
            S_OK);
  // The input is named without ".tif", as the step before named its output; both must lead to the
  // same file.
  ASSERT_EQ(run(gp.get(), "RasterToPoint_conversion",
                {Variant(path("WMMInRaster").c_str()), Variant(path("WMMPoint").c_str()), Variant("VALUE")})
                .hr,
            S_OK);
  ASSERT_EQ(
      run(gp.get(), "AddField_management", {Variant(path("WMMPoint.shp").c_str()), Variant("WMM"), Variant("DOUBLE")})
          .hr,
      S_OK);
  // The numbered field is used because each cell then has its own value: a shifted or flipped grid
  // would show, where the constant 1 would hide it.
  RunResult r = run(gp.get(), "PointToRaster", {Variant(path("WMMPoint.shp").c_str()), Variant(path("Raster").c_str()),
                                                Variant("POINTID"), Variant("MEAN"), Variant("NONE"), Variant(1000.0)});
  ASSERT_EQ(r.hr, S_OK) << r.all();
  int in_status = -1, out_status = -1;
  const std::string in = gdalinfo(path("WMMInRaster.tif"), &in_status), out = gdalinfo(path("Raster.tif"), &out_status);
  ASSERT_EQ(in_status, 0);
  ASSERT_EQ(out_status, 0);
  // Both files must match in size, origin, cell size and coordinate system. The origin's y of
  // 4010000 is the top of the extent, not its lower corner.
  for (const char* line : {"Size is 20, 10", "Origin = (500000.000000000000000,4010000.000000000000000)",
                           "Pixel Size = (1000.000000000000000,-1000.000000000000000)", "UTM zone 33N"}) {
    EXPECT_NE(in.find(line), std::string::npos) << line << "\n" << in;
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  // POINTID runs 1..200 row by row, so the cell means are the point numbers.
  int cols = 0, rows = 0;
  std::vector<double> cells = read_raster(path("Raster.tif"), &cols, &rows);
  // Checked fatally, because a failed read returns an empty vector and the loop would index past
  // its end.
  ASSERT_EQ(cells.size(), 200u);
  for (int k = 0; k < 200; ++k) EXPECT_DOUBLE_EQ(cells[k], k + 1) << k;
}

TEST_F(Tools, ACancelledRunFailsAndLeavesNoOutput) {
  const std::string raster = cone();
  ComPtr<ITrackCancel> track;
  ASSERT_EQ(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid, track.put_void()),
            S_OK);
  // Cancelled before the run starts, so the test doesn't depend on how quickly the tool works.
  track->Cancel();
  // The parameters are built by hand because `run` passes no tracker.
  ComPtr<IVariantArray> params;
  CoCreateInstance(CLSID_VarArray, nullptr, CLSCTX_INPROC_SERVER, IVariantArray::iid, params.put_void());
  for (const Variant& a : {Variant(raster.c_str()), Variant(path("cancelled").c_str()), Variant(10.0)})
    params->Add(*a.get());
  ComPtr<IGeoProcessorResult> result;
  EXPECT_TRUE(FAILED(gp->Execute(Bstr("Contour_sa"), params.get(), track.get(), result.put())));
  // Even a cancelled run hands out a result object, so callers can read its status and messages.
  ASSERT_TRUE(result);
  halvexJobStatus status = halvexJobNew;
  result->get_Status(&status);
  EXPECT_EQ(status, halvexJobFailed);
  // A shapefile is several files, so the attribute table is checked too; tidying up the .shp alone
  // would leave a remnant.
  EXPECT_FALSE(fs::exists(path("cancelled.shp")));
  EXPECT_FALSE(fs::exists(path("cancelled.dbf")));
}

}  // namespace

namespace {

// The utilities' edit session on a geodatabase feature class: kept when it
// ends normally, dropped when it ends with discard, and a session the
// caller opened is left to the caller.
TEST_F(Tools, UtilitiesEditSessionKeepsOrDropsTheEdits) {
  write_points(path("a.shp"), {{1, 2, 3.5}});
  ComPtr<IWorkspaceFactory> factory;
  orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> name;
  ASSERT_EQ(factory->Create(Bstr(folder.dir()), Bstr("edit.mdb"), nullptr, 0, name.put()), S_OK);
  // The copy puts a single feature with VAL 3.5 in the geodatabase, the starting value for the
  // edits below.
  ASSERT_EQ(
      run(gp.get(), "CopyFeatures_management", {Variant(path("a.shp").c_str()), Variant(path("edit.mdb/P").c_str())})
          .hr,
      S_OK);
  ComPtr<IGPUtilities> utilities;
  CoCreateInstance(CLSID_GPUtilities, nullptr, CLSCTX_INPROC_SERVER, IGPUtilities::iid, utilities.put_void());
  ComPtr<IGPValue> value;
  orvane::geoprocessing::make_value(CLSID_DEFeatureClassType, orvane::com::to_u16(path("edit.mdb/P")), value.put());
  ComPtr<IFeatureClass> fc;
  ASSERT_EQ(utilities->DecodeFeatureClass(value.get(), fc.put(), nullptr), S_OK);
  LONG val = -1;
  fc->FindField(Bstr("VAL"), &val);
  ComPtr<IWorkspace> ws;
  fc.as<IDataset>()->get_Workspace(ws.put());
  // The edit interface comes from the feature class's own workspace, so the operations and the
  // utilities' session concern the same one.
  auto edit = ws.as<IWorkspaceEdit>();
  // Reads VAL of the first feature through a new search cursor on each call, so it sees what the
  // geodatabase holds now rather than a row fetched earlier.
  auto stored = [&] {
    ComPtr<IFeatureCursor> c;
    fc->Search(nullptr, VARIANT_FALSE, c.put());
    ComPtr<IFeature> f;
    c->NextFeature(f.put());
    Variant v;
    f->get_Value(val, v.put());
    return v->dblVal;
  };
  // One edit, nested in a fixed order: session, operation, cursor update, then the operation is
  // stopped before the session ends. `discard` decides the fate of all of it. The assertions leave
  // only this lambda, so the caller's check of `stored` still runs after a failure.
  auto write = [&](double x, VARIANT_BOOL discard) {
    ASSERT_EQ(utilities->BeginFeatureClassEdit(fc.get()), S_OK);
    ASSERT_EQ(utilities->StartEditOperation(edit.get()), S_OK);
    ComPtr<IFeatureCursor> c;
    fc->Update(nullptr, VARIANT_FALSE, c.put());
    ComPtr<IFeature> f;
    ASSERT_EQ(c->NextFeature(f.put()), S_OK);
    f->put_Value(val, *Variant(x).get());
    // Setting the value changes only the feature in memory; this call passes it to the table.
    ASSERT_EQ(c->UpdateFeature(f.get()), S_OK);
    ASSERT_EQ(utilities->StopEditOperation(edit.get(), Bstr("WMM Calculator")), S_OK);
    ASSERT_EQ(utilities->EndFeatureClassEdit(discard), S_OK);
  };
  // The discarded 7 must leave the original 3.5 in place, although its operation had been
  // completed.
  write(7, VARIANT_TRUE);
  EXPECT_DOUBLE_EQ(stored(), 3.5);
  write(8, VARIANT_FALSE);
  EXPECT_DOUBLE_EQ(stored(), 8);
  // Now the caller opens the session first. The utilities must notice it and join in, so ending
  // their part, even with discard, may not close it.
  ASSERT_EQ(edit->StartEditing(VARIANT_FALSE), S_OK);
  ASSERT_EQ(utilities->BeginFeatureClassEdit(fc.get()), S_OK);
  ASSERT_EQ(utilities->EndFeatureClassEdit(VARIANT_TRUE), S_OK);
  // Starts as false, so the call has to report the session as still open.
  VARIANT_BOOL editing = VARIANT_FALSE;
  edit->IsBeingEdited(&editing);
  EXPECT_EQ(editing, VARIANT_TRUE);
  // The caller opened this session, so the caller closes it, before the workspace is released.
  edit->StopEditing(VARIANT_FALSE);
}

}  // namespace
