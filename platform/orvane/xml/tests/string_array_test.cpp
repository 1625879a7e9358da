// The string array: list operations with their index checks, and its XML
// form read back through the serializer without a type-mapping entry.
#include <gtest/gtest.h>

#include "orvane/com/testing.h"
#include "orvane/xml/xml.h"
#include "xml_test_support.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using namespace orvane::xml::testing;

// Edits a string array through its interface and sends it through the serializer, alone and as the
// child of a CTestThing. array_of builds an array from literals and texts_of reads one back as a
// vector, so whole contents are compared in one step. The array needs no type mapping to load,
// whereas the holder object does, which is why a PlatformInstall appears midway through one test.
ComPtr<IStringArray> array_of(std::initializer_list<const char16_t*> texts) {
  ComPtr<IStringArray> a;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_StrArray, nullptr, CLSCTX_ALL, IStringArray::iid, a.put_void()));
  // A null literal is passed on as a null Bstr, so Add sees a null text and not an empty one.
  for (const char16_t* t : texts) EXPECT_HR(S_OK, a->Add(t ? Bstr(t) : Bstr()));
  return a;
}

// Reads through get_Count and get_Element, so it also tests them. A null text would look the same
// as an empty one here, because str() gives an empty string for both.
std::vector<std::u16string> texts_of(IStringArray* a) {
  std::vector<std::u16string> out;
  LONG n = 0;
  EXPECT_HR(S_OK, a->get_Count(&n));
  for (LONG i = 0; i < n; ++i) {
    Bstr t;
    EXPECT_HR(S_OK, a->get_Element(i, t.put()));
    out.push_back(t.str());
  }
  return out;
}

ComPtr<IXMLSerializer> serializer() {
  ComPtr<IXMLSerializer> s;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IXMLSerializer::iid, s.put_void()));
  return s;
}

using Texts = std::vector<std::u16string>;

TEST(StringArrayTest, EditsKeepOrderAndCheckIndices) {
  ComPtr<IStringArray> a = array_of({u"b", nullptr});
  EXPECT_EQ((Texts{u"b", u""}), texts_of(a.get()));  // a null text is kept as an empty one
  // From "b", "" the steps give "a", "b", ""; then "d" goes in at index 3, which equals the count;
  // then index 2 is overwritten with "c".
  EXPECT_HR(S_OK, a->Insert(0, Bstr(u"a")));
  EXPECT_HR(S_OK, a->Insert(3, Bstr(u"d")));  // at the end: appends
  EXPECT_HR(S_OK, a->put_Element(2, Bstr(u"c")));
  EXPECT_EQ((Texts{u"a", u"b", u"c", u"d"}), texts_of(a.get()));
  EXPECT_HR(S_OK, a->Remove(1));
  EXPECT_EQ((Texts{u"a", u"c", u"d"}), texts_of(a.get()));

  Bstr t;
  struct Case {
    const char* label;
    HRESULT hr;
  };
  // The calls run in order while this table is built, with three elements in the array. Index 3 is
  // therefore the first one refused for an element, but for Insert it is 4, since inserting at the
  // count appends.
  const Case refused[] = {
      {"element -1", a->get_Element(-1, t.put())},
      {"element at count", a->get_Element(3, t.put())},
      {"put at count", a->put_Element(3, Bstr(u"x"))},
      {"insert past count", a->Insert(4, Bstr(u"x"))},
      {"insert -1", a->Insert(-1, Bstr(u"x"))},
      {"remove at count", a->Remove(3)},
      {"null count", a->get_Count(nullptr)},
      {"null element", a->get_Element(0, nullptr)},
  };
  for (const Case& c : refused) EXPECT_TRUE(FAILED(c.hr)) << c.label;
  // None of the refused calls may have changed the array.
  EXPECT_EQ((Texts{u"a", u"c", u"d"}), texts_of(a.get()));
  EXPECT_HR(S_OK, a->RemoveAll());
  EXPECT_TRUE(texts_of(a.get()).empty());
}

// Without any type-mapping file, and nested in an object of another type.
TEST(StringArrayTest, XmlFormReadsBackAsAStringArray) {
  const Texts original{u"first", u"", u"  blanks  ", u"a < b & c", u"\u00e9\U0001F600"};
  ComPtr<IStringArray> a = array_of({});
  for (const auto& t : original) a->Add(Bstr(t));
  Bstr xml;
  ASSERT_HR(S_OK, serializer()->SaveToString(a.get(), nullptr, nullptr, xml.put()));
  EXPECT_NE(std::u16string::npos, xml.str().find(u"ArrayOfString")) << xml.utf8();
  ComPtr<IUnknown> back;
  ASSERT_HR(S_OK, serializer()->LoadFromString(xml, nullptr, nullptr, back.put())) << xml.utf8();
  ComPtr<IStringArray> read = back.as<IStringArray>();
  ASSERT_TRUE(read);
  EXPECT_EQ(original, texts_of(read.get()));

  // Created after the first round trip, which therefore ran without it. The holder's own type is
  // looked up in this mapping.
  PlatformInstall install;  // maps the test type only
  auto holder = make_thing("holder", 1, 0, a.get());
  ASSERT_HR(S_OK, serializer()->SaveToString(holder->unknown(), nullptr, nullptr, xml.put()));
  ASSERT_HR(S_OK, serializer()->LoadFromString(xml, nullptr, nullptr, back.put())) << xml.utf8();
  // The temporary reference ends with this statement; the pointer stays valid because "back" still
  // holds the object.
  auto* t = static_cast<CTestThing*>(back.as<IXMLSerialize>().get());
  ASSERT_NE(nullptr, t);
  // The child arrives as IUnknown, so this query shows that a real string array was created for
  // it.
  ComPtr<IStringArray> nested = t->child.as<IStringArray>();
  ASSERT_TRUE(nested);
  EXPECT_EQ(original, texts_of(nested.get()));
}

TEST(StringArrayTest, BadContentIsRefusedBothWays) {
  // A text XML cannot carry is not written.
  ComPtr<IStringArray> a = array_of({u"ok"});
  // Eight characters: three, the zero and four more. Without the length the view would stop at the
  // zero.
  a->Add(Bstr(std::u16string_view(u"nul\0here", 8)));
  Bstr xml;
  EXPECT_HR(E_INVALIDARG, serializer()->SaveToString(a.get(), nullptr, nullptr, xml.put()));

  // A value that is an object, not a text, fails the read and gives nothing.
  const Bstr bad(u"<ArrayOfString xmlns:o=\"urn:halvex:orvane:system\" "
                 u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"o:ArrayOfString\">"
                 u"<String>fine</String><String><Inner>x</Inner></String></ArrayOfString>");
  ComPtr<IUnknown> back;
  EXPECT_HR(DISP_E_TYPEMISMATCH, serializer()->LoadFromString(bad, nullptr, nullptr, back.put()));
  // The first text was readable, yet no array holding just that one may come out.
  EXPECT_FALSE(back);
  // A null data pointer gives E_POINTER here, unlike CTestThing, which answers E_INVALIDARG.
  EXPECT_HR(E_POINTER, a.as<IXMLSerialize>()->Deserialize(nullptr));
}

}  // namespace
