// printf-style formatting of utils::wide_string, narrow and wide, and the
// trace line of the utils library.
#include <gtest/gtest.h>

#include <climits>

#include <orvane/com/boundary.h>
#include <orvane/com/ptr.h>
#include <orvane/os/ui.h>

#include "drav/core/wide_string.h"

namespace {

using utils::wide_string;

std::u16string u(const wide_string& s) { return std::u16string(s.view()); }

TEST(WideStringFormat, WidePatternsTakeWideTexts) {
  wide_string s;
  EXPECT_EQ(u">>> Function a::b failed in line 12\n",
            u(s.format(u">>> Function %s::%s failed in line %d\n", u"a", u"b", 12)));
  EXPECT_EQ(u"{0000ABCD-00EF}", u(s.format(u"{%08X-%04X}", 0xABCDu, 0xEFu)));
  EXPECT_EQ(u"[  ab|cd  |abc]", u(s.format(u"[%4s|%-4s|%.3s]", u"ab", u"cd", u"abcdef")));
  EXPECT_EQ(u"[\u00e9|\u20ac|x]", u(s.format(u"[%s|%hs|%c]", u"\u00e9", "\x80", u'x')));
  EXPECT_EQ(u"-5 18446744073709551615 3.50 7%", u(s.format(u"%ld %llu %.2f %d%%", -5L, ULLONG_MAX, 3.5, 7)));
  EXPECT_EQ(u"[   42][42   ][(null)]", u(s.format(u"[%*d][%-*d][%s]", 5, 42, 5, 42, static_cast<char16_t*>(nullptr))));
  EXPECT_EQ(u"", u(s.format(static_cast<const char16_t*>(nullptr))));
  EXPECT_EQ(u"100%", u(s.format(u"100%")));
  // No length limit.
  const std::u16string long_text(5000, u'q');
  EXPECT_EQ(5002, s.format(u"<%s>", long_text.c_str()).length());
}

TEST(WideStringFormat, NarrowPatternsUseTheCLibrary) {
  wide_string s;
  EXPECT_EQ(u"VERSION: 3 > 2", u(s.format("VERSION: %d > %d", 3, 2)));
  EXPECT_EQ(u"\u20ac 1.5", u(s.format("%s %.1f", "\x80", 1.5)));
  const std::string long_text(5000, 'q');
  EXPECT_EQ(5000, s.format("%s", long_text.c_str()).length());
  EXPECT_TRUE(s.format("%s", "").empty());
}

TEST(UtilsTrace, FailingCallsWriteOneLineAndRaise) {
  orvane::os::clear_debug_output();
  EXPECT_EQ(S_FALSE, orvane::com::check(S_FALSE, u".\\sources\\x", u"utils::f"));
  EXPECT_TRUE(orvane::os::debug_output_lines().empty());
  const int line = __LINE__ + 2;
  try {
    orvane::com::check(E_INVALIDARG, u".\\sources\\x", u"utils::f");
    FAIL() << "no raise";
  } catch (const orvane::com::ComError& e) {
    EXPECT_EQ(E_INVALIDARG, e.hr());
  }
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(">>> Function .\\sources\\x::utils::f failed in line " + std::to_string(line), lines[0]);
}

}  // namespace
