// OLE dates and their text forms (see dates.h).
#include "dates.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "orvane/base/calendar.h"

namespace orvane::geodatabase::detail {
namespace {

namespace calendar = orvane::calendar;

bool valid(const CivilTime& c) {
  return c.year >= 100 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
         c.day <= calendar::days_in_month(c.year, c.month) && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 &&
         c.minute <= 59 && c.second >= 0 && c.second <= 59;
}

// A small cursor over text of either width.
template <typename Char>
struct Reader {
  std::basic_string_view<Char> s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  bool peek(char c) const { return !done() && s[i] == static_cast<Char>(c); }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++i;
    return true;
  }
  void blanks() {
    while (!done() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // 1 to max_digits decimal digits.
  std::optional<int> number(int min_digits, int max_digits) {
    int v = 0, n = 0;
    while (!done() && n < max_digits && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + (s[i] - '0');
      ++i, ++n;
    }
    if (n < min_digits) return std::nullopt;
    return v;
  }
  bool eat_word(const char* w) {
    std::size_t j = i;
    for (; *w; ++w, ++j) {
      if (j >= s.size()) return false;
      Char c = s[j];
      if (c >= 'a' && c <= 'z') c = static_cast<Char>(c - 'a' + 'A');
      if (c != static_cast<Char>(*w)) return false;
    }
    i = j;
    return true;
  }
};

template <typename Char>
bool read_iso_date_part(Reader<Char>& r, CivilTime& c) {
  auto y = r.number(4, 4);
  if (!y || !r.eat('-')) return false;
  auto m = r.number(1, 2);
  if (!m || !r.eat('-')) return false;
  auto d = r.number(1, 2);
  if (!d) return false;
  c.year = *y, c.month = *m, c.day = *d;
  return true;
}

// H:MM[:SS[.fff]] with an optional AM/PM when `allow_ampm`.
template <typename Char>
bool read_time_part(Reader<Char>& r, CivilTime& c, bool allow_ampm) {
  auto h = r.number(1, 2);
  if (!h || !r.eat(':')) return false;
  auto mi = r.number(2, 2);
  if (!mi) return false;
  int sec = 0;
  if (r.eat(':')) {
    auto s = r.number(2, 2);
    if (!s) return false;
    sec = *s;
    if (r.eat('.')) {
      auto frac = r.number(1, 9);
      if (!frac) return false;  // fractions are dropped: stored dates hold seconds
    }
  }
  int hour = *h;
  if (allow_ampm) {
    std::size_t save = r.i;
    r.blanks();
    if (r.eat_word("AM")) {
      // The server stamp writes the hour after midnight as 0 ("0:26:35 AM"),
      // the local clock as 12.
      if (hour < 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
    } else if (r.eat_word("PM")) {
      if (hour < 1 || hour > 12) return false;
      if (hour != 12) hour += 12;
    } else {
      r.i = save;
    }
  }
  c.hour = hour, c.minute = *mi, c.second = sec;
  return true;
}

template <typename Char>
bool read_us_date_part(Reader<Char>& r, CivilTime& c) {
  auto m = r.number(1, 2);
  if (!m || !r.eat('/')) return false;
  auto d = r.number(1, 2);
  if (!d || !r.eat('/')) return false;
  auto y = r.number(4, 4);
  if (!y) return false;
  c.year = *y, c.month = *m, c.day = *d;
  return true;
}

template <typename Char>
bool parse_iso(std::basic_string_view<Char> text, CivilTime& c) {
  Reader<Char> r{text};
  r.blanks();
  if (!read_iso_date_part(r, c)) return false;
  if (r.eat('T') || (r.peek(' ') && (r.blanks(), !r.done()))) {
    if (!read_time_part(r, c, false)) return false;
    r.eat('Z');
  }
  r.blanks();
  return r.done() && valid(c);
}

template <typename Char>
bool parse_us(std::basic_string_view<Char> text, CivilTime& c) {
  // Date first, time optional.
  {
    Reader<Char> r{text};
    CivilTime t;
    r.blanks();
    if (read_us_date_part(r, t)) {
      r.blanks();
      if (!r.done() && !read_time_part(r, t, true)) return false;
      r.blanks();
      if (r.done() && valid(t)) {
        c = t;
        return true;
      }
      return false;
    }
  }
  // Time first, then the date.
  Reader<Char> r{text};
  CivilTime t;
  r.blanks();
  if (!read_time_part(r, t, true)) return false;
  r.blanks();
  if (!read_us_date_part(r, t)) return false;
  r.blanks();
  if (!r.done() || !valid(t)) return false;
  c = t;
  return true;
}

}  // namespace

namespace {

// The year, month and day of a day of date_writing::split's range.
inline void civil_of_day(std::int64_t day, CivilTime& out) {
  // calendar::civil_from_days for these days only (from 0100-01-01 to
  // 10000-01-01), counted from 0000-03-01 and so never negative: unsigned
  // arithmetic, whose divisions by constants are multiplications.
  const auto from_march = static_cast<unsigned>(day + calendar::kOleEpochDay + 719468);
  const unsigned era = from_march / 146097, of_era = from_march - era * 146097;
  const unsigned year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
  const unsigned of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_from_march = (5 * of_year + 2) / 153;
  const unsigned month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  out.year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  out.month = static_cast<int>(month);
  out.day = static_cast<int>(of_year - (153 * month_from_march + 2) / 5 + 1);
}

// "00" to "99", two characters each.
constexpr auto kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

inline void two_digits(char* at, unsigned value) { std::memcpy(at, kPairs.data() + 2 * value, 2); }

// "YYYY-MM-DD" of a civil day into buf.
inline void format_day(const CivilTime& c, char* buf) {
  std::memcpy(buf, "0000-00-00", 10);
  two_digits(buf, static_cast<unsigned>(c.year / 100));
  two_digits(buf + 2, static_cast<unsigned>(c.year % 100));
  two_digits(buf + 5, static_cast<unsigned>(c.month));
  two_digits(buf + 8, static_cast<unsigned>(c.day));
}

// The rest of the storage form after the day: "THH:MM:SS.000Z" and the
// terminator.
inline void format_time(unsigned seconds, char (&buf)[kStoredDateSize + 1]) {
  std::memcpy(buf + 10, "T00:00:00.000Z", 15);  // with the terminator
  two_digits(buf + 11, seconds / 3600);
  two_digits(buf + 14, seconds / 60 % 60);
  two_digits(buf + 17, seconds % 60);
}

}  // namespace

bool ole_to_civil(DATE date, CivilTime& out) {
  std::int64_t day;
  unsigned s;
  if (!date_writing::split(date, day, s)) return false;
  civil_of_day(day, out);
  out.hour = static_cast<int>(s / 3600);
  out.minute = static_cast<int>(s / 60 % 60);
  out.second = static_cast<int>(s % 60);
  return out.year >= 100 && out.year <= 9999;
}

bool date_in_range(DATE date) {
  // The first and last days are for ole_to_civil to tell.
  if (date_inside_range(date)) return true;
  CivilTime c;
  return ole_to_civil(date, c);
}

bool civil_to_ole(const CivilTime& c, DATE& out) {
  if (!valid(c)) return false;
  std::int64_t days = calendar::days_from_civil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) -
                      calendar::kOleEpochDay;
  double time = (c.hour * 3600 + c.minute * 60 + c.second) / 86400.0;
  out = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

bool format_stored_date(DATE date, char (&buf)[kStoredDateSize + 1]) {
  CivilTime c;
  if (!ole_to_civil(date, c)) return false;
  format_day(c, buf);
  format_time(static_cast<unsigned>(c.hour * 3600 + c.minute * 60 + c.second), buf);
  return true;
}

bool StoredDateWriter::learn(Day& d, std::int64_t day) {
  CivilTime c;
  civil_of_day(day, c);
  if (c.year < 100 || c.year > 9999) return false;
  format_day(c, d.text);
  d.text[10] = 'T';
  d.day = static_cast<std::int32_t>(day);
  return true;
}

namespace stored_form {

namespace {
constexpr std::uint64_t kDateDigits = 0x00FFFF00FFFFFFFF, kDateSeparators = 0x2D00002D00000000;
}  // namespace

bool month(std::uint64_t head, std::int64_t& day_zero, unsigned& length) {
  if ((head & ~kDateDigits) != kDateSeparators || !digit_bytes(head, kDateDigits)) return false;
  // Digits to values, then each byte plus ten times the byte before it:
  // the two-digit numbers land in bytes 0 and 2 (century and year) and 5
  // (month).
  const std::uint64_t dv = (head & kDateDigits) - (0x30 * kOnes & kDateDigits);
  const std::uint64_t dp = dv * 10 + (dv >> 8);
  const unsigned year = static_cast<unsigned>(dp & 0xFF) * 100 + static_cast<unsigned>((dp >> 16) & 0xFF);
  const unsigned m = static_cast<unsigned>((dp >> 40) & 0xFF);
  if (year < 100 || m - 1 > 11) return false;
  // (Divisions by 100 as multiplications, exact for any 32-bit value: GCC
  // otherwise divides where it guesses a path to be rare.)
  auto hundreds = [](unsigned v) { return static_cast<unsigned>((v * 0x51EB851FULL) >> 37); };
  static constexpr unsigned char kLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year != hundreds(year) * 100 || hundreds(year) % 4 == 0);
  length = kLength[m] + (m == 2 && leap ? 1u : 0u);
  // The day number as calendar::days_from_civil counts it (years from
  // March, eras of 400 years), for these years only, in unsigned
  // arithmetic: its signed division of the year by 400 compiles to a
  // division instruction, these to multiplications and a table.
  static constexpr unsigned short kFromMarch[13] = {0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
  const unsigned march_year = year - (m <= 2 ? 1u : 0u);
  const unsigned era = hundreds(march_year) / 4, of_era = march_year - era * 400;
  const unsigned of_cycle = of_era * 365 + of_era / 4 - hundreds(of_era) + kFromMarch[m];
  day_zero = static_cast<std::int64_t>(era) * 146097 + of_cycle - 1 - 719468 - calendar::kOleEpochDay;
  return true;
}

}  // namespace stored_form

bool parse_stored_date(std::string_view text, DATE& out) {
  using namespace stored_form;
  std::uint64_t head;
  std::int64_t day_zero;
  unsigned length, day;
  int seconds;
  if (!shape(text)) return false;
  std::memcpy(&head, text.data(), 8);
  if (!month(head, day_zero, length) || !(day = day_of_month(text.data() + 8, length)) ||
      !seconds_of_day(text.data() + 11, seconds))
    return false;
  out = ole_date(day_zero + day, seconds);
  return true;
}

bool StoredDateReader::learn(Month& m, std::uint64_t head) {
  std::int64_t day_zero;
  unsigned length;
  if (!stored_form::month(head, day_zero, length)) return false;
  m = {head, static_cast<std::int32_t>(day_zero), length};
  return true;
}

bool StoredDateReader::parse_legacy(std::string_view text, DATE& out) {
  if (text.size() != kLegacyStoredDateSize || text[10] != ' ') return false;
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

bool parse_iso_date(std::string_view text, DATE& out) {
  if (parse_stored_date(text, out)) return true;
  CivilTime c;
  return parse_iso(text, c) && civil_to_ole(c, out);
}

bool parse_date_text(std::u16string_view text, DATE& out) {
  CivilTime c;
  if (parse_iso(text, c) || parse_us(text, c)) return civil_to_ole(c, out);
  return false;
}

}  // namespace orvane::geodatabase::detail
