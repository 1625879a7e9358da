// OLE automation dates: conversion to and from SYSTEMTIME and text.
//
// A DATE counts days since 1899-12-30; the fraction is the time of day. For
// negative dates the integer part is still the day (counted toward zero) and
// the magnitude of the fraction the time: -1.25 is 1899-12-29 06:00. So the
// value is first turned into a linear count of seconds, rounded to the
// nearest second, and the calendar is read off that count.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "orvane/base/calendar.h"
#include "orvane/com/api.h"
#include "orvane/os/locale.h"

namespace {

constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958465.0;  // 9999-12-31
constexpr std::int64_t kSecondsPerDay = 86400;

bool date_in_range(double d) { return d > kMinDate - 1.0 && d < kMaxDate + 1.0; }

}  // namespace

INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* st) {
  if (!st || !std::isfinite(vtime) || !date_in_range(vtime)) return FALSE;
  const double whole = std::trunc(vtime);
  const double fraction = std::fabs(vtime - whole);
  std::int64_t seconds = static_cast<std::int64_t>(whole) * kSecondsPerDay +
                         static_cast<std::int64_t>(std::floor(fraction * kSecondsPerDay + 0.5));
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) rest += kSecondsPerDay, days -= 1;
  const orvane::calendar::CivilDate civil = orvane::calendar::civil_from_days(days + orvane::calendar::kOleEpochDay);
  const int y = static_cast<int>(civil.year);
  const unsigned m = civil.month, d = civil.day;
  if (y < 100 || y > 9999) return FALSE;  // rounding ran past the last second
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(orvane::os::day_of_week(y, static_cast<int>(m), static_cast<int>(d)));
  st->wHour = static_cast<WORD>(rest / 3600);
  st->wMinute = static_cast<WORD>(rest / 60 % 60);
  st->wSecond = static_cast<WORD>(rest % 60);
  st->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DOUBLE* pvtime) {
  if (!st || !pvtime) return FALSE;
  if (st->wYear < 100 || !orvane::os::is_valid_date(*st) || !orvane::os::is_valid_time(*st)) return FALSE;
  const std::int64_t days =
      orvane::calendar::days_from_civil(st->wYear, st->wMonth, st->wDay) - orvane::calendar::kOleEpochDay;
  const double time = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / kSecondsPerDay;
  *pvtime = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return TRUE;
}

HRESULT VarDateFromStr(LPCOLESTR strIn, LCID, ULONG, DATE* pdateOut) {
  if (!strIn || !pdateOut) return E_INVALIDARG;
  const std::u16string_view text(strIn);
  // The en-US forms: a date, a time, or a date followed by a time.
  static const std::u16string_view kDates[] = {u"M/d/yyyy", u"M/d/yy", u"yyyy-M-d", u"yyyy/M/d"};
  static const std::u16string_view kTimes[] = {u"h:mm:ss tt", u"h:mm tt", u"h tt", u"H:mm:ss", u"H:mm"};
  std::optional<SYSTEMTIME> st;
  for (auto date : kDates) {
    if ((st = orvane::os::parse_date_time(text, date))) break;
    for (auto time : kTimes) {
      std::u16string picture(date);
      picture += u' ';
      picture += time;
      if ((st = orvane::os::parse_date_time(text, picture))) break;
    }
    if (st) break;
  }
  if (!st)
    for (auto time : kTimes)
      if ((st = orvane::os::parse_date_time(text, time))) break;
  DATE d;
  if (!st || !SystemTimeToVariantTime(&*st, &d)) return DISP_E_TYPEMISMATCH;
  *pdateOut = d;
  return S_OK;
}

HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(dateIn, &st)) return E_INVALIDARG;
  // Midnight prints the date alone; the day zero prints the time alone (and
  // the value 0 itself as "12:00:00 AM").
  const bool day_zero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
  const bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  std::u16string text;
  if (!day_zero) text = orvane::os::format_date(st);
  if (day_zero || !midnight) {
    if (!text.empty()) text += u' ';
    text += orvane::os::format_time(st);
  }
  *pbstrOut = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}
