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

// Platform classes are served by the runtime even when the client names
// none of their symbols: here the UID class, by its ProgID and by CLSID text.
TEST(RuntimeClient, PlatformClassesWithoutLinkingTheirLibraries) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromString(u"orvaneSystem.UID", &clsid), S_OK);
  CLSID by_text;
  ASSERT_EQ(CLSIDFromString(u"{78FF7FA1-FB2F-11D1-94A2-080009EEBECB}", &by_text), S_OK);
  EXPECT_EQ(clsid, by_text);
  ComPtr<IUnknown> uid;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, uid.put_void()), S_OK);
  EXPECT_TRUE(uid);
}
