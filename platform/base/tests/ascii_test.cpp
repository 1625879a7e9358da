// Names compared without regard to the case of ASCII letters.
#include <gtest/gtest.h>

#include "orvane/base/ascii.h"

namespace {

TEST(Ascii, OnlyTheLettersAToZFoldTheirCase) {
  struct Case {
    std::u16string_view a, b;
    bool equal;
  } const cases[] = {
      {u"Roads", u"ROADS", true},
      {u"", u"", true},
      {u"a_1", u"A_1", true},
      {u"Road", u"Roads", false},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false},  // é is not folded
      {u"[", u"{", false},
      {u"@", u"`", false},  // neighbours of the letter ranges
  };
  for (const Case& c : cases) EXPECT_EQ(orvane::ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.equal;
}

}  // namespace
