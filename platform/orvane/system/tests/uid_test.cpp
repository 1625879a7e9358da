// UID objects: only braced GUID text is accepted as a value, refusals keep
// the old value, and Generate/Compare behave as keys need.
#include "test_util.h"

namespace orvane::system {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// Checks UID objects through IUID: a value goes in with put_Value or is made by Generate, and
// value_of turns what get_Value returns into plain text for comparing. This constant is the known
// value, written in the upper case that get_Value gives, so a value put in as lower case can be
// compared with it directly.
constexpr const char* kGuid = "{A91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2}";

// The text for an empty UID has no braces, so it cannot be mistaken for a stored GUID.
std::string value_of(IUID* uid) {
  Variant v;
  EXPECT_HR(S_OK, uid->get_Value(v.put()));
  if (v.vt() == VT_EMPTY) return "<empty>";
  EXPECT_EQ(VT_BSTR, v.vt());
  return com::to_utf8(com::bstr_view(v->bstrVal));
}

TEST(UID, NewObjectIsEmptyAndCreatableByClsid) {
  auto uid = create<IUID>(CLSID_UID);
  ASSERT_TRUE(uid);
  EXPECT_EQ("<empty>", value_of(uid.get()));
  // Starts at -1 so that the 0 expected below has to come from the call.
  LONG sub = -1;
  EXPECT_HR(S_OK, uid->get_SubType(&sub));
  EXPECT_EQ(0, sub);
}

TEST(UID, AcceptsBracedTextInEitherCaseAndGivesItUpperCase) {
  auto uid = create<IUID>(CLSID_UID);
  EXPECT_HR(S_OK, uid->put_Value(*text("{a91d11e9-7dfa-41eb-8db3-e5a9f5ecbcf2}").get()));
  EXPECT_EQ(kGuid, value_of(uid.get()));
}

struct Refused {
  const char* name;
  Variant value;
};

TEST(UID, RefusesEverythingButBracedGuidTextAndKeepsTheOldValue) {
  // The rows from "no braces" to "not hex" each break the accepted form in one way. The hex prefix
  // row keeps its first field at eight characters, 0x1D11E9, which a lenient number parser would
  // read as hex.
  const Refused cases[] = {
      {"no braces", text("A91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2")},
      {"no closing brace", text("{A91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2")},
      {"trailing text", text("{A91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2}x")},
      {"leading blank", text(" {A91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2}")},
      {"missing digit", text("{A91D11E-7DFA-41EB-8DB3-E5A9F5ECBCF2}")},
      {"missing hyphen", text("{A91D11E97DFA-41EB-8DB3-E5A9F5ECBCF2}")},
      {"hex prefix in a field", text("{0x1D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2}")},
      {"not hex", text("{G91D11E9-7DFA-41EB-8DB3-E5A9F5ECBCF2}")},
      {"empty text", text("")},
      {"ProgID", text("Orvane.UID")},
      {"null BSTR", Variant(Bstr())},
      {"empty", Variant()},
      {"number", Variant(LONG{7})},
  };
  auto uid = create<IUID>(CLSID_UID);
  ASSERT_HR(S_OK, uid->put_Value(*text(kGuid).get()));
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_HR(E_INVALIDARG, uid->put_Value(*c.value.get()));
    EXPECT_NE("", error_text());
    EXPECT_EQ(kGuid, value_of(uid.get()));
  }
}

TEST(UID, GenerateGivesDistinctBracedValues) {
  auto a = create<IUID>(CLSID_UID);
  auto b = create<IUID>(CLSID_UID);
  ASSERT_HR(S_OK, a->Generate());
  ASSERT_HR(S_OK, b->Generate());
  std::string ta = value_of(a.get()), tb = value_of(b.get());
  // 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(38u, ta.size());
  EXPECT_EQ('{', ta.front());
  EXPECT_EQ('}', ta.back());
  EXPECT_NE(ta, tb);
  // The generated text is accepted back as a value.
  EXPECT_HR(S_OK, b->put_Value(*text(ta.c_str()).get()));
}

TEST(UID, CompareMatchesTheGuidNotTheSpelling) {
  auto a = create<IUID>(CLSID_UID);
  auto b = create<IUID>(CLSID_UID);
  // The expected answers alternate from here: true, false, true, false. A Compare that returned
  // S_OK without writing eq would leave the previous answer and fail the next check.
  VARIANT_BOOL eq = VARIANT_FALSE;
  EXPECT_HR(S_OK, a->Compare(b.get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq) << "two empty UIDs";
  ASSERT_HR(S_OK, a->put_Value(*text(kGuid).get()));
  EXPECT_HR(S_OK, a->Compare(b.get(), &eq));
  EXPECT_EQ(VARIANT_FALSE, eq) << "a value against none";
  ASSERT_HR(S_OK, b->put_Value(*text("{a91d11e9-7dfa-41eb-8db3-e5a9f5ecbcf2}").get()));
  EXPECT_HR(S_OK, a->Compare(b.get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq);
  ASSERT_HR(S_OK, b->Generate());
  EXPECT_HR(S_OK, a->Compare(b.get(), &eq));
  EXPECT_EQ(VARIANT_FALSE, eq);
  EXPECT_HR(E_POINTER, a->Compare(nullptr, &eq));
  EXPECT_HR(E_POINTER, a->Compare(b.get(), nullptr));
}

}  // namespace
}  // namespace orvane::system
