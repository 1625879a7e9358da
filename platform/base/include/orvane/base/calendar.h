// The proleptic Gregorian calendar as day numbers: the one place where
// dates become day counts and back, for OLE dates, stored dates, date
// literals, locale formats and decimal years alike.
//
// Day numbers count from 1970-01-01 (day 0); the OLE automation epoch,
// 1899-12-30, is day kOleEpochDay. Years may be negative or beyond 9999.
#pragma once

#include <cstdint>

namespace orvane::calendar {

constexpr bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28 to 31; 0 for a month outside 1..12.
constexpr int days_in_month(std::int64_t year, int month) {
  constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kLength[month - 1];
}

// 0-based day of the year of a valid date (1 January is 0).
constexpr int day_of_year(std::int64_t year, int month, int day) {
  constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[month - 1] + (month > 2 && is_leap_year(year) ? 1 : 0) + day - 1;
}

// The day number of a valid date. Counted in years that begin in March, so
// that the leap day comes last, in eras of 400 years (146097 days).
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

constexpr CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

// 1899-12-30, day 0 of OLE automation dates.
inline constexpr std::int64_t kOleEpochDay = days_from_civil(1899, 12, 30);

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(kOleEpochDay == -25569);

}  // namespace orvane::calendar
