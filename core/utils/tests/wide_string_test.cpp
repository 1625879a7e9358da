// utils::wide_string: empty and null forms, comparison, searching, cutting,
// changing, copy on write, the cached narrow and BSTR forms, and the
// conversions in code page 1252.
#include <gtest/gtest.h>

#include <orvane/com/api.h>

#include "drav/core/wide_string.h"

namespace {

using utils::wide_string;

// Checks utils::wide_string one behaviour per test, with the expected results written out as
// literals. The comparison, replacement and conversion tests run tables of cases through one loop,
// while the others call the string directly. The tests share no state, though within a test later
// checks often build on the string an earlier step left. This helper copies the text into a
// std::u16string, so gtest compares contents rather than pointers.
std::u16string u(const wide_string& s) { return std::u16string(s.view()); }

TEST(WideString, NullAndEmptyReadAlike) {
  // The typed variables pick the char16_t or the char constructor; a bare nullptr would fit both.
  const char16_t* null_wide = nullptr;
  const char* null_narrow = nullptr;
  for (const wide_string& s : {wide_string(), wide_string(null_wide), wide_string(u""), wide_string(null_narrow),
                               wide_string("")}) {
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(0, s.length());
    ASSERT_NE(nullptr, s.c_str());
    EXPECT_EQ(u'\0', s.c_str()[0]);
    ASSERT_NE(nullptr, s.narrow());
    EXPECT_STREQ("", s.narrow());
    // SysStringLen answers 0 for a null BSTR too, so the pointer needs its own check.
    ASSERT_NE(nullptr, s.bstr());
    EXPECT_EQ(0u, SysStringLen(s.bstr()));
    // The caller owns this copy and frees it, whereas the BSTR from bstr() stays with the string.
    BSTR copy = s.copy_bstr();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0u, SysStringLen(copy));
    SysFreeString(copy);
    // Reading at or past the end gives 0, even with no characters at all.
    EXPECT_EQ(0, s.at(0));
    EXPECT_EQ(0, s.at(1));
  }
}

TEST(WideString, ComparesByTheRules) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool case_sensitive;
    // Only the sign of compare() counts, not its size: a result of 32 becomes 1 - 0 = 1 in the
    // loop below.
    int sign;
  };
  const Case cases[] = {
      {u"abc", u"ABC", true, 1},   {u"abc", u"ABC", false, 0},  {u"", u"a", true, -1},
      {u"", u"a", false, -1},      {u"a", nullptr, true, 1},    {u"", nullptr, true, 0},
      {u"ab", u"abc", true, -1},   {u"abc", u"ab", true, 1},    {u"abc", u"abd", true, -1},
      {u"\u00e9", u"\u00c9", false, 1},  // only ASCII folds in the C locale
      {u"\uffff", u"a", true, 1},  // unsigned code units
  };
  for (const Case& c : cases) {
    const int r = wide_string(c.a).compare(c.b, c.case_sensitive);
    EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << std::string(wide_string(c.a).narrow()) << " vs "
                                          << (c.b ? wide_string(c.b).narrow() : "null");
  }
  EXPECT_TRUE(wide_string(u"abc") == u"abc");
  EXPECT_TRUE(wide_string(u"abc") != u"ABC");
  EXPECT_TRUE(wide_string(u"abc").equals(u"ABC", false));
  EXPECT_TRUE(wide_string(u"a") < wide_string(u"b"));
  EXPECT_TRUE(wide_string() < wide_string(u"a"));
  EXPECT_EQ(0, wide_string(u"x").compare("X", false));
}

TEST(WideString, FindsWithinTheText) {
  const wide_string abc(u"abc");
  // An empty search text is never found here, unlike std::u16string::find, which would answer 0.
  EXPECT_EQ(-1, abc.find(wide_string(u"")));
  EXPECT_EQ(-1, abc.find(wide_string()));
  EXPECT_EQ(2, abc.find(u'c', 2));
  // A start equal to the length, beyond it or negative is a plain miss, not an error.
  EXPECT_EQ(-1, abc.find(u'c', 3));
  EXPECT_EQ(-1, abc.find(u'c', 4));
  EXPECT_EQ(-1, abc.find(u'c', -1));
  EXPECT_EQ(1, abc.find(wide_string(u"bc")));
  // The only match begins at 1, before the start of 2.
  EXPECT_EQ(-1, abc.find(wide_string(u"bc"), 2));
  EXPECT_EQ(-1, wide_string().find(u'a'));
  EXPECT_EQ(3, wide_string(u"abcabc").find_last(u'a'));
  EXPECT_EQ(-1, abc.find_last(u'z'));
  EXPECT_EQ(3, wide_string(u"a\nb\r\nc").find_line_break(0));  // "\r\n" wins over an earlier "\n"
  EXPECT_EQ(1, wide_string(u"a\nb").find_line_break(0));
  EXPECT_EQ(-1, wide_string(u"a\nb").find_line_break(2));

  // The value 42 shows that a failed search leaves the caller's index alone.
  int index = 42;
  EXPECT_FALSE(abc.find(u'z', 0, index));
  EXPECT_EQ(42, index);
  EXPECT_TRUE(abc.find(wide_string(u"c"), 0, index));
  EXPECT_EQ(2, index);
}

TEST(WideString, CutsSafely) {
  const wide_string abcdef(u"abcdef");
  EXPECT_EQ(u"cde", u(abcdef.part(2, 3)));
  // The count is cut to what remains: from 4, only two of the ten characters asked for exist.
  EXPECT_EQ(u"ef", u(abcdef.part(4, 10)));
  EXPECT_EQ(u"cdef", u(abcdef.part(2)));
  // A start past the end, or a negative count as further below, gives an empty text.
  EXPECT_EQ(u"", u(wide_string(u"abc").part(5, 1)));
  EXPECT_EQ(u"", u(wide_string(u"abc").part(3)));
  EXPECT_EQ(u"abc", u(wide_string(u"abc").right(5)));
  EXPECT_EQ(u"bc", u(wide_string(u"abc").right(2)));
  EXPECT_EQ(u"", u(wide_string(u"abc").right(-1)));
  EXPECT_EQ(u"ab", u(wide_string(u"abc").left(2)));
  EXPECT_EQ(u"", u(abcdef.part(1, -5)));
  // The span is the leading run only: it stops at '-', and is empty when the first character is
  // not in the set.
  EXPECT_EQ(u"abba", u(wide_string(u"abba-c").span_including(u"ab")));
  EXPECT_EQ(u"", u(wide_string(u"xab").span_including(u"ab")));
  EXPECT_EQ(u"key", u(wide_string(u"key=value").span_excluding(u"=;")));
}

TEST(WideString, TrimsWhiteSpace) {
  EXPECT_EQ(u"ab", u(wide_string(u" \t ab \r\n").trim()));
  EXPECT_EQ(u"", u(wide_string(u"   ").trim()));
  EXPECT_TRUE(wide_string(u"   ").trim().empty());
  EXPECT_EQ(u"ab  ", u(wide_string(u"  ab  ").trim_left()));
  EXPECT_EQ(u"  ab", u(wide_string(u"  ab  ").trim_right()));
}

TEST(WideString, ReplacesWithoutRescanning) {
  struct Case {
    const char16_t* text;
    const char16_t* old_text;
    const char16_t* new_text;
    const char16_t* result;
    int count;
  };
  // Matches do not overlap, and the search goes on after the inserted text: "aaaa" holds "aa" at 0
  // and 2, giving "bb", and "aa" with a to aa ends at "aaaa" instead of growing forever. An empty
  // old text, or an old text equal to the new one, counts 0.
  const Case cases[] = {
      {u"aaaa", u"aa", u"b", u"bb", 2},      {u"aa", u"a", u"aa", u"aaaa", 2},  {u"abc", u"b", u"b", u"abc", 0},
      {u"abc", u"", u"x", u"abc", 0},        {u"abcb", u"b", u"X", u"aXcX", 2}, {u"abc", u"z", u"y", u"abc", 0},
      {u"a.b.c", u".", u"", u"abc", 2},
  };
  for (const Case& c : cases) {
    wide_string s(c.text);
    EXPECT_EQ(c.count, s.replace(wide_string(c.old_text), wide_string(c.new_text))) << wide_string(c.text).narrow();
    EXPECT_EQ(std::u16string(c.result), u(s));
  }
  wide_string s(u"banana");
  EXPECT_EQ(3, s.replace(u'a', u'o'));
  EXPECT_EQ(u"bonono", u(s));
  EXPECT_EQ(0, s.replace(u'o', u'o'));
}

TEST(WideString, SplitsAtTheFirstSeparator) {
  // The old contents show that a successful split overwrites both outs.
  wide_string key(u"old"), value(u"old");
  EXPECT_TRUE(wide_string(u"key=value=x").split(u'=', key, value));
  EXPECT_EQ(u"key", u(key));
  EXPECT_EQ(u"value=x", u(value));
  key = u"k0";
  value = u"v0";
  // Without a separator both outs keep their values, so callers can preset defaults.
  EXPECT_FALSE(wide_string(u"key").split(u'=', key, value));
  EXPECT_EQ(u"k0", u(key));
  EXPECT_EQ(u"v0", u(value));
  // The outs may be the string itself.
  wide_string s(u"a::b");
  // Both parts must be taken before s is written, or the text after the separator would be lost.
  EXPECT_TRUE(s.split(wide_string(u"::"), s, value));
  EXPECT_EQ(u"a", u(s));
  EXPECT_EQ(u"b", u(value));
}

TEST(WideString, ChangesDropTheCachedForms) {
  wide_string s(u"abc");
  EXPECT_STREQ("abc", s.narrow());
  BSTR before = s.bstr();
  EXPECT_EQ(before, s.bstr());  // cached
  // The change ends the life of the cached BSTR, so `before` is not used again and bstr() is asked
  // anew.
  s.to_upper();
  EXPECT_STREQ("ABC", s.narrow());
  EXPECT_EQ(u"ABC", std::u16string(s.bstr(), SysStringLen(s.bstr())));
  s.to_lower().reverse();
  EXPECT_STREQ("cba", s.narrow());
  EXPECT_EQ(u"\u00e9A", u(wide_string(u"\u00e9a").to_upper()));  // only ASCII in the C locale
}

TEST(WideString, CopiesSeparateOnWrite) {
  wide_string a(u"abc");
  wide_string b = a;
  // The append must give a its own characters first, or b would change with it.
  a.append(u'd');
  EXPECT_EQ(u"abcd", u(a));
  EXPECT_EQ(u"abc", u(b));
  wide_string c = b;
  c.clear();  // shared: let go
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(u"abc", u(b));

  // While a writable pointer is out, copies are deep.
  char16_t* buffer = a.get_buffer();
  // A write through the raw pointer bypasses the string, so a shared copy would show the 'X' as
  // well.
  wide_string during = a;
  buffer[0] = u'X';
  a.release_buffer();
  EXPECT_EQ(u"Xbcd", u(a));
  EXPECT_EQ(u"abcd", u(during));
  EXPECT_STREQ("Xbcd", a.narrow());
  wide_string after = a;
  a.append(u"!");
  EXPECT_EQ(u"Xbcd", u(after));
  EXPECT_EQ(u"Xbcd!", u(a));
}

TEST(WideString, AppendsAndConcatenates) {
  wide_string s;
  EXPECT_EQ(u'\0', s.c_str()[0]);
  s.append(u'x');
  EXPECT_EQ(u"x", u(s));
  s.append(wide_string());
  s.append(u"");
  s.append("");
  EXPECT_EQ(u"x", u(s));
  // Source and target are the same text, so the length to add must be fixed before the text grows.
  s += s;  // itself
  EXPECT_EQ(u"xx", u(s));
  // The pointer leads into the string's own storage, which growing may move; the piece "x" must
  // survive that.
  s.append(s.c_str() + 1);  // a piece of itself
  EXPECT_EQ(u"xxx", u(s));
  EXPECT_EQ(u"ab", u(wide_string(u"a") + wide_string(u"b")));
  EXPECT_EQ(u"ab", u(u"a" + wide_string(u"b")));
  EXPECT_EQ(u"ab", u("a" + wide_string(u"b")));
  EXPECT_EQ(u"ab", u(u'a' + wide_string(u"b")));
  EXPECT_EQ(u"ab", u(wide_string(u"a") + u'b'));
  EXPECT_EQ(u"ab", u(wide_string(u"a") + "b"));
  wide_string big;
  for (int i = 0; i < 10000; ++i) big += u'z';
  EXPECT_EQ(10000, big.length());
}

TEST(WideString, AssignsFromItsOwnTexts) {
  wide_string s(u"abcdef");
  s = s.c_str();
  EXPECT_EQ(u"abcdef", u(s));
  // The source lies inside the text being replaced, so it has to be copied before the old text
  // goes.
  s = s.c_str() + 2;
  EXPECT_EQ(u"cdef", u(s));
  // Here the source is the cached narrow form, which the assignment itself drops.
  s = s.narrow();
  EXPECT_EQ(u"cdef", u(s));
  const char16_t* null_text = nullptr;
  s = null_text;
  EXPECT_TRUE(s.empty());
  wide_string t(u"x");
  t = t;
  EXPECT_EQ(u"x", u(t));
}

TEST(WideString, ConvertsInCodePage1252) {
  struct Case {
    const char* narrow;
    const char16_t* wide;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"\x80 \xe9\xfc\xdf", u"\u20ac \u00e9\u00fc\u00df"},
      {"\x8a\x9c\x9f", u"\u0160\u0153\u0178"},
      {"\x81\x8d", u"\u0081\u008d"},  // undefined in 1252: the C1 controls
  };
  // Each row is checked in both directions, so the two conversions must be exact inverses for
  // these bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(c.wide), u(wide_string(c.narrow))) << c.narrow;
    EXPECT_STREQ(c.narrow, wide_string(c.wide).narrow()) << c.narrow;
  }
  // Characters the code page lacks become '?'.
  EXPECT_STREQ("a?b?", wide_string(u"a\u4e00b\U0001F600").narrow());
  // The euro sign is the single byte 0x80 in this code page, so narrow and wide positions agree
  // here. They part at a surrogate pair, whose two code units became one '?' above.
  EXPECT_EQ('\x80', wide_string(u"x\u20ac").narrow_at(1));
  EXPECT_EQ(u'\u20ac', wide_string(u"x\u20ac").at(1));
  EXPECT_EQ(0, wide_string("\xe9").compare(u"\u00e9"));
}

}  // namespace
