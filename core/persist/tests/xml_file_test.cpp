// XMLFile: documents written and read back, the header/footer rule, the
// list operations, its own XML serialisation, and aggregation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include <orvane/xml/interfaces.h>

#include "drav/core/XMLFile.h"
#include "drav/core/SchemaNamespace.h"
#include "persist_test_support.h"
#include "xml_test_support.h"

namespace {

using namespace drav::core::testing;
using orvane::xml::testing::CTestThing;
using orvane::xml::testing::make_thing;
using orvane::xml::testing::PlatformInstall;
using orvane::xml::testing::read_file;

// Builds XML files out of named things, saves them, reads them into a second file object and
// compares the two as one line of names. The mappings tie an XML type name to the class that is
// created when the type is met on reading; one test swaps the class behind "XMLFile" to catch the
// data on its way in. The fixture installs these mappings and registers the XMLFile class, so that
// a file can also be created as a nested object. Reads that are meant to fail go into a file that
// already has contents, which must come out unchanged.
std::vector<orvane::xml::testing::TypeMapping> mappings(const CLSID& xml_file_class = CLSID_XMLFile) {
  return {{"Thing", "urn:drav-test", orvane::xml::testing::CLSID_TestThing},
          {"XMLFile", drav::core::kDravSchemaNamespace, xml_file_class}};
}

ComPtr<IXMLFile> new_file() {
  ComPtr<IXMLFile> f;
  // Calls the creation function directly with no outer object, so it does not depend on the
  // registration in SetUp. EXPECT is used because the ASSERT macros cannot stand in a function
  // that returns a value.
  EXPECT_HR(S_OK, drav::core::CreateXMLFile(nullptr, IXMLFile::iid, f.put_void()));
  return f;
}

// The pointer is borrowed. In a call such as Add(serialize_of(make_thing(...))) the temporary
// owner lives until the end of the full statement, so the file can take its own reference in time;
// storing the result in a variable would leave it dangling.
IXMLSerialize* serialize_of(const ComPtr<CTestThing>& t) { return t.get(); }

std::string name_of(IXMLSerialize* s) {
  // The cast is unchecked, so this function, and with it contents, may be used only where the
  // objects are CTestThing. The nesting test therefore calls contents on the inner file and not on
  // the file around it.
  return s ? static_cast<CTestThing*>(s)->name.utf8() : std::string("<null>");
}

// The header, the items and the footer of a file, by the names of their things.
std::string contents(IXMLFile* f) {
  ComPtr<IXMLSerialize> header, footer;
  // The results are not checked because a missing header or footer gives S_FALSE and a null
  // pointer, which is printed as "<null>".
  f->get_Header(header.put());
  f->get_Footer(footer.put());
  std::string out = name_of(header.get()) + " |";
  LONG n = 0;
  f->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IXMLSerialize> item;
    EXPECT_HR(S_OK, f->Item(i, item.put()));
    out += " " + name_of(item.get());
  }
  // With no items the two separators follow each other: header "h" and footer "f" give "h |" plus
  // " | f", which is "h | | f".
  return out + " | " + name_of(footer.get());
}

class XMLFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed when the reader meets an element of type XMLFile and has to create the object from
    // the class ID in the mapping.
    orvane::com::register_builtin_class(CLSID_XMLFile, u"HALVEXDRAVOndrelCOM.XMLFile.1", &drav::core::CreateXMLFile);
  }
  PlatformInstall install_{mappings()};
};

TEST_F(XMLFileTest, SavedFileReadsBackWithHeaderItemsAndFooter) {
  auto f = new_file();
  ASSERT_HR(S_OK, f->putref_Header(serialize_of(make_thing("head", 1))));
  ASSERT_HR(S_OK, f->Add(serialize_of(make_thing("first", 2))));
  // A null item is allowed and keeps its place in the list. It is written as a nil element and
  // read back as null at index 1.
  ASSERT_HR(S_OK, f->Add(nullptr));
  ASSERT_HR(S_OK, f->Add(serialize_of(make_thing("third", 3))));
  ASSERT_HR(S_OK, f->putref_Footer(serialize_of(make_thing("foot", 4))));
  const std::string path = install_.file("log.xml");
  ASSERT_HR(S_OK, f->SaveToFile(Bstr(path)));

  const std::string text = read_file(path);
  // The start tag is compared as one exact text, so a change in the prefix, the order of the
  // declarations or the spacing fails here.
  EXPECT_NE(text.find(std::string("<halvex:DRAV_XML_File xmlns:halvex=\"") + drav::core::kDravSchemaNamespace + "\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<item xsi:nil=\"true\" />"), std::string::npos) << text;

  auto g = new_file();
  ASSERT_HR(S_OK, g->ReadFromFile(Bstr(path)));
  EXPECT_EQ("head | first <null> third | foot", contents(g.get()));
  ComPtr<IXMLSerialize> first;
  ASSERT_HR(S_OK, g->Item(0, first.put()));
  // The line of names says nothing about the other fields, so the number is checked separately.
  EXPECT_EQ(2, static_cast<CTestThing*>(first.get())->number);

  // Save writes the whole document anew each time, to the kept name.
  ASSERT_HR(S_OK, g->Remove(1));
  // The null item between "first" and "third" is gone now. The new name replaces the one the file
  // was read from, so Save writes to again.xml.
  ASSERT_HR(S_OK, g->SetFileName(Bstr(install_.file("again.xml"))));
  ASSERT_HR(S_OK, g->Save());
  auto h = new_file();
  ASSERT_HR(S_OK, h->ReadFromFile(Bstr(install_.file("again.xml"))));
  EXPECT_EQ("head | first third | foot", contents(h.get()));
}

// What save writes reads back: a header and a footer are each optional (the
// error list saves its items alone), and an empty list is an empty file.
TEST_F(XMLFileTest, FilesWithoutHeaderOrFooterReadAsSaved) {
  // This file is filled first and used after the loop, where reads that do not succeed must leave
  // these three parts as they are.
  auto reader = new_file();
  reader->putref_Header(serialize_of(make_thing("keep-h", 0)));
  reader->Add(serialize_of(make_thing("keep-i", 0)));
  reader->putref_Footer(serialize_of(make_thing("keep-f", 0)));
  const std::string before = contents(reader.get());

  struct Case {
    const char* label;
    bool header;
    int items;
    bool footer;
    const char* read;
  };
  // The label also names the file on disk. In "no footer" the header and two items are set, and
  // both items are named "i", so the expected line is "h | i i | <null>".
  for (const Case& c : {Case{"no footer", true, 2, false, "h | i i | <null>"},
                        Case{"no header", false, 2, true, "<null> | i i | f"},
                        Case{"header only", true, 0, false, "h | | <null>"},
                        Case{"footer only", false, 0, true, "<null> | | f"},
                        Case{"items only", false, 2, false, "<null> | i i | <null>"},
                        Case{"nothing", false, 0, false, "<null> | | <null>"}}) {
    auto f = new_file();
    if (c.header) f->putref_Header(serialize_of(make_thing("h", 0)));
    for (int i = 0; i < c.items; ++i) f->Add(serialize_of(make_thing("i", i)));
    if (c.footer) f->putref_Footer(serialize_of(make_thing("f", 0)));
    const std::string path = install_.file(std::string(c.label) + ".xml");
    ASSERT_HR(S_OK, f->SaveToFile(Bstr(path))) << c.label;
    // A new reader for each case keeps a part left from the case before from standing in for one
    // that was not read.
    auto g = new_file();
    EXPECT_HR(S_OK, g->ReadFromFile(Bstr(path))) << c.label;
    EXPECT_EQ(c.read, contents(g.get())) << c.label;
  }

  // A child named neither "item" nor "footer".
  const std::string odd = install_.file("odd.xml");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read.
  std::ofstream(odd) << "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
                        "<header xsi:nil='true'/><other/><footer xsi:nil='true'/></r>";
  // S_FALSE is a success code, so SUCCEEDED would take this document as read. A caller has to
  // compare with S_OK.
  EXPECT_HR(S_FALSE, reader->ReadFromFile(Bstr(odd)));
  EXPECT_EQ(before, contents(reader.get()));

  const std::string empty_root = install_.file("empty.xml");
  std::ofstream(empty_root) << "<halvex:DRAV_XML_File xmlns:halvex='urn:x'>text only</halvex:DRAV_XML_File>";
  // A root without any child element is a plain failure, unlike the unexpected child above.
  EXPECT_HR(E_FAIL, reader->ReadFromFile(Bstr(empty_root)));
  EXPECT_HR(ERROR_FILE_NOT_FOUND_HR, reader->ReadFromFile(Bstr(install_.file("missing.xml"))));

  // An item of a type that no mapping names: the reader's failure, nothing changed.
  const std::string unknown = install_.file("unknown.xml");
  std::ofstream(unknown) << "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:q='urn:q'>"
                            "<header xsi:nil='true'/><item xsi:type='q:Nope'/><footer xsi:nil='true'/></r>";
  EXPECT_HR(REGDB_E_CLASSNOTREG, reader->ReadFromFile(Bstr(unknown)));
  // This comparison comes after all four unsuccessful reads, so it covers the empty root and the
  // missing file as well.
  EXPECT_EQ(before, contents(reader.get()));
}

// Texts with characters that XML 1.0 cannot carry, even as references,
// make a document that an XML reader accepts and read back unchanged.
TEST_F(XMLFileTest, ControlCharactersMakeValidXmlAndReadBack) {
  // Tab and line feed are control characters that XML 1.0 allows, and the third text mixes them
  // with some that it does not. The last text needs only the ordinary markup escapes.
  const std::u16string texts[] = {u"bad \u0001 start", u"\u001Fend\u001F", u"tab\tline\nand \u0008\u000B\u000C",
                                  u"\uFFFE\uFFFF", u"plain <&> text"};
  auto f = new_file();
  for (const auto& t : texts) {
    ComPtr<CTestThing> thing = make_thing("", 0);
    thing->name = Bstr(t);
    ASSERT_HR(S_OK, f->Add(serialize_of(thing)));
  }
  const std::string path = install_.file("controls.xml");
  ASSERT_HR(S_OK, f->SaveToFile(Bstr(path)));
  // Runs the external xmllint as an independent parser. It has to be installed: without it the
  // shell returns a non-zero status and the check fails just as it would for a malformed document.
  EXPECT_EQ(0, std::system(("xmllint --noout '" + path + "' 2>&1").c_str())) << read_file(path);
  EXPECT_NE(read_file(path).find("plain &lt;&amp;&gt; text"), std::string::npos);  // readable as it is

  auto g = new_file();
  ASSERT_HR(S_OK, g->ReadFromFile(Bstr(path)));
  LONG n = 0;
  ASSERT_HR(S_OK, g->get_Count(&n));
  // Stops the test on a wrong count, since the loop uses the same index for the array of texts.
  ASSERT_EQ(static_cast<LONG>(std::size(texts)), n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IXMLSerialize> item;
    ASSERT_HR(S_OK, g->Item(i, item.put()));
    EXPECT_EQ(texts[i], static_cast<CTestThing*>(item.get())->name.str()) << i;
  }
}

TEST_F(XMLFileTest, ListOperations) {
  auto f = new_file();
  ComPtr<IXMLSerialize> none;
  // An absent header is reported with a success code and a null pointer, so callers have to test
  // the pointer or compare with S_OK.
  EXPECT_HR(S_FALSE, f->get_Header(none.put()));
  EXPECT_FALSE(none);
  EXPECT_HR(S_FALSE, f->get_Footer(none.put()));
  f->putref_Header(serialize_of(make_thing("h", 0)));
  f->putref_Footer(serialize_of(make_thing("f", 0)));
  f->Add(serialize_of(make_thing("a", 0)));
  f->Add(serialize_of(make_thing("b", 0)));
  f->Add(serialize_of(make_thing("c", 0)));
  LONG n = 0;
  ASSERT_HR(S_OK, f->get_Count(&n));
  EXPECT_EQ(3, n);
  ComPtr<IXMLSerialize> item;
  // With three items the valid indexes are 0 to 2; -1 and 3 are the nearest values outside, and
  // Remove keeps the same range.
  EXPECT_HR(E_FAIL, f->Item(-1, item.put()));
  EXPECT_HR(E_FAIL, f->Item(3, item.put()));
  EXPECT_HR(E_FAIL, f->Remove(3));
  EXPECT_HR(E_FAIL, f->Remove(-1));
  EXPECT_HR(E_POINTER, f->Item(0, nullptr));
  ASSERT_HR(S_OK, f->Remove(1));
  EXPECT_EQ("h | a c | f", contents(f.get()));
  // Clear empties the list of items and leaves the header and the footer in place.
  ASSERT_HR(S_OK, f->Clear());
  EXPECT_EQ("h | | f", contents(f.get()));
  EXPECT_HR(S_FALSE, f->SetFileName(nullptr));

  // Saving does not create missing folders.
  EXPECT_HR(E_FAIL, f->SaveToFile(Bstr(install_.file("no/such/folder/x.xml"))));
  EXPECT_HR(E_FAIL, f->SaveToFile(nullptr));

  auto support = f.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IXMLFile::iid));
  // The answer is S_FALSE for IXMLSerialize even though a refused Serialize does leave an error
  // description, as the end of the next test shows.
  EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IXMLSerialize::iid));
}

TEST_F(XMLFileTest, SerialisesItselfAndNestsInOtherDocuments) {
  auto f = new_file();
  f->putref_Header(serialize_of(make_thing("h", 1)));
  f->Add(serialize_of(make_thing("i", 2)));
  f->putref_Footer(serialize_of(make_thing("f", 3)));
  ComPtr<IXMLSerializer> serializer;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IXMLSerializer::iid,
                                   serializer.put_void()));
  Bstr xml;
  ASSERT_HR(S_OK, serializer->SaveToString(f.get(), nullptr, nullptr, xml.put()));
  // Here the serializer picks the prefix itself. In the saved file further down, the root has
  // already declared "halvex" for the same namespace, so the nested type is written with that
  // prefix.
  EXPECT_NE(xml.utf8().find("xsi:type=\"ns1:XMLFile\""), std::string::npos) << xml.utf8();
  ComPtr<IUnknown> back;
  ASSERT_HR(S_OK, serializer->LoadFromString(xml, nullptr, nullptr, back.put()));
  auto copy = back.as<IXMLFile>();
  ASSERT_TRUE(copy);
  EXPECT_EQ("h | i | f", contents(copy.get()));

  // An XML file as an item of another one.
  auto outer = new_file();
  outer->putref_Header(serialize_of(make_thing("H", 0)));
  outer->Add(f.as<IXMLSerialize>().get());
  outer->putref_Footer(serialize_of(make_thing("F", 0)));
  const std::string path = install_.file("nested.xml");
  ASSERT_HR(S_OK, outer->SaveToFile(Bstr(path)));
  EXPECT_NE(read_file(path).find("<item xsi:type=\"halvex:XMLFile\">"), std::string::npos) << read_file(path);
  auto reread = new_file();
  ASSERT_HR(S_OK, reread->ReadFromFile(Bstr(path)));
  ComPtr<IXMLSerialize> inner;
  ASSERT_HR(S_OK, reread->Item(0, inner.put()));
  // The reader got from the type name through the mapping and the registered class to a real
  // XMLFile, which the query for IXMLFile proves.
  ASSERT_TRUE(inner.as<IXMLFile>());
  EXPECT_EQ("h | i | f", contents(inner.as<IXMLFile>().get()));

  auto s = f.as<IXMLSerialize>();
  EXPECT_HR(E_INVALIDARG, s->Serialize(nullptr));
  EXPECT_EQ(u"The IXMLSerializeData pointer has not been initialized.", orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, s->Deserialize(nullptr));
}

// Hands the serialisation data of an "XMLFile" element to an existing file,
// so that Deserialize can be seen on an object that already holds items.
constexpr CLSID CLSID_TestForwarder = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F80");
// Borrowed, not owned: the test that uses it keeps the target alive and sets the pointer back to
// null at its end. The forwarder uses it without a null check, so it must be set before anything
// is loaded through that class.
IXMLSerialize* g_forward_target = nullptr;

class CForwarder final : public orvane::com::ComObject<CForwarder, IXMLSerialize> {
 public:
  HRESULT Serialize(IXMLSerializeData*) override { return E_NOTIMPL; }
  HRESULT Deserialize(IXMLSerializeData* data) override { return g_forward_target->Deserialize(data); }
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    return orvane::com::create_object<CForwarder>(riid, ppv);
  }

 private:
  ~CForwarder() override = default;
};

TEST_F(XMLFileTest, DeserializeAppendsBetweenHeaderAndFooter) {
  auto source = new_file();
  source->putref_Header(serialize_of(make_thing("new-h", 0)));
  source->Add(serialize_of(make_thing("new-i", 0)));
  source->putref_Footer(serialize_of(make_thing("new-f", 0)));
  ComPtr<IXMLSerializer> serializer;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IXMLSerializer::iid,
                                   serializer.put_void()));
  Bstr xml;
  // The text is made while "XMLFile" still maps to the real class. After the mappings are
  // rewritten below, the same type name leads to the forwarder.
  ASSERT_HR(S_OK, serializer->SaveToString(source.get(), nullptr, nullptr, xml.put()));

  auto target = new_file();
  target->putref_Header(serialize_of(make_thing("old-h", 0)));
  target->Add(serialize_of(make_thing("old-i", 0)));
  auto target_serialize = target.as<IXMLSerialize>();
  g_forward_target = target_serialize.get();
  orvane::com::register_builtin_class(CLSID_TestForwarder, u"DravTest.Forwarder", &CForwarder::create);
  install_.write_mappings(mappings(CLSID_TestForwarder));
  ComPtr<IUnknown> ignored;
  // The object handed back is the forwarder, which keeps nothing; the loaded parts have gone into
  // the target.
  ASSERT_HR(S_OK, serializer->LoadFromString(xml, nullptr, nullptr, ignored.put()));
  // The header and the footer are replaced, while the items are added behind the existing ones, so
  // "old-i" stays in front of "new-i".
  EXPECT_EQ("new-h | old-i new-i | new-f", contents(target.get()));
  g_forward_target = nullptr;
}

// An outer object that aggregates an XML file and hands out its IXMLFile.
class COuter final : public orvane::com::ComObject<COuter, ISupportErrorInfo> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
  HRESULT query_extra(REFIID riid, void** ppv) {
    // The inner object answers for IXMLFile, and the interface it returns counts its references on
    // the outer object.
    if (riid == IXMLFile::iid) return inner->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  // Must be the inner object's own IUnknown, which has a separate reference count. Keeping another
  // inner interface here would count on the outer object itself and hold it alive.
  ComPtr<IUnknown> inner;

 private:
  ~COuter() override = default;
};

TEST_F(XMLFileTest, CanBeAggregated) {
  auto outer = orvane::com::make_object<COuter>();
  IXMLFile* wrong = nullptr;
  // COM requires an aggregating caller to ask for IUnknown at creation, since that is the one
  // moment to get the inner object's own IUnknown. A request for IXMLFile is therefore refused.
  EXPECT_HR(CLASS_E_NOAGGREGATION, drav::core::CreateXMLFile(outer->unknown(), IXMLFile::iid,
                                                             reinterpret_cast<void**>(&wrong)));
  ASSERT_HR(S_OK, drav::core::CreateXMLFile(outer->unknown(), IID_IUnknown, outer->inner.put_void()));
  // Taken after the aggregation, so the later comparisons measure the file pointer alone. The
  // block below releases that pointer before the count is compared again.
  const LONG before = outer->ref_count();
  {
    ComPtr<IXMLFile> file = ComPtr<IUnknown>(outer->unknown()).as<IXMLFile>();
    ASSERT_TRUE(file);
    EXPECT_EQ(before + 1, outer->ref_count());  // the inner interface counts on the outer object
    // Its IUnknown is the outer object's.
    EXPECT_TRUE(orvane::com::same_object(file.get(), outer->unknown()));
    // Starts at a value that is no count, so the 0 below must have been written by the call.
    LONG n = -1;
    EXPECT_HR(S_OK, file->get_Count(&n));
    EXPECT_EQ(0, n);
  }
  EXPECT_EQ(before, outer->ref_count());
  // Releases the inner file while the outer object still exists, since the inner one refers back
  // to it.
  outer->inner.reset();
}

}  // namespace
