// Dates of the geodatabase: OLE dates (days since 30 December 1899, the
// time as the fraction) and the text forms in which they are stored and
// written by callers.
//
// Storage form: GeoPackage's DATETIME text "YYYY-MM-DDTHH:MM:SS.000Z",
// always 24 characters, so that text order is date order. Seconds are
// rounded (the milliseconds are always 000); years run from 100 to 9999.
// Dates carry no time zone: the "Z" is the form's, the value is stored as
// given. Files of earlier releases hold "YYYY-MM-DD HH:MM:SS" (19
// characters), which reads the same; the where-clause translator compares
// date columns in that shorter form, so both compare right side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/com/types.h"

namespace orvane::geodatabase::detail {

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ole_to_civil(DATE date, CivilTime& out);
// Whether ole_to_civil takes the date (years 100 to 9999, once its time is
// rounded to the second), without working out its parts.
bool date_in_range(DATE date);
bool civil_to_ole(const CivilTime& civil, DATE& out);

// Characters of the storage form, and of the earlier one.
inline constexpr std::size_t kStoredDateSize = 24;
inline constexpr std::size_t kLegacyStoredDateSize = 19;

// Writes the storage form (and a terminator) into buf; false when the date
// is out of range.
bool format_stored_date(DATE date, char (&buf)[kStoredDateSize + 1]);

// format_stored_date for one writer of many dates (an insert cursor): the
// "YYYY-MM-DD" of each day is looked up among the days written before and
// worked out only when it is new. Belongs to one thread.
class StoredDateWriter {
 public:
  bool format(DATE date, char (&buf)[kStoredDateSize + 1]);

 private:
  static constexpr int kDayBits = 10;
  struct Day {
    std::int32_t day = 0;
    bool set = false;
    char text[10] = {};
  };
  Day days_[1 << kDayBits];
};

// The storage form (or the earlier one) alone, read without the general
// parser: false for any other text (and for dates that do not exist), which
// the general parser may still read. Every date read out of a table comes
// this way.
bool parse_stored_date(std::string_view text, DATE& out);

// parse_stored_date for one reader of many dates (a search): the month of
// each date text ("YYYY-MM-") is looked up among the months read before
// (the dates of a table fall into few months) and worked out only when it
// is new. Belongs to one thread.
class StoredDateReader {
 public:
  bool parse(std::string_view text, DATE& out);

 private:
  static constexpr int kMonthBits = 8;
  struct Month {
    std::uint64_t head = 0;       // the text's first eight bytes, "YYYY-MM-" (0 for none: no such text)
    std::int32_t day_zero = 0;    // the day number of the day before its first
    std::uint32_t length = 0;     // its days
  };
  Month months_[1 << kMonthBits];
};

// The storage form and other ISO-8601 forms: "YYYY-MM-DD",
// "YYYY-MM-DD[T| ]HH:MM[:SS[.fff]][Z]".
bool parse_iso_date(std::string_view text, DATE& out);

// What callers write into date fields: the ISO forms, and the United States
// forms "M/D/YYYY[ H:MM[:SS][ AM|PM]]" and "H:MM[:SS][ AM|PM] M/D/YYYY"
// (time first, as the local clock text is written).
bool parse_date_text(std::u16string_view text, DATE& out);

}  // namespace orvane::geodatabase::detail
