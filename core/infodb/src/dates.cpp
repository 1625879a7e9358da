// Date texts of the information database: the local time in the text form
// that its writers use, and the stored form of a date text.
//
// The writers (exception handler, settings store) produce month-first texts
// such as "3/7/2026 9:5:7"; the database keeps dates as ISO-8601 text
// "2026-03-07 09:05:07", which sorts and compares as dates do.
#include <time.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "orvane/com/ptr.h"
#include "orvane/os/locale.h"

namespace drav::core {
namespace {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A small scanner over ASCII text.
struct Scanner {
  std::u16string_view s;
  std::size_t i = 0;

  void blanks() {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  }
  bool at_end() const { return i >= s.size(); }
  bool take(char16_t c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  // 1..max_digits digits.
  std::optional<int> number(int max_digits, int min_digits = 1) {
    std::size_t start = i;
    int v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && static_cast<int>(i - start) < max_digits)
      v = v * 10 + (s[i++] - u'0');
    if (static_cast<int>(i - start) < min_digits) return std::nullopt;
    return v;
  }
  bool word(std::u16string_view w) {
    if (s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      char16_t c = s[i + k];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if (c != w[k]) return false;
    }
    i += w.size();
    return true;
  }
};

// "[ h:m[:s][ AM|PM]]" after a date; true when the rest is a valid time.
bool parse_time(Scanner& sc, DateTime& dt) {
  sc.blanks();
  if (sc.at_end()) return true;
  auto h = sc.number(2);
  if (!h || !sc.take(u':')) return false;
  auto m = sc.number(2);
  if (!m) return false;
  int s = 0;
  if (sc.take(u':')) {
    auto sec = sc.number(2);
    if (!sec) return false;
    s = *sec;
  }
  sc.blanks();
  int hour = *h;
  if (sc.word(u"AM")) {
    if (hour < 1 || hour > 12) return false;
    if (hour == 12) hour = 0;
  } else if (sc.word(u"PM")) {
    if (hour < 1 || hour > 12) return false;
    if (hour != 12) hour += 12;
  }
  sc.blanks();
  if (!sc.at_end()) return false;
  dt.hour = hour;
  dt.minute = *m;
  dt.second = s;
  return true;
}

std::optional<DateTime> parse(std::u16string_view text) {
  Scanner sc{text};
  sc.blanks();
  DateTime dt;
  std::size_t start = sc.i;
  auto first = sc.number(4);
  if (!first) return std::nullopt;
  if (sc.i - start == 4 && (sc.take(u'-') || sc.take(u'/'))) {
    // Year first.
    char16_t sep = text[sc.i - 1];
    auto mo = sc.number(2);
    if (!mo || !sc.take(sep)) return std::nullopt;
    auto d = sc.number(2);
    if (!d) return std::nullopt;
    dt.year = *first, dt.month = *mo, dt.day = *d;
    if (sep == u'-') sc.take(u'T');  // ISO's 'T' in place of the blank
  } else if (sc.i - start <= 2 && sc.take(u'/')) {
    // Month first.
    auto d = sc.number(2);
    if (!d || !sc.take(u'/')) return std::nullopt;
    auto y = sc.number(4, 4);
    if (!y) return std::nullopt;
    dt.month = *first, dt.day = *d, dt.year = *y;
  } else {
    return std::nullopt;
  }
  if (!parse_time(sc, dt)) return std::nullopt;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(dt.year), st.wMonth = static_cast<WORD>(dt.month), st.wDay = static_cast<WORD>(dt.day);
  st.wHour = static_cast<WORD>(dt.hour), st.wMinute = static_cast<WORD>(dt.minute);
  st.wSecond = static_cast<WORD>(dt.second);
  if (!orvane::os::is_valid_date(st) || !orvane::os::is_valid_time(st)) return std::nullopt;
  return dt;
}

}  // namespace

std::u16string StaticDRAVInfoDatabase::LocalTimeText() {
  time_t t = time(nullptr);
  struct tm lt {};
  localtime_r(&t, &lt);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%d:%d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900, lt.tm_hour,
                lt.tm_min, lt.tm_sec);
  return orvane::com::to_u16(buf);
}

std::u16string StaticDRAVInfoDatabase::ToStoredDateTime(std::u16string_view text) {
  std::optional<DateTime> dt = parse(text);
  if (!dt) return std::u16string(text);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt->year, dt->month, dt->day, dt->hour, dt->minute,
                dt->second);
  return orvane::com::to_u16(buf);
}

}  // namespace drav::core
