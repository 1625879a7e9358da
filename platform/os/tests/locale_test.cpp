// The fixed en-US locale: date and time pictures, code page 1252, letter case.
#include <clocale>
#include <cwctype>
#include <locale.h>

#include <gtest/gtest.h>

#include "orvane/os/locale.h"

using namespace orvane::os;

namespace {
// Tables of cases drive the formatter and the parser through one picture language, and the
// remaining tests pin down the calendar, code page 1252 and letter case against fixed answers. The
// helper here builds dates with wDayOfWeek left at zero, so a weekday name in an expected text has
// to come from the date itself. The letter case tests switch the process-wide C locale and set it
// back to "C", because the results must not depend on it.
SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME st{};
  st.wYear = y, st.wMonth = mo, st.wDay = d, st.wHour = h, st.wMinute = mi, st.wSecond = s;
  return st;
}
// Copies unit by unit, so a unit above 0xFF would lose its high byte.
std::string narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }  // ASCII only
}  // namespace

TEST(DatePicture, Formats) {
  const SYSTEMTIME evening = at(2008, 12, 31, 23, 5, 9);  // a Wednesday
  const SYSTEMTIME morning = at(2008, 1, 2, 0, 30, 0);
  // With h the hour 23 prints as 11 and 0 prints as 12, while H keeps both. Inside quotes a
  // doubled quote stands for one apostrophe, and a letter with no picture meaning, such as T, is
  // copied as it stands. Month 13 gives an empty text.
  struct Case {
    SYSTEMTIME st;
    const char16_t* picture;
    const char* expected;
  } cases[] = {
      {evening, u"M/d/yyyy", "12/31/2008"},
      {morning, u"M/d/yyyy", "1/2/2008"},
      {morning, u"MM/dd/yy", "01/02/08"},
      {morning, u"y", "8"},
      {evening, u"ddd, MMM d", "Wed, Dec 31"},
      {evening, u"dddd, MMMM dd, yyyy", "Wednesday, December 31, 2008"},
      {evening, u"h:mm:ss tt", "11:05:09 PM"},
      {morning, u"h:mm:ss tt", "12:30:00 AM"},
      {evening, u"hh:mm t", "11:05 P"},
      {evening, u"H:m:s", "23:5:9"},
      {morning, u"HH:mm", "00:30"},
      {evening, u"HH 'o''clock'", "23 o'clock"},
      {evening, u"'d' d 'MMMM'", "d 31 MMMM"},
      {evening, u"yyyy-MM-ddTHH:mm:ss", "2008-12-31T23:05:09"},
      {at(2008, 13, 1), u"M/d/yyyy", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.picture));
    EXPECT_EQ(narrow(format_date_time(c.st, c.picture)), c.expected);
  }
  // Without a picture the results equal those of M/d/yyyy and h:mm:ss tt above.
  EXPECT_EQ(narrow(format_date(evening)), "12/31/2008");
  EXPECT_EQ(narrow(format_time(evening)), "11:05:09 PM");
}

TEST(DatePicture, Parses) {
  // A picture without date parts yields 1899-12-30, the zero day of OLE dates. Two-digit years
  // fall into a window: 08 reads as 2008, 30 as 1930. When ok is false, expected is never read.
  struct Case {
    const char16_t* text;
    const char16_t* picture;
    bool ok;
    SYSTEMTIME expected;
  } cases[] = {
      {u"12/31/2008", u"M/d/yyyy", true, at(2008, 12, 31)},
      {u"01/02/2008", u"M/d/yyyy", true, at(2008, 1, 2)},
      {u"1/2/2008", u"MM/dd/yyyy", true, at(2008, 1, 2)},
      {u"1/2/08", u"M/d/yy", true, at(2008, 1, 2)},
      {u"1/2/30", u"M/d/yy", true, at(1930, 1, 2)},
      {u"  December 31,   2008 ", u"MMMM d, yyyy", true, at(2008, 12, 31)},
      {u"dec 31 2008", u"MMM d yyyy", true, at(2008, 12, 31)},
      {u"Wednesday, December 31, 2008", u"dddd, MMMM d, yyyy", true, at(2008, 12, 31)},
      {u"11:59:59 pm", u"h:mm:ss tt", true, at(1899, 12, 30, 23, 59, 59)},
      {u"12:00:00 AM", u"h:mm:ss tt", true, at(1899, 12, 30, 0, 0, 0)},
      {u"12:15 P", u"h:mm t", true, at(1899, 12, 30, 12, 15, 0)},
      {u"23 o'clock", u"HH 'o''clock'", true, at(1899, 12, 30, 23, 0, 0)},
      {u"0:00:00 AM", u"h:mm:ss tt", false, {}},
      {u"13:00:00 PM", u"h:mm:ss tt", false, {}},
      {u"24:00", u"H:mm", false, {}},
      {u"2/29/2009", u"M/d/yyyy", false, {}},
      {u"12/31/2008x", u"M/d/yyyy", false, {}},
      {u"12/31", u"M/d/yyyy", false, {}},
      {u"123/1/2008", u"M/d/yyyy", false, {}},
      {u"Foo 1 2008", u"MMM d yyyy", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    std::optional<SYSTEMTIME> st = parse_date_time(c.text, c.picture);
    // This must be an ASSERT, because the lines below dereference st.
    ASSERT_EQ(st.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(st->wYear, c.expected.wYear);
    EXPECT_EQ(st->wMonth, c.expected.wMonth);
    EXPECT_EQ(st->wDay, c.expected.wDay);
    EXPECT_EQ(st->wHour, c.expected.wHour);
    EXPECT_EQ(st->wMinute, c.expected.wMinute);
    EXPECT_EQ(st->wSecond, c.expected.wSecond);
    // Compared with the computed weekday, not with the table, whose dates carry zero there.
    EXPECT_EQ(st->wDayOfWeek, day_of_week(st->wYear, st->wMonth, st->wDay));
  }
  // What a picture writes, it reads back.
  const SYSTEMTIME t = at(1999, 7, 4, 13, 7, 8);
  // The pictures differ in what they keep: yy writes 99 and must come back as 1999, hh with t
  // writes "01" and "P" and must come back as 13. The last one has no seconds, so only year, day
  // and hour are compared.
  for (const char16_t* picture : {u"dddd, MMMM dd, yyyy h:mm:ss tt", u"yy-M-d H:m:s", u"ddd MMM d yyyy hh:mm t"}) {
    SCOPED_TRACE(narrow(picture));
    auto back = parse_date_time(format_date_time(t, picture), picture);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->wYear, 1999);
    EXPECT_EQ(back->wDay, 4);
    EXPECT_EQ(back->wHour, 13);
  }
}

TEST(Calendar, DayOfWeekAndMonthLength) {
  // Days count from Sunday as 0, so this Saturday is 6.
  EXPECT_EQ(day_of_week(1899, 12, 30), 6);
  EXPECT_EQ(day_of_week(2008, 12, 31), 3);
  EXPECT_EQ(day_of_week(2000, 3, 1), 3);
  // 1900 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  // A month out of range gives an empty name.
  EXPECT_EQ(month_name(13).size(), 0u);
  EXPECT_EQ(narrow(day_name(0, true)), "Sun");
}

TEST(CodePage1252, BothWays) {
  EXPECT_EQ(to_ansi(u"A\u20AC\u00E9\u0178\u2122"), "A\x80\xE9\x9F\x99");
  EXPECT_EQ(to_ansi(u"\u0100\u4E2D\U0001F600x"), "???x");  // the pair is one code point
  // Byte 0x81 has no character in the code page and maps to U+0081, which is what lets all 256
  // bytes survive the round trip below.
  EXPECT_EQ(from_ansi("\x80\x81\x9F\xFF"), u"\u20AC\u0081\u0178\u00FF");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(to_ansi(from_ansi(all)), all);
}

TEST(LetterCase, LatinRangesWhateverTheProcessLocale) {
  std::setlocale(LC_ALL, "C");  // plain C would leave everything past ASCII alone
  EXPECT_EQ(to_upper(u"stra\u00DFe \u00E0\u00E9\u00FF \u0101\u0131\u017E\u017F"),
            u"STRA\u00DFE \u00C0\u00C9\u0178 \u0100I\u017DS");
  // U+00D7 is the multiplication sign; it sits among the capital letters but must not be shifted.
  EXPECT_EQ(to_lower(u"\u00C0\u00C9\u0178\u0100\u0130\u017D\u00D7"), u"\u00E0\u00E9\u00FF\u0101i\u017E\u00D7");
  std::u16string buf = u"m\u00FCller";
  upper_in_place(buf.data(), 3);  // only the first three units
  EXPECT_EQ(buf, u"M\u00DCLler");
  // In UTF-16 only the low half changes, from D801 DC28 to D801 DC00, so the pair has to be mapped
  // as a whole.
  EXPECT_EQ(to_upper(std::u16string(u"\U00010428")), std::u16string(u"\U00010400"));  // a surrogate pair
}

// ASCII maps as the Unicode ctype maps it, in a Turkish process locale too.
TEST(LetterCase, AsciiMapsAsTheUnicodeCtype) {
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  // A separate locale object gives the reference mapping without touching the process locale,
  // whose Turkish rules pair i with a dotted capital.
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(unicode, static_cast<locale_t>(nullptr));
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(to_upper(c), static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode))) << int(c);
    EXPECT_EQ(to_lower(c), static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode))) << int(c);
  }
  freelocale(unicode);
  // The setting is process-wide and would otherwise stay Turkish for later tests.
  std::setlocale(LC_ALL, "C");
}
