// The magnetic utility: model files and what a load keeps, the input checks
// and their messages, output slots, the list computation, and the field
// itself against an independent implementation of the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include <drav/testing/aggregation.h>
#include <drav/testing/private_folder.h>
#include <drav/testing/required_tool.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>

#include <Ondrel/measure.h>

#include "drav/measure/MagneticClasses.h"
#include "drav/measure/WmmModel.h"
#include "reference_model.h"

namespace {

using drav::measure::kMagneticSkipValue;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// Binary mode keeps the bytes as they are in the file. A path that cannot be opened gives an empty
// string rather than an error, so a wrong path shows up only later, when the installed model turns
// out to be unusable.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A model file built from the block list given.
std::string model_file(const std::string& blocks) { return "<?xml version='1.0'?><WMMMODEL>" + blocks + "</WMMMODEL>"; }

// Gives each test its own install folder and points the InstallDir registry value at it, so a
// utility finds the model text the test put in bin/WMM.xml. Tests normally install a model first
// and then create the utility. A file replaced later is picked up by the same object only where
// its earlier load failed, as the retry test shows.
class WmmTest : public ::testing::Test {
 protected:
  // install_ ends in a slash because the other paths are made by plain concatenation. A failed
  // registry write is fatal here, and gtest then skips the test body, which would otherwise look
  // for the model in some other place.
  void SetUp() override {
    install_ = folder_.dir() + "/install/";
    std::filesystem::create_directories(install_ + "bin");
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install_));
  }
  // Truncation drops the whole of an earlier model, so a shorter text leaves no tail of the longer
  // one. The temporary stream closes at the end of the statement, which puts the file on disk
  // before a utility reads it.
  void install_model(const std::string& text) { std::ofstream(install_ + "bin/WMM.xml", std::ios::trunc) << text; }
  void install_published_model() { install_model(read_file(WMM_XML_PATH)); }

  // Creates the object without an outer object; the caller gets the only reference the test holds.
  ComPtr<IWMMUtility> utility() {
    ComPtr<IWMMUtility> u;
    EXPECT_HR(S_OK, drav::measure::CreateWMMUtility(nullptr, IWMMUtility::iid, u.put_void()));
    return u;
  }
  // The -1 start values match no range expected in these tests, so a call that reports success
  // without writing its outputs fails the comparison.
  static std::pair<double, double> range(IWMMUtility* u) {
    double lo = -1, hi = -1;
    EXPECT_HR(S_OK, u->GetYearRange(&lo, &hi));
    return {lo, hi};
  }
  // The field's north, east and down parts, inclination and declination at
  // a place, computed without a refusal.
  struct Field {
    // The slots start at 0 and not at kMagneticSkipValue, because a slot holding that value on
    // entry is left unwritten.
    double x = 0, y = 0, z = 0, inc = 0, dec = 0;
  };
  // Null pointers stand for results that are not wanted. The flag starts as VARIANT_TRUE so that
  // the check passes only if the call itself clears it. On a failure the refusal text is printed
  // with the check.
  static Field field(IWMMUtility* u, double lat, double lon, double t, double h) {
    Field f;
    Bstr message;
    VARIANT_BOOL refused = VARIANT_TRUE;
    EXPECT_HR(S_OK, u->ProcessMagneticElements(lat, lon, t, h, nullptr, nullptr, nullptr, nullptr, &f.x, &f.y, &f.z,
                                               nullptr, nullptr, &f.inc, &f.dec, nullptr, nullptr, message.put(),
                                               &refused));
    EXPECT_EQ(refused, VARIANT_FALSE) << message.utf8();
    return f;
  }
  // Declination at a place, or the message of a refusal.
  static std::string declination(IWMMUtility* u, double lat, double lon, double date, double alt, double* out) {
    // A refusal still returns S_OK from GetDeclination; only the flag and the message tell it
    // apart from a result. The empty string therefore means accepted, and the caller can check
    // through its own start value that out was not touched.
    Bstr message;
    VARIANT_BOOL refused = VARIANT_FALSE;
    EXPECT_HR(S_OK, u->GetDeclination(lat, lon, date, alt, out, message.put(), &refused));
    return refused == VARIANT_TRUE ? message.utf8() : "";
  }

  drav::testing::PrivateFolder folder_{"wmm-test"};
  std::string install_;
};

// The year range spans the COEFFICIENTS blocks in the file, while the terms come only from the
// block whose MINYEAR equals 2005 as a number. Blocks for 2000 to 2005 and 2005 to 2010 give the
// range 2000 to 2010, and '2005.0' counts as 2005. A lower-case element name is not matched, so
// its 1900 to 2100 does not widen the range.
TEST_F(WmmTest, ModelFilesSetTheRangeAndKeepOnlyThe2005Block) {
  // G and H are the terms at the epoch, GT and HT their change per year. At 2005.5 this G stands
  // at -29556.8 + 0.5 * 8.0 = -29552.8.
  const std::string row10 = "<T N='1' M='0' G='-29556.8' H='0' GT='8.0' HT='0'/>";
  const std::string row11 = "<T N='1' M='1' G='-1671.7' H='5079.8' GT='10.6' HT='-20.9'/>";
  const struct {
    const char* what;
    std::string file;
    double first, last;
    bool field;  // a non-zero field comes out at 2005.5
  } cases[] = {
      {"one block", model_file("<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'>" + row10 + row11 + "</COEFFICIENTS>"),
       2005, 2010, true},
      {"written 2005.0", model_file("<COEFFICIENTS MINYEAR='2005.0' MAXYEAR='2010.0'>" + row10 + "</COEFFICIENTS>"),
       2005, 2010, true},
      {"two blocks",
       model_file("<COEFFICIENTS MINYEAR='2000' MAXYEAR='2005'>" + row10 + "</COEFFICIENTS>" +
                  "<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'>" + row10 + "</COEFFICIENTS>"),
       2000, 2010, true},
      {"no 2005 block", model_file("<COEFFICIENTS MINYEAR='2005.5' MAXYEAR='2010'>" + row10 + "</COEFFICIENTS>"),
       2005.5, 2010, false},
      {"order above degree, other names",
       model_file("<coefficients MINYEAR='1900' MAXYEAR='2100'>" + row10 + "</coefficients>" +
                  "<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'><T N='1' M='2' G='5' H='5' GT='0' HT='0'/>"
                  "</COEFFICIENTS>"),
       2005, 2010, false},
  };
  // Each file gets a new utility, so no case can pass on a model loaded for the case before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install_model(c.file);
    auto u = utility();
    EXPECT_EQ(range(u.get()), std::make_pair(c.first, c.last));
    double total = 0;
    Bstr message;
    VARIANT_BOOL refused = VARIANT_TRUE;
    // The date 2005.5 lies inside the range of each case, including the one that begins exactly
    // there. A file without usable terms is thus not refused but computes a field of zero.
    ASSERT_HR(S_OK, u->GetTotalIntensity(10, 20, 2005.5, 0, &total, message.put(), &refused));
    EXPECT_EQ(refused, VARIANT_FALSE);
    // With no terms kept the sum is exactly zero, so the comparison needs no tolerance. The row
    // with order 2 above degree 1 ends up here too: the file loads, but the row adds nothing.
    EXPECT_EQ(total != 0.0, c.field) << total;
  }
}

TEST_F(WmmTest, AFileThatCannotBeUsedLeavesNoModelAndIsTriedAgain) {
  const struct {
    const char* what;
    std::string file;
    // S_FALSE marks a file that gives no model while GetYearRange still answers S_OK with an empty
    // range. The other codes are expected back from GetYearRange unchanged.
    HRESULT hr;
  } cases[] = {
      {"missing", "", S_FALSE},
      {"not well-formed", "<WMMMODEL><COEFFICIENTS>", S_FALSE},
      {"no model element", "<?xml version='1.0'?><OTHER/>", E_POINTER},
      {"block without MAXYEAR", model_file("<COEFFICIENTS MINYEAR='2005'/>"), E_POINTER},
      {"row without HT",
       model_file("<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'><T N='1' M='0' G='1' H='0' GT='0'/></COEFFICIENTS>"),
       E_POINTER},
      {"degree 13",
       model_file("<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'><T N='13' M='0' G='1' H='0' GT='0' HT='0'/>"
                  "</COEFFICIENTS>"),
       E_INVALIDARG},
      {"negative order in a dropped block",
       model_file("<COEFFICIENTS MINYEAR='1990' MAXYEAR='1995'><T N='1' M='-1' G='1' H='0' GT='0' HT='0'/>"
                  "</COEFFICIENTS>"),
       E_INVALIDARG},
      {"a number that does not read",
       model_file("<COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'><T N='1' M='0' G='1x' H='0' GT='0' HT='0'/>"
                  "</COEFFICIENTS>"),
       DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round ends with the published model in place, so it has to go before the next one. An
    // empty text in the table means no file at all, not an empty file; removing a file that is not
    // there is no error.
    std::filesystem::remove(install_ + "bin/WMM.xml");
    if (!c.file.empty()) install_model(c.file);
    auto u = utility();
    double lo = -1, hi = -1;
    EXPECT_HR(c.hr == S_FALSE ? S_OK : c.hr, u->GetYearRange(&lo, &hi));
    if (c.hr == S_FALSE) {
      // The range is inverted on purpose of the check: no date is both at least 9999 and at most
      // 0, so 2007 is refused and the message shows these two bounds.
      EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(9999.0, 0.0));
    }
    double d = 0;
    // The declination helper expects S_OK, so it is asked only in the cases where the range call
    // succeeded as well.
    if (c.hr == S_FALSE) {
      EXPECT_EQ(declination(u.get(), 0, 0, 2007, 0, &d),
                "Can only process magnetic elements for dates between 9999 and 0.");
    }
    // The same object reads the file again once it is sound.
    install_published_model();
    // The range call comes first and has to trigger the new load. This fails if the object
    // remembers the earlier failure instead of trying the file again.
    EXPECT_EQ(range(u.get()), std::make_pair(2005.0, 2010.0));
    EXPECT_EQ(declination(u.get(), 0, 0, 2007, 0, &d), "");
  }
}

// The limits themselves are accepted: longitude -180 and 180, the years 2005 and 2010, altitude 0
// and 1000000 metres. The refused values lie just outside them. NAN is in the table because it
// fails every ordered comparison, so a check written as "below the minimum or above the maximum"
// would let it through.
TEST_F(WmmTest, InputChecksGiveTheirMessagesWithoutComputing) {
  install_published_model();
  auto u = utility();
  const struct {
    double lon, date, alt;
    const char* message;  // "" when accepted
  } cases[] = {
      {-180, 2005, 0, ""},
      {180, 2010, 1000000, ""},
      {180.000001, 2007, 0, "Invalid Argument: longitude"},
      {NAN, 2007, 0, "Invalid Argument: longitude"},
      {0, 2007, -0.001, "Invalid Argument: altitude"},
      {0, 2007, 1000000.5, "Invalid Argument: altitude"},
      {0, 2004.999, 0, "Can only process magnetic elements for dates between 2005 and 2010."},
      {0, NAN, 0, "Can only process magnetic elements for dates between 2005 and 2010."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A value no declination can have, so an output written despite a refusal is noticed.
    double d = 12345;
    EXPECT_EQ(declination(u.get(), 95 /* computed, not refused */, c.lon, c.date, c.alt, &d), c.message);
    if (*c.message) {
      EXPECT_EQ(d, 12345);  // nothing written
    }
  }

  // The process call itself: S_FALSE for an input error, the old message text
  // replaced.
  Bstr message("old");
  VARIANT_BOOL refused = VARIANT_FALSE;
  double grid = 0, parallel = 30;
  // Three of the four projection pointers are given and the third, the semi-major axis, is null.
  // That matters only because the grid slot is wanted; the calls without a grid slot pass null for
  // all four and are accepted.
  EXPECT_HR(S_FALSE, u->ProcessMagneticElements(0, 0, 2007, 0, &parallel, &parallel, nullptr, &parallel, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &grid, nullptr,
                                                 message.put(), &refused));
  EXPECT_EQ(message.utf8(), "Insufficient Information: Standard Parallel Information Missing");
  EXPECT_EQ(refused, VARIANT_TRUE);
  // The flag is cleared again so that the next call must set it itself. There the second parallel
  // is missing, and GetGridVariation returns S_OK with the flag set where the process call
  // returned S_FALSE.
  refused = VARIANT_FALSE;
  EXPECT_HR(S_OK, u->GetGridVariation(0, 0, 2007, 0, &parallel, nullptr, &parallel, &parallel, &grid, message.put(),
                                      &refused));
  EXPECT_EQ(refused, VARIANT_TRUE);
}

TEST_F(WmmTest, SlotsHoldingTheSkipValueAreLeftAndDerivedValuesAgree) {
  install_published_model();
  auto u = utility();
  // Only y holds the skip value on entry; the other slots start at 0 and are to be filled.
  double x = 0, y = kMagneticSkipValue, z = 0, h = 0, f = 0, inc = 0, dec = 0, grid = 0, drift = 0;
  // Standard parallels in degrees, then the WGS 84 semi-major and semi-minor axes in metres.
  double p1 = 33, p2 = 45, a = 6378137.0, b = 6356752.314245;
  Bstr message;
  VARIANT_BOOL refused = VARIANT_TRUE;
  ASSERT_HR(S_OK, u->ProcessMagneticElements(40, -105, 2007.25, 1600, &p1, &p2, &a, &b, &x, &y, &z, &h, &f, &inc,
                                             &dec, &grid, &drift, message.put(), &refused));
  EXPECT_EQ(refused, VARIANT_FALSE);
  EXPECT_TRUE(drav::measure::is_skip_value(y));
  double y2 = 0;
  // The same place and date again, this time asking for the east part alone, to get the value the
  // first call left out. The checks below then show that h, f and dec include the east part even
  // though its slot was skipped.
  ASSERT_HR(S_OK, u->ProcessMagneticElements(40, -105, 2007.25, 1600, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             &y2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             message.put(), &refused));
  EXPECT_NEAR(std::hypot(x, y2), h, 1e-6);
  EXPECT_NEAR(std::sqrt(x * x + y2 * y2 + z * z), f, 1e-6);
  // The factor is 180 / pi. atan2 keeps the quadrant, which a plain quotient of east and north
  // would lose.
  EXPECT_NEAR(std::atan2(y2, x) * 57.29577951308232, dec, 1e-9);

  // Grid variation at longitude 0 is the declination; annual drift does not
  // depend on the date.
  double g0 = 0, d0 = 0;
  ASSERT_HR(S_OK, u->GetGridVariation(40, 0, 2006, 0, &p1, &p2, &a, &b, &g0, message.put(), &refused));
  declination(u.get(), 40, 0, 2006, 0, &d0);
  EXPECT_DOUBLE_EQ(g0, d0);
  double drift2 = 0;
  ASSERT_HR(S_OK, u->GetAnnualDrift(40, -105, 2009.9, 1600, &drift2, message.put(), &refused));
  EXPECT_DOUBLE_EQ(drift, drift2);
  // The skip value works the same way through the single-value calls: S_OK comes back and the slot
  // stays as it was.
  double skip = kMagneticSkipValue;
  ASSERT_HR(S_OK, u->GetInclination(40, -105, 2009.9, 1600, &skip, message.put(), &refused));
  EXPECT_TRUE(drav::measure::is_skip_value(skip));
}

// The setters' results are not checked. A longitude of 200 is stored as it is and is refused only
// when the list is computed.
ComPtr<IMagneticElements> element(double lat, double lon) {
  ComPtr<IMagneticElements> e;
  EXPECT_HR(S_OK, drav::measure::CreateMagneticElements(nullptr, IMagneticElements::iid, e.put_void()));
  e->put_Latitude(lat);
  e->put_Longitude(lon);
  return e;
}

TEST_F(WmmTest, ListComputationFillsWantedResultsAndMarksRefusedPoints) {
  install_published_model();
  auto u = utility();
  ComPtr<IEnumMagneticElements> list;
  ASSERT_HR(S_OK, drav::measure::CreateEnumMagneticElements(nullptr, IEnumMagneticElements::iid, list.put_void()));
  // One valid point, one with a longitude out of range, and one valid point placed behind the null
  // entry. The test keeps its own references, so it can read the results from these objects after
  // the walk.
  auto good = element(45, 10), bad = element(0, 200), behind = element(1, 1);
  list->Add(good.get());
  list->Add(bad.get());
  list->Add(nullptr);  // ends the walk
  list->Add(behind.get());

  VARIANT_BOOL any_error = VARIANT_FALSE;
  // The call takes a pointer to the list pointer. A local copy is passed, so list keeps its own
  // pointer whatever the call does with the argument.
  IEnumMagneticElements* raw = list.get();
  // One refused point does not fail the call: it returns S_OK, sets any_error, and the details
  // stay with the element.
  ASSERT_HR(S_OK, u->GetMagneticElements(2008, 0, Declination | Total_Intensity, &raw, &any_error));
  EXPECT_EQ(any_error, VARIANT_TRUE);

  // north starts at 1 so that the 0 checked below must have come from the getter.
  double dec = 0, total = 0, north = 1;
  VARIANT_BOOL flag = VARIANT_TRUE;
  good->get_Declination(&dec);
  good->get_Total_Intensity(&total);
  good->get_Northerly(&north);
  good->get_IsError(&flag);
  double expected = 0;
  // The list has to give the same value, bit for bit in practice, as the single call for the same
  // place, date and altitude.
  declination(u.get(), 45, 10, 2008, 0, &expected);
  EXPECT_DOUBLE_EQ(dec, expected);
  EXPECT_GT(total, 40000);
  EXPECT_EQ(north, 0);  // not wanted
  EXPECT_EQ(flag, VARIANT_FALSE);

  Bstr message;
  bad->get_Error_Message(message.put());
  bad->get_IsError(&flag);
  // dec still holds the declination of the good point, so reading 0 here shows that the refused
  // element carries no result of its own.
  bad->get_Declination(&dec);
  EXPECT_EQ(message.utf8(), "Invalid Argument: longitude");
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_EQ(dec, 0);
  behind->get_Declination(&dec);
  EXPECT_EQ(dec, 0);

  // The two null cases differ: no list argument at all gives S_FALSE, while an argument that
  // points to a null list gives E_POINTER.
  EXPECT_HR(S_FALSE, u->GetMagneticElements(2008, 0, Declination, nullptr, &any_error));
  IEnumMagneticElements* none = nullptr;
  EXPECT_HR(E_POINTER, u->GetMagneticElements(2008, 0, Declination, &none, &any_error));
}

TEST_F(WmmTest, ElementsStartEmptyAndRefuseANullMessagePointer) {
  auto e = element(0, 0);
  Bstr message;
  ASSERT_HR(S_OK, e->get_Error_Message(message.put()));
  // By COM convention a null BSTR also counts as empty, so the length alone would not show that a
  // real, empty string is returned.
  EXPECT_FALSE(message.is_null());
  EXPECT_EQ(message.length(), 0u);
  EXPECT_HR(E_POINTER, e->get_Error_Message(nullptr));
  // The text is read straight after the failing call, since a later call may replace the current
  // error information.
  EXPECT_EQ(orvane::com::to_utf8(orvane::com::current_error_description()), "Output BSTR is NULL");
}

TEST_F(WmmTest, EachClassCanBeAggregatedAndWorksInsideItsOuterObject) {
  const struct {
    drav::testing::CreateFunction create;
    IID iid;
  } classes[] = {
      {drav::measure::CreateWMMUtility, IWMMUtility::iid},
      {drav::measure::CreateMagneticElements, IMagneticElements::iid},
      {drav::measure::CreateEnumMagneticElements, IEnumMagneticElements::iid},
  };
  for (const auto& c : classes) EXPECT_TRUE(drav::testing::aggregates(c.create, c.iid));

  install_published_model();
  // The interface is asked of the aggregate, so the range check below runs the utility as an inner
  // object, model load included.
  ComPtr<IWMMUtility> u = drav::testing::make_aggregated(drav::measure::CreateWMMUtility).as<IWMMUtility>();
  ASSERT_TRUE(u);
  EXPECT_EQ(range(u.get()), std::make_pair(2005.0, 2010.0));
}

// Reference points that need no tool at run time: the field of the
// published coefficients (WMM2005.COF) as GeographicLib 2.1.2's
// MagneticField computed it once (-n wmm2005 on write_reference_model's
// copy, -p 3), at the corners of the model's time span, at both poles'
// latitudes, on the equator and up to 500 km above the ellipsoid.
TEST_F(WmmTest, FieldMatchesReferencePointsOfThePublishedModel) {
  install_published_model();
  const struct {
    double t, lat, lon, h;         // decimal year, degrees, metres
    double D, I, X, Y, Z;          // degrees, nT
  } points[] = {
      {2005.0, 80, 0, 0, -7.9548, 82.9364, 6655.620, -930.035, 54234.513},
      {2005.0, 0, 120, 0, 1.1541, -16.9459, 39427.017, 794.269, -12015.758},
      {2005.0, -80, -120, 0, 70.5780, -72.8029, 5541.926, 15717.926, -53849.931},
      {2007.5, 80, 0, 100000, -7.3760, 83.0093, 6350.218, -822.048, 52219.996},
      {2007.5, 0, 120, 100000, 1.0416, -17.0218, 37443.663, 680.759, -11465.138},
      {2007.5, -80, -120, 100000, 69.7950, -72.8752, 5432.534, 14761.214, -51049.722},
      {2010.0, 45, -75, 0, -13.8893, 70.6400, 17574.534, -4345.784, 51523.419},
      {2010.0, -30, 30, 500000, -21.6868, -61.1766, 10706.066, -4257.613, -20937.401},
  };
  auto u = utility();
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.t << ' ' << p.lat << ' ' << p.lon << ' ' << p.h);
    const Field f = field(u.get(), p.lat, p.lon, p.t, p.h);
    // The table is rounded to 0.001 nT and 0.0001 degrees, so the tolerances are wider than the
    // rounding error of at most half those steps.
    EXPECT_NEAR(f.x, p.X, 0.01);
    EXPECT_NEAR(f.y, p.Y, 0.01);
    EXPECT_NEAR(f.z, p.Z, 0.01);
    EXPECT_NEAR(f.dec, p.D, 0.0005);
    EXPECT_NEAR(f.inc, p.I, 0.0005);
  }
}

TEST_F(WmmTest, FieldAgreesWithAnIndependentImplementation) {
  if (std::system("command -v MagneticField >/dev/null 2>&1") != 0)
    DRAV_MISSING_TOOL("GeographicLib's MagneticField is not installed (package geographiclib-tools)");
  install_published_model();
  const std::string dir = drav::measure::testing::write_reference_model(WMM_COF_PATH, folder_.dir());

  struct Point {
    double t, lat, lon, h;
  };
  std::vector<Point> points;
  // The fixed seed makes runs repeatable with one standard library. The generator's sequence is
  // fixed by the standard but the distribution's is not, so another library may give other points.
  // The braces draw time, latitude, longitude and height in that order.
  std::mt19937 random(2005);
  for (int i = 0; i < 400; ++i)
    points.push_back({std::uniform_real_distribution<double>(2005, 2010)(random),
                      std::uniform_real_distribution<double>(-89.9, 89.9)(random),
                      std::uniform_real_distribution<double>(-180, 180)(random),
                      std::uniform_real_distribution<double>(0, 1000000)(random)});
  // Two fixed points join the random ones: the start of the span at zero latitude, longitude and
  // height, and its end close to the pole at the greatest accepted height.
  points.push_back({2005, 0, 0, 0});
  points.push_back({2010, 89.99, 179.5, 1000000});
  {
    // The inner block closes the stream, so all points are on disk before the tool reads them.
    std::ofstream in(folder_.dir() + "/points.txt");
    // Seventeen significant digits bring a double back exactly, so both implementations compute
    // from the same inputs.
    in.precision(17);
    for (const Point& p : points) in << p.t << ' ' << p.lat << ' ' << p.lon << ' ' << p.h << '\n';
  }
  const std::string command = "MagneticField -d " + dir + " -n wmm2005 -p 8 < " + folder_.dir() +
                              "/points.txt > " + folder_.dir() + "/field.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream out(folder_.dir() + "/field.txt");

  auto u = utility();
  for (const Point& p : points) {
    double D, I, H, X, Y, Z, F;
    // The tool answers in the order of the points, seven values for each. H and F are not compared
    // but must be read to stay in step. A short output is fatal here, since every later read would
    // fail as well.
    ASSERT_TRUE(out >> D >> I >> H >> X >> Y >> Z >> F);
    SCOPED_TRACE(testing::Message() << p.t << ' ' << p.lat << ' ' << p.lon << ' ' << p.h);
    const Field f = field(u.get(), p.lat, p.lon, p.t, p.h);
    EXPECT_NEAR(f.x, X, 0.1);
    EXPECT_NEAR(f.y, Y, 0.1);
    EXPECT_NEAR(f.z, Z, 0.1);
    // The angle tolerance is in degrees and depends on the horizontal strength: with 5000 nT, a
    // sideways difference of 0.1 nT turns the declination by 0.1 / 5000 radians, about 0.0011
    // degrees.
    EXPECT_NEAR(f.dec, D, 0.01);
    EXPECT_NEAR(f.inc, I, 0.01);
  }
}

}  // namespace
