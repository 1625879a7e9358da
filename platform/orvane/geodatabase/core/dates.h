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

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#endif

#include "orvane/com/types.h"

namespace orvane::geodatabase::detail {

struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ole_to_civil(DATE date, CivilTime& out);
// Whether ole_to_civil takes the date (years 100 to 9999, once its time is
// rounded to the second), without working out its parts.
bool date_in_range(DATE date);
// What date_in_range tells without a call: dates between the first and
// the last day are in range whatever their time; false leaves those days
// (and what is no date) to date_in_range.
[[gnu::always_inline]] inline bool date_inside_range(DATE date) { return date > -657434.0 && date < 2958465.0; }
bool civil_to_ole(const CivilTime& civil, DATE& out);

// Characters of the storage form, and of the earlier one.
inline constexpr std::size_t kStoredDateSize = 24;
inline constexpr std::size_t kLegacyStoredDateSize = 19;

// Writes the storage form (and a terminator) into buf; false when the date
// is out of range.
bool format_stored_date(DATE date, char (&buf)[kStoredDateSize + 1]);

// The pieces in which a date is written in the storage form: its day and
// the seconds of its time, and the time's "HH:MM:SS". Here, so that a
// writer of many dates has them inline.
namespace date_writing {

// The whole day of `date` and the seconds of its time, rounded to the
// second (a time that rounds to midnight is the next day's); false for
// dates outside the years 100 to 9999 whatever their time.
[[gnu::always_inline]] inline bool split(DATE date, std::int64_t& day, unsigned& seconds) {
  // Day -657434 is 0100-01-01; its times lie between -657434 and -657435.
  if (!std::isfinite(date) || date <= -657435.0 || date >= 2958466.0) return false;
  // (Within the range the whole days fit an integer: cut as trunc would.)
  day = static_cast<std::int64_t>(date);
  const double whole = static_cast<double>(day);
  const double fraction = std::fabs(date - whole);
  // Rounded half away from zero, as llround does (the difference of a
  // number below 2^52 and its whole part is exact).
  const double scaled = fraction * 86400.0;
  std::int64_t s = static_cast<std::int64_t>(scaled);
  if (scaled - static_cast<double>(s) >= 0.5) ++s;
  if (s >= 86400) {
    s -= 86400;
    day += 1;
  }
  seconds = static_cast<unsigned>(s);
  return true;
}

// "HH:MM:SS" of the seconds of a day (below 86400) as an eight-byte word
// (little-endian: the first character lowest). Hour, minute and second go
// into bytes 0, 3 and 6; each one's tens stay there and its ones move one
// byte up (the tens of a number below 100 are (n * 103) >> 10, and each
// product stays within the 24 bits of its part), and the digits and
// colons are or'ed in.
[[gnu::always_inline]] inline std::uint64_t time_text(unsigned seconds) {
  const unsigned hour = seconds / 3600, rest = seconds - hour * 3600;
  const unsigned minute = rest / 60, second = rest - minute * 60;
  const std::uint64_t parts = hour | std::uint64_t{minute} << 24 | std::uint64_t{second} << 48;
  const std::uint64_t tens = (parts * 103 >> 10) & 0x000F00000F00000F;
  const std::uint64_t ones = parts - tens * 10;
  return tens | ones << 8 | 0x30303A30303A3030;
}

}  // namespace date_writing

// format_stored_date for one writer of many dates (an insert cursor): the
// "YYYY-MM-DD" of each day is looked up among the days written before and
// worked out only when it is new, and the time is written with integer
// arithmetic. Inline, as every date an insert cursor stores is written
// here. Belongs to one thread.
class StoredDateWriter {
 public:
  bool format(DATE date, char (&buf)[kStoredDateSize + 1]) {
    if (!write(date, buf)) return false;
    buf[kStoredDateSize] = 0;
    return true;
  }

  // The storage form's kStoredDateSize characters at `to` (no
  // terminator); false, with nothing written, when the date is out of
  // range.
  [[gnu::always_inline]] bool write(DATE date, char* to) {
    std::int64_t day;
    unsigned seconds;
    if (!date_writing::split(date, day, seconds)) return false;
    Day& known = days_[(static_cast<std::uint32_t>(day) * 0x9E3779B1u) >> (32 - kDayBits)];
    if (known.day != day && !learn(known, day)) return false;
    // "YYYY-MM-DDT" and five bytes that the time then covers.
    std::memcpy(to, known.text, sizeof known.text);
    const std::uint64_t time = date_writing::time_text(seconds);
    std::memcpy(to + 11, &time, 8);
    std::memcpy(to + 19, ".000Z", 5);
    return true;
  }

 private:
  static constexpr int kDayBits = 10;
  static constexpr std::int32_t kNoDay = -0x7FFFFFFF;  // no day of the range
  struct Day {
    char text[16] = {};  // "YYYY-MM-DDT", then zeros
    std::int32_t day = kNoDay;
  };
  // Works out `day` into `d`; false (and `d` as it was) when it lies
  // outside the years 100 to 9999.
  static bool learn(Day& d, std::int64_t day);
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
//
// The rest of the storage form, "DDTHH:MM:SS.000Z", is two eight-byte
// words, each checked and read at once: each word XOR its form with zero
// digits leaves the digits as their values and the separators as zero
// bytes, so that a word is of the form when its separator bytes are zero
// and its digit bytes at most 9; the values then pair into two-digit
// numbers as in seconds_of_day.
class StoredDateReader {
 public:
  [[gnu::always_inline]] bool parse(std::string_view text, DATE& out) {
    if (text.size() != kStoredDateSize) return parse_legacy(text, out);
    using stored_form::kOnes;
    const char* p = text.data();
    std::uint64_t head, middle, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&middle, p + 8, 8);
    std::memcpy(&tail, p + 16, 8);
    // "DDTHH:MM" and ":SS.000Z" with zero digits, little-endian.
    constexpr std::uint64_t kMiddleForm = 0x30303A3030543030, kTailForm = 0x5A3030302E30303A;
    constexpr std::uint64_t kMiddleDigits = 0xFFFF00FFFF00FFFF, kTailDigits = 0x0000000000FFFF00;
    const std::uint64_t mv = middle ^ kMiddleForm, tv = tail ^ kTailForm;
    // A byte is at most 9 when neither it nor it plus 118 has its high bit
    // (a byte of 138 or more carries into the next, but has its own high
    // bit set).
    auto over_nine = [](std::uint64_t v, std::uint64_t digits) {
      return (v | (v + (0x76 * kOnes & digits))) & (0x80 * kOnes & digits);
    };
    const std::uint64_t bad =
        (mv & ~kMiddleDigits) | (tv & ~kTailDigits) | over_nine(mv, kMiddleDigits) | over_nine(tv, kTailDigits);
    // Each byte plus ten times the byte before it: day, hour and minute in
    // bytes 0, 3 and 6 of the first, the second in byte 1 of the other
    // (every byte at most 99: no carries).
    const std::uint64_t mp = mv * 10 + (mv >> 8), tp = tv * 10 + (tv >> 8);
    // Hours above 23 and minutes or seconds above 59 set the high bit of
    // their byte.
    const std::uint64_t out_of_range =
        ((mp + (std::uint64_t{127 - 23} << 24 | std::uint64_t{127 - 59} << 48)) & (0x80ULL << 24 | 0x80ULL << 48)) |
        ((tp + (std::uint64_t{127 - 59} << 8)) & (0x80ULL << 8));
    if (bad | out_of_range) return false;
    Month& known = months_[(head * 0x9E3779B97F4A7C15) >> (64 - kMonthBits)];
    if (known.head != head && !learn(known, head)) return false;
    const auto day = static_cast<unsigned>(mp & 0xFF);
    if (day - 1 >= known.length) return false;
    const auto hour = static_cast<unsigned>((mp >> 24) & 0xFF), minute = static_cast<unsigned>((mp >> 48) & 0xFF),
               second = static_cast<unsigned>((tp >> 8) & 0xFF);
    out =
        stored_form::ole_date(std::int64_t{known.day_zero} + day, static_cast<int>(hour * 3600 + minute * 60 + second));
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
  // parse() of any text but one of the storage form's size: the earlier
  // form, or false.
  bool parse_legacy(std::string_view text, DATE& out);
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
