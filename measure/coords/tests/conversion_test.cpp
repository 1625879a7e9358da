// ConvertLocation: the four notations in, the texts out, datum selection,
// the UTM zone exceptions and latitude bands, the no-value templates, and
// the refusal of texts that do not read.
#include <cmath>

#include <Ondrel/measure.h>

#include "test_support.h"

namespace drav::measure {
namespace {

using namespace testing;

class Convert : public ::testing::Test {
 protected:
  ComPtr<ICoordinateTool> tool = make_tool();
};

TEST_F(Convert, PointOnWgs84GivesAllNotations) {
  Conversion c = convert_point(tool.get(), 7.5, 46.25, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_EQ(7.5, c.lon84);
  EXPECT_EQ(46.25, c.lat84);
  EXPECT_EQ(7.5, c.lon);
  EXPECT_EQ(46.25, c.lat);
  EXPECT_EQ("0461500.00N/0073000.00E", c.dms);
  EXPECT_EQ("384376,5122918,32,T", c.utm);
  EXPECT_EQ("32TLS8437622918", c.mgrs);
}

TEST_F(Convert, DmsTexts) {
  Conversion c = convert_text(tool.get(), "0461500.00S/0073000.00W", 2, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_DOUBLE_EQ(-46.25, c.lat);
  EXPECT_DOUBLE_EQ(-7.5, c.lon);
  EXPECT_EQ("0461500.00S/0073000.00W", c.dms);

  // Any other notation code converts (0, 0).
  c = convert_text(tool.get(), "ignored", 9, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_EQ("0000000.00N/0000000.00E", c.dms);

  // Between -1 and 0 degrees the hemisphere still follows the sign.
  c = convert_point(tool.get(), -0.25, -0.5, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_EQ("0003000.00S/0001500.00W", c.dms);

  // Seconds that round up to 60 carry into the minute, and a minute of 60
  // into the degree; each text reads back to its location.
  const struct {
    double lon, lat;
    const char* dms;
  } carries[] = {
      {0, 10 + 59.996 / 3600, "0100100.00N/0000000.00E"},
      {-(7 + 59.0 / 60 + 59.999 / 3600), 0, "0000000.00N/0080000.00W"},
      {179 + 59.0 / 60 + 59.996 / 3600, -(89 + 59.0 / 60 + 59.9951 / 3600), "0900000.00S/1800000.00E"},
      {0, 45 + 59.994 / 3600, "0450059.99N/0000000.00E"},
  };
  for (const auto& carry : carries) {
    SCOPED_TRACE(carry.dms);
    c = convert_point(tool.get(), carry.lon, carry.lat, 0, 0);
    ASSERT_HR(S_OK, c.hr);
    EXPECT_EQ(carry.dms, c.dms);
    Conversion back = convert_text(tool.get(), carry.dms, 2, 0, 0);
    ASSERT_HR(S_OK, back.hr);
    EXPECT_NEAR(carry.lat, back.lat, 0.006 / 3600);
    EXPECT_NEAR(carry.lon, back.lon, 0.006 / 3600);
  }

  for (const char* bad : {"0461500.00N/0073000.00", "04615x0.00N/0073000.00E", "0461500.00N/00730 0.00E",
                          "-461500.00N/0073000.00E", "0951500.00N/0073000.00E"}) {
    SCOPED_TRACE(bad);
    EXPECT_HR(E_INVALIDARG, convert_text(tool.get(), bad, 2, 0, 0).hr);
  }
}

TEST_F(Convert, UtmZoneExceptionsAndBands) {
  const struct {
    double lat, lon;
    const char* zone_band;
  } cases[] = {
      {60, 4, ",32,V"},  {60, 3, ",31,V"},  {70, 4, ",31,W"},  {75, 8, ",31,X"},  {75, 10, ",33,X"},
      {75, 20, ",33,X"}, {75, 22, ",35,X"}, {75, 32, ",35,X"}, {75, 34, ",37,X"}, {0, 0, ",31,N"},
      {-0.5, 0, ",31,M"}, {-85, 0, ",31,C"}, {-89, 0, ",31,B"}, {85, 0, ",31,X"}, {10, 180, ",60,P"},
      {10, -180, ",01,P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lat << " " << c.lon);
    Conversion r = convert_point(tool.get(), c.lon, c.lat, 0, 0);
    ASSERT_HR(S_OK, r.hr);
    EXPECT_TRUE(r.utm.ends_with(c.zone_band)) << r.utm;
  }
}

TEST_F(Convert, TemplatesForLocationsWithoutGridCoordinates) {
  Conversion c = convert_point(tool.get(), 10, 95, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_EQ("000000,000000,00,I", c.utm);
  EXPECT_EQ("00III0000000000", c.mgrs);
  EXPECT_EQ("0950000.00N/0100000.00E", c.dms);
}

TEST_F(Convert, UtmTexts) {
  Conversion c = convert_text(tool.get(), "500000,4649776,32,T", 3, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_NEAR(9, c.lon, 1e-9);
  EXPECT_NEAR(42, c.lat, 1e-3);
  // Lower case, blanks and runs of separators; band C is in the south.
  c = convert_text(tool.get(), "500000 ,, 4649776  32 c", 3, 0, 0);
  ASSERT_HR(S_OK, c.hr);
  EXPECT_NEAR(-48.3, c.lat, 0.1);

  for (const char* bad : {"000000,000000,00,I", "000000,000000,00,i", "500000,4649776,32", "abc,4649776,32,T",
                          "500000,4649776x,32,T", "500000,4649776,3.5,T", "500000,4649776,61,T",
                          "500000,4649776,0,T", "5e5,4649776,32,T", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_HR(E_INVALIDARG, convert_text(tool.get(), bad, 3, 0, 0).hr);
  }
}

TEST_F(Convert, MgrsTextsOnBothLetterings) {
  // NAD 1927 (NAS-C) letters its squares with the alternative row letters.
  for (LONG datum : {0L, 108L}) {
    SCOPED_TRACE(datum);
    Conversion c = convert_point(tool.get(), -77.0365, 38.8977, datum, datum);
    ASSERT_HR(S_OK, c.hr);
    Conversion back = convert_text(tool.get(), c.mgrs, 4, datum, datum);
    ASSERT_HR(S_OK, back.hr);
    EXPECT_EQ(c.mgrs, back.mgrs);
    EXPECT_NEAR(-77.0365, back.lon, 2e-5);
    EXPECT_NEAR(38.8977, back.lat, 2e-5);
  }
  EXPECT_EQ("18SUJ", convert_point(tool.get(), -77.0365, 38.8977, 0, 0).mgrs.substr(0, 5));
  EXPECT_EQ("18SUU", convert_point(tool.get(), -77.0365, 38.8977, 108, 108).mgrs.substr(0, 5));
  // Polar references: south readable, north too (inverse of writing).
  for (double lat : {-85.0, 86.0}) {
    Conversion c = convert_point(tool.get(), 40, lat, 0, 0);
    ASSERT_HR(S_OK, c.hr);
    EXPECT_EQ(13u, c.mgrs.size());
    Conversion back = convert_text(tool.get(), c.mgrs, 4, 0, 0);
    ASSERT_HR(S_OK, back.hr) << c.mgrs;
    EXPECT_NEAR(lat, back.lat, 2e-5);
    EXPECT_NEAR(40, back.lon, 2e-4);
  }
  for (const char* bad : {"00III0000000000", "18sUJ2348306479", "18SUj2348306479", "8SUJ2348306479",
                          "18SUJ23483064", "CAN2348306479"}) {
    SCOPED_TRACE(bad);
    EXPECT_HR(E_INVALIDARG, convert_text(tool.get(), bad, 4, 0, 0).hr);
  }
}

TEST_F(Convert, DatumsByIndexNameAndTheirShifts) {
  // "WGS 1972 (WGS72)" by name is index 1: its dz of 4.5 m is applied.
  VARIANT name = text_variant(u"WGS 1972 (WGS72)");
  ComPtr<IPoint> p;
  ASSERT_HR(S_OK, orvane::geometry::create_point(10, 50, p.put()));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UNKNOWN;
  value.punkVal = p.get();
  IPoint *a = nullptr, *b = nullptr;
  BSTR s1 = nullptr, s2 = nullptr, s3 = nullptr;
  ASSERT_HR(S_OK, tool->ConvertLocation(value, 1, name, index_variant(0), &a, &b, &s1, &s2, &s3));
  Conversion by_index = convert_point(tool.get(), 10, 50, 1, 0);
  double x = 0, y = 0;
  b->QueryCoords(&x, &y);
  EXPECT_EQ(by_index.lon, x);
  EXPECT_EQ(by_index.lat, y);
  EXPECT_NE(50.0, y);
  a->Release(), b->Release(), SysFreeString(s1), SysFreeString(s2), SysFreeString(s3);
  VariantClear(&name);

  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  real.dblVal = 1;
  a = b = nullptr;
  s1 = s2 = s3 = nullptr;
  EXPECT_HR(E_INVALIDARG, tool->ConvertLocation(value, 1, real, index_variant(0), &a, &b, &s1, &s2, &s3));
  EXPECT_HR(E_INVALIDARG, convert_point(tool.get(), 10, 50, 0, 211).hr);
  EXPECT_HR(E_INVALIDARG, convert_point(tool.get(), 10, 50, -1, 0).hr);

  // There and back again: the reverse shift undoes the forward one.
  for (LONG datum : {2L, 44L, 98L, 128L, 167L, 196L, 210L}) {
    SCOPED_TRACE(datum);
    Conversion there = convert_point(tool.get(), 10.5, 45.25, datum, 0);
    ASSERT_HR(S_OK, there.hr);
    Conversion back = convert_point(tool.get(), there.lon, there.lat, 0, datum);
    ASSERT_HR(S_OK, back.hr);
    // Heights are dropped between the two shifts: a few millimetres at most.
    EXPECT_NEAR(10.5, back.lon, 1e-7);
    EXPECT_NEAR(45.25, back.lat, 1e-7);
    // The texts are on the target datum: UTM read back on the same datum.
    Conversion utm = convert_text(tool.get(), back.utm, 3, datum, datum);
    ASSERT_HR(S_OK, utm.hr);
    EXPECT_NEAR(10.5, utm.lon, 2e-5);
    EXPECT_NEAR(45.25, utm.lat, 2e-5);
  }
}

TEST_F(Convert, ValuesOfTheWrongKind) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  for (int format : {1, 2, 3, 4}) EXPECT_HR(E_INVALIDARG, convert(tool.get(), number, format, 0, 0).hr);
  VARIANT empty_unknown;
  VariantInit(&empty_unknown);
  empty_unknown.vt = VT_UNKNOWN;
  EXPECT_HR(E_INVALIDARG, convert(tool.get(), empty_unknown, 1, 0, 0).hr);
  // An empty point holds no location.
  ComPtr<IPoint> p;
  ASSERT_HR(S_OK, orvane::geometry::create_point(0, 0, p.put()));
  p->SetEmpty();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = p.get();
  EXPECT_HR(E_INVALIDARG, convert(tool.get(), v, 1, 0, 0).hr);
  // A datum whose coordinate system code names no geographic system fails.
  EXPECT_HR(E_INVALIDARG, convert_point(tool.get(), -62.2, 16.7, 102, 0).hr);
}

}  // namespace
}  // namespace drav::measure
