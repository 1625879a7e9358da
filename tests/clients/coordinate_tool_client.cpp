// A client of the installed SDK using the coordinate tool: registers
// libOndrelCOM.so with the SDK's dravregsvr, creates CoordinateTool by its
// ProgID, lists the datums and converts a location given as a platform
// point and as an MGRS text between two datums.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/geometry/interfaces.h>

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

// Registers the component library into a registry file made for the test and holds one tool
// created from it. A fatal failure in SetUp skips the test body, so tests use tool_ without
// checking it.
class CoordinateToolClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drav-coords-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" /s \"" + ONDREL_LIBRARY_DIR +
                          "/libOndrelCOM.so\" >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Mirrant2.CoordinateTool", &clsid));
    EXPECT_TRUE(clsid == CLSID_CoordinateTool);
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICoordinateTool, tool_.put_void()));
  }
  void TearDown() override {
    // A member outlives TearDown, so the tool is released by hand while the COM runtime is still
    // up.
    tool_ = nullptr;
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  ComPtr<ICoordinateTool> tool_;
};

// Wraps a datum's number as a VT_I4 VARIANT. It owns no memory, so callers pass it as a temporary
// and never clear it.
VARIANT index(LONG i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

TEST_F(CoordinateToolClient, ListsDatumsAndConvertsBetweenThem) {
  SAFEARRAY* names = nullptr;
  ASSERT_EQ(S_OK, tool_->GetDatumList(&names));
  // Starts at -1 so that a failed bound query cannot pass the check. The bound is inclusive.
  LONG hi = -1;
  SafeArrayGetUBound(names, 1, &hi);
  EXPECT_EQ(210, hi);
  SafeArrayDestroy(names);

  Bstr ellipsoid;
  ASSERT_EQ(S_OK, tool_->GetDatumEllipsoid(index(53), ellipsoid.put()));
  EXPECT_EQ("International (IN)", ellipsoid.utf8());

  ComPtr<IPoint> point;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, point.put_void()));
  point->PutCoords(7.5, 46.25);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UNKNOWN;
  // The pointer is borrowed without AddRef. Calling VariantClear on this value would release a
  // reference that belongs to point.
  value.punkVal = point.get();
  ComPtr<IPoint> wgs84, target;
  Bstr dms, utm, mgrs;
  ASSERT_EQ(S_OK, tool_->ConvertLocation(value, 1, index(0), index(0), wgs84.put(), target.put(), dms.put(), utm.put(),
                                         mgrs.put()));
  // 46.25 degrees is 46 degrees 15 minutes and 7.5 is 7 degrees 30 minutes; longitude has three
  // degree digits.
  EXPECT_EQ("0461500.00N/0073000.00E", dms.utf8());
  EXPECT_EQ("384376,5122918,32,T", utm.utf8());
  // The ten digits are the UTM values without their 100 km part: easting 384376 gives 84376 and
  // northing 5122918 gives 22918.
  EXPECT_EQ("32TLS8437622918", mgrs.utf8());

  // The same reference read on WGS 1984 and given on European 1950: a shift
  // of about a hundred metres.
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"32TLS8437622918");
  ASSERT_EQ(S_OK, tool_->ConvertLocation(text, 4, index(0), index(53), wgs84.put(), target.put(), dms.put(), utm.put(),
                                         mgrs.put()));
  VariantClear(&text);
  double x = 0, y = 0, tx = 0, ty = 0;
  wgs84->QueryCoords(&x, &y);
  target->QueryCoords(&tx, &ty);
  // The MGRS text holds whole metres, so the point comes back only roughly; 2e-5 degrees is about
  // 2 m of latitude.
  EXPECT_NEAR(7.5, x, 2e-5);
  EXPECT_NEAR(46.25, y, 2e-5);
  // Degrees become metres with rough factors for this latitude: 111000 for a degree north, and
  // 111000 times cos 46.25, about 77000, for a degree east.
  const double metres = std::hypot((tx - x) * 77000, (ty - y) * 111000);
  EXPECT_GT(metres, 50);
  EXPECT_LT(metres, 300);
  EXPECT_EQ(15u, mgrs.utf8().size());

  // A UTM text that does not read: E_INVALIDARG, every out-value null.
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"east,north,32,T");
  EXPECT_EQ(E_INVALIDARG, tool_->ConvertLocation(text, 3, index(0), index(0), wgs84.put(), target.put(), dms.put(),
                                                 utm.put(), mgrs.put()));
  VariantClear(&text);
  // The out-pointers still held results of the call before, so this shows that the failing call's
  // outputs replaced them.
  EXPECT_FALSE(wgs84);
  EXPECT_TRUE(mgrs.is_null());
}

}  // namespace
