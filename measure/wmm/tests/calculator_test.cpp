// The magnetic calculator tool: its parameters, validation messages at their
// parameter's index, and a run that writes the magnetic elements of point
// features into new fields of an output feature class.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include <drav/testing/aggregation.h>
#include <orvane/com/object.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/os/registry.h>

#include <Ondrel/measure.h>

#include "drav/measure/MagneticClasses.h"
#include <cpl_conv.h>

#include "test_support.h"  // the geoprocessing tests' shapefile writer and command runner

namespace {

using gptest::Bstr;
using gptest::ComPtr;
using gptest::Variant;

// Drives the calculator tool through its COM interfaces as a host would. The fixture sets up a
// private install folder with the magnetic model, then the tool, one parameter list and an
// environment manager; tests put text values into the list, validate or execute, and read messages
// by index. Point inputs go from a shapefile into a personal geodatabase through the platform's
// copy tool, and computed fields are read back with ogrinfo and compared with the magnetic
// utility. The list is shared within a test, so a value stays until it is replaced.
template <typename T>
ComPtr<T> create(REFCLSID clsid) {
  ComPtr<T> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::iid, p.put_void()));
  return p;
}

ComPtr<IGPParameter> parameter(IArray* list, const char* name) {
  LONG n = 0;
  list->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IUnknown> e;
    list->get_Element(i, e.put());
    auto p = e.as<IGPParameter>();
    Bstr pn;
    p->get_Name(pn.put());
    if (pn.utf8() == name) return p;
  }
  // Records the failure without ending the test. Names must match exactly, including the space
  // inside "Output_Vertical _Intensity_Field".
  ADD_FAILURE() << "no parameter " << name;
  return {};
}

// Gives a parameter a value made by its own data type from a text, as a
// host does when the user types it.
void set(IArray* list, const char* name, const std::string& text) {
  auto p = parameter(list, name);
  ComPtr<IGPDataType> type;
  // A failed assertion leaves this helper, not the test that called it, so the test goes on with
  // the parameter's old value.
  ASSERT_HR(S_OK, p->get_DataType(type.put()));
  ComPtr<IGPValue> v;
  ASSERT_HR(S_OK, type->CreateValue(Bstr(text), v.put())) << name << " = " << text;
  auto e = p.as<IGPParameterEdit>();
  e->putref_Value(v.get());
  e->put_Altered(VARIANT_TRUE);
}

std::string message_at(IGPMessages* m, LONG i) {
  ComPtr<IGPMessage> msg;
  // A missing index gives a readable marker, so a comparison fails with a text and no null message
  // is used.
  if (FAILED(m->GetMessage(i, msg.put())) || !msg) return "<none>";
  Bstr t;
  msg->get_Description(t.put());
  return t.utf8();
}

std::string all(IGPMessages* m) {
  LONG n = 0;
  m->get_Count(&n);
  std::string s;
  for (LONG i = 0; i < n; ++i) s += message_at(m, i) + "\n";
  return s;
}

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model file goes under bin of a private install folder, and the registry's InstallDir is
    // pointed there before the tool is created.
    const std::string install = folder_.dir() + "/install/";
    std::filesystem::create_directories(install + "bin");
    std::filesystem::copy_file(WMM_XML_PATH, install + "bin/WMM.xml");
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install));
    ASSERT_HR(S_OK, drav::measure::CreateWMMCalculator(nullptr, IGPFunction::iid, tool_.put_void()));
    ASSERT_HR(S_OK, tool_->get_ParameterInfo(values_.put()));
    env_ = create<IGPEnvironmentManager>(CLSID_GPEnvironmentManager);
  }
  std::string path(const std::string& name) const { return folder_.dir() + "/" + name; }

  // Points in WGS 1984, with a double field "VAL", as feature class `name`
  // of the personal geodatabase work.mdb; the path the tools take.
  std::string points(const std::string& name, const std::vector<std::tuple<double, double, double>>& pts) {
    const std::string shp = path(name + ".shp");
    gptest::write_points(shp, pts);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    // A .prj file beside a shapefile holds the ESRI form of the definition, so the system is
    // converted before its text is written.
    OSRMorphToESRI(srs);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::ofstream(std::filesystem::path(shp).replace_extension(".prj")) << wkt;
    // GDAL allocated this text, so it has to go back through GDAL's own free function.
    CPLFree(wkt);
    OSRRelease(srs);
    // A test may ask for several point classes; the first call makes the geodatabase and later
    // ones add to it.
    if (!std::filesystem::exists(path("work.mdb"))) {
      ComPtr<IWorkspaceFactory> factory;
      orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put());
      ComPtr<IWorkspaceName> ws;
      EXPECT_HR(S_OK, factory->Create(Bstr(folder_.dir()), Bstr("work.mdb"), nullptr, 0, ws.put()));
    }
    const std::string fc = path("work.mdb/" + name);
    auto gp = gptest::geoprocessor();
    gptest::RunResult r = gptest::run(gp.get(), "CopyFeatures_management", {Variant(shp.c_str()), Variant(fc.c_str())});
    EXPECT_HR(S_OK, r.hr) << r.all();
    return fc;
  }

  ComPtr<IGPMessages> validate() {
    ComPtr<IGPMessages> m;
    // The update flag is set, as the tool looks at nothing without it. The HRESULT is kept aside
    // because S_OK and S_FALSE tell a pass from a refusal, while the messages are what is
    // returned.
    last_validate_ = tool_->Validate(values_.get(), VARIANT_TRUE, env_.get(), m.put());
    return m;
  }

  // Declared first and therefore destroyed last: the COM pointers below are released before the
  // folder goes.
  drav::testing::PrivateFolder folder_{"calculator-test"};
  ComPtr<IGPFunction> tool_;
  ComPtr<IArray> values_;
  ComPtr<IGPEnvironmentManager> env_;
  // Starts as a failure, so a check for S_OK or S_FALSE cannot succeed before validate has run.
  HRESULT last_validate_ = E_FAIL;
};

TEST_F(CalculatorTest, IdentityAndParameterList) {
  Bstr name, shown, help, meta;
  LONG context = 0;
  tool_->get_Name(name.put());
  tool_->get_DisplayName(shown.put());
  tool_->get_HelpFile(help.put());
  tool_->get_HelpContext(&context);
  tool_->get_MetadataFile(meta.put());
  EXPECT_EQ(name.utf8(), "MagneticCalculator");
  EXPECT_EQ(shown.utf8(), "Magnetic Calculator");
  EXPECT_EQ(help.utf8(), "DRAVPlintorTools_TOC.chm");
  EXPECT_EQ(context, 41010002);
  EXPECT_EQ(meta.utf8(), "MagneticCalculator_Plintor.xml");

  LONG count = 0;
  values_->get_Count(&count);
  // The count must hold before names are read at fixed positions up to 14.
  ASSERT_EQ(count, 15);
  std::vector<std::string> names;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> e;
    values_->get_Element(i, e.put());
    Bstr n;
    e.as<IGPParameter>()->get_Name(n.put());
    names.push_back(n.utf8());
  }
  EXPECT_EQ(names[0], "Input_Feature_Class");
  EXPECT_EQ(names[6], "Output_Declination_Field");
  EXPECT_EQ(names[12], "Output_Vertical _Intensity_Field");
  EXPECT_EQ(names[14], "Output_Grid_Variation_Field");

  // The unit choices: eleven, without kilometres and millimetres.
  ComPtr<IGPDomain> domain;
  parameter(values_.get(), "Linear_Unit")->get_Domain(domain.put());
  auto units = domain.as<IGPCodedValueDomain>();
  ASSERT_TRUE(units);
  LONG n = 0;
  units->get_CodeCount(&n);
  EXPECT_EQ(n, 11);
  for (LONG i = 0; i < n; ++i) {
    Bstr u;
    units->get_Name(i, u.put());
    EXPECT_NE(u.utf8(), "Kilometers");
    EXPECT_NE(u.utf8(), "Millimeters");
  }
  // Input and output share one point-only domain.
  ComPtr<IGPDomain> in_domain, out_domain;
  parameter(values_.get(), "Input_Feature_Class")->get_Domain(in_domain.put());
  parameter(values_.get(), "Output_Feature_Class")->get_Domain(out_domain.put());
  // Compares COM identity, so two equal but separate domains would fail.
  EXPECT_TRUE(orvane::com::same_object(in_domain.get(), out_domain.get()));
  // The date starts as today's.
  ComPtr<IGPValue> date;
  parameter(values_.get(), "Date")->get_Value(date.put());
  Bstr today;
  date->GetAsText(today.put());
  // Checks the form alone, such as 7/2/2007, so the result does not depend on the clock.
  EXPECT_TRUE(std::regex_match(today.utf8(), std::regex(R"(\d{1,2}/\d{1,2}/\d{4})"))) << today.utf8();
}

TEST_F(CalculatorTest, CanBeAggregatedAndWorksInsideItsOuterObject) {
  EXPECT_TRUE(drav::testing::aggregates(drav::measure::CreateWMMCalculator, IGPFunction::iid));
  EXPECT_TRUE(drav::testing::aggregates(drav::measure::CreateWMMCalculator, IWMMCalculator::iid));
  ComPtr<IGPFunction> tool = drav::testing::make_aggregated(drav::measure::CreateWMMCalculator).as<IGPFunction>();
  ASSERT_TRUE(tool);
  Bstr name;
  EXPECT_HR(S_OK, tool->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "MagneticCalculator");
}

TEST_F(CalculatorTest, ValidationPutsEachProblemAtItsParameter) {
  const std::string input = points("Points", {{10, 45, 100}});
  // Without the update flag nothing is looked at.
  ComPtr<IGPMessages> none;
  ASSERT_HR(S_OK, tool_->Validate(values_.get(), VARIANT_FALSE, env_.get(), none.put()));
  LONG n = -1;
  none->get_Count(&n);
  EXPECT_EQ(n, 0);

  // The indexes are those of the parameters: 3 is the altitude, which also takes the message about
  // an unknown unit, and 4 is the date. At 0.3048 m to the foot the second case stays just under
  // the upper limit; the third exceeds it by a millimetre.
  const struct {
    const char* unit;
    const char* altitude;
    const char* date;
    LONG index;           // -1: passes
    const char* message;  // at that index
  } cases[] = {
      {"Meters", "0 Meters", "6/1/2007", -1, ""},
      {"Feet", "3280839.895 Feet", "6/1/2007", -1, ""},  // 999,999.99 m
      {"Meters", "1000000.001 Meters", "6/1/2007", 3,
       "Invalid Altitude Parameter: value must be between 0.0 and 1,000,000.0 meters"},
      {"Unknown", "5 Meters", "6/1/2007", 3, "Altitude Units cannot be unknown. Must specify units."},
      {"Meters", "5 Meters", "1/1/2011", 4,
       "Invalid Date Parameter: value must be between Jan 1, 2005 and Dec 31, 2009"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.altitude) + " " + c.unit + " " + c.date);
    set(values_.get(), "Input_Feature_Class", input);
    set(values_.get(), "Linear_Unit", c.unit);
    set(values_.get(), "Altitude", c.altitude);
    set(values_.get(), "Date", c.date);
    ComPtr<IGPMessages> m = validate();
    if (c.index < 0) {
      EXPECT_HR(S_OK, last_validate_) << all(m.get());
      LONG count = 0;
      m->get_Count(&count);
      // A pass leaves progress texts too, so it is recognised by the last message and not by an
      // empty list.
      EXPECT_EQ(message_at(m.get(), count - 1), "  End Validating...");
    } else {
      EXPECT_HR(S_FALSE, last_validate_);
      EXPECT_EQ(message_at(m.get(), c.index), c.message) << all(m.get());
    }
  }

  // An existing output other than the input is refused.
  set(values_.get(), "Output_Feature_Class", points("Other", {{0, 0, 0}}));
  // The last case's date, 1/1/2011, is still set and out of range, so S_FALSE alone would say
  // little here; the text at index 5 shows that the output was refused as well.
  ComPtr<IGPMessages> m = validate();
  EXPECT_HR(S_FALSE, last_validate_);
  EXPECT_EQ(message_at(m.get(), 5), "Output feature class must be a new feature class and not an existing one.");
}

TEST_F(CalculatorTest, ARunWritesTheWantedElementsOfEveryPoint) {
  const std::vector<std::tuple<double, double, double>> pts = {{10, 45, 0}, {-105, 40, 0}, {150, -30, 0}};
  set(values_.get(), "Input_Feature_Class", points("Points", pts));
  set(values_.get(), "Output_Feature_Class", path("work.mdb/Out"));
  set(values_.get(), "Linear_Unit", "Feet");
  set(values_.get(), "Altitude", "1000 Feet");
  set(values_.get(), "Date", "7/2/2007");
  set(values_.get(), "Output_Declination_Field", "DECL");
  set(values_.get(), "Output_Total_Intensity_Field", "TOTAL");
  ComPtr<IGPMessages> v = validate();
  ASSERT_HR(S_OK, last_validate_) << all(v.get());

  auto settings = env_.as<IGeoProcessorSettings>();
  ASSERT_TRUE(settings);
  // The switch is put off before the run and read afterwards into a variable that starts as on, so
  // a changed setting and a getter that writes nothing would both show.
  settings->put_OverwriteOutput(VARIANT_FALSE);
  auto messages = create<IGPMessages>(CLSID_GPMessages);
  ASSERT_HR(S_OK, tool_->Execute(values_.get(), nullptr, env_.get(), messages.get())) << all(messages.get());
  EXPECT_NE(all(messages.get()).find("  Finished."), std::string::npos);
  VARIANT_BOOL overwrite = VARIANT_TRUE;
  settings->get_OverwriteOutput(&overwrite);
  EXPECT_EQ(overwrite, VARIANT_FALSE);  // the host's setting is given back

  // Every point's values, against the magnetic utility itself, read by GDAL.
  ComPtr<IWMMUtility> wmm;
  ASSERT_HR(S_OK, drav::measure::CreateWMMUtility(nullptr, IWMMUtility::iid, wmm.put_void()));
  const std::string listing = gptest::command("ogrinfo -ro -al -q '" + path("work.mdb") + "' Out");
  // Expects TOTAL right after DECL, so the two requested fields must be neighbours in the listing;
  // the groups capture their numbers.
  static const std::regex row(R"(DECL \(Real\) = ([-0-9.e+]+)\s+TOTAL \(Real\) = ([-0-9.e+]+))");
  std::vector<std::pair<double, double>> seen;
  for (std::sregex_iterator i(listing.begin(), listing.end(), row), end; i != end; ++i)
    seen.emplace_back(std::stod((*i)[1].str()), std::stod((*i)[2].str()));
  // Must hold before seen is indexed, since the loop below pairs the k-th row with the k-th input
  // point.
  ASSERT_EQ(seen.size(), pts.size()) << listing;
  double year = 0;
  Bstr none;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    auto [lon, lat, _] = pts[k];
    double d = 0, f = 0;
    VARIANT_BOOL refused = VARIANT_TRUE;
    // January to June have 181 days in 2007, so 2 July is day 183 and the year is 2007 + 183 /
    // 365, about 2007.5014. The run's altitude of 1000 feet is 1000 x 0.3048 = 304.8 metres below.
    year = 2007.0 + (182.0 + 1.0) / 365.0;  // 2 July is day 183 of 2007
    wmm->GetDeclination(lat, lon, year, 304.8, &d, none.put(), &refused);
    wmm->GetTotalIntensity(lat, lon, year, 304.8, &f, none.put(), &refused);
    EXPECT_NEAR(seen[k].first, d, 1e-6);
    EXPECT_NEAR(seen[k].second, f, 1e-3);
  }
}

TEST_F(CalculatorTest, AFailedRunReportsAnErrorAndAFailure) {
  // Makes the geodatabase exist, so that the run meets a missing feature class and not a missing
  // workspace.
  points("Points", {{1, 1, 1}});
  set(values_.get(), "Input_Feature_Class", path("work.mdb/Missing"));
  set(values_.get(), "Linear_Unit", "Meters");
  set(values_.get(), "Altitude", "0 Meters");
  set(values_.get(), "Date", "1/1/2006");
  auto messages = create<IGPMessages>(CLSID_GPMessages);
  // Executes without validating first, so the failure has to come from the run itself.
  const HRESULT hr = tool_->Execute(values_.get(), nullptr, env_.get(), messages.get());
  EXPECT_TRUE(FAILED(hr)) << all(messages.get());
  halvexGPMessageSeverity worst{};
  messages->get_MaxSeverity(&worst);
  EXPECT_EQ(worst, halvexGPMessageSeverityError) << all(messages.get());
}

}  // namespace
