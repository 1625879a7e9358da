// The answers of the where-clause choice written to XML by the platform's
// serializer and read back, as a client of the registered components does:
// the link's IDs, the statements' clauses (texts that XML must escape) and
// null links and statements come back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Ondrel/catalog.h>
#include <Ondrel/cdb.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/com/guid.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>
#include <orvane/system/interfaces.h>
#include <orvane/xml/interfaces.h>

#include "drav/testing/private_folder.h"

namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// Turns each row of kCases into a live pair of link and statement, sends it through the platform's
// XML serializer and back, and compares the two by the text that contents() makes of them. The
// collection of all pairs takes the same trip, and documents with wrong contents have to fail
// without an object. SetUp prepares two install folders and their registry values before it
// registers the server, and creates the serializer last.
template <typename I>
ComPtr<I> create(REFCLSID clsid) {
  ComPtr<I> object;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, object.put_void()));
  return object;
}

// One pair to build. A null version makes the dataset unread, a null where makes from and table
// unread, and a null table adds no table to the statement.
struct Case {
  const char16_t* version;  // the link's class version ID; null: no link
  const char16_t* dataset;
  const char16_t* where;  // null: no statement
  const char16_t* from;
  const char16_t* table;
};

// The rows cover doubled quotes with an ampersand and angle brackets, a CDATA end and a closing
// tag inside the text with line feed, tab and a non-ASCII letter, a link without a statement, and
// a statement whose clauses are empty. The last must come back as a statement with empty clauses,
// not as a missing one.
const Case kCases[] = {
    {u"{0A6B3E41-7C2D-4E6F-9A10-2B3C4D5E6F70}", u"{1B7C4F52-8D3E-4F70-AB21-3C4D5E6F7081}",
     u"NAME = 'O''Brien & <Sons>' AND CLASS > 2", u"ROADS", u"ROADS"},
    {nullptr, nullptr, u"NOTE = \"]]> </WhereClause>\"\n\tOR NAME LIKE 'Z\u00fcrich%'", u"TOWNS T", u"TOWNS"},
    {u"{2C8D5063-9E4F-4081-BC32-4D5E6F708192}", u"{3D9E6174-AF50-4192-CD43-5E6F708192A3}", nullptr, nullptr, nullptr},
    {nullptr, nullptr, u"", u"", nullptr},
};

class AnswersInXml : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path install = fs::path(folder_.dir()) / "install", platform = fs::path(folder_.dir()) / "platform";
    fs::create_directories(install / "Bin");
    fs::create_directories(platform / "Bin");
    std::ofstream(install / "Bin" / "PropertyManagerInstall.txt") << "[DRAV]\r\nRELEASEVERSION=9.2\r\n";
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                     install.string() + "/"));
    // The platform's type-mapping file as it is installed: registration
    // maps the answers, the statement and the link.
    std::ofstream(platform / "Bin" / "Ketterly.dat") << "<TypeMapping>\n</TypeMapping>\n";
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir",
                                                     platform.string() + "/"));
    // Registration comes after both InstallDir values and the type-mapping file, because it adds
    // its mappings to that file.
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
    serializer_ = create<IXMLSerializer>(CLSID_XMLSerializer);
    ASSERT_TRUE(serializer_);
  }

  // Builds the pair a row describes. A part whose text is null is never set, so the pair keeps its
  // own null there.
  ComPtr<IPNSQLStatement> pair(const Case& c) {
    auto p = create<IPNSQLStatement>(CLSID_PNSQLStatement);
    if (c.version) {
      // A link outside a catalog, as one read from XML is.
      const std::u16string xml =
          u"<L xmlns:o=\"http://www.halvex.com/schemas/orvane\" "
          u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          u"xsi:type=\"o:PCatClassVersionDatasetRelationship\"><CLASSVERSIONID>" +
          std::u16string(c.version) + u"</CLASSVERSIONID><CKBDATASETID>" + c.dataset + u"</CKBDATASETID></L>";
      ComPtr<IUnknown> link;
      // The serializer hands back a plain IUnknown, which is then queried for the link's interface
      // before the pair takes it.
      EXPECT_HR(S_OK, serializer_->LoadFromString(Bstr(xml), nullptr, nullptr, link.put()));
      EXPECT_HR(S_OK, p->putref_ClassVersionDataset(
                          orvane::com::query<IPCatClassVersionDatasetRelationship>(link.get()).get()));
    }
    // Tests the pointer, not the text: the row with an empty where clause still gets a statement.
    if (c.where) {
      auto s = create<IDRAVSQLStatement>(CLSID_DRAVSQLStatement);
      EXPECT_HR(S_OK, s->SetQuery(Bstr(u"*"), Bstr(c.from), Bstr(c.where)));
      if (c.table) {
        LONG at = -1;
        EXPECT_HR(S_OK, s->AddTable(Bstr(c.table), &at));
      }
      EXPECT_HR(S_OK, p->put_SQLStatement(s.get()));
    }
    return p;
  }

  // What a pair holds, in words.
  std::u16string contents(IPNSQLStatement* p) {
    // The link is described by its own XML, so two links count as equal when they serialize to the
    // same text, IDs included.
    std::u16string out;
    ComPtr<IPCatClassVersionDatasetRelationship> link;
    EXPECT_HR(S_OK, p->get_ClassVersionDataset(link.put()));
    if (link) {
      Bstr xml;
      EXPECT_HR(S_OK, serializer_->SaveToString(link.get(), nullptr, nullptr, xml.put()));
      out += u"link " + xml.str();
    } else {
      out += u"no link";
    }
    ComPtr<IDRAVSQLStatement> s;
    EXPECT_HR(S_OK, p->get_SQLStatement(s.put()));
    // A pair without a statement ends here; the third row gives its link's XML followed by "; no
    // statement".
    if (!s) return out + u"; no statement";
    Bstr select, from, where;
    EXPECT_HR(S_OK, s->GetQuery(select.put(), from.put(), where.put()));
    LONG tables = 0;
    s->get_TableCount(&tables);
    out += u"; SELECT " + select.str() + u" FROM " + from.str() + u" WHERE " + where.str() + u"; tables";
    // Table names follow in index order, so a changed order shows as a difference. The second row
    // ends in "tables TOWNS", the last one in "tables" with no name.
    for (LONG i = 0; i < tables; ++i) {
      Bstr t;
      s->get_Table(i, t.put());
      out += u" " + t.str();
    }
    return out;
  }

  // Saves and reloads an object, and copies the XML out for failure messages when the caller
  // passes a string. The checks here do not stop the test, so the result can be null and callers
  // assert on what they query from it.
  ComPtr<IUnknown> round_trip(IUnknown* object, std::u16string* xml = nullptr) {
    Bstr text;
    EXPECT_HR(S_OK, serializer_->SaveToString(object, nullptr, nullptr, text.put()));
    if (xml) *xml = text.str();
    ComPtr<IUnknown> back;
    EXPECT_HR(S_OK, serializer_->LoadFromString(text, nullptr, nullptr, back.put()));
    return back;
  }

  // Declared before the serializer, so it is destroyed after it: members go in reverse order.
  drav::testing::PrivateFolder folder_{"drav-pnxml"};
  ComPtr<IXMLSerializer> serializer_;
};

TEST_F(AnswersInXml, EachPairAndTheCollectionComeBackAsTheyWere) {
  auto all = create<IPNSQLStatementCollection>(CLSID_PNSQLStatementCollection);
  // Descriptions taken before the trip, in the order the pairs are added; the index into this list
  // is later the index into the collection read back.
  std::vector<std::u16string> want;
  for (const Case& c : kCases) {
    auto p = pair(c);
    want.push_back(contents(p.get()));
    ASSERT_HR(S_OK, all->Add(p.get()));
    std::u16string xml;
    auto back = orvane::com::query<IPNSQLStatement>(round_trip(p.get(), &xml).get());
    ASSERT_TRUE(back) << orvane::com::to_utf8(xml);
    EXPECT_EQ(contents(back.get()), want.back()) << orvane::com::to_utf8(xml);
  }
  auto back = orvane::com::query<IPNSQLStatementCollection>(round_trip(all.get()).get());
  ASSERT_TRUE(back);
  LONG n = 0;
  ASSERT_HR(S_OK, back->get_Count(&n));
  ASSERT_EQ(n, static_cast<LONG>(want.size()));
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPNSQLStatement> p;
    ASSERT_HR(S_OK, back->Item(i, p.put()));
    // Comparing by index also checks that the pairs kept their order.
    EXPECT_EQ(contents(p.get()), want[static_cast<std::size_t>(i)]) << "pair " << i;
  }
  // An empty collection comes back empty.
  auto none = orvane::com::query<IPNSQLStatementCollection>(
      round_trip(create<IPNSQLStatementCollection>(CLSID_PNSQLStatementCollection).get()).get());
  ASSERT_TRUE(none);
  ASSERT_HR(S_OK, none->get_Count(&n));
  EXPECT_EQ(n, 0);
}

// A document that does not hold what it says is refused, not half read.
TEST_F(AnswersInXml, ABadDocumentIsRefused) {
  const std::u16string head =
      u"<PNSQLStatementCollection xmlns:d=\"urn:halvex:drav:schema\" "
      u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"d:PNSQLStatementCollection\">";
  struct Bad {
    std::u16string body;
    HRESULT hr;
  };
  // The first body announces two entries but holds one, the second holds a null entry, and the
  // third holds an object of another type, which has an error code of its own.
  const Bad bad[] = {
      {u"<Count>2</Count><WhereClause xsi:type=\"d:PNSQLStatement\"><ClassVersionDataset xsi:nil=\"true\"/>"
       u"<SQLStatement xsi:nil=\"true\"/></WhereClause>",
       E_INVALIDARG},
      {u"<Count>1</Count><WhereClause xsi:nil=\"true\"/>", E_INVALIDARG},
      {u"<Count>1</Count><WhereClause xsi:type=\"d:DRAVSQLStatement\"/>", DISP_E_TYPEMISMATCH},
  };
  for (const Bad& b : bad) {
    const std::u16string xml = head + b.body + u"</PNSQLStatementCollection>";
    ComPtr<IUnknown> out;
    EXPECT_HR(b.hr, serializer_->LoadFromString(Bstr(xml), nullptr, nullptr, out.put())) << orvane::com::to_utf8(xml);
    // The output stays null on failure, so a caller never gets a partly filled collection.
    EXPECT_FALSE(out);
  }
}

}  // namespace
