// The document object model: a document loaded by path and walked through
// XPath selections, child lists and attribute maps; files that cannot be
// read; entities that are never expanded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvane/com/ptr.h"
#include "orvane/com/testing.h"
#include "orvane/xml/dom.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Exercises the DOM document class through its COM interfaces, with small files written for each
// test. The fixture gives a test its own folder and a fresh document object; write() puts a file
// into that folder and load() hands its path to the document. The tests then check both the
// HRESULT and the output values, because S_FALSE is used for an absent result and the FAILED macro
// would not notice it.
class DomDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes that run at the same time out
    // of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("dom_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL, IXMLDOMDocument::iid, doc_.put_void()));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  HRESULT load(const std::string& path, VARIANT_BOOL* ok) {
    Variant source{Bstr(path)};
    return doc_->load(*source.get(), ok);
  }

  std::filesystem::path dir_;
  ComPtr<IXMLDOMDocument> doc_;
};

// Uses EXPECT because fatal GoogleTest assertions return without a value and so fit only void
// functions.
std::string name_of(IXMLDOMNode* n) {
  Bstr name;
  EXPECT_HR(S_OK, n->get_nodeName(name.put()));
  return name.utf8();
}

std::string attribute(IXMLDOMNode* element, const char* name) {
  ComPtr<IXMLDOMNamedNodeMap> map;
  EXPECT_HR(S_OK, element->get_attributes(map.put()));
  ComPtr<IXMLDOMNode> a;
  // The marker keeps an absent attribute apart from one that is present with an empty value.
  if (map->getNamedItem(Bstr(name), a.put()) != S_OK) return "<missing>";
  Variant v;
  EXPECT_HR(S_OK, a->get_nodeValue(v.put()));
  EXPECT_EQ(v.vt(), VT_BSTR);
  return Bstr(v->bstrVal).utf8();
}

TEST_F(DomDocumentTest, SelectedModelIsWalkedThroughChildrenAndAttributes) {
  const std::string path = write("m.xml",
                                 "<?xml version='1.0'?>\n<ROOT>\n  <WMMMODEL>\n"
                                 "    <COEFFICIENTS MINYEAR='2005' MAXYEAR='2010'>\n"
                                 "      <C N='1' M='0' G='-29556.8'/>\n      <C N='1' M='1' G='-1671.7'/>\n"
                                 "    </COEFFICIENTS>\n    <coefficients/>\n  </WMMMODEL>\n  <WMMMODEL/>\n</ROOT>\n");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_HR(S_OK, load(path, &ok));
  EXPECT_EQ(ok, VARIANT_TRUE);

  ComPtr<IXMLDOMNodeList> models;
  // Matches both WMMMODEL elements in the file; nextNode then yields the first, the one with
  // content.
  ASSERT_HR(S_OK, doc_->selectNodes(Bstr("//WMMMODEL"), models.put()));
  LONG n = 0;
  ASSERT_HR(S_OK, models->get_length(&n));
  EXPECT_EQ(n, 2);
  ComPtr<IXMLDOMNode> model;
  ASSERT_HR(S_OK, models->nextNode(model.put()));

  ComPtr<IXMLDOMNodeList> children;
  ASSERT_HR(S_OK, model->get_childNodes(children.put()));
  ASSERT_HR(S_OK, children->get_length(&n));
  // The two children are COEFFICIENTS and the lower-case coefficients, which is an element of its
  // own because XML names are case-sensitive.
  EXPECT_EQ(n, 2);  // white space between elements is not a node
  ComPtr<IXMLDOMNode> block;
  ASSERT_HR(S_OK, children->nextNode(block.put()));
  EXPECT_EQ(name_of(block.get()), "COEFFICIENTS");
  EXPECT_EQ(attribute(block.get(), "MINYEAR"), "2005");
  EXPECT_EQ(attribute(block.get(), "minyear"), "<missing>");  // names are exact

  ComPtr<IXMLDOMNodeList> rows;
  ASSERT_HR(S_OK, block->get_childNodes(rows.put()));
  std::vector<std::string> g;
  // The loop stops at the first result other than S_OK. An error would end it early as well, and
  // the comparison below would then show the missing rows.
  for (ComPtr<IXMLDOMNode> row; rows->nextNode(row.put()) == S_OK;) g.push_back(attribute(row.get(), "G"));
  EXPECT_EQ(g, (std::vector<std::string>{"-29556.8", "-1671.7"}));
  ComPtr<IXMLDOMNode> past;
  // The list is already used up by the loop, so a further call gives S_FALSE and leaves the
  // pointer null. After reset() the same call succeeds again.
  EXPECT_HR(S_FALSE, rows->nextNode(past.put()));
  EXPECT_FALSE(past);
  EXPECT_HR(S_OK, rows->reset());
  EXPECT_HR(S_OK, rows->nextNode(past.put()));

  // An element's value is null; an attribute selected by XPath is a node of
  // its own with its text as value.
  Variant v;
  ASSERT_HR(S_OK, block->get_nodeValue(v.put()));
  EXPECT_EQ(v.vt(), VT_NULL);
  ComPtr<IXMLDOMNodeList> maxima;
  // Only the upper-case element carries the attribute, so the single match has the value "2010".
  ASSERT_HR(S_OK, doc_->selectNodes(Bstr("//COEFFICIENTS/@MAXYEAR"), maxima.put()));
  ComPtr<IXMLDOMNode> max;
  ASSERT_HR(S_OK, maxima->nextNode(max.put()));
  EXPECT_EQ(name_of(max.get()), "MAXYEAR");
  ASSERT_HR(S_OK, max->get_nodeValue(v.put()));
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "2010");
  // Texts and attributes carry no attribute map.
  ComPtr<IXMLDOMNamedNodeMap> none;
  EXPECT_HR(S_FALSE, max->get_attributes(none.put()));
}

TEST_F(DomDocumentTest, FilesThatCannotBeReadAreNotLoaded) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (dir_ / "none.xml").string()},
      {"folder", dir_.string()},
      {"not well-formed", write("bad.xml", "<a><b></a>")},
      {"empty", write("empty.xml", "")},
  };
  // One document object serves all four cases, so each load also runs on an object whose earlier
  // loads have failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as true so that the check for false proves load wrote the flag.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_HR(S_FALSE, load(c.path, &ok));
    EXPECT_EQ(ok, VARIANT_FALSE);
    ComPtr<IXMLDOMNode> root;
    EXPECT_HR(S_FALSE, doc_->get_documentElement(root.put()));
  }
  // A number is no usable source at all, so it is an argument error, unlike the S_FALSE for a path
  // whose file cannot be loaded.
  Variant number(LONG{3});
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_HR(E_INVALIDARG, doc_->load(*number.get(), &ok));
}

TEST_F(DomDocumentTest, EntitiesAreNotExpandedAndBadXPathFails) {
  const std::string secret = write("secret.txt", "TOPSECRET");
  const std::string path = write("e.xml", "<!DOCTYPE r [<!ENTITY x SYSTEM 'file://" + secret +
                                              "'>]><r a='&amp;'>&x;</r>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Either outcome is accepted: the document may be refused, or it may load as long as the text of
  // the external file does not appear in it.
  if (load(path, &ok) == S_OK) {
    ComPtr<IXMLDOMNode> root;
    ASSERT_HR(S_OK, doc_->get_documentElement(root.put()));
    ComPtr<IXMLDOMNodeList> texts;
    ASSERT_HR(S_OK, root->get_childNodes(texts.put()));
    for (ComPtr<IXMLDOMNode> t; texts->nextNode(t.put()) == S_OK;) {
      Variant v;
      ASSERT_HR(S_OK, t->get_nodeValue(v.put()));
      // Nodes without a text value, such as elements with VT_NULL, have no string to search.
      if (v.vt() == VT_BSTR) {
        EXPECT_EQ(Bstr(v->bstrVal).utf8().find("TOPSECRET"), std::string::npos);
      }
    }
  }
  ComPtr<IXMLDOMNodeList> list;
  // "//[" opens a predicate with no node test before it, which is not valid XPath. The call is
  // made whether or not the load above succeeded.
  EXPECT_HR(E_FAIL, doc_->selectNodes(Bstr("//["), list.put()));
}

}  // namespace
