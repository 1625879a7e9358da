// Dates of the geodatabase: OLE dates (days since 30 December 1899, the
// time as the fraction) and the text forms in which they are stored and
// written by callers.
//
// Storage form: "YYYY-MM-DD HH:MM:SS", always 19 characters, so that text
// order is date order and the where-clause translator's date literals
// compare as dates. Seconds are rounded; years run from 100 to 9999.
#pragma once

#include <string_view>

#include "orvane/com/types.h"

namespace orvane::geodatabase::detail {

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ole_to_civil(DATE date, CivilTime& out);
bool civil_to_ole(const CivilTime& civil, DATE& out);

// Writes the storage form (and a terminator) into buf; false when the date
// is out of range.
bool format_stored_date(DATE date, char (&buf)[20]);

// The storage form alone, read without the general parser: false for any
// other text (and for dates that do not exist), which the general parser
// may still read. Every date read out of a table comes this way.
bool parse_stored_date(std::string_view text, DATE& out);

// The storage form and other ISO-8601 forms: "YYYY-MM-DD",
// "YYYY-MM-DD[T| ]HH:MM[:SS[.fff]][Z]".
bool parse_iso_date(std::string_view text, DATE& out);

// What callers write into date fields: the ISO forms, and the United States
// forms "M/D/YYYY[ H:MM[:SS][ AM|PM]]" and "H:MM[:SS][ AM|PM] M/D/YYYY"
// (time first, as the local clock text is written).
bool parse_date_text(std::u16string_view text, DATE& out);

}  // namespace orvane::geodatabase::detail
