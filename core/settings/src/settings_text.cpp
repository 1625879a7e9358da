// Text conversions of the settings store; see settings_text.h.
#include "settings_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale.h>
#include <mutex>

#include <orvane/os/locale.h>

namespace drav::core::settings_text {
namespace {

// Converts numbers, dates, names and Base64 text between typed values and the texts the settings
// store keeps. Number and date texts are built in narrow char buffers and widened by ascii() as
// the last step, which copies char by char and so suits plain ASCII only. Dates pass through
// SYSTEMTIME: parse_date reads a text with a Scanner, parse_time finishes it, and storage_date or
// output_date prints the result. The test clock is shared state and is touched only under
// clock_mutex.
std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

bool is_blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::mutex clock_mutex;
std::optional<SYSTEMTIME> frozen_clock;

// A frozen clock wins over the system clock. The lock covers only that check, and the copy is made
// while it is held.
SYSTEMTIME now_local() {
  {
    std::lock_guard lock(clock_mutex);
    if (frozen_clock) return *frozen_clock;
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  SYSTEMTIME st{};
  // tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 2 become 2026 and 3.
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  return st;
}

// A small cursor over a date text.
struct Scanner {
  std::u16string_view s;
  std::size_t i = 0;

  void blanks() {
    while (i < s.size() && is_blank(s[i])) ++i;
  }
  bool done() const { return i == s.size(); }
  // 1 to `max` digits.
  std::optional<int> number(std::size_t max) {
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && is_digit(s[i]) && i - start < max) v = v * 10 + (s[i++] - u'0');
    // No digit at all is a failure, not zero. Digits past `max` stay unread: "123" with a limit of
    // 2 gives 12 and leaves "3" for the next read.
    if (i == start) return std::nullopt;
    return v;
  }
  bool take(char16_t c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // Only the text is upper-cased, so `w` must be given in upper case. The cursor does not move on
  // a mismatch, which lets the caller try another word.
  bool take_word(std::u16string_view w) {
    if (s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (orvane::os::to_upper(s[i + k]) != w[k]) return false;
    i += w.size();
    return true;
  }
};

// "H:M[:S] [AM|PM]" after the date, or nothing.
bool parse_time(Scanner& sc, SYSTEMTIME& st) {
  sc.blanks();
  // A date without a time is complete; the time fields keep the zeros set by parse_date, which is
  // midnight.
  if (sc.done()) return true;
  auto h = sc.number(2);
  if (!h || !sc.take(u':')) return false;
  auto m = sc.number(2);
  if (!m) return false;
  int sec = 0;
  if (sc.take(u':')) {
    auto s = sc.number(2);
    if (!s) return false;
    sec = *s;
    if (sc.take(u'.')) {  // fractions of a second are dropped
      while (!sc.done() && is_digit(sc.s[sc.i])) ++sc.i;
    }
  }
  int hour = *h;
  sc.blanks();
  // The long word is tried first; taking "A" from "AM" would leave an "M" that fails the end check
  // below.
  if (sc.take_word(u"AM") || sc.take_word(u"A")) {
    if (hour < 1 || hour > 12) return false;
    // On the 12-hour clock 12 comes before 1: "12:30 AM" is hour 0, "12:30 PM" stays 12 and "9:05
    // PM" becomes 21.
    if (hour == 12) hour = 0;
  } else if (sc.take_word(u"PM") || sc.take_word(u"P")) {
    if (hour < 1 || hour > 12) return false;
    if (hour != 12) hour += 12;
  }
  sc.blanks();
  if (!sc.done()) return false;
  // The time is stored only after the whole text was accepted, so a failed parse leaves `st` as it
  // was.
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(*m);
  st.wSecond = static_cast<WORD>(sec);
  return true;
}

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

}  // namespace

std::u16string format_long(LONG value) { return ascii(std::to_string(value)); }

// Takes the shortest round-trip digits and the decimal exponent from to_chars, then places the
// decimal point itself to get the store's own notation.
std::u16string format_double(double value) {
  if (std::isnan(value)) return u"nan";
  if (std::isinf(value)) return value < 0 ? u"-inf" : u"inf";
  std::string out;
  // The sign bit is tested instead of value < 0, so negative zero keeps its sign and gives "-0.".
  if (std::signbit(value)) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return ascii(out + "0.");

  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a '+' after the 'e' has to be stepped
  // over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  if (exponent >= -1 && exponent < 60) {
    if (exponent == -1) {
      out += "0.";
      out += digits;
    } else {
      // Number of digits before the point. 1234.5 has digits "12345" and exponent 3, so four
      // digits go in front: "1234.5". 100 has the single digit "1" and exponent 2, so two zeros
      // are added: "100.".
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += '.';
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char exp[16];
    // The exponent is padded to at least three digits: 0.05 has exponent -2 and becomes "5e-002".
    std::snprintf(exp, sizeof exp, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp;
  }
  return ascii(out);
}

LONG parse_long(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t v = 0;
  bool overflow = false;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (!overflow) {
      v = v * 10 + (text[i] - u'0');
      // One more than the LONG maximum is let through, because 2147483648 is still valid after a
      // minus sign; the positive case is clamped below. Once the flag is set, further digits are
      // skipped without being added, so `v` cannot overflow however long the text is.
      if (v > static_cast<std::int64_t>(std::numeric_limits<LONG>::max()) + 1) overflow = true;
    }
  }
  if (negative) {
    if (overflow || -v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(-v);
  }
  if (overflow || v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(v);
}

double parse_double(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    // strtod needs narrow text, and no character outside ASCII can belong to a number, so the copy
    // ends at the first one.
    if (c == 0 || c >= 0x80) break;
    narrow += static_cast<char>(c);
  }
  // The fixed "C" locale keeps '.' as the decimal point whatever locale the process has set.
  return strtod_l(narrow.c_str(), nullptr, c_locale());
}

std::u16string upper(std::u16string_view text) { return orvane::os::to_upper(text); }

bool storable_name(std::u16string_view name) { return name.find(u'\0') == std::u16string_view::npos; }

std::u16string local_time_text() {
  const SYSTEMTIME st = now_local();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%d:%d", st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
                st.wSecond);
  return ascii(buf);
}

std::u16string local_time_stored() { return storage_date(now_local()); }

// An empty optional returns to the system clock.
void set_clock_for_testing(std::optional<SYSTEMTIME> frozen) {
  std::lock_guard lock(clock_mutex);
  frozen_clock = frozen;
}

std::optional<SYSTEMTIME> parse_date(std::u16string_view text) {
  Scanner sc{text};
  sc.blanks();
  SYSTEMTIME st{};
  const std::size_t start = sc.i;
  auto first = sc.number(4);
  if (!first) return std::nullopt;
  const std::size_t first_len = sc.i - start;
  if (sc.take(u'/') || sc.take(u'-')) {
    // The second separator must equal the first, so "2026-03/07" is refused.
    const char16_t sep = sc.s[sc.i - 1];
    auto second = sc.number(2);
    if (!second || !sc.take(sep)) return std::nullopt;
    // The length test catches small years written with leading zeros: "0099/1/2" has the value 99
    // but four digits, so it is read year first.
    if (*first >= 100 || first_len >= 3) {  // year first
      auto day = sc.number(2);
      if (!day) return std::nullopt;
      st.wYear = static_cast<WORD>(*first);
      st.wMonth = static_cast<WORD>(*second);
      st.wDay = static_cast<WORD>(*day);
    } else {  // month first, as the locale's short date
      if (sep != u'/') return std::nullopt;
      auto year = sc.number(4);
      if (!year) return std::nullopt;
      st.wMonth = static_cast<WORD>(*first);
      st.wDay = static_cast<WORD>(*second);
      // Years below 100 fall into a window from 1930 to 2029: 29 gives 2029, 30 gives 1930 and 99
      // gives 1999.
      st.wYear = static_cast<WORD>(*year < 30 ? 2000 + *year : *year < 100 ? 1900 + *year : *year);
    }
  } else {
    return std::nullopt;
  }
  // A 'T' directly after the date promises a time, so a text that ends there is refused.
  if (sc.take(u'T')) {
    if (sc.done()) return std::nullopt;
  }
  if (!parse_time(sc, st)) return std::nullopt;
  // The fields were read by digit count alone, so a month of 13 gets this far. The weekday is
  // worked out only for a date that passed.
  if (!orvane::os::is_valid_date(st) || !orvane::os::is_valid_time(st)) return std::nullopt;
  st.wDayOfWeek = static_cast<WORD>(orvane::os::day_of_week(st.wYear, st.wMonth, st.wDay));
  return st;
}

std::u16string storage_date(const SYSTEMTIME& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond);
  return ascii(buf);
}

std::u16string output_date(std::u16string_view stored) {
  // parse_date also takes the looser forms, so a stored "3/7/2026" is handed out as "2026/03/07
  // 00:00:00".
  auto st = parse_date(stored);
  if (!st) return std::u16string(stored);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", st->wYear, st->wMonth, st->wDay, st->wHour,
                st->wMinute, st->wSecond);
  return ascii(buf);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int bits = 0, count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    // Each character adds six bits at the low end. For "TQ==", 'T' is 19 and 'Q' is 16, which
    // makes 12 bits; the upper eight give 0x4D and the last four are dropped. Old bits that move
    // up in `acc` are masked off when a byte is taken.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Two or three characters in the last group hold one or two bytes, but a single one has only six
  // bits. Empty text gives an empty vector, not a failure.
  if (count % 4 == 1) return std::nullopt;
  return out;
}

}  // namespace drav::core::settings_text
