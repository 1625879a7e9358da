// The datum and ellipsoid tables: counts, telling rows, the per-datum
// lettering offsets, and look-ups by name and by lookup code.
#include <gtest/gtest.h>

#include <string>

#include "drav/measure/DatumTable.h"

namespace drav::measure {
namespace {

std::u16string name_of(const DatumRecord& r) { return r.Name; }

TEST(DatumTable, RowsAndTheirEllipsoids) {
  CDatumTable table;
  ASSERT_EQ(211, table.Count());
  EXPECT_EQ(u"WGS 1984 (WGS84)", name_of(table.Record(0)));
  EXPECT_EQ(u"Local Astro. Suqutra (Unknown  WGS72)", name_of(table.Record(210)));
  EXPECT_EQ(u"Local Astro. L. Sunda Islands (Unknown WGS72)", name_of(table.Record(209)));
  EXPECT_EQ(4.5, table.Record(1).DeltaZ);
  const struct {
    const char16_t* datum;
    const char16_t* ellipsoid;
  } cases[] = {{u"Adindan (ADI-M)", u"Clarke 1880 (CD)"},
               {u"North American Datum 1983 (NAR-A)", u"GRS 1980 (RF)"},
               {u"Tokyo (TOY-M)", u"Bessel 1841 (BR)"},
               {u"Astro Beacon \"E\" (ATF)", u"International (IN)"}};
  for (const auto& c : cases) {
    std::int32_t i = table.FindByName(c.datum);
    ASSERT_GE(i, 0);
    EXPECT_EQ(std::u16string(c.ellipsoid), Ellipsoid(table.Record(i).EllipsoidIndex).Name);
  }
  // Every ellipsoid index is in range, and GRS 1980 differs from WGS 1984 in b only.
  for (std::int32_t i = 0; i < table.Count(); ++i) {
    EXPECT_GE(table.Record(i).EllipsoidIndex, 0);
    EXPECT_LT(table.Record(i).EllipsoidIndex, kEllipsoidCount);
  }
  EXPECT_EQ(Ellipsoid(0).SemiMajorAxis, Ellipsoid(17).SemiMajorAxis);
  EXPECT_NE(Ellipsoid(0).SemiMinorAxis, Ellipsoid(17).SemiMinorAxis);
  EXPECT_EQ(std::u16string(u"War Office"), Ellipsoid(23).Name);
}

TEST(DatumTable, LetteringOffsetsAndCodesAsTabulated) {
  CDatumTable table;
  int alternative = 0, same_codes = 0;
  for (std::int32_t i = 0; i < table.Count(); ++i) {
    alternative += table.Record(i).LetteringOffset == 10;
    same_codes += table.Record(i).LookupCode == table.Record(i).GcsCode;
  }
  EXPECT_EQ(84, alternative);
  EXPECT_EQ(161, same_codes);
  // Read from the row, not from the ellipsoid: S-JTSK is Bessel 1841 with
  // the standard lettering, Bissau is International with the alternative.
  EXPECT_EQ(0, table.Record(table.FindByName(u"S-JTSK (CCD)")).LetteringOffset);
  EXPECT_EQ(10, table.Record(table.FindByName(u"Bissau (BID)")).LetteringOffset);
}

TEST(DatumTable, LookupsTakeTheFirstMatch) {
  CDatumTable table;
  EXPECT_EQ(-1, table.FindByLookupCode(4618));
  EXPECT_EQ(174, table.FindByLookupCode(4291));
  EXPECT_EQ(108, table.FindByLookupCode(4267));
  EXPECT_EQ(0, table.FindByLookupCode(4326));
  // Same code, different names; same country, different codes: all distinct rows.
  EXPECT_EQ(72, table.FindByName(u"Graciosa Base SW 1948 (GRA)"));
  EXPECT_EQ(188, table.FindByName(u"Southwest Base (GRA)"));
  EXPECT_EQ(17, table.FindByName(u"Arc 1950 Lesotho (ARF-H)"));
  EXPECT_EQ(18, table.FindByName(u"Arc 1950 Lesotho (ARF-B)"));
  EXPECT_EQ(-1, table.FindByName(u"Ghana (Unknown WGS72)"));  // the row has two blanks
  EXPECT_EQ(-1, table.FindByName(u""));
}

}  // namespace
}  // namespace drav::measure
