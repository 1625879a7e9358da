// The XML stream, writer and reader: documents built element by element,
// saved, loaded and walked; namespace prefixes; refusals of bad input.
#include <gtest/gtest.h>

#include "orvane/com/testing.h"
#include "orvane/xml/xml.h"
#include "xml_test_support.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using namespace orvane::xml::testing;

// Writes a document tag by tag, saves it to a file, loads it into a new stream and walks it with
// the reader, then checks what stream, writer and reader refuse. create makes the objects by
// class, and the small getters turn reader properties into plain values. The stream holds the
// document: a writer must be attached to it with WriteTo before the first tag, and a reader with
// ReadFrom before it can move. The reader has one current element, and the expectations follow its
// position from call to call.
template <typename T>
ComPtr<T> create(REFCLSID clsid) {
  ComPtr<T> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, p.put_void()));
  return p;
}

std::string local_name(IXMLReader* r) {
  Bstr name;
  EXPECT_HR(S_OK, r->get_LocalName(name.put()));
  return name.utf8();
}

std::string namespace_uri(IXMLReader* r) {
  Bstr uri;
  EXPECT_HR(S_OK, r->get_NamespaceURI(uri.put()));
  return uri.utf8();
}

// Takes the getter as a member pointer so that one helper serves the different flags. The value
// starts as VARIANT_FALSE and is compared with VARIANT_TRUE exactly, so a getter that stored some
// other nonzero value would read as false.
bool flag(IXMLReader* r, HRESULT (IXMLReader::*get)(VARIANT_BOOL*)) {
  VARIANT_BOOL v = VARIANT_FALSE;
  EXPECT_HR(S_OK, (r->*get)(&v));
  return v == VARIANT_TRUE;
}

class XmlDocumentTest : public ::testing::Test {
 protected:
  // These tests use its temporary folder for their files; no type mapping plays a part.
  PlatformInstall install_;
};

TEST_F(XmlDocumentTest, WrittenDocumentReadsBackWithNamesNamespacesAndAttributes) {
  auto stream = create<IXMLStream>(CLSID_XMLStream);
  auto writer = create<IXMLWriter>(CLSID_XMLWriter);
  ASSERT_HR(S_OK, writer->WriteTo(stream.get()));

  auto namespaces = create<IXMLNamespaces>(CLSID_XMLNamespaces);
  ASSERT_HR(S_OK, namespaces->AddNamespace(Bstr("h"), Bstr("urn:h")));
  ASSERT_HR(S_OK, namespaces->AddNamespace(Bstr("xsi"), Bstr(std::u16string_view(kXsiNamespaceURI))));
  // The last argument tells whether the element is empty. With VARIANT_FALSE it stays open for
  // children and needs a WriteEndTag; with VARIANT_TRUE it is complete at once, as "first" and
  // "inner" are below.
  ASSERT_HR(S_OK, writer->WriteStartTag(Bstr("Root"), Bstr("urn:h"), nullptr, namespaces.get(), VARIANT_FALSE));

  auto attributes = create<IXMLAttributes>(CLSID_XMLAttributes);
  ASSERT_HR(S_OK, attributes->AddAttribute(Bstr("Name"), nullptr, Bstr("a & <b> \"c\"")));
  // No prefix was declared for this namespace, so the test compares the name and URI after reading
  // and leaves the prefix open.
  ASSERT_HR(S_OK, attributes->AddAttribute(Bstr("Kind"), Bstr("urn:other"), Bstr("x")));
  ASSERT_HR(S_OK, writer->WriteStartTag(Bstr("first"), nullptr, attributes.get(), nullptr, VARIANT_TRUE));
  ASSERT_HR(S_OK, writer->WriteStartTag(Bstr("second"), Bstr("urn:default"), nullptr, nullptr, VARIANT_FALSE));
  ASSERT_HR(S_OK, writer->WriteStartTag(Bstr("inner"), nullptr, nullptr, nullptr, VARIANT_TRUE));
  // Closes "second", as "inner" was written empty; the next call closes Root, and a third finds
  // nothing open.
  ASSERT_HR(S_OK, writer->WriteEndTag());
  ASSERT_HR(S_OK, writer->WriteEndTag());
  EXPECT_HR(E_UNEXPECTED, writer->WriteEndTag());
  // An XML document has a single root element, so nothing can follow once Root is closed.
  EXPECT_HR(E_UNEXPECTED, writer->WriteStartTag(Bstr("again"), nullptr, nullptr, nullptr, VARIANT_TRUE));

  const std::string path = install_.file("doc.xml");
  ASSERT_HR(S_OK, stream->SaveToFile(Bstr(path)));
  const std::string text = read_file(path);
  EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos) << text;
  EXPECT_NE(text.find("<h:Root xmlns:h=\"urn:h\" xmlns:xsi="), std::string::npos) << text;
  // The ampersand, the less-than sign and the quotes are escaped, while ">" may stand as it is in
  // an attribute value.
  EXPECT_NE(text.find("Name=\"a &amp; &lt;b> &quot;c&quot;\""), std::string::npos) << text;
  // A namespace bound to no prefix becomes the element's default namespace,
  // and a child in no namespace undeclares it.
  EXPECT_NE(text.find("<second xmlns=\"urn:default\">"), std::string::npos) << text;
  // The fragment stops before the end of the tag, so the spacing of the empty-element form does
  // not matter.
  EXPECT_NE(text.find("<inner xmlns=\"\""), std::string::npos) << text;

  // A new stream makes sure that what is read comes from the file and not from the document still
  // in memory.
  auto loaded = create<IXMLStream>(CLSID_XMLStream);
  ASSERT_HR(S_OK, loaded->LoadFromFile(Bstr(path)));
  auto reader = create<IXMLReader>(CLSID_XMLReader);
  ASSERT_HR(S_OK, reader->ReadFrom(loaded.get()));
  EXPECT_EQ("Root", local_name(reader.get()));
  EXPECT_EQ("urn:h", namespace_uri(reader.get()));
  EXPECT_TRUE(flag(reader.get(), &IXMLReader::get_HasChildren));
  EXPECT_TRUE(flag(reader.get(), &IXMLReader::get_IsLastChild));
  // The root has no parent to return to, so the reader stays where it is.
  EXPECT_HR(E_FAIL, reader->CloseElement());

  ASSERT_HR(S_OK, reader->OpenElement());
  EXPECT_EQ("first", local_name(reader.get()));
  EXPECT_EQ("", namespace_uri(reader.get()));
  EXPECT_FALSE(flag(reader.get(), &IXMLReader::get_HasChildren));
  EXPECT_FALSE(flag(reader.get(), &IXMLReader::get_IsLastChild));
  // An element without children cannot be opened. The failed call must not move the reader, since
  // the attributes read next are those of "first".
  EXPECT_HR(E_FAIL, reader->OpenElement());

  ComPtr<IXMLAttributes> read;
  ASSERT_HR(S_OK, reader->get_Attributes(read.put()));
  LONG count = 0;
  ASSERT_HR(S_OK, read->get_AttributeCount(&count));
  ASSERT_EQ(2, count);
  Bstr value, name, uri;
  ASSERT_HR(S_OK, read->GetValue(0, value.put()));
  EXPECT_EQ("a & <b> \"c\"", value.utf8());
  ASSERT_HR(S_OK, read->GetLocalName(1, name.put()));
  ASSERT_HR(S_OK, read->GetNamespaceURI(1, uri.put()));
  EXPECT_EQ("Kind", name.utf8());
  EXPECT_EQ("urn:other", uri.utf8());
  // With two attributes the valid indices are 0 and 1, so 2 is the first one past the end.
  EXPECT_HR(E_INVALIDARG, read->GetValue(2, value.put()));

  ASSERT_HR(S_OK, reader->NextElement());
  EXPECT_EQ("second", local_name(reader.get()));
  EXPECT_EQ("urn:default", namespace_uri(reader.get()));
  EXPECT_TRUE(flag(reader.get(), &IXMLReader::get_IsLastChild));
  // "second" is the last child. The reader stays on it, which lets the next OpenElement reach
  // "inner".
  EXPECT_HR(E_FAIL, reader->NextElement());
  ASSERT_HR(S_OK, reader->OpenElement());
  EXPECT_EQ("inner", local_name(reader.get()));
  EXPECT_EQ("", namespace_uri(reader.get()));
  // Each CloseElement moves up to the parent: from "inner" to "second", then to Root.
  ASSERT_HR(S_OK, reader->CloseElement());
  ASSERT_HR(S_OK, reader->CloseElement());
  EXPECT_EQ("Root", local_name(reader.get()));
}

TEST_F(XmlDocumentTest, LoadFailuresAreReported) {
  auto stream = create<IXMLStream>(CLSID_XMLStream);
  EXPECT_HR(ERROR_FILE_NOT_FOUND_HR, stream->LoadFromFile(Bstr(install_.file("missing.xml"))));
  // A missing folder is reported differently from a missing file in a folder that exists.
  EXPECT_HR(ERROR_PATH_NOT_FOUND_HR, stream->LoadFromFile(Bstr(install_.file("no/such/folder/a.xml"))));
  EXPECT_HR(E_INVALIDARG, stream->LoadFromFile(nullptr));

  const std::string bad = install_.file("bad.xml");
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is loaded.
  std::ofstream(bad) << "<a><b></a>";
  EXPECT_HR(ERROR_INVALID_DATA_HR, stream->LoadFromFile(Bstr(bad)));

  auto reader = create<IXMLReader>(CLSID_XMLReader);
  EXPECT_HR(E_FAIL, reader->ReadFrom(stream.get()));  // nothing was loaded
  EXPECT_HR(E_UNEXPECTED, reader->OpenElement());
  // The failed loads left the stream without a document, so there is nothing to save.
  EXPECT_HR(E_UNEXPECTED, stream->SaveToFile(Bstr(install_.file("out.xml"))));
}

TEST_F(XmlDocumentTest, EntitiesOutsideTheDocumentAreNeverRead) {
  const std::string secret = install_.file("secret.txt");
  std::ofstream(secret) << "TOP-SECRET";
  const std::string path = install_.file("entity.xml");
  // The document declares an entity whose content is the file written above and uses it inside an
  // element.
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" << secret
                      << "\">]>\n<a><b>&x;</b></a>\n";
  auto stream = create<IXMLStream>(CLSID_XMLStream);
  // The load must succeed: the outside entity is left unread and is no reason to refuse the
  // document.
  ASSERT_HR(S_OK, stream->LoadFromFile(Bstr(path)));
  const std::string copy = install_.file("copy.xml");
  ASSERT_HR(S_OK, stream->SaveToFile(Bstr(copy)));
  // Saving a copy shows what the stream holds; the marker text would appear in it had the entity
  // been read in.
  EXPECT_EQ(std::string::npos, read_file(copy).find("TOP-SECRET"));
}

TEST_F(XmlDocumentTest, WriterRefusesWhatXmlCannotCarry) {
  auto stream = create<IXMLStream>(CLSID_XMLStream);
  auto writer = create<IXMLWriter>(CLSID_XMLWriter);
  // No stream is attached yet, so even a good name is refused.
  EXPECT_HR(E_UNEXPECTED, writer->WriteStartTag(Bstr("a"), nullptr, nullptr, nullptr, VARIANT_TRUE));
  ASSERT_HR(S_OK, writer->WriteTo(stream.get()));
  // A name may not be empty, hold a blank, or start with a digit or hyphen. "a:b" is refused
  // because the name is a local one; the prefix follows from the namespace argument.
  for (const char* name : {"", "1a", "a b", "a:b", "-a"})
    EXPECT_HR(E_INVALIDARG, writer->WriteStartTag(Bstr(name), nullptr, nullptr, nullptr, VARIANT_TRUE)) << name;
  auto attributes = create<IXMLAttributes>(CLSID_XMLAttributes);
  const OLECHAR nul[] = {u'a', 0, u'b'};
  // The value is checked when it is added, before any tag is written with it.
  EXPECT_HR(E_INVALIDARG, attributes->AddAttribute(Bstr("v"), nullptr, Bstr(std::u16string_view(nul, 3))));
  // 0xD800 is the first half of a surrogate pair; without its second half it is no character.
  const OLECHAR lone[] = {u'a', 0xD800};
  EXPECT_HR(E_INVALIDARG, attributes->AddAttribute(Bstr("v"), nullptr, Bstr(std::u16string_view(lone, 2))));
  auto namespaces = create<IXMLNamespaces>(CLSID_XMLNamespaces);
  // XML reserves the prefix "xmlns" for the declarations themselves, so it cannot be bound.
  EXPECT_HR(E_INVALIDARG, namespaces->AddNamespace(Bstr("xmlns"), Bstr("urn:x")));
}

}  // namespace
