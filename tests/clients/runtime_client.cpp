// A client of the installed SDK: BSTRs and GUID text through the runtime.
#include <gtest/gtest.h>

#include <orvane/com/com.h>

using namespace orvane::com;

TEST(RuntimeClient, BstrRoundTrip) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  Bstr b(std::u16string_view(text, 3));
  EXPECT_EQ(b.length(), 3u);
  EXPECT_TRUE(Bstr(nullptr).is_null());
  EXPECT_FALSE(Bstr(u"").is_null());
}
