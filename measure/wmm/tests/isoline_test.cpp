// The magnetic isoline tool: its identity and parameters, the rules of its
// validation with their messages, and whole runs over point feature classes
// and rasters whose contour lines GDAL's ogrinfo reads back.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <drav/testing/aggregation.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geoprocessing/geoprocessing.h>
#include <orvane/os/registry.h>
#include <orvane/os/system.h>
#include <orvane/system/factory.h>

#include <Ondrel/measure.h>

#include "drav/measure/WMMIsolineGPFunction.h"
#include "test_support.h"  // the geoprocessing tests' readers of tool outputs
#include "drav/testing/required_tool.h"

namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using gptest::command;
// Puts the contouring tool through its identity, parameter list, validation rules and whole runs.
// A test takes a parameter list from the tool, sets values from text, and calls Validate or
// Execute; the COM messages are copied into plain structs, which after validation stand at their
// parameter's index. The fixture moves the install and temporary folders into a private one, so a
// run's leftovers can be looked for there. The output coordinate system and the host's switches
// live in one environment manager, shared within a test. Contours are judged by the levels read
// back from the output.
const auto levels = gptest::contour_levels;

ComPtr<IGPFunction> make_tool() {
  ComPtr<IGPFunction> tool;
  EXPECT_HR(S_OK, drav::measure::CreateWMMIsolineGPFunction(nullptr, IGPFunction::iid, tool.put_void()));
  return tool;
}

ComPtr<IGPParameter> parameter(IArray* list, LONG i) {
  ComPtr<IUnknown> u;
  list->get_Element(i, u.put());
  return u.as<IGPParameter>();
}

// Hands back null for an unknown name without recording a failure; set turns that null into an
// assertion.
ComPtr<IGPParameter> parameter(IArray* list, const std::string& name) {
  LONG n = 0;
  list->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IGPParameter> p = parameter(list, i);
    Bstr pname;
    p->get_Name(pname.put());
    if (pname.utf8() == name) return p;
  }
  return nullptr;
}

// Gives a parameter a value made by its data type from a text, as a host does.
void set(IArray* list, const std::string& name, const std::string& text) {
  ComPtr<IGPParameter> p = parameter(list, name);
  ASSERT_TRUE(p) << name;
  ComPtr<IGPDataType> type;
  p->get_DataType(type.put());
  ComPtr<IGPValue> value;
  ASSERT_HR(S_OK, type->CreateValue(Bstr(text), value.put())) << name << " = " << text;
  // The tests count on putref_Value alone to mark the parameter as altered, since the extent, date
  // and field rules skip a value that is not.
  ASSERT_HR(S_OK, p.as<IGPParameterEdit>()->putref_Value(value.get()));
}

std::string text(IGPParameter* p) {
  ComPtr<IGPValue> v;
  p->get_Value(v.put());
  Bstr t;
  // A parameter without a value reads as an empty text, which is what the table of initial values
  // compares with.
  if (v) v->GetAsText(t.put());
  return t.utf8();
}

// A plain copy of one message, readable after the COM message is released.
struct Message {
  halvexGPMessageType type;
  LONG code;
  std::string text;
};
std::vector<Message> messages_of(IGPMessages* m) {
  std::vector<Message> out;
  LONG n = 0;
  // Validate may fail without handing out messages; a null pointer then gives an empty list.
  if (m) m->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IGPMessage> one;
    m->GetMessage(i, one.put());
    Message x{};
    one->get_Type(&x.type);
    one->get_ErrorCode(&x.code);
    Bstr t;
    one->get_Description(t.put());
    x.text = t.utf8();
    out.push_back(x);
  }
  return out;
}
std::string all(const std::vector<Message>& ms) {
  std::string s;
  for (auto& m : ms) s += std::to_string(m.type) + " " + m.text + "\n";
  return s;
}

// A tracker that answers "go on" a number of times, then "stop"; or whose
// query fails.
class Tracker final : public orvane::com::ComObject<Tracker, ITrackCancel> {
 public:
  // answers is the number of times Continue says go: 2 gives true, true, and then false from there
  // on. With fails set, the count is not used.
  explicit Tracker(int answers, bool fails = false) : answers_(answers), fails_(fails) {}
  HRESULT Cancel() override { return S_OK; }
  HRESULT Reset() override { return S_OK; }
  HRESULT get_CancelOnClick(VARIANT_BOOL* v) override { return out(v); }
  HRESULT put_CancelOnClick(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_CancelOnKeyPress(VARIANT_BOOL* v) override { return out(v); }
  HRESULT put_CancelOnKeyPress(VARIANT_BOOL) override { return S_OK; }
  HRESULT Continue(VARIANT_BOOL* go) override {
    // Fails without writing to go, so a caller that looked at the value instead of the HRESULT
    // would read whatever it had put there.
    if (fails_) return E_FAIL;
    *go = answers_-- > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Progressor(IProgressor** p) override {
    *p = nullptr;
    return S_OK;
  }
  HRESULT putref_Progressor(IProgressor*) override { return S_OK; }

 private:
  // Both cancel switches read as off; their setters accept a value and drop it.
  static HRESULT out(VARIANT_BOOL* v) {
    *v = VARIANT_FALSE;
    return S_OK;
  }
  int answers_;
  bool fails_;
};

// A test gets one tool and one environment manager, and takes parameter lists from the tool as
// often as it needs a clean start.
class Isolines : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    const std::string install = folder_.dir() + "/install/";
    fs::create_directories(install + "bin");
    fs::copy_file(WMM_XML_PATH, install + "bin/WMM.xml");
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install));
    temp_ = folder_.dir() + "/tmp";
    fs::create_directories(temp_);
    // Must be in force before a run, because the checks for leftovers look in temp_ alone.
    orvane::os::set_temp_folder_override(temp_);
    tool_ = make_tool();
    ASSERT_TRUE(tool_);
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_GPEnvironmentManager, nullptr, CLSCTX_INPROC_SERVER,
                                     IGPEnvironmentManager::iid, env_.put_void()));
    // The same object as env_ seen through another interface: a switch put here is the one the
    // tool meets in the environment it is given.
    settings_ = env_.as<IGeoProcessorSettings>();
    ASSERT_TRUE(settings_);
  }
  void TearDown() override {
    // The COM pointers must be let go before CoUninitialize, which ends COM on this thread. The
    // temporary folder override is lifted as well, so that it does not outlive the private folder
    // it names.
    tool_ = nullptr;
    env_ = nullptr;
    settings_ = nullptr;
    orvane::os::set_temp_folder_override(std::nullopt);
    CoUninitialize();
  }

  std::string path(const std::string& name) const { return folder_.dir() + "/" + name; }

  void set_output_coordinate_system(const std::string& cs) {
    ComPtr<IGPEnvironment> e;
    ASSERT_HR(S_OK, env_->FindEnvironment(Bstr(u"outputCoordinateSystem"), e.put()));
    ComPtr<IGPValue> v;
    // The environment's value object is edited in place and not put back, so the tool has to see
    // the new system through the very object that get_Value hands out. The text is a code such as
    // 32633.
    e->get_Value(v.put());
    ASSERT_HR(S_OK, v->SetAsText(Bstr(cs)));
  }

  // A point feature class "<name>" in the geodatabase work.mdb, copied by
  // the platform from a shapefile in `epsg`.
  std::string point_class(const std::string& name, const std::vector<std::pair<double, double>>& points,
                          int epsg = 32633) {
    // GDAL's drivers must be registered before one can be found by name.
    GDALAllRegister();
    const std::string shp = path(name + "_src.shp");
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), shp.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, (name + "_src").c_str(), srs, wkbPoint, nullptr);
    OSRRelease(srs);
    for (auto [x, y] : points) {
      OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
      OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
      OGR_G_SetPoint_2D(g, 0, x, y);
      // Hands the geometry over to the feature, so destroying the feature frees both and g must
      // not be destroyed on its own.
      OGR_F_SetGeometryDirectly(f, g);
      EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
      OGR_F_Destroy(f);
    }
    // Closing writes the shapefile out; the copy below reads it from disk and must not start
    // earlier.
    GDALClose(ds);
    if (!fs::exists(path("work.mdb"))) {
      ComPtr<IWorkspaceFactory> factory;
      EXPECT_HR(S_OK, orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal,
                                                                    factory.put()));
      ComPtr<IWorkspaceName> wsname;
      EXPECT_HR(S_OK, factory->Create(Bstr(folder_.dir()), Bstr(u"work.mdb"), nullptr, 0, wsname.put()));
    }
    ComPtr<IGeoProcessor> gp;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid,
                                     gp.put_void()));
    ComPtr<IVariantArray> args;
    CoCreateInstance(CLSID_VarArray, nullptr, CLSCTX_INPROC_SERVER, IVariantArray::iid, args.put_void());
    args->Add(*Variant(shp.c_str()).get());
    args->Add(*Variant(path("work.mdb/" + name).c_str()).get());
    ComPtr<IGeoProcessorResult> result;
    EXPECT_HR(S_OK, gp->Execute(Bstr(u"CopyFeatures_management"), args.get(), nullptr, result.put()));
    return path("work.mdb/" + name);
  }

  // A float GeoTIFF in EPSG:4326 of cols x rows cells of `size` degrees from
  // (x0, y0) at the top left, with f(col, row) in each cell.
  std::string raster(const std::string& name, int cols, int rows, double x0, double y0, double size,
                     const std::function<double(int, int)>& f) {
    GDALAllRegister();
    const std::string file = path(name);
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), file.c_str(), cols, rows, 1, GDT_Float32, nullptr);
    // GDAL's order of corner and steps: a cell's top left corner lies at x0 + col * size, y0 - row
    // * size. The row step is negative because rows run from north to south; with x0 = 10, y0 =
    // 45.5 and size 0.05, a raster of 20 x 20 cells reaches 11 E and 44.5 N.
    double gt[6] = {x0, size, 0, y0, 0, -size};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    GDALSetSpatialRef(ds, srs);
    OSRRelease(srs);
    // The cast stands before the multiplication, so the product is computed in size_t and not in
    // int.
    std::vector<float> cells(std::size_t(cols) * rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) cells[std::size_t(r) * cols + c] = static_cast<float>(f(c, r));
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, cols, rows, cells.data(), cols, rows,
                           GDT_Float32, 0, 0),
              CE_None);
    // Flushes the cells to the file, which the tool opens later by its path.
    GDALClose(ds);
    return file;
  }

  // Asks the tool for a new list, so values and flags left by an earlier validation are not
  // carried over.
  ComPtr<IArray> parameters() {
    ComPtr<IArray> list;
    EXPECT_HR(S_OK, tool_->get_ParameterInfo(list.put()));
    return list;
  }

  // Checks the HRESULT on the way, so a test names the failure it expects. A broken rule still
  // counts as S_OK and shows in the messages; E_FAIL stands for a validation that could not go on.
  std::vector<Message> validate(IArray* values, HRESULT expected = S_OK, bool update = true) {
    ComPtr<IGPMessages> m;
    EXPECT_HR(expected, tool_->Validate(values, update ? VARIANT_TRUE : VARIANT_FALSE, env_.get(), m.put()));
    return messages_of(m.get());
  }

  struct RunOutcome {
    HRESULT hr;
    std::vector<Message> messages;
  };
  // Collects the messages whether or not the run succeeds, since a failing run reports its reason
  // through them. Validation is not called here, so a test that skips it shows what the run finds
  // by itself.
  RunOutcome execute(IArray* values, ITrackCancel* track = nullptr) {
    ComPtr<IGPMessages> m;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_GPMessages, nullptr, CLSCTX_INPROC_SERVER, IGPMessages::iid, m.put_void()));
    RunOutcome out;
    out.hr = tool_->Execute(values, track, env_.get(), m.get());
    out.messages = messages_of(m.get());
    return out;
  }
  bool temp_is_empty() const { return fs::is_empty(temp_); }
  // The host's two switches are as a test set them: overwrite off, add on.
  void expect_host_switches_restored() {
    // Both variables start as the opposite of what is expected, so a getter that writes nothing
    // fails the check.
    VARIANT_BOOL overwrite = VARIANT_TRUE, add = VARIANT_FALSE;
    settings_->get_OverwriteOutput(&overwrite);
    settings_->get_AddOutputsToMap(&add);
    EXPECT_FALSE(overwrite);
    EXPECT_TRUE(add);
  }

  // The values of a run over a 1000 x 400 m block of points in UTM 33N.
  ComPtr<IArray> block_run(const std::string& cell) {
    // The first two points span 1000 x 400 m and the third lies inside. The shapefile's presence
    // shows that the class was already made in this test, so a loop over cases does not copy it a
    // second time.
    const std::string input = fs::exists(path("block_src.shp"))
                                  ? path("work.mdb/block")
                                  : point_class("block", {{500000, 5000000}, {501000, 5000400}, {500300, 5000100}});
    ComPtr<IArray> values = parameters();
    set(values.get(), "in_extent", input);
    set(values.get(), "date", "6/1/2007");
    set(values.get(), "out_features", path("lines.shp"));
    set(values.get(), "magnetic_field", "Declination(Decimal Degrees)");
    set(values.get(), "cell_size", cell);
    set(values.get(), "isoline_interval", "0.001");
    return values;
  }

  // Destroyed after the members below it, so the folder outlasts the COM pointers to the tool and
  // its environment.
  drav::testing::PrivateFolder folder_{"isoline-test"};
  std::string temp_;
  ComPtr<IGPFunction> tool_;
  ComPtr<IGPEnvironmentManager> env_;
  ComPtr<IGeoProcessorSettings> settings_;
};

// ---------------------------------------------------------------- identity and parameters

TEST_F(Isolines, IdentityAndNullOutPointers) {
  Bstr name, display, help, metadata;
  EXPECT_HR(S_OK, tool_->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "MagneticIsolines");
  EXPECT_HR(S_OK, tool_->get_DisplayName(display.put()));
  EXPECT_EQ(display.utf8(), "Magnetic Isolines");
  EXPECT_HR(S_OK, tool_->get_HelpFile(help.put()));
  EXPECT_EQ(help.utf8(), "DRAVPlintorTools_TOC.chm");
  EXPECT_HR(S_OK, tool_->get_MetadataFile(metadata.put()));
  EXPECT_EQ(metadata.utf8(), "MagneticIsolines_Plintor.xml");
  LONG context = 0;
  EXPECT_HR(S_OK, tool_->get_HelpContext(&context));
  EXPECT_EQ(context, 41010001);
  ComPtr<IUID> dialog;
  // Having no dialog of its own is S_OK with a null pointer, not an error.
  EXPECT_HR(S_OK, tool_->get_DialogCLSID(dialog.put()));
  EXPECT_FALSE(dialog);
  ComPtr<IUnknown> renderer;
  EXPECT_HR(E_NOTIMPL, tool_->GetRenderer(nullptr, renderer.put()));

  EXPECT_HR(E_POINTER, tool_->get_Name(nullptr));
  EXPECT_HR(E_POINTER, tool_->get_DisplayName(nullptr));
  EXPECT_HR(E_POINTER, tool_->get_ParameterInfo(nullptr));
  EXPECT_HR(E_POINTER, tool_->get_DialogCLSID(nullptr));
  EXPECT_HR(E_POINTER, tool_->get_FullName(nullptr));
  EXPECT_HR(E_POINTER, tool_->get_HelpContext(nullptr));
  // These two getters accept a null out pointer, unlike the ones checked just above.
  EXPECT_HR(S_OK, tool_->get_HelpFile(nullptr));
  EXPECT_HR(S_OK, tool_->get_MetadataFile(nullptr));
  EXPECT_TRUE(tool_.as<IWMMIsolineGPFunction>());
}

TEST_F(Isolines, CanBeAggregatedAndWorksInsideItsOuterObject) {
  EXPECT_TRUE(drav::testing::aggregates(drav::measure::CreateWMMIsolineGPFunction, IGPFunction::iid));
  EXPECT_TRUE(drav::testing::aggregates(drav::measure::CreateWMMIsolineGPFunction, IWMMIsolineGPFunction::iid));
  ComPtr<IGPFunction> tool =
      drav::testing::make_aggregated(drav::measure::CreateWMMIsolineGPFunction).as<IGPFunction>();
  ASSERT_TRUE(tool);
  Bstr name;
  EXPECT_HR(S_OK, tool->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "MagneticIsolines");
}

TEST_F(Isolines, TwelveParametersInOrderWithTheirKindsAndInitialValues) {
  // The position in this table is the index that validation messages use, such as 7 for cell_size.
  // A null value means that the initial text is not compared in the loop; the date's is worked out
  // further down.
  const struct {
    const char* name;
    const char* display;
    halvexGPParameterDirection direction;
    halvexGPParameterType type;
    const char* value;
  } expected[] = {
      {"in_extent", "Input Extent Feature Class or Raster", halvexGPParameterDirectionInput,
       halvexGPParameterTypeRequired, ""},
      {"where_clause", "Input Extent Selection Set", halvexGPParameterDirectionInput, halvexGPParameterTypeOptional,
       ""},
      {"altitude", "Altitude", halvexGPParameterDirectionInput, halvexGPParameterTypeRequired, "0"},
      {"altitude_unit", "Altitude Unit", halvexGPParameterDirectionInput, halvexGPParameterTypeRequired, "Meters"},
      {"date", "Date", halvexGPParameterDirectionInput, halvexGPParameterTypeRequired, nullptr},
      {"out_features", "Output Feature Class", halvexGPParameterDirectionOutput, halvexGPParameterTypeRequired, ""},
      {"magnetic_field", "Magnetic Field Parameter", halvexGPParameterDirectionInput, halvexGPParameterTypeRequired,
       "Choose One"},
      {"cell_size", "Raster Cell Size", halvexGPParameterDirectionInput, halvexGPParameterTypeRequired, ""},
      {"base_value", "Base Value", halvexGPParameterDirectionInput, halvexGPParameterTypeOptional, ""},
      {"isoline_interval", "Interval", halvexGPParameterDirectionInput, halvexGPParameterTypeOptional, ""},
      {"isoline_values", "Isoline Values", halvexGPParameterDirectionInput, halvexGPParameterTypeOptional, ""},
      {"derived_features", "Derived Feature Class or Layer", halvexGPParameterDirectionOutput,
       halvexGPParameterTypeDerived, ""},
  };
  ComPtr<IArray> first = parameters(), second = parameters();
  LONG n = 0;
  first->get_Count(&n);
  // Stops the test if the count is off, because the loop reads the table at the same index as the
  // list.
  ASSERT_EQ(n, 12);
  EXPECT_NE(first.get(), second.get());
  for (LONG i = 0; i < n; ++i) {
    SCOPED_TRACE(expected[i].name);
    ComPtr<IGPParameter> p = parameter(first.get(), i);
    Bstr name, display;
    p->get_Name(name.put());
    p->get_DisplayName(display.put());
    halvexGPParameterDirection direction;
    halvexGPParameterType type;
    p->get_Direction(&direction);
    p->get_ParameterType(&type);
    VARIANT_BOOL enabled = VARIANT_FALSE, altered = VARIANT_TRUE;
    p->get_Enabled(&enabled);
    p->get_Altered(&altered);
    EXPECT_EQ(name.utf8(), expected[i].name);
    EXPECT_EQ(display.utf8(), expected[i].display);
    EXPECT_EQ(direction, expected[i].direction);
    EXPECT_EQ(type, expected[i].type);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(altered) << "a new parameter is not altered by the user";
    if (expected[i].value) {
      EXPECT_EQ(text(p.get()), expected[i].value);
    }
    // Two calls must give separate parameter objects; a shared one would carry a value set in one
    // list into the other.
    EXPECT_FALSE(orvane::com::same_object(p.get(), parameter(second.get(), i).get()));
  }

  // The date is today's in UTC, without leading zeros.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions. to_string adds no leading
  // zeros, so 1 June 2007 would read 6/1/2007.
  EXPECT_EQ(text(parameter(first.get(), "date").get()),
            std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_year + 1900));

  // The output and the derived output share their type and domain.
  ComPtr<IGPParameter> out = parameter(first.get(), "out_features"),
                       derived = parameter(first.get(), "derived_features");
  ComPtr<IGPDataType> t1, t2;
  ComPtr<IGPDomain> d1, d2;
  out->get_DataType(t1.put());
  derived->get_DataType(t2.put());
  out->get_Domain(d1.put());
  derived->get_Domain(d2.put());
  EXPECT_TRUE(orvane::com::same_object(t1.get(), t2.get()));
  EXPECT_TRUE(orvane::com::same_object(d1.get(), d2.get()));
  ComPtr<IGPStringList> depends;
  derived->get_Dependencies(depends.put());
  ASSERT_TRUE(depends);
  Bstr on;
  depends->get_Element(0, on.put());
  EXPECT_EQ(on.utf8(), "out_features");

  // The coded domains: nine fields without the prompt, twelve units without
  // "Inches".
  const auto codes = [&](const char* name) {
    ComPtr<IGPDomain> d;
    parameter(first.get(), name)->get_Domain(d.put());
    ComPtr<IGPCodedValueDomain> coded = d.as<IGPCodedValueDomain>();
    std::vector<std::string> out_codes;
    LONG count = 0;
    coded->get_CodeCount(&count);
    for (LONG i = 0; i < count; ++i) {
      Bstr b;
      coded->get_Name(i, b.put());
      out_codes.push_back(b.utf8());
    }
    return out_codes;
  };
  const std::vector<std::string> fields = codes("magnetic_field"), units = codes("altitude_unit");
  EXPECT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields.back(), "Grid Variation(Decimal Degrees)");
  // "Choose One" is the parameter's initial text but must not be among the choices its domain
  // offers.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "Choose One"), 0);
  // The whole vector is compared, so the order of the units counts as well as their names.
  EXPECT_EQ(units, (std::vector<std::string>{"Unknown", "Points", "Feet", "Yards", "Miles", "Nautical miles",
                                             "Millimeters", "Centimeters", "Meters", "Kilometers", "Decimal degrees",
                                             "Decimeters"}));
}

// "Inches" has code 1 although the tool's unit domain leaves it out. The match is case-sensitive,
// as "meters" shows, and a name that is not found must leave the caller's -7 as it was.
TEST(IsolineUnits, UnitCodesByExactName) {
  const struct {
    const char* name;
    HRESULT hr;
    LONG code;
  } cases[] = {{"Nautical miles", S_OK, 6}, {"Inches", S_OK, 1}, {"Meters", S_OK, 9}, {"Decimeters", S_OK, 12},
               {"", E_FAIL, -7},           {"meters", E_FAIL, -7}, {"Nautical Miles", E_FAIL, -7}};
  for (auto& c : cases) {
    LONG code = -7;
    EXPECT_HR(c.hr, drav::measure::GetUnitCodeFromName(Bstr(c.name), &code)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

// ---------------------------------------------------------------- validation

TEST_F(Isolines, ValidationOfTheParameterCountAndTheContourLevels) {
  ComPtr<IArray> values = parameters();
  std::vector<Message> m = validate(values.get());
  // Validation leaves one message for each parameter, of the empty type where there is nothing to
  // say, so m[i] belongs to parameter i and the checks can index directly.
  ASSERT_EQ(m.size(), 12u) << all(m);
  // Index 8 is base_value, where a missing interval and a missing value list are reported
  // together.
  EXPECT_EQ(m[8].type, halvexGPMessageTypeError);
  EXPECT_EQ(m[8].code, -5171966);
  EXPECT_EQ(m[8].text, "Insufficient data: Either Interval or Value List must be specified to generate isolines");

  set(values.get(), "isoline_values", "1;2");
  m = validate(values.get());
  EXPECT_NE(m[8].type, halvexGPMessageTypeError) << all(m);

  // A thirteenth value: the count error is appended and validation goes on.
  values->Add(parameter(parameters().get(), 0).get());
  // A parameter from another list brings the count to 13. Its error stands behind the first twelve
  // messages, hence index 12.
  m = validate(values.get());
  ASSERT_EQ(m.size(), 13u) << all(m);
  EXPECT_EQ(m[12].code, 2);
  EXPECT_EQ(m[12].text, "More than twelve parameters.");
}

TEST_F(Isolines, DefaultCellSizeIsAFiftiethOfTheShorterSideAndCoarseGridsAreWarned) {
  set_output_coordinate_system("32633");
  // The points span 1000 m by 400 m in a metre system, so the shorter side is 400 and the default
  // cell size is 400 / 50 = 8.
  const std::string input = point_class("block", {{500000, 5000000}, {501000, 5000400}});
  {
    ComPtr<IArray> values = parameters();
    set(values.get(), "in_extent", input);
    std::vector<Message> m = validate(values.get());
    EXPECT_EQ(text(parameter(values.get(), "cell_size").get()), "8") << all(m);
    EXPECT_NE(m[0].type, halvexGPMessageTypeError) << all(m);
    // The output is named beside the input, and the derived output follows.
    EXPECT_EQ(text(parameter(values.get(), "out_features").get()), path("work.mdb/MagneticIsolines"));
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // For a point class the altitude comes from this parameter, so it stays enabled; a raster
    // input switches it off.
    parameter(values.get(), "altitude")->get_Enabled(&enabled);
    EXPECT_TRUE(enabled);
    // Validation leaves the host's overwrite switch alone.
    VARIANT_BOOL overwrite = VARIANT_TRUE;
    settings_->get_OverwriteOutput(&overwrite);
    EXPECT_FALSE(overwrite);
  }
  // With 0.5 the grid has 1000 / 0.5 = 2,000 columns and 400 / 0.5 = 800 rows, so 1,600,000 points
  // against a limit of 1,000,000. The warning starts below 25 cells, which is why exactly 25
  // passes.
  const struct {
    const char* cell;
    halvexGPMessageType type;
    const char* says;
  } cases[] = {
      {"20", halvexGPMessageTypeWarning, "Coarse intermediate raster (less the 25 cells)"},  // 400 / 20 = 20 cells
      {"16", halvexGPMessageTypeEmpty, ""},                                                  // exactly 25 cells
      {"0.5", halvexGPMessageTypeError, "exceeds the limit of 1,000,000 points: choose a cell size of at least"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cell);
    ComPtr<IArray> values = parameters();
    set(values.get(), "in_extent", input);
    set(values.get(), "cell_size", c.cell);
    set(values.get(), "out_features", path("mine.shp"));
    std::vector<Message> m = validate(values.get());
    EXPECT_EQ(m[7].type, c.type) << all(m);
    // An empty text is found at position 0 of whatever message there is, so for the case without a
    // complaint the type is the real check.
    EXPECT_NE(m[7].text.find(c.says), std::string::npos) << m[7].text;
    // The output the user chose stays, and the derived output copies it.
    EXPECT_EQ(text(parameter(values.get(), "out_features").get()), path("mine.shp"));
    EXPECT_EQ(text(parameter(values.get(), "derived_features").get()), path("mine.shp"));
  }
}

TEST_F(Isolines, ExtentRulesNeedAnOutputCoordinateSystemOfTheSameGeographicSystem) {
  const std::string input = point_class("block", {{500000, 5000000}, {501000, 5000400}});
  // One list serves three attempts. Setting in_extent again gives the later ones a freshly altered
  // input, whatever the earlier validation did to its flags.
  ComPtr<IArray> values = parameters();
  set(values.get(), "in_extent", input);
  // Neither environment gives a coordinate system, and there is no map.
  validate(values.get(), E_FAIL);
  // This failure gives no message to look at; the reason travels as the COM error description
  // reported by the lookup of the output system.
  EXPECT_NE(orvane::com::to_utf8(orvane::com::current_error_description()).find("outputCoordinateSystem"),
            std::string::npos);

  // British National Grid lies on another datum than UTM 33N's WGS 1984.
  set_output_coordinate_system("27700");
  set(values.get(), "in_extent", input);
  std::vector<Message> m = validate(values.get());
  EXPECT_EQ(m[0].type, halvexGPMessageTypeError);
  EXPECT_EQ(m[0].code, -5171966);
  EXPECT_EQ(m[0].text, "The input GCS is different from that expected from the output");

  // Geographic WGS 1984 shares the input's.
  set_output_coordinate_system("4326");
  set(values.get(), "in_extent", input);
  // The input is projected and the output geographic, but the rule looks at the geographic system
  // under both, which is WGS 1984 here.
  m = validate(values.get());
  EXPECT_NE(m[0].type, halvexGPMessageTypeError) << all(m);
}

TEST_F(Isolines, DatesOutsideTheModelAndGridVariationWithoutLambertAreRefused) {
  // The first case sits on the lower end of the model's range and passes. Grid variation needs a
  // Lambert output: UTM zone 33N is refused, Lambert-93 is accepted.
  const struct {
    const char* output_cs;
    const char* date;
    const char* field;
    LONG index;  // -1: no error
    const char* says;
  } cases[] = {
      {"32633", "1/1/2005", "Declination(Decimal Degrees)", -1, ""},
      {"32633", "12/31/2010", "Declination(Decimal Degrees)", 4,
       "Invalid Date Parameter: Value not within model range"},
      {"32633", "6/1/2007", "Grid Variation(Decimal Degrees)", 6,
       "Invalid Magnetic Field: Chosen coordinate sytem is not Lambert."},
      {"2154", "6/1/2007", "Grid Variation(Decimal Degrees)", -1, ""},  // RGF93 / Lambert-93
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.field + " in " + c.output_cs);
    set_output_coordinate_system(c.output_cs);
    ComPtr<IArray> values = parameters();
    set(values.get(), "date", c.date);
    set(values.get(), "magnetic_field", c.field);
    set(values.get(), "isoline_interval", "1");
    std::vector<Message> m = validate(values.get());
    // in_extent is left empty in these cases, so the extent rules do not run and message 0 may
    // hold an error of its own. The loop therefore judges indexes 4 and 6, the date and the field,
    // and passes over the rest.
    for (LONG i = 0; i < static_cast<LONG>(m.size()); ++i) {
      if (i == c.index) {
        EXPECT_EQ(m[i].type, halvexGPMessageTypeError) << all(m);
        EXPECT_EQ(m[i].code, -5171966);
        EXPECT_EQ(m[i].text, c.says);
      } else if (i == 4 || i == 6) {
        EXPECT_NE(m[i].type, halvexGPMessageTypeError) << all(m);
      }
    }
  }
}

// ---------------------------------------------------------------- runs

TEST_F(Isolines, ARunOverPointsDrawsContoursAtTheLevelsAndLeavesNothingBehind) {
  // The contours are read back with ogrinfo, so its absence is reported before the run is
  // prepared.
  if (command("command -v ogrinfo").empty()) DRAV_MISSING_TOOL("ogrinfo (gdal-bin) is needed");
  set_output_coordinate_system("32633");
  // Both switches are put in the position that expect_host_switches_restored looks for. The second
  // run below also depends on overwriting being off.
  settings_->put_OverwriteOutput(VARIANT_FALSE);
  settings_->put_AddOutputsToMap(VARIANT_TRUE);
  // Points over 400 by 200 km around 15 E 45 N.
  const std::string input = point_class("spread", {{300000, 4900000}, {700000, 5100000}, {500000, 5000000}});
  // At 5000 m the grid is 80 x 40 = 3,200 points; 40 cells along the shorter side are above the 25
  // below which a warning comes.
  ComPtr<IArray> values = parameters();
  set(values.get(), "in_extent", input);
  set(values.get(), "date", "6/1/2007");
  set(values.get(), "out_features", path("declination.shp"));
  set(values.get(), "magnetic_field", "Declination(Decimal Degrees)");
  set(values.get(), "cell_size", "5000");
  set(values.get(), "isoline_values", "2.2;2.35;2.5");
  std::vector<Message> checked = validate(values.get());
  for (auto& m : checked) EXPECT_NE(m.type, halvexGPMessageTypeError) << all(checked);

  RunOutcome run = execute(values.get());
  ASSERT_HR(S_OK, run.hr) << all(run.messages);
  // Keeping the informative messages alone fixes the steps' order and wording and lets messages of
  // other types pass. Step 2 is announced although the input here is a point class.
  std::vector<std::string> progress;
  for (auto& m : run.messages)
    if (m.type == halvexGPMessageTypeInformative) progress.push_back(m.text);
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "1. Getting Input FeatureClass, Raster or Layer...", "2. Converting Raster to Point...",
                          "3. Adding WMM field to shapefile...", "4. Calculating the WMM values...",
                          "5. Converting point to raster...", "6. Creating the contours...", "  Finished."}))
      << all(run.messages);

  // Every line lies at one of the asked levels; the field spans them all.
  const std::map<double, int> found = levels(path("declination.shp"));
  std::set<double> seen;
  for (auto [level, count] : found) seen.insert(level);
  // Equality of the sets works in both directions: no other level was drawn, and each of the three
  // has at least one line. The levels are compared as doubles without a tolerance.
  EXPECT_EQ(seen, (std::set<double>{2.2, 2.35, 2.5}))
      << command("ogrinfo -ro -al -q '" + path("declination.shp") + "'");

  // The run's own datasets are gone and the host's switches are as they were.
  EXPECT_TRUE(temp_is_empty());
  expect_host_switches_restored();

  // A second run over an existing output is refused while the host does not
  // allow overwriting, and allowed once it does.
  run = execute(values.get());
  // The same list is executed again without being validated, so the refusal has to come from the
  // contour step of the run.
  EXPECT_TRUE(FAILED(run.hr));
  EXPECT_NE(all(run.messages).find("Cannot create the contours."), std::string::npos) << all(run.messages);
  EXPECT_NE(all(run.messages).find("already exists"), std::string::npos) << all(run.messages);
  settings_->put_OverwriteOutput(VARIANT_TRUE);
  run = execute(values.get());
  EXPECT_HR(S_OK, run.hr) << all(run.messages);
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Isolines, AFailingStepFailsTheRunWithItsMessageAndRestoresTheHost) {
  set_output_coordinate_system("32633");
  settings_->put_OverwriteOutput(VARIANT_FALSE);
  settings_->put_AddOutputsToMap(VARIANT_TRUE);
  // A case changes one value of a list that would otherwise run. An empty reason in the last
  // column is found in whatever text there is, so the unknown unit is judged by the step's message
  // alone.
  const struct {
    const char* what;
    std::function<void(IArray*)> change;
    const char* error;
    const char* why;
  } cases[] = {
      {"output folder missing", [&](IArray* v) { set(v, "out_features", path("no/such/folder/lines.shp")); },
       "Cannot create the contours.", "does not exist"},
      {"grid too large", [&](IArray* v) { set(v, "cell_size", "0.5"); },
       "Cannot get Input FeatureClass, Raster or Layer.",
       "The grid of 2,000 x 800 = 1,600,000 points exceeds the limit of 1,000,000 points"},
      {"unknown unit", [&](IArray* v) { set(v, "altitude_unit", "Furlongs"); }, "Cannot calculate the WMM.", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for the case, so the previous change is gone. At cell size 8 the block has 125 x
    // 50 = 6,250 points, well inside the limit.
    ComPtr<IArray> values = block_run("8");
    c.change(values.get());
    // Nothing was validated before this call, so the grid case shows that the run checks the limit
    // on its own account.
    RunOutcome run = execute(values.get());
    EXPECT_TRUE(FAILED(run.hr)) << all(run.messages);
    // back() below is undefined on an empty vector, so the test stops here if the run said
    // nothing.
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back().type, halvexGPMessageTypeError);
    EXPECT_EQ(run.messages.back().code, -5171966);
    // The failed step's general message must come last; the specific reason is looked for anywhere
    // in the list.
    EXPECT_EQ(run.messages.back().text, c.error) << all(run.messages);
    EXPECT_NE(all(run.messages).find(c.why), std::string::npos) << all(run.messages);
    EXPECT_TRUE(temp_is_empty());
    expect_host_switches_restored();
  }
}

TEST_F(Isolines, ATrackerThatCannotAnswerAbortsBeforeAnything) {
  set_output_coordinate_system("32633");
  ComPtr<IArray> values = block_run("8");
  // The count of 0 does not matter, since a failing Continue returns before it is read. The tool
  // must answer its E_FAIL with E_ABORT and stop before its first progress message.
  ComPtr<Tracker> broken = orvane::com::make_object<Tracker>(0, true);
  RunOutcome run = execute(values.get(), broken.get());
  EXPECT_HR(E_ABORT, run.hr);
  EXPECT_TRUE(run.messages.empty()) << all(run.messages);
  EXPECT_TRUE(temp_is_empty());
}

TEST_F(Isolines, RasterInputComputesEachPointAtItsOwnAltitude) {
  if (command("command -v ogrinfo").empty()) DRAV_MISSING_TOOL("ogrinfo (gdal-bin) is needed");
  set_output_coordinate_system("4326");
  // 20 x 20 cells of 0.05 degrees near 45 N 10 E whose values, the
  // altitudes in kilometres, climb from 0 to 190 from west to east. The
  // total intensity falls by some 4,000 nT over that climb, against some
  // 100 nT of change over the ground at one altitude.
  const std::string input = raster("heights.tif", 20, 20, 10.0, 45.5, 0.05, [](int c, int) { return c * 10.0; });
  ComPtr<IArray> values = parameters();
  set(values.get(), "in_extent", input);
  set(values.get(), "altitude_unit", "Kilometers");
  set(values.get(), "date", "6/1/2007");
  set(values.get(), "out_features", path("intensity.shp"));
  set(values.get(), "magnetic_field", "Total Intensity(nanoTesla)");
  set(values.get(), "cell_size", "0.05");
  set(values.get(), "isoline_interval", "500");
  // The raster is 1 degree wide, so a cell size of 0.05 makes 20 cells and a coarse raster warning
  // may come. The loop below rules out errors and lets warnings pass.
  std::vector<Message> checked = validate(values.get());
  VARIANT_BOOL enabled = VARIANT_TRUE;
  parameter(values.get(), "altitude")->get_Enabled(&enabled);
  EXPECT_FALSE(enabled) << "a raster gives the altitudes";
  for (auto& m : checked) EXPECT_NE(m.type, halvexGPMessageTypeError) << all(checked);

  RunOutcome run = execute(values.get());
  ASSERT_HR(S_OK, run.hr) << all(run.messages);
  const std::map<double, int> found = levels(path("intensity.shp"));
  // A fall of some 4,000 nT holds about 4,000 / 500 = 8 levels, while 100 nT of change over the
  // ground could cross one at most. Six levels therefore show that the cells' own altitudes were
  // used, with room for the approximate figures.
  EXPECT_GE(found.size(), 6u) << command("ogrinfo -ro -al -q '" + path("intensity.shp") + "'");
  // With no base value given, the levels are expected at whole multiples of the interval. Such
  // numbers are exact in a double, so the remainder can be compared with 0 directly.
  for (auto [level, count] : found) EXPECT_EQ(std::fmod(level, 500.0), 0.0) << level;
  EXPECT_TRUE(temp_is_empty());
}

}  // namespace
