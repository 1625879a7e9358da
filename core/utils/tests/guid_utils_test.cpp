// GUID text and UID helpers: both writers give the same text, the reader's
// acceptance rule, the UID functions and their trace lines.
#include <gtest/gtest.h>

#include <orvane/com/guid.h>
#include <orvane/com/testing.h>
#include <orvane/os/ui.h>

#include "drav/core/guid_utils.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Bytes 00, 01, ..., 0F in memory order.
GUID counting_guid() {
  GUID g;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&g);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return g;
}

constexpr char16_t kCountingText[] = u"{03020100-0504-0706-0809-0A0B0C0D0E0F}";

std::u16string value_of(const ComPtr<IUID>& uid) {
  orvane::com::Variant v;
  EXPECT_HR(S_OK, uid->get_Value(v.put()));
  return v.vt() == VT_BSTR ? std::u16string(orvane::com::bstr_view(v->bstrVal)) : u"<not text>";
}

TEST(GuidText, BothWritersGiveTheSameText) {
  for (const GUID& g : {counting_guid(), GUID_NULL, make_guid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")}) {
    const Bstr a = utils::guid_to_string(g);
    const Bstr b = Bstr::attach(drav::core::GUIDToBSTR(g));
    OLECHAR* c = drav::core::GuidToNewString(g);
    EXPECT_EQ(38u, a.length());
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(a.str(), std::u16string(c));
    delete[] c;
  }
  EXPECT_EQ(kCountingText, utils::guid_to_string(counting_guid()).str());
  EXPECT_EQ(u"{00000000-0000-0000-0000-000000000000}", utils::guid_to_string(GUID_NULL).str());
}

TEST(GuidText, ReaderAcceptsExactlyTheFieldLayout) {
  const GUID g = counting_guid();
  struct Case {
    const char16_t* text;
    bool accepted;
  };
  const Case cases[] = {
      {u"{03020100-0504-0706-0809-0A0B0C0D0E0F}", true},
      {u"03020100-0504-0706-0809-0A0B0C0D0E0F", true},
      {u"{03020100-0504-0706-0809-0a0b0c0d0e0f}", true},
      {u"{03020100-0504-0706-0809-0A0B0C0D0E0F", true},          // no closing brace
      {u"{03020100-0504-0706-0809-0A0B0C0D0E0Fxyz junk", true},  // behind the 36th character
      {u"{0302010-0504-0706-0809-0A0B0C0D0E0F}", false},         // a digit missing
      {u"{03020100-0504-0706-08090A0B0C0D0E0F}", false},         // a hyphen missing
      {u"{03020100-0504-0706-0809-0A0B0C0D0E0}", false},         // 35 characters
      {u"", false},
      {u"{", false},
      {u"{0302O100-0504-0706-0809-0A0B0C0D0E0F}", false},  // letter O
  };
  for (const Case& c : cases) {
    const GUID parsed = utils::guid_from_string(c.text);
    EXPECT_EQ(c.accepted ? g : GUID_NULL, parsed) << orvane::com::to_utf8(c.text);
  }
  EXPECT_EQ(GUID_NULL, utils::guid_from_string(nullptr));
  // What the C library's hexadecimal conversion allows inside a field's width
  // passes when the fields still end at their places.
  const GUID blank = utils::guid_from_string(u" 3020100-0504-0706-0809-0A0B0C0D0E0F");
  EXPECT_EQ(0x3020100u, blank.Data1);
  const GUID prefix = utils::guid_from_string(u"0x020100-0504-0706-0809-0A0B0C0D0E0F");
  EXPECT_EQ(0x020100u, prefix.Data1);
  // Round trip of random GUIDs, through both readers.
  for (int i = 0; i < 20; ++i) {
    const GUID r = drav::core::CreateNewGuid();
    EXPECT_NE(GUID_NULL, r);
    const Bstr text = utils::guid_to_string(r);
    EXPECT_EQ(r, utils::guid_from_string(text));
    EXPECT_EQ(r, drav::core::StringToGuid(text));
  }
  EXPECT_EQ(GUID_NULL, drav::core::StringToGuid(u"not a guid"));
}

TEST(GuidUid, UidsCarryTheGuidText) {
  ComPtr<IUID> a;
  EXPECT_HR(S_OK, drav::core::CreateUIDFromGUID(counting_guid(), a.put()));
  ASSERT_TRUE(a);
  EXPECT_EQ(kCountingText, value_of(a));

  ComPtr<IUID> b = utils::uid_from_guid(counting_guid());
  ASSERT_TRUE(b);
  EXPECT_EQ(kCountingText, value_of(b));
  EXPECT_EQ(counting_guid(), utils::guid_from_uid(b));

  ComPtr<IUID> c = utils::uid_from_string(utils::wide_string(kCountingText));
  ASSERT_TRUE(c);
  EXPECT_EQ(counting_guid(), utils::guid_from_uid(c));

  EXPECT_EQ(GUID_NULL, utils::guid_from_uid(ComPtr<IUID>()));
  ComPtr<IUID> fresh;  // a new UID holds no value
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IUID::iid, fresh.put_void()));
  EXPECT_EQ(GUID_NULL, utils::guid_from_uid(fresh));

  EXPECT_THROW(drav::core::CreateUIDFromGUID(counting_guid(), nullptr), orvane::com::ComError);
}

TEST(GuidUid, FailingValueIsTracedAndGivesNoUid) {
  orvane::os::clear_debug_output();
  EXPECT_FALSE(utils::uid_from_string(utils::wide_string()));  // no object, no line
  EXPECT_TRUE(orvane::os::debug_output_lines().empty());

  // The platform's UID takes only GUID text: the setter fails.
  EXPECT_FALSE(utils::uid_from_string(utils::wide_string(u"not a guid")));
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].find(">>> Function .\\sources\\guid_utils::utils::uid_from_string failed in line "))
      << lines[0];
}

}  // namespace
