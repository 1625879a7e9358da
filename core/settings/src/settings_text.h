// Text conversions of the settings store: the stored text of typed values,
// upper-casing of names, the store's date texts, the name check, and the
// Base64 decoder of blob values in settings files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/com/com.h>

namespace drav::core::settings_text {

// Decimal text of a signed 32-bit value ("-5").
std::u16string format_long(LONG value);
// General floating-point text with up to 60 significant digits (the shortest
// digits that read back to the same double): fixed notation for magnitudes
// from 0.1 up to below 1e60, where a whole number ends with its decimal point
// ("5.", "0.25", "-1234.5"); exponential notation otherwise, with a sign and
// three exponent digits ("1.5e-005", "1e+060"). Zero is "0.".
std::u16string format_double(double value);

// A decimal long from the start of the text: leading blanks are skipped, an
// optional sign is read, digits up to the first other character; no digits
// give 0, values out of range give the limits of LONG.
LONG parse_long(std::u16string_view text);
// A decimal floating-point number from the start of the text (strtod rules
// in the "C" locale); text that is no number gives 0.0.
double parse_double(std::u16string_view text);

// The whole text upper-cased, one code point at a time (CharUpperBuff).
std::u16string upper(std::u16string_view text);

// True when a folder or property name can be stored and found again: any
// text without U+0000. The name columns compare without regard to case, and
// that comparison ends at U+0000, so "P\0Q" and "P\0R" would be one name.
// Controls, unpaired surrogates and non-characters are stored and read back
// exactly.
bool storable_name(std::u16string_view name);

// The local clock as "%d/%d/%d %d:%d:%d" (month, day, year, hour, minute,
// second, no leading zeros). The clock can be frozen for tests.
std::u16string local_time_text();
// The same moment in the stored form (storage_date).
std::u16string local_time_stored();
void set_clock_for_testing(std::optional<SYSTEMTIME> frozen);

// A date text the way the database accepts it: the locale's short date
// ("3/7/2026", month first) with an optional time ("9:5:7", "9:05 PM"), or
// year first with '/' or '-' ("2026/03/07 09:05:07", "2026-03-07T09:05:07").
// Nothing for any other text.
std::optional<SYSTEMTIME> parse_date(std::u16string_view text);
// The stored form of a date: "YYYY-MM-DD HH:MM:SS" (sortable).
std::u16string storage_date(const SYSTEMTIME& st);
// A stored date as the store hands it out: "%04d/%02d/%02d %02d:%02d:%02d".
// A stored text that is no date is handed out unchanged.
std::u16string output_date(std::u16string_view stored);

// Base64 (RFC 4648 standard alphabet) of `text`, skipping every character
// outside the alphabet ("=", blanks, line breaks, ...). Fails (nothing) when
// the characters left do not form whole bytes (a single character left over).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace drav::core::settings_text
