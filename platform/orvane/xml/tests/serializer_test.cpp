// XML serialisation: objects written as elements and read back through the
// type mappings, values of every kind and awkward texts, and refusals.
#include <gtest/gtest.h>

#include "orvane/com/testing.h"
#include "orvane/xml/xml.h"
#include "xml_test_support.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using namespace orvane::xml::testing;

// Saves CTestThing objects to XML and loads them back, checking both the text and the values, then
// feeds the serializer input it must refuse. Saving runs through the object's Serialize; loading
// picks the class from xsi:type and the installed type mapping, then fills the new object through
// Deserialize. The fixture's PlatformInstall must therefore exist before anything is loaded.
// Objects come back as plain IUnknown, and thing() leads from there to the fields the tests
// compare.
ComPtr<IXMLSerializer> serializer() {
  ComPtr<IXMLSerializer> s;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IXMLSerializer::iid, s.put_void()));
  return s;
}

// The result is a borrowed pointer: the reference taken here is released on return, so the
// caller's ComPtr must keep the object alive. The cast is unchecked and holds just for objects
// that really are CTestThing.
CTestThing* thing(const ComPtr<IUnknown>& unknown) {
  auto s = unknown.as<IXMLSerialize>();
  return static_cast<CTestThing*>(s.get());
}

class SerializerTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the mapping and the test class are
  // registered before the body runs and InstallDir is removed after it.
  PlatformInstall install_;
};

TEST_F(SerializerTest, StringFormRoundTripsEveryValueKind) {
  struct Case {
    const char* label;
    std::u16string text;
    // Needed because a null name and an empty one have the same text; this flag tells the two
    // cases apart.
    bool null;
  };
  const Case cases[] = {
      {"plain", u"abc", false},
      {"markup", u"a & b < c > d \"e\" 'f'", false},
      {"line ends", u"one\r\ntwo\rthree\n", false},
      {"blanks only", u"   ", false},
      {"outer blanks", u"  x  ", false},
      {"empty", u"", false},
      {"null", u"", true},
      {"non-ASCII", u"\u00e9\u20ac\U0001F600", false},
  };
  for (const Case& c : cases) {
    auto inner = make_thing("inner", -7);
    // The limits of LONG and SHORT show that neither value is narrowed or loses its sign on the
    // way.
    auto original = make_thing(nullptr, INT32_MIN, INT16_MAX, inner->unknown());
    // For the null case the name stays as make_thing left it, which is null and not an empty Bstr.
    if (!c.null) original->name = Bstr(std::u16string_view(c.text));
    Bstr xml;
    ASSERT_HR(S_OK, serializer()->SaveToString(original->unknown(), nullptr, nullptr, xml.put())) << c.label;
    ComPtr<IUnknown> back;
    ASSERT_HR(S_OK, serializer()->LoadFromString(xml, nullptr, nullptr, back.put())) << c.label << "\n" << xml.utf8();
    CTestThing* t = thing(back);
    ASSERT_NE(nullptr, t);
    // Checked apart from the text, since str() gives an empty string for a null name too.
    EXPECT_EQ(c.null, t->name.is_null()) << c.label;
    EXPECT_EQ(c.text, t->name.str()) << c.label;
    EXPECT_EQ(INT32_MIN, t->number);
    EXPECT_EQ(INT16_MAX, t->small);
    CTestThing* child = thing(t->child);
    ASSERT_NE(nullptr, child) << c.label;
    EXPECT_EQ("inner", child->name.utf8());
    EXPECT_EQ(-7, child->number);
    EXPECT_EQ(nullptr, child->child.get());
  }
}

TEST_F(SerializerTest, ElementFormNamesTheTypeAndTheValues) {
  auto original = make_thing("n", 4);
  Bstr xml;
  ASSERT_HR(S_OK, serializer()->SaveToString(original->unknown(), nullptr, nullptr, xml.put()));
  const std::string text = xml.utf8();
  // The match is on the exact text, so another generated prefix or another order of the attributes
  // fails here even though the XML would mean the same.
  EXPECT_NE(text.find("<Thing xmlns:ns1=\"urn:drav-test\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:type=\"ns1:Thing\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<Name>n</Name>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Number>4</Number>"), std::string::npos) << text;
  // A null child still gets an element. Leaving it out would give three values, and Deserialize
  // answers S_FALSE unless it counts four.
  EXPECT_NE(text.find("<Child xsi:nil=\"true\" />"), std::string::npos) << text;
}

TEST_F(SerializerTest, WriterAndReaderCarryObjectsInsideADocument) {
  ComPtr<IXMLStream> stream;
  ComPtr<IXMLWriter> writer;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLStream, nullptr, CLSCTX_ALL, IXMLStream::iid, stream.put_void()));
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLWriter, nullptr, CLSCTX_ALL, IXMLWriter::iid, writer.put_void()));
  ComPtr<IXMLNamespaces> ns;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLNamespaces, nullptr, CLSCTX_ALL, IXMLNamespaces::iid, ns.put_void()));
  // Both prefixes are declared on the root: "t" for the type name and "xsi" for the type attribute
  // that each object needs.
  ASSERT_HR(S_OK, ns->AddNamespace(Bstr("t"), Bstr("urn:drav-test")));
  ASSERT_HR(S_OK, ns->AddNamespace(Bstr("xsi"), Bstr(std::u16string_view(kXsiNamespaceURI))));
  ASSERT_HR(S_OK, writer->WriteTo(stream.get()));
  // VARIANT_FALSE leaves List open, so the objects written next become its children until
  // WriteEndTag closes it.
  ASSERT_HR(S_OK, writer->WriteStartTag(Bstr("List"), Bstr("urn:drav-test"), nullptr, ns.get(), VARIANT_FALSE));
  auto s = serializer();
  ASSERT_HR(S_OK, s->WriteObject(writer.get(), nullptr, nullptr, nullptr, Bstr("item"), make_thing("a", 1)->unknown()));
  // A null object is written as an item of its own; the second read below depends on finding it.
  ASSERT_HR(S_OK, s->WriteObject(writer.get(), nullptr, nullptr, nullptr, Bstr("item"), nullptr));
  ASSERT_HR(S_OK, writer->WriteEndTag());
  const std::string path = install_.file("list.xml");
  ASSERT_HR(S_OK, stream->SaveToFile(Bstr(path)));
  // The prefixes of the root serve the items.
  EXPECT_NE(read_file(path).find("<item xsi:type=\"t:Thing\">"), std::string::npos) << read_file(path);

  ComPtr<IXMLStream> loaded;
  ComPtr<IXMLReader> reader;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLStream, nullptr, CLSCTX_ALL, IXMLStream::iid, loaded.put_void()));
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLReader, nullptr, CLSCTX_ALL, IXMLReader::iid, reader.put_void()));
  ASSERT_HR(S_OK, loaded->LoadFromFile(Bstr(path)));
  ASSERT_HR(S_OK, reader->ReadFrom(loaded.get()));
  // The reader starts on List; this steps down to the first item.
  ASSERT_HR(S_OK, reader->OpenElement());
  ComPtr<IUnknown> first, second;
  ASSERT_HR(S_OK, s->ReadObject(reader.get(), nullptr, nullptr, first.put()));
  ASSERT_NE(nullptr, thing(first));
  EXPECT_EQ("a", thing(first)->name.utf8());
  // ReadObject leaves the reader on the item it has read, so the caller moves on. Had it advanced
  // by itself, the reader would be on the last item and this call would fail.
  ASSERT_HR(S_OK, reader->NextElement());
  ASSERT_HR(S_OK, s->ReadObject(reader.get(), nullptr, nullptr, second.put()));
  // Success with a null pointer is how a null object reads back; it is not an error.
  EXPECT_EQ(nullptr, second.get());
}

TEST_F(SerializerTest, BadDocumentsAreRefused) {
  struct Case {
    const char* label;
    const char* xml;
    HRESULT expected;
  };
  // The elements a to d stand for the four fields because Deserialize reads by position, not by
  // name. Fields are read in order, so in "short overflows" the number " 12 " must pass, blanks
  // included, before 40000 exceeds the SHORT limit of 32767. Likewise 2147483648 is one more than
  // a LONG holds, while "12x" is no number at all.
  const Case cases[] = {
      {"not XML", "<Thing", ERROR_INVALID_DATA_HR},
      {"unmapped type",
       "<x xmlns:t='urn:other' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t:Thing'/>",
       REGDB_E_CLASSNOTREG},
      {"no type", "<x/>", REGDB_E_CLASSNOTREG},
      {"undeclared prefix", "<x xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='q:Thing'/>",
       ERROR_INVALID_DATA_HR},
      {"number is text",
       "<x xmlns:t='urn:drav-test' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t:Thing'>"
       "<a>n</a><b>12x</b><c>1</c><d xsi:nil='true'/></x>",
       DISP_E_TYPEMISMATCH},
      {"short overflows",
       "<x xmlns:t='urn:drav-test' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t:Thing'>"
       "<a>n</a><b> 12 </b><c>40000</c><d xsi:nil='true'/></x>",
       DISP_E_OVERFLOW},
      {"integer overflows",
       "<x xmlns:t='urn:drav-test' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t:Thing'>"
       "<a>n</a><b>2147483648</b><c>1</c><d xsi:nil='true'/></x>",
       DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    ComPtr<IUnknown> object;
    EXPECT_HR(c.expected, serializer()->LoadFromString(Bstr(c.xml), nullptr, nullptr, object.put())) << c.label;
    // A failed load must not hand out a partly filled object.
    EXPECT_EQ(nullptr, object.get()) << c.label;
  }
}

TEST_F(SerializerTest, DeepNestingIsRefusedBothWays) {
  // Writing: an object that contains itself.
  auto loop = make_thing("loop", 1);
  // The child pointer holds a reference to its own object, so Serialize leads back to the same
  // object without end unless the serializer limits the depth.
  loop->child = loop->unknown();
  Bstr xml;
  EXPECT_HR(E_FAIL, serializer()->SaveToString(loop->unknown(), nullptr, nullptr, xml.put()));
  // Breaks the cycle; otherwise the object would keep itself alive and leak.
  loop->child.reset();

  // Reading: a document nested far deeper than any object graph we write.
  std::string text;
  const std::string open =
      "<x xmlns:t='urn:drav-test' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t:Thing'>"
      "<a>n</a><b>1</b><c>1</c>";
  // Each level opens with three values, and the next level is its fourth; the innermost gets the
  // nil element instead. All 200 levels thus have the four values Deserialize wants, so the
  // refusal comes from the depth and not from a wrong count.
  for (int i = 0; i < 200; ++i) text += open;
  text += "<d xsi:nil='true'/>";
  for (int i = 0; i < 200; ++i) text += "</x>";
  ComPtr<IUnknown> object;
  EXPECT_HR(E_FAIL, serializer()->LoadFromString(Bstr(text), nullptr, nullptr, object.put()));
}

TEST_F(SerializerTest, TextsXmlCannotCarryAreRefusedOnWriting) {
  auto t = make_thing(nullptr, 1);
  const OLECHAR nul[] = {u'a', 0, u'b'};
  // The length is given because a view built from the pointer alone would end at the zero, leaving
  // just "a", which XML can carry.
  t->name = Bstr(std::u16string_view(nul, 3));
  Bstr xml;
  EXPECT_HR(E_INVALIDARG, serializer()->SaveToString(t->unknown(), nullptr, nullptr, xml.put()));
  // The refusal leaves no partial text behind.
  EXPECT_TRUE(xml.is_null());
}

}  // namespace
