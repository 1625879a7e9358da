// The calendar behind every date conversion: day numbers at the edges the
// system uses (the OLE epoch, years 100 and 9999, leap centuries), and the
// round trip over every day of those years.
#include <gtest/gtest.h>

#include "orvane/base/calendar.h"

namespace cal = orvane::calendar;

namespace {

// A civil date paired with its day number counted from 30 December 1899, signed because earlier
// dates count below zero.
struct KnownDay {
  std::int64_t year;
  unsigned month, day;
  std::int64_t ole_day;
};

TEST(Calendar, KnownDaysAndTheirOleNumbers) {
  // 1 March 1900 is 61 because 1 January is 2 and January and February add 31 + 28; a 29 February
  // in 1900 would make it 62.
  const KnownDay days[] = {
      {1899, 12, 30, 0},     {1899, 12, 29, -1},    {1900, 1, 1, 2},       {1900, 3, 1, 61},
      {1970, 1, 1, 25569},   {2000, 2, 29, 36585},  {2000, 3, 1, 36586},   {100, 1, 1, -657434},
      {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
  };
  for (const KnownDay& k : days) {
    EXPECT_EQ(cal::days_from_civil(k.year, k.month, k.day) - cal::kOleEpochDay, k.ole_day) << k.year << "-" << k.month;
    // The way back starts from the table's number, not from the result above, so an error in one
    // direction cannot cancel one in the other.
    cal::CivilDate back = cal::civil_from_days(k.ole_day + cal::kOleEpochDay);
    EXPECT_EQ(back.year, k.year);
    EXPECT_EQ(back.month, k.month);
    EXPECT_EQ(back.day, k.day);
  }
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(cal::is_leap_year(2000));
  EXPECT_TRUE(cal::is_leap_year(2024));
  // Divisibility by four must also hold for negative years.
  EXPECT_TRUE(cal::is_leap_year(-4));
  EXPECT_FALSE(cal::is_leap_year(1900));
  EXPECT_FALSE(cal::is_leap_year(2100));
  EXPECT_FALSE(cal::is_leap_year(2023));
  EXPECT_EQ(cal::days_in_month(2000, 2), 29);
  EXPECT_EQ(cal::days_in_month(1900, 2), 28);
  EXPECT_EQ(cal::days_in_month(2023, 4), 30);
  EXPECT_EQ(cal::days_in_month(2023, 12), 31);
  // A month outside 1 to 12 has length 0.
  EXPECT_EQ(cal::days_in_month(2023, 0), 0);
  EXPECT_EQ(cal::days_in_month(2023, 13), 0);
  // Days of the year count from 0: 31 + 29 = 60 in a leap year.
  EXPECT_EQ(cal::day_of_year(2000, 3, 1), 60);
  EXPECT_EQ(cal::day_of_year(1900, 3, 1), 59);
  EXPECT_EQ(cal::day_of_year(2023, 12, 31), 364);
}

TEST(Calendar, EveryDayOfTheEdgeYearsRoundTrips) {
  for (std::int64_t year : {std::int64_t{100}, std::int64_t{1600}, std::int64_t{1899}, std::int64_t{1900},
                            std::int64_t{2000}, std::int64_t{9999}}) {
    std::int64_t expected = cal::days_from_civil(year, 1, 1);
    for (int month = 1; month <= 12; ++month) {
      // `expected` advances with each day and carries over from month to month, so a gap or repeat
      // at a month's end fails too.
      for (int day = 1; day <= cal::days_in_month(year, month); ++day, ++expected) {
        ASSERT_EQ(cal::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), expected);
        cal::CivilDate back = cal::civil_from_days(expected);
        ASSERT_EQ(back.year, year);
        ASSERT_EQ(back.month, static_cast<unsigned>(month));
        ASSERT_EQ(back.day, static_cast<unsigned>(day));
      }
    }
    // For 9999 this also needs the first day of year 10000.
    EXPECT_EQ(cal::days_from_civil(year + 1, 1, 1) - cal::days_from_civil(year, 1, 1),
              cal::is_leap_year(year) ? 366 : 365);
  }
}

}  // namespace
