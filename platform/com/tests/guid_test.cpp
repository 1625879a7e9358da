// GUID text: the braced upper-case form and strict parsing.
#include <gtest/gtest.h>

#include "orvane/com/com.h"
#include "orvane/com/guid.h"

using namespace orvane::com;

TEST(Guid, TextRoundTrip) {
  constexpr GUID g = make_guid("711a5fcf-892b-4835-9b34-57cfcb472a0f");
  // The braced text has 38 characters, and the terminating zero makes 39. The returned length
  // includes that zero, and a buffer of 38 gives 0.
  OLECHAR buf[39];
  ASSERT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
  IID back;
  // Parses the text of the first call, so the failed call with 38 must not have touched the
  // buffer.
  ASSERT_EQ(IIDFromString(buf, &back), S_OK);
  EXPECT_EQ(back, g);
  // Windows memory layout: Data1 little-endian first.
  auto bytes = reinterpret_cast<const unsigned char*>(&g);
  // Data1 is 0x711A5FCF, stored with its low byte CF first. Data4 begins after 4 + 2 + 2 bytes, at
  // offset 8, and is kept in written order, so 9B stands there.
  EXPECT_EQ(bytes[0], 0xCF);
  EXPECT_EQ(bytes[8], 0x9B);
  EXPECT_EQ(guid_to_string(g), "{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_EQ(guid_to_u16(g), u"{711A5FCF-892B-4835-9B34-57CFCB472A0F}");
  EXPECT_EQ(parse_guid(guid_to_u16(g)), g);
}

TEST(Guid, MalformedTextIsRefused) {
  for (const char16_t* bad : {u"{", u"", u"711A5FCF-892B-4835-9B34-57CFCB472A0F",
                              u"{711A5FCF-892B-4835-9B34-57CFCB472A0G}", u"{711A5FCF-892B-4835-9B34-57CFCB472A0F} ",
                              u"{711A5FCF+892B-4835-9B34-57CFCB472A0F}"}) {
    IID g;
    EXPECT_EQ(IIDFromString(bad, &g), CO_E_CLASSSTRING) << to_utf8(bad);
  }
}

TEST(Guid, GeneratorIsInjectable) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // The top four bits of Data3 hold the version, and 4 marks a random GUID.
  EXPECT_EQ(a.Data3 >> 12, 4);
  set_guid_generator([] { return make_guid("00000000-0000-0000-0000-000000000001"); });
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  EXPECT_EQ(guid_to_string(a), "{00000000-0000-0000-0000-000000000001}");
  // The generator is shared by the whole program; an empty one takes the fixed value out of use
  // again.
  set_guid_generator({});
}
