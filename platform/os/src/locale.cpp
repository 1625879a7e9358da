// The fixed en-US locale: date and time pictures, code page 1252 and letter
// case. See orvane/os/locale.h for the picture letters.
#include "orvane/os/locale.h"

#include <array>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

#include "orvane/base/calendar.h"

namespace orvane::os {
namespace {

namespace calendar = orvane::calendar;

// Name tables are indexed from 0, so month_name subtracts 1 from its month, while read_name in
// parse_date_time returns the 0-based index and the caller adds 1.
constexpr std::array<std::u16string_view, 12> kMonths = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<std::u16string_view, 12> kMonthsShort = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
// Sunday comes first because day_of_week numbers it 0; reordering the entries would change the
// weekday that format_date_time prints.
constexpr std::array<std::u16string_view, 7> kDays = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                      u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<std::u16string_view, 7> kDaysShort = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                           u"Thu", u"Fri", u"Sat"};

// ---------------------------------------------------------------- pictures

// One element of a picture: a run of one field letter, or literal text.
struct Token {
  // The letter decides which other member counts: with 0 the characters are in text and count
  // stays 0, otherwise count is the run length and text is empty.
  char16_t letter = 0;  // 0 for literal text
  int count = 0;
  std::u16string text;  // literal text
};

bool is_field_letter(char16_t c) {
  switch (c) {
    case u'd': case u'M': case u'y': case u'h': case u'H': case u'm': case u's': case u't':
      return true;
    default:
      return false;
  }
}

// The picture "h 'o''clock'" gives an h token of count 1 and then one literal " o'clock", because
// the blank and the quoted part are neighbouring literals and merge.
std::vector<Token> tokenize(std::u16string_view pic) {
  std::vector<Token> out;
  auto literal = [&](char16_t c) {
    if (out.empty() || out.back().letter != 0) out.push_back(Token{});
    out.back().text.push_back(c);
  };
  for (std::size_t i = 0; i < pic.size();) {
    char16_t c = pic[i];
    if (c == u'\'') {
      ++i;
      if (i < pic.size() && pic[i] == u'\'') {  // '' outside quotes: one quote
        literal(u'\'');
        ++i;
        continue;
      }
      while (i < pic.size()) {
        if (pic[i] == u'\'') {
          if (i + 1 < pic.size() && pic[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // Field letters inside quotes land here as plain text. A quote that is never closed runs
        // to the end of the picture.
        literal(pic[i++]);
      }
      continue;
    }
    if (is_field_letter(c)) {
      std::size_t j = i;
      while (j < pic.size() && pic[j] == c) ++j;
      out.push_back(Token{c, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    literal(c);
    ++i;
  }
  return out;
}

void append_number(std::u16string& out, int value, int min_digits) {
  char buf[16];
  // The width pads with zeros but never cuts: 7 with 2 digits gives "07", 2024 with 1 digit gives
  // "2024". An int needs at most 11 characters and the widths passed here stay within 4, so the
  // buffer holds the result and its terminator.
  int n = std::snprintf(buf, sizeof buf, "%0*d", min_digits, value);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(buf[i]));
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; }

// Characters beyond ASCII come back unchanged, so in the comparisons below they match only
// themselves.
char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool starts_with_nocase(std::u16string_view text, std::size_t pos, std::u16string_view word) {
  // Needs pos <= text.size(), or the unsigned subtraction wraps. parse_date_time keeps to this by
  // moving pos only over characters it has matched.
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[pos + i]) != ascii_lower(word[i])) return false;
  return true;
}

// ---------------------------------------------------------------- letter case

// Simple mappings of Latin-1 and Latin Extended-A, used when the C.UTF-8
// character tables are not available.
char32_t table_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  // The micro sign has its capital outside Latin-1, at the Greek capital mu.
  if (c == 0xB5) return 0x39C;
  // Capitals lie 32 below their small letters here; 0xF7 is the division sign and has no case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  // Subtracting 32 would give 0xDF, a different letter; the capital of this one is in Latin
  // Extended-A.
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return U'I';
  if (c == 0x17F) return U'S';
  // Capitals are even in these ranges and the small letter follows: 0x101 gives 0x100. The
  // exception 0x131 has to be handled before this line.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
  // Here the parity is reversed, capitals being odd: 0x13A gives 0x139. The codes 0x138 and 0x149
  // fall between the ranges and stay as they are.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  return c;
}

char32_t table_lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Must come before the pair rule, which would turn 0x130 into 0x131, the dotless i.
  if (c == 0x130) return U'i';
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : c + 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  return c;
}

// The C.UTF-8 locale of the C library: full Unicode simple case mappings,
// independent of the process locale.
locale_t unicode_ctype() {
  // Created once, on first use, and kept for the life of the process. If newlocale fails, the null
  // is kept too, and to_upper and to_lower use the tables from then on.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Maps code point by code point without changing the number of code units, so it can work inside
// the caller's buffer. A surrogate without its partner is passed to map as a single unit.
template <typename Map>
void map_in_place(char16_t* s, std::size_t n, Map map) {
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // For example 0xD801 0xDC28 joins to 0x10428; its capital 0x10400 is split again into 0xD801
      // 0xDC00.
      char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      char32_t m = map(cp);
      if (m >= 0x10000) {  // stays a pair; a mapping out of the planes is not taken
        m -= 0x10000;
        s[i] = static_cast<char16_t>(0xD800 + (m >> 10));
        s[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
      }
      // Steps over the low half, which the loop would otherwise map again by itself.
      ++i;
      continue;
    }
    char32_t m = map(c);
    // A result above 0xFFFF would need two units where there is room for one, so the character is
    // left unchanged.
    if (m < 0x10000) s[i] = static_cast<char16_t>(m);
  }
}

// ---------------------------------------------------------------- code page 1252

constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// ---------------------------------------------------------------- calendar

std::u16string_view month_name(int month, bool abbreviated) {
  // An out-of-range month gives an empty view instead of reading past the table. The views
  // returned point at string literals and stay valid.
  if (month < 1 || month > 12) return {};
  return abbreviated ? kMonthsShort[month - 1] : kMonths[month - 1];
}

std::u16string_view day_name(int dow, bool abbreviated) {
  if (dow < 0 || dow > 6) return {};
  return abbreviated ? kDaysShort[dow] : kDays[dow];
}

int days_in_month(int year, int month) { return calendar::days_in_month(year, month); }

// Returns 0 for Sunday to 6 for Saturday, or -1 for a bad month, which day_name turns into an
// empty name. The day itself is not checked here.
int day_of_week(int year, int month, int day) {
  // 1970-01-01, day 0, was a Thursday (4; Sunday is 0).
  if (month < 1 || month > 12) return -1;
  const std::int64_t w =
      (calendar::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 4) % 7;
  // The remainder of a negative number is negative in C++. 1969-12-26 is day -6, so w is -2, and
  // adding 7 gives 5, a Friday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

bool is_valid_date(const SYSTEMTIME& st) {
  // The order matters: days_in_month is reached only once year and month are known to be in range.
  return st.wYear >= 1 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= days_in_month(st.wYear, st.wMonth);
}

// The fields are unsigned, so upper bounds are enough. Milliseconds are not looked at, and a leap
// second of 60 is refused.
bool is_valid_time(const SYSTEMTIME& st) { return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60; }

std::u16string format_date_time(const SYSTEMTIME& st, std::u16string_view picture) {
  // An invalid date or time gives an empty string, even when the picture uses only the other half.
  // The checks also keep the name lookups below in range.
  if (!is_valid_date(st) || !is_valid_time(st)) return {};
  std::u16string out;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
  const std::u16string_view ampm = st.wHour < 12 ? u"AM" : u"PM";
  for (const Token& t : tokenize(picture)) {
    const int n = t.count;
    switch (t.letter) {
      case 0:
        out += t.text;
        break;
      case u'd':
        // One or two letters print the number, three the short name, four or more the full name.
        // The 5th of a month is "5" for d and "05" for dd.
        if (n <= 2)
          append_number(out, st.wDay, n);
        else
          out += day_name(day_of_week(st.wYear, st.wMonth, st.wDay), n == 3);
        break;
      case u'M':
        if (n <= 2)
          append_number(out, st.wMonth, n);
        else
          out += month_name(st.wMonth, n == 3);
        break;
      case u'y':
        // The year 2005 gives "5" for y and "05" for yy; three or more letters give all four
        // digits.
        if (n <= 2)
          append_number(out, st.wYear % 100, n);
        else
          append_number(out, st.wYear, 4);
        break;
      case u'h':
        append_number(out, hour12, n >= 2 ? 2 : 1);
        break;
      case u'H':
        append_number(out, st.wHour, n >= 2 ? 2 : 1);
        break;
      case u'm':
        append_number(out, st.wMinute, n >= 2 ? 2 : 1);
        break;
      case u's':
        append_number(out, st.wSecond, n >= 2 ? 2 : 1);
        break;
      case u't':
        out += n == 1 ? ampm.substr(0, 1) : ampm;
        break;
    }
  }
  return out;
}

// Walks the picture's tokens and the text side by side, with pos as the shared place in the text.
// The first mismatch ends the parse with nullopt, so no partly read date gets out.
std::optional<SYSTEMTIME> parse_date_time(std::u16string_view text, std::u16string_view picture) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);

  // Fields the picture does not name keep these values: "14:30" read with "HH:mm" gives 1899-12-30
  // 14:30:00.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool twelve_hour = false;
  int designator = -1;  // 0 AM, 1 PM
  std::size_t pos = 0;

  auto read_digits = [&](int min_digits, int max_digits, int& value) {
    int n = 0;
    value = 0;
    // Stopping at max_digits lets fields stand without a separator: "1230" with "HHmm" reads as 12
    // and 30. Signs are not accepted.
    while (n < max_digits && pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
      value = value * 10 + (text[pos] - u'0');
      ++pos, ++n;
    }
    return n >= min_digits;
  };
  // Longest name first, so "March" is not read as "Mar" followed by "ch".
  auto read_name = [&](auto const& full, auto const& shorter, int& index) {
    // The whole full-name table is tried before the short one. index is set only on success.
    for (auto const* names : {&full, &shorter})
      for (std::size_t i = 0; i < names->size(); ++i)
        if (starts_with_nocase(text, pos, (*names)[i])) {
          pos += (*names)[i].size();
          index = static_cast<int>(i);
          return true;
        }
    return false;
  };

  for (const Token& t : tokenize(picture)) {
    if (t.letter == 0) {
      for (char16_t c : t.text) {
        if (is_blank(c)) {
          // A blank in the picture takes a whole run of blanks of any kind from the text. At the
          // end of the text it takes nothing, as trailing blanks were trimmed off at the start.
          if (pos < text.size() && !is_blank(text[pos])) return std::nullopt;
          while (pos < text.size() && is_blank(text[pos])) ++pos;
          continue;
        }
        if (pos >= text.size() || ascii_lower(text[pos]) != ascii_lower(c)) return std::nullopt;
        ++pos;
      }
      continue;
    }
    int index = 0;
    bool ok = true;
    switch (t.letter) {
      case u'd':
        ok = t.count <= 2 ? read_digits(1, 2, day) : read_name(kDays, kDaysShort, index);
        // A weekday name must be a known one, but its index is not used; the weekday stored in the
        // result is computed from the date.
        break;
      case u'M':
        if (t.count <= 2) {
          ok = read_digits(1, 2, month);
        } else {
          ok = read_name(kMonths, kMonthsShort, index);
          month = index + 1;
        }
        break;
      case u'y':
        if (t.count <= 2) {
          ok = read_digits(1, 2, year);
          // Two-digit years cover 1930 to 2029: 29 becomes 2029 and 30 becomes 1930.
          year += year < 30 ? 2000 : 1900;
        } else {
          // At least three digits are required, so "24" does not match yyyy and cannot end up as
          // the year 24.
          ok = read_digits(3, 4, year);
        }
        break;
      case u'h':
        twelve_hour = true;
        ok = read_digits(1, 2, hour);
        break;
      case u'H':
        ok = read_digits(1, 2, hour);
        break;
      case u'm':
        ok = read_digits(1, 2, minute);
        break;
      case u's':
        ok = read_digits(1, 2, second);
        break;
      case u't':
        // The two-letter forms are tried first; matching just "P" in "PM" would leave the "M" to
        // fail against the next token.
        if (starts_with_nocase(text, pos, u"AM") || starts_with_nocase(text, pos, u"PM")) {
          designator = ascii_lower(text[pos]) == u'p';
          pos += 2;
        } else if (starts_with_nocase(text, pos, u"A") || starts_with_nocase(text, pos, u"P")) {
          designator = ascii_lower(text[pos]) == u'p';
          pos += 1;
        } else {
          ok = false;
        }
        break;
    }
    if (!ok) return std::nullopt;
  }
  // Text left over after the last token means the picture did not describe all of it.
  if (pos != text.size()) return std::nullopt;

  if (twelve_hour) {
    // The range test has to come before the remainder below, which would quietly turn 13 into 1.
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. Without a designator the hour is kept
    // as read.
    if (designator >= 0) hour = (hour % 12) + (designator == 1 ? 12 : 0);
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  // Each number has at most four digits, so the casts to WORD lose nothing, and this check catches
  // dates such as 31 April.
  if (!is_valid_date(st) || !is_valid_time(st)) return std::nullopt;
  st.wDayOfWeek = static_cast<WORD>(day_of_week(year, month, day));
  return st;
}

// ---------------------------------------------------------------- code page 1252

std::string to_ansi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // In these two ranges the byte equals the character code; only 0x80 to 0x9F need the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A surrogate pair is one character and gives one '?', not two.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      out.push_back('?');
      continue;
    }
    char mapped = '?';
    for (std::size_t k = 0; k < kCp1252High.size(); ++k)
      if (kCp1252High[k] == c) {
        // The position in the table is the byte's offset from 0x80: 0x2122 is at index 25 and
        // becomes 0x99. Since the table has no duplicates, bytes read by from_ansi come back the
        // same.
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    out.push_back(mapped);
  }
  return out;
}

std::u16string from_ansi(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and miss
    // the table.
    auto b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

// ---------------------------------------------------------------- letter case

// ASCII maps alike in every table and in C.UTF-8: the keys and names most
// texts hold need no call into the C library.
char32_t to_upper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  if (locale_t loc = unicode_ctype()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
  return table_upper(c);
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  if (locale_t loc = unicode_ctype()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
  return table_lower(c);
}

// Keys and names are mostly ASCII: their leading ASCII run is mapped here,
// inline, and the rest (from the first other code unit, which no surrogate
// pair can straddle) by the general mapping.
void upper_in_place(char16_t* text, std::size_t count) {
  if (!text) return;
  std::size_t i = 0;
  for (; i < count && text[i] < 0x80; ++i)
    if (text[i] >= u'a' && text[i] <= u'z') text[i] = static_cast<char16_t>(text[i] - 0x20);
  // ASCII letters after the first other character are still mapped, through the short path in
  // to_upper.
  if (i < count) map_in_place(text + i, count - i, [](char32_t c) { return to_upper(c); });
}

void lower_in_place(char16_t* text, std::size_t count) {
  if (!text) return;
  std::size_t i = 0;
  for (; i < count && text[i] < 0x80; ++i)
    if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<char16_t>(text[i] + 0x20);
  if (i < count) map_in_place(text + i, count - i, [](char32_t c) { return to_lower(c); });
}

std::u16string to_upper(std::u16string_view text) {
  // Works on a copy, whose length stays right because each character maps to exactly one.
  std::u16string s(text);
  upper_in_place(s.data(), s.size());
  return s;
}

std::u16string to_lower(std::u16string_view text) {
  std::u16string s(text);
  lower_in_place(s.data(), s.size());
  return s;
}

}  // namespace orvane::os
