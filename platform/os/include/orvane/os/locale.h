// Locale services of the fixed en-US user-default locale: date and time
// pictures (formatting and parsing), month and day names, the ANSI code page
// (1252) and upper/lower-casing of UTF-16 text.
//
// The process locale (setlocale, LANG) never changes any result here: the
// platform behaves as an en-US Windows installation does, whatever the host.
//
// Pictures use the letters of the Windows date and time pictures:
//   d dd ddd dddd   day, two-digit day, abbreviated and full day name
//   M MM MMM MMMM   month, two-digit month, abbreviated and full month name
//   y yy yyyy       year without century (no leading zero), two-digit year, full year
//   h hh H HH       hour on the 12-hour and 24-hour clock, one or two digits
//   m mm s ss       minute and second, one or two digits
//   t tt            "A"/"P" and "AM"/"PM"
//   'text'          literal text ('' inside or outside quotes is one quote)
// Every other character is copied as it stands.
//
// The VARIANT date conversions of liborvanecom are built on these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvane/base/types.h"

namespace orvane::os {

inline constexpr LCID user_default_lcid = LOCALE_EN_US;

inline constexpr std::u16string_view short_date_picture = u"M/d/yyyy";
inline constexpr std::u16string_view long_date_picture = u"dddd, MMMM d, yyyy";
inline constexpr std::u16string_view short_time_picture = u"h:mm tt";
inline constexpr std::u16string_view long_time_picture = u"h:mm:ss tt";

// English names; month 1..12, day of week 0 (Sunday)..6. Out of range: empty.
std::u16string_view month_name(int month, bool abbreviated = false);
std::u16string_view day_name(int day_of_week, bool abbreviated = false);

// Day of the week (0 = Sunday) of a proleptic Gregorian date; -1 for a
// month outside 1..12.
int day_of_week(int year, int month, int day);
int days_in_month(int year, int month);

// True when the date fields form a real date (years 1..9999) and the time
// fields a real time of day (milliseconds are not checked).
bool is_valid_date(const SYSTEMTIME& st);
bool is_valid_time(const SYSTEMTIME& st);

// Formats `st` with a picture. The day name comes from the date itself;
// wDayOfWeek is not read. Fields out of range give an empty result.
std::u16string format_date_time(const SYSTEMTIME& st, std::u16string_view picture);
// GetDateFormat / GetTimeFormat with the default pictures of the locale.
inline std::u16string format_date(const SYSTEMTIME& st, std::u16string_view picture = short_date_picture) {
  return format_date_time(st, picture);
}
inline std::u16string format_time(const SYSTEMTIME& st, std::u16string_view picture = long_time_picture) {
  return format_date_time(st, picture);
}

// Reads text written with a picture. Numeric fields accept one or two digits
// whatever their letter count (yyyy: three or four digits; yy and y: one or two
// digits, 00-29 being 2000-2029 and 30-99 1930-1999); names and AM/PM
// designators are matched without regard to case; a blank in the picture
// matches one or more blanks; blanks around the text are ignored. Fields the
// picture lacks are 1899-12-30 (date) and 00:00:00 (time). The result is a
// valid date and time or nothing; wDayOfWeek is filled in.
std::optional<SYSTEMTIME> parse_date_time(std::u16string_view text, std::u16string_view picture);

// ---------------------------------------------------------------- code page 1252

inline constexpr UINT ansi_code_page = 1252;

// UTF-16 to code page 1252; a code point the code page lacks becomes '?'
// (a surrogate pair is one code point and gives one '?').
std::string to_ansi(std::u16string_view text);
// Code page 1252 to UTF-16. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// as the system's table does.
std::u16string from_ansi(std::string_view text);

// ---------------------------------------------------------------- letter case

// Simple (one-to-one) case mapping of a code point, as towupper/towlower
// define it for Unicode; characters without a simple mapping (ß) stay.
char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);
// Whole UTF-16 texts, surrogate pairs mapped as one code point.
std::u16string to_upper(std::u16string_view text);
std::u16string to_lower(std::u16string_view text);
// In place over a buffer of `count` units (CharUpperBuff / CharLowerBuff).
void upper_in_place(char16_t* text, std::size_t count);
void lower_in_place(char16_t* text, std::size_t count);

}  // namespace orvane::os
