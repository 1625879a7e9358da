// Grid references: the 100 km square lettering of the UTM and polar areas,
// splitting and validating MGRS texts, MGRS to UTM and back, and the polar
// (UPS) projection with its lettering.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drav/measure/Coordinates.h"

namespace drav::measure {
namespace {

std::u16string sq(std::u16string_view v) { return std::u16string(v); }

TEST(GridLettering, SquaresOfTheUtmArea) {
  // zone 18 is class 0, zone 1 class 1; row 0, column 0.
  EXPECT_EQ(u"SF", sq(MgrsSquare(18 % 6, false, 0, 0)));
  EXPECT_EQ(u"SR", sq(MgrsSquare(18 % 6, true, 0, 0)));
  EXPECT_EQ(u"AA", sq(MgrsSquare(1, false, 0, 0)));
  EXPECT_EQ(u"AL", sq(MgrsSquare(1, true, 0, 0)));
  // The column blocks and the row cycle: zone 2 starts its rows at F, its columns at J.
  EXPECT_EQ(u"JF", sq(MgrsSquare(2, false, 0, 0)));
  EXPECT_EQ(u"RE", sq(MgrsSquare(2, false, 19, 7)));
  EXPECT_EQ(u"HV", sq(MgrsSquare(1, false, 19, 7)));
}

TEST(GridLettering, PolarSquares) {
  EXPECT_EQ(u"JA", sq(PolarSquare(false, 0, 0)));
  EXPECT_EQ(u"QE", sq(PolarSquare(false, 4, 4)));
  EXPECT_EQ(u"RA", sq(PolarSquare(true, 0, 0)));
  EXPECT_EQ(u"JP", sq(PolarSquare(true, 13, 13)));
}

TEST(MgrsText, SplitAndValidate) {
  MgrsRecord r = SplitMgrsText(u"18SUJ2348306479");
  EXPECT_EQ(u"18", r.Zone);
  EXPECT_EQ(u"S", r.Band);
  EXPECT_EQ(u"UJ", r.Square);
  EXPECT_EQ(u"23483", r.EastingDigits);
  EXPECT_EQ(u"06479", r.NorthingDigits);
  const struct {
    const char16_t* text;
    bool valid;
  } cases[] = {
      {u"18SUJ2348306479", true},
      {u"18SUJ2348306479 trailing", true},  // characters beyond the reference are ignored
      {u"18sUJ2348306479", false},          // lower-case band
      {u"8SUJ2348306479", false},           // one-digit zone: the northing field is short
      {u"61SUJ2348306479", false},
      {u"00SUJ2348306479", false},
      {u"1XSUJ2348306479", false},          // not read as zone 1
      {u"18IUJ2348306479", false},
      {u"18OUJ2348306479", false},
      {u"18SUJ2348-06479", false},
      {u"18SUJ 348306479", false},
      {u"BAN2348306479", true},
      {u"CAN2348306479", false},
      {u"bAN2348306479", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(c.valid, IsValidMgrsRecord(SplitMgrsText(c.text)));
  }
}

TEST(MgrsText, UtmRoundTripThroughTheBandsNorthingCycle) {
  // Northing 4649776 in band T: row 6 of the 2000 km cycle, base 4000000.
  UtmRecord utm{500000, 4649776, 32, u'T'};
  std::u16string text = UtmToMgrs(utm, 0);
  EXPECT_EQ(u"32TNM0000049776", text);
  auto back = MgrsToUtm(SplitMgrsText(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(500000, back->Easting);
  EXPECT_EQ(4649776, back->Northing);
  EXPECT_EQ(32, back->Zone);
  EXPECT_EQ(u'T', back->Band);

  // Every band of both hemispheres reads back its own northings, with both letterings.
  for (int offset : {0, 10}) {
    for (double lat = -79.5; lat < 84; lat += 1.0) {
      const double northing = std::round((lat >= 0 ? 0 : 10000000) + lat * 110946.0);
      UtmRecord u{612345, northing, 17, LatitudeBandLetter(lat)};
      MgrsRecord r = SplitMgrsText(UtmToMgrs(u, offset));
      r.LetteringOffset = offset;
      auto b = MgrsToUtm(r);
      ASSERT_TRUE(b) << lat;
      EXPECT_EQ(northing, b->Northing) << lat;
      EXPECT_EQ(612345, b->Easting) << lat;
    }
  }
  // The square is looked up in the record's lettering only: the alternative
  // letters read with the standard table name another row.
  MgrsRecord alt = SplitMgrsText(UtmToMgrs(utm, 10));
  EXPECT_NE(u"32TNM0000049776", UtmToMgrs(utm, 10));
  auto misread = MgrsToUtm(alt);
  ASSERT_TRUE(misread);
  EXPECT_NE(4649776, misread->Northing);
  alt.LetteringOffset = 10;
  EXPECT_EQ(4649776, MgrsToUtm(alt)->Northing);
}

TEST(MgrsText, RoundsHalfUpAndRefusesEastingsOutsideTheSquares) {
  EXPECT_EQ(u"32TNM0000149777", UtmToMgrs(UtmRecord{500000.5, 4649776.5, 32, u'T'}, 0));
  EXPECT_EQ(u"32TNM0000049776", UtmToMgrs(UtmRecord{500000.49, 4649776.49, 32, u'T'}, 0));
  EXPECT_EQ(kNoMgrsText, UtmToMgrs(UtmRecord{99999, 4649776, 32, u'T'}, 0));
  EXPECT_EQ(kNoMgrsText, UtmToMgrs(UtmRecord{900000, 4649776, 32, u'T'}, 0));
}

TEST(Ups, ZoneLettersAndSquares) {
  EXPECT_EQ(u'B', PolarZoneLetter(-85, 0));
  EXPECT_EQ(u'A', PolarZoneLetter(-85, -0.1));
  EXPECT_EQ(u'Y', PolarZoneLetter(89, -10));
  EXPECT_EQ(u'Z', PolarZoneLetter(85, 0));
  EXPECT_EQ(u'I', PolarZoneLetter(84, 0));
  EXPECT_EQ(u'I', GeographicToUps(91, 0).ZoneLetter);
  EXPECT_EQ(u'I', GeographicToUps(-85, 181).ZoneLetter);

  // Zone A, easting 1260000: column 4 (Q), digits 60000.
  std::u16string a = UpsToMgrs(UpsRecord{1260000, 1500000, u'A'});
  EXPECT_EQ(u"AQH6000000000", a);
  EXPECT_EQ(kNoMgrsText, UpsToMgrs(UpsRecord{700000, 1500000, u'A'}));
  EXPECT_EQ(kNoMgrsText, UpsToMgrs(UpsRecord{2000000, 2000000, u'I'}));
}

TEST(Ups, ZoneBSquaresReadBack) {
  for (double easting : {2000000.0, 2250000.0, 2599999.0, 2612345.0, 3100000.0}) {
    SCOPED_TRACE(easting);
    UpsRecord ups{easting, 1876543, u'B'};
    std::u16string text = UpsToMgrs(ups);
    auto back = MgrsToUps(SplitMgrsText(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(easting, back->Easting);
    EXPECT_EQ(1876543, back->Northing);
  }
  // The letter J of zone B reads as 2600000 plus the digits.
  auto j = MgrsToUps(SplitMgrsText(u"BJN1234500000"));
  ASSERT_TRUE(j);
  EXPECT_EQ(2612345, j->Easting);
}

TEST(Ups, ForwardAndInverseAgreeAroundBothPoles) {
  for (double lat : {-89.99, -88.0, -85.0, -80.5, 84.5, 86.0, 89.5}) {
    for (double lon : {-179.0, -135.0, -90.0, -45.0, 0.0, 30.0, 90.0, 179.5}) {
      SCOPED_TRACE(::testing::Message() << lat << " " << lon);
      UpsRecord ups = GeographicToUps(lat, lon);
      // The inverse reads whole metres; a metre is about 1e-5 degrees of latitude.
      ups.Easting = std::trunc(ups.Easting + 0.5);
      ups.Northing = std::trunc(ups.Northing + 0.5);
      LonLat back = UpsToGeographic(ups);
      EXPECT_NEAR(lat, back.lat, 2e-5);
      if (std::fabs(lat) < 89.9) {
        EXPECT_NEAR(lon, back.lon, 1e-3);
      }
    }
  }
  // The pole itself and the axes.
  LonLat pole = UpsToGeographic(UpsRecord{2000000, 2000000, u'Z'});
  EXPECT_NEAR(90, pole.lat, 1e-9);
  EXPECT_EQ(0, pole.lon);
  LonLat east = UpsToGeographic(GeographicToUps(87, 90));
  EXPECT_NEAR(87, east.lat, 2e-5);
  EXPECT_EQ(90, east.lon);
}

TEST(Ups, NorthernReferencesReadAsTheInverseOfWriting) {
  UpsRecord ups = GeographicToUps(87.5, -120);
  std::u16string text = UpsToMgrs(ups);
  ASSERT_EQ(u'Y', text[0]);
  auto back = MgrsToUps(SplitMgrsText(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::trunc(ups.Easting + 0.5), back->Easting);
  EXPECT_EQ(std::trunc(ups.Northing + 0.5), back->Northing);
  EXPECT_FALSE(MgrsToUps(SplitMgrsText(u"YDA1234512345")));  // D is no column of the north
}

}  // namespace
}  // namespace drav::measure
