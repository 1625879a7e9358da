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
#include <cstring>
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

// The pieces in which the storage form (or the earlier one) is read: its
// shape, the month of its first eight characters "YYYY-MM-", the day of
// the two after them, and the time of the eight after the separator. Two
// of its pieces are eight-byte words (little-endian: the first byte
// lowest), "YYYY-MM-" and "HH:MM:SS", each checked at once: its separators
// as they must be, and every digit byte 0x30..0x39 (high nibble 3, and
// still 3 after adding 6, which cannot carry out of a byte whose high
// nibble is 3). Here, so that a reader of many dates has them inline.
namespace stored_form {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kTimeDigits = 0xFFFF00FFFF00FFFF, kTimeSeparators = 0x00003A00003A0000;

[[gnu::always_inline]] inline bool digit_bytes(std::uint64_t w, std::uint64_t mask) {
  const std::uint64_t high = 0xF0 * kOnes & mask, three = 0x30 * kOnes & mask;
  return (w & high) == three && ((w + (0x06 * kOnes & mask)) & high) == three;
}

[[gnu::always_inline]] inline bool shape(std::string_view text) {
  if (text.size() == kStoredDateSize) {
    // ".000Z" as a word and a byte (a call to memcmp otherwise).
    std::uint32_t millis;
    std::memcpy(&millis, text.data() + 19, 4);
    return text[10] == 'T' && millis == 0x3030302E && text[23] == 'Z';
  }
  return text.size() == kLegacyStoredDateSize && text[10] == ' ';
}

// The month of "YYYY-MM-" (years 100 to 9999): the day number (from the
// OLE epoch) of the day before its first, and its length; false for
// anything else.
bool month(std::uint64_t head, std::int64_t& day_zero, unsigned& length);

// The day of the month of "DD" at p, 1 to `length`; 0 for anything else.
[[gnu::always_inline]] inline unsigned day_of_month(const char* p, unsigned length) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  const unsigned d1 = u[0] - 48u, d0 = u[1] - 48u;  // the digits as 0..9 (or large)
  const unsigned day = d1 * 10 + d0;
  return d1 <= 9 && d0 <= 9 && day - 1 < length ? day : 0;
}

// The seconds of the day of "HH:MM:SS" at p; false for anything else.
[[gnu::always_inline]] inline bool seconds_of_day(const char* p, int& seconds) {
  std::uint64_t time;
  std::memcpy(&time, p, 8);
  if ((time & ~kTimeDigits) != kTimeSeparators || !digit_bytes(time, kTimeDigits)) return false;
  // Digits to values, then each byte plus ten times the byte before it:
  // hour, minute and second land in bytes 0, 3 and 6.
  const std::uint64_t tv = (time & kTimeDigits) - (0x30 * kOnes & kTimeDigits);
  const std::uint64_t tp = tv * 10 + (tv >> 8);
  const unsigned hour = static_cast<unsigned>(tp & 0xFF), minute = static_cast<unsigned>((tp >> 24) & 0xFF),
                 second = static_cast<unsigned>((tp >> 48) & 0xFF);
  if (hour > 23 || minute > 59 || second > 59) return false;
  seconds = static_cast<int>(hour * 3600 + minute * 60 + second);
  return true;
}

// The same arithmetic as civil_to_ole, so that both give the same double.
[[gnu::always_inline]] inline DATE ole_date(std::int64_t days, int seconds) {
  const double time_of_day = seconds / 86400.0;
  return days >= 0 ? static_cast<double>(days) + time_of_day : static_cast<double>(days) - time_of_day;
}

}  // namespace stored_form

// parse_stored_date for one reader of many dates (a search): the month of
// each date text ("YYYY-MM-") is looked up among the months read before
// (the dates of a table fall into few months) and worked out only when it
// is new. Inline, as every date of a search is read here. Belongs to one
// thread.
class StoredDateReader {
 public:
  [[gnu::always_inline]] bool parse(std::string_view text, DATE& out) {
    if (!stored_form::shape(text)) return false;
    std::uint64_t head;
    std::memcpy(&head, text.data(), 8);
    Month& known = months_[(head * 0x9E3779B97F4A7C15) >> (64 - kMonthBits)];
    if (known.head != head && !learn(known, head)) return false;
    const unsigned day = stored_form::day_of_month(text.data() + 8, known.length);
    int seconds;
    if (!day || !stored_form::seconds_of_day(text.data() + 11, seconds)) return false;
    out = stored_form::ole_date(std::int64_t{known.day_zero} + day, seconds);
    return true;
  }

 private:
  static constexpr int kMonthBits = 8;
  struct Month {
    std::uint64_t head = 0;     // the text's first eight bytes, "YYYY-MM-" (0 for none: no such text)
    std::int32_t day_zero = 0;  // the day number of the day before its first
    std::uint32_t length = 0;   // its days
  };
  // Works out the month of `head` into `m`; false (and `m` as it was) when
  // it is none.
  static bool learn(Month& m, std::uint64_t head);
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
