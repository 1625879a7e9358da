// BSTR allocation: length prefix, embedded NUL, null versus empty.
#include <gtest/gtest.h>

#include "orvane/com/com.h"

using namespace orvane::com;

TEST(Bstr, NullAndEmptyAreDistinct) {
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(empty);
  SysFreeString(nullptr);  // harmless
  EXPECT_FALSE(Bstr(nullptr) == Bstr(u""));
}

TEST(Bstr, EmbeddedNulKeepsLength) {
  const char16_t text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 0);  // terminator after the last unit
  Bstr copy = Bstr::attach(b);
  EXPECT_EQ(Bstr(copy).length(), 3u);
}

TEST(Bstr, ReallocAndUtf8RoundTrip) {
  BSTR b = SysAllocString(u"x");
  ASSERT_TRUE(SysReAllocString(&b, u"longer text"));
  EXPECT_EQ(SysStringLen(b), 11u);
  SysFreeString(b);
  Bstr s("grüße \xF0\x9F\x98\x80");
  EXPECT_EQ(s.length(), 8u);  // six letters and a surrogate pair
  EXPECT_EQ(s.utf8(), "grüße \xF0\x9F\x98\x80");
}
