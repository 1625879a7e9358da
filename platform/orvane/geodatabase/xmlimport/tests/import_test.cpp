// Importing workspace documents into a personal geodatabase: schema only,
// schema and rows, name conflicts resolved through the mapping, and refused
// documents and mappings that leave the workspace unchanged, also when a
// write fails half way.
#include <cstdlib>
#include <set>

#include "orvane/geodatabase/forwarding.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "xml_fixture.h"

namespace {

using namespace orvane::com;
namespace fs = std::filesystem;

// Runs the importer against a real workspace and reads back what it left there. A test goes in two
// steps: GenerateNameMapper turns a document and a target workspace into a list of names, which
// the test checks or changes, and ImportWorkspace takes the document together with that list.
// Successful imports are checked by opening the tables again, refused ones by comparing contents()
// from before and after. The document's text is loaded once, during static initialisation, and
// SetUp writes a fresh copy of it for each test.
const std::string document = xmltest::test_document("import_roads.xml");

class XmlImport : public xmltest::WorkspaceTest {
 protected:
  void SetUp() override {
    xmltest::WorkspaceTest::SetUp();
    // An ASSERT in the base SetUp returns from that function only, so its failure has to be asked
    // for here; going on would write to a folder that may not exist.
    if (HasFatalFailure()) return;
    doc_ = write("doc.xml", document);
  }

  // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of its
  // statement, so the file is complete before its path goes to the importer.
  std::string write(const char* name, std::string_view text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

  // Checks with EXPECT because GoogleTest's ASSERT macros need a function returning void; after a
  // failure the test goes on with whatever pointer the importer left.
  ComPtr<IEnumNameMapping> mapping(const std::string& path, VARIANT_BOOL* conflicts = nullptr) {
    ComPtr<IEnumNameMapping> m;
    EXPECT_EQ(importer_->GenerateNameMapper(Bstr(path), ws_.get(), m.put(), conflicts), S_OK) << error();
    return m;
  }

  struct Entry {
    std::string name, target;
    bool conflicts;
    bool operator==(const Entry&) const = default;
  };
  // The enumerator has one position for whoever holds it, so it is rewound before reading and
  // again after; the mapping can then be passed on from its first entry.
  static std::vector<Entry> entries(IEnumNameMapping* m) {
    std::vector<Entry> out;
    m->Reset();
    ComPtr<INameMapping> e;
    while (m->Next(e.put()) == S_OK) {
      Bstr n, t;
      VARIANT_BOOL c = VARIANT_FALSE;
      e->get_Name(n.put());
      e->get_TargetName(t.put());
      e->get_NameConflicts(&c);
      // VARIANT_TRUE is -1, so the flag is compared with VARIANT_FALSE rather than with 1.
      out.push_back({n.utf8(), t.utf8(), c != VARIANT_FALSE});
    }
    m->Reset();
    return out;
  }
  // Changes entries in place, so the mapping passed in carries the new target. Entries are found
  // by their exact document name; a name that matches none changes nothing and reports nothing.
  static void retarget(IEnumNameMapping* m, std::string_view name, std::string_view target) {
    m->Reset();
    ComPtr<INameMapping> e;
    while (m->Next(e.put()) == S_OK) {
      Bstr n;
      e->get_Name(n.put());
      if (n.utf8() == name) e->put_TargetName(Bstr(target));
    }
    m->Reset();
  }

  // Dataset and domain names of the workspace: what an import must not change on failure.
  std::set<std::string> contents() {
    // A set makes the order of enumeration irrelevant, and the prefixes keep a dataset and a
    // domain of the same name apart. Rows are not looked at, so a change in them would not show.
    std::set<std::string> out;
    ComPtr<IEnumDatasetName> names;
    EXPECT_EQ(ws_->get_DatasetNames(orvDatasetTypeAny, names.put()), S_OK);
    ComPtr<IDatasetName> n;
    while (names && names->Next(n.put()) == S_OK) {
      Bstr s;
      n->get_Name(s.put());
      out.insert("dataset " + s.utf8());
    }
    ComPtr<IEnumDomain> domains;
    EXPECT_EQ(ws_.as<IWorkspaceDomains>()->get_Domains(domains.put()), S_OK);
    ComPtr<IDomain> d;
    while (domains && domains->Next(d.put()) == S_OK) {
      Bstr s;
      d->get_Name(s.put());
      out.insert("domain " + s.utf8());
    }
    return out;
  }

  ComPtr<ITable> table(const char* name) {
    ComPtr<ITable> t;
    EXPECT_EQ(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr(name), t.put()), S_OK) << name << ": " << error();
    return t;
  }

  ComPtr<IField> field(ITable* t, const char* name) {
    ComPtr<IFields> fields;
    t->get_Fields(fields.put());
    LONG i = -1;
    fields->FindField(Bstr(name), &i);
    ComPtr<IField> f;
    EXPECT_EQ(fields->get_Field(i, f.put()), S_OK) << name;
    return f;
  }

  // Gives r[row][column], with rows in the cursor's order and columns in the order of names,
  // wherever the fields stand in the table.
  std::vector<std::vector<Variant>> rows(ITable* t, std::initializer_list<const char*> names) {
    std::vector<LONG> index;
    ComPtr<IFields> fields;
    t->get_Fields(fields.put());
    for (const char* n : names) {
      LONG i = -1;
      fields->FindField(Bstr(n), &i);
      index.push_back(i);
    }
    ComPtr<ICursor> cursor;
    EXPECT_EQ(t->Search(nullptr, VARIANT_FALSE, cursor.put()), S_OK);
    std::vector<std::vector<Variant>> out;
    ComPtr<IRow> row;
    while (cursor && cursor->NextRow(row.put()) == S_OK) {
      auto& r = out.emplace_back();
      for (LONG i : index) {
        Variant v;
        row->get_Value(i, v.put());
        r.push_back(v);
      }
    }
    return out;
  }

  // Streamed behind a check, it is evaluated only when that check fails. Tests that compare the
  // text do so before their next call to the importer.
  static std::string error() { return to_utf8(current_error_description()); }

  std::string doc_;
};

TEST_F(XmlImport, SchemaOnlyCreatesDatasetsDomainsAndSubtypesWithoutRows) {
  // Starts at the opposite of the expected answer, so the check also shows that the importer wrote
  // it.
  VARIANT_BOOL conflicts = VARIANT_TRUE;
  auto m = mapping(doc_, &conflicts);
  EXPECT_EQ(conflicts, VARIANT_FALSE);
  EXPECT_EQ(entries(m.get()), (std::vector<Entry>{{"ROAD_INFO", "ROAD_INFO", false}, {"ROADS", "ROADS", false}}));
  // The last argument asks for the schema only; VARIANT_FALSE brings the rows as well.
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(doc_), m.get(), ws_.get(), VARIANT_TRUE), S_OK) << error();

  // Opened in lower case though the mapping says ROAD_INFO: table names are found without regard
  // to case.
  auto info = table("road_info");
  auto name = field(info.get(), "NAME");
  Bstr alias;
  LONG length = 0;
  VARIANT_BOOL nullable = VARIANT_TRUE;
  name->get_AliasName(alias.put());
  name->get_Length(&length);
  name->get_IsNullable(&nullable);
  EXPECT_EQ(alias.utf8(), "Road name");
  EXPECT_EQ(length, 40);
  EXPECT_EQ(nullable, VARIANT_FALSE);
  ComPtr<IDomain> domain;
  field(info.get(), "CLASS")->get_Domain(domain.put());
  ASSERT_TRUE(domain);
  Bstr domain_name;
  domain->get_Name(domain_name.put());
  EXPECT_EQ(domain_name.utf8(), "RoadClass");
  LONG codes = 0;
  domain.as<ICodedValueDomain>()->get_CodeCount(&codes);
  EXPECT_EQ(codes, 2);
  Bstr table_alias;
  info.as<IObjectClass>()->get_AliasName(table_alias.put());
  EXPECT_EQ(table_alias.utf8(), "Road information");

  auto subtypes = info.as<ISubtypes>();
  LONG default_code = 0;
  subtypes->get_DefaultSubtypeCode(&default_code);
  EXPECT_EQ(default_code, 2);
  ComPtr<IDomain> width_domain;
  // Domains can differ by subtype, so WIDTH is asked for under code 1, which is not the default
  // code 2.
  subtypes->get_Domain(1, Bstr("WIDTH"), width_domain.put());
  ASSERT_TRUE(width_domain);
  Bstr width_name;
  width_domain->get_Name(width_name.put());
  EXPECT_EQ(width_name.utf8(), "WidthRange");

  auto roads = table("ROADS").as<IFeatureClass>();
  ASSERT_TRUE(roads);
  orvGeometryType shape_type{};
  roads->get_ShapeType(&shape_type);
  EXPECT_EQ(shape_type, orvGeometryPoint);
  EXPECT_TRUE(rows(info.get(), {"NAME"}).empty());
}

TEST_F(XmlImport, SchemaAndDataImportsTheRows) {
  auto m = mapping(doc_);
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(doc_), m.get(), ws_.get(), VARIANT_FALSE), S_OK) << error();
  auto r = rows(table("ROAD_INFO").get(), {"NAME", "CLASS", "WIDTH", "OPENED", "DATA"});
  ASSERT_EQ(r.size(), 2u);
  // The Variant keeps its string and Bstr gets a copy of its own to free; attaching bstrVal itself
  // would free it twice. The ampersand is escaped in XML, so this also checks that it is
  // unescaped.
  EXPECT_EQ(Bstr::attach(SysAllocString(r[0][0]->bstrVal)).utf8(), "O'Brien & Sons");
  EXPECT_EQ(r[0][1]->iVal, 1);
  EXPECT_EQ(r[0][2]->dblVal, 12.5);
  EXPECT_EQ(r[0][3].vt(), VT_DATE);
  // A DATE counts days, with the time of day as the fraction: 13:45 is 13 * 60 + 45 = 825 of 1440
  // minutes, about 0.573.
  EXPECT_DOUBLE_EQ(r[0][3]->date, 38354.0 + (13 * 60 + 45) / 1440.0);
  ASSERT_EQ(r[0][4].vt(), VT_UNKNOWN);
  ComPtr<IMemoryBlobStream> blob;
  r[0][4]->punkVal->QueryInterface(IID_IMemoryBlobStream, blob.put_void());
  ULONG size = 0;
  blob->get_Size(&size);
  EXPECT_EQ(size, 4u);
  // Fields without a value get their defaults.
  EXPECT_EQ(Bstr::attach(SysAllocString(r[1][0]->bstrVal)).utf8(), "unnamed");
  EXPECT_EQ(r[1][1]->iVal, 2);
  EXPECT_EQ(r[1][2].vt(), VT_NULL);

  auto shapes = rows(table("ROADS").get(), {"SHAPE", "LABEL"});
  ASSERT_EQ(shapes.size(), 1u);
  ComPtr<IPoint> point;
  ASSERT_EQ(shapes[0][0].vt(), VT_UNKNOWN);
  shapes[0][0]->punkVal->QueryInterface(IID_IPoint, point.put_void());
  ASSERT_TRUE(point);
  double x = 0, y = 0;
  point->get_X(&x);
  point->get_Y(&y);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 20.0);
}

// Object IDs and global IDs in a document are checked but not kept: the
// workspace gives the rows its own (writing them would be refused).
TEST_F(XmlImport, IdentifiersOfTheDocumentsRowsAreMadeAnew) {
  const std::string path = write("ids.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<WorkspaceDocument version="1">
  <Table name="TAGGED">
    <Fields>
      <Field name="OBJECTID" type="OID"/>
      <Field name="GID" type="GlobalID"/>
      <Field name="LABEL" type="String" length="10"/>
    </Fields>
    <Rows>
      <Row><Value field="OBJECTID">7</Value><Value field="GID">{0F5B7E2A-0000-4C8E-9A11-22B33C44D55E}</Value><Value field="LABEL">a</Value></Row>
      <Row><Value field="OBJECTID" null="true"/><Value field="GID" null="true"/><Value field="LABEL">b</Value></Row>
    </Rows>
  </Table>
</WorkspaceDocument>
)");
  auto m = mapping(path);
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(path), m.get(), ws_.get(), VARIANT_FALSE), S_OK) << error();
  auto r = rows(table("TAGGED").get(), {"GID", "LABEL"});
  ASSERT_EQ(r.size(), 2u);
  // Both rows must get a global ID, including the one that brought none, and the first may not
  // keep the document's. OBJECTID is not read back.
  for (auto& row : r) {
    ASSERT_EQ(row[0].vt(), VT_BSTR);
    EXPECT_NE(Bstr::attach(SysAllocString(row[0]->bstrVal)).utf8(), "{0F5B7E2A-0000-4C8E-9A11-22B33C44D55E}");
  }
}

TEST_F(XmlImport, NameConflictsAreResolvedThroughTheMapping) {
  // Schema only, so these tables stay empty and the row counts further down tell them from those
  // of the second import.
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(doc_), mapping(doc_).get(), ws_.get(), VARIANT_TRUE), S_OK) << error();
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  auto m = mapping(doc_, &conflicts);
  EXPECT_EQ(conflicts, VARIANT_TRUE);
  EXPECT_EQ(entries(m.get()), (std::vector<Entry>{{"ROAD_INFO", "ROAD_INFO_1", true}, {"ROADS", "ROADS_1", true}}));
  // ROADS_1 is overridden while ROAD_INFO_1 is accepted as proposed, so one import covers both
  // ways of settling a conflict.
  retarget(m.get(), "ROADS", "STREETS");
  // The domains of the workspace have the document's names and kinds: they are reused.
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(doc_), m.get(), ws_.get(), VARIANT_FALSE), S_OK) << error();
  EXPECT_EQ(rows(table("ROAD_INFO_1").get(), {"NAME"}).size(), 2u);
  EXPECT_EQ(rows(table("STREETS").get(), {"LABEL"}).size(), 1u);
  EXPECT_TRUE(rows(table("ROAD_INFO").get(), {"NAME"}).empty());

  // A target name that is taken is refused and nothing is written.
  const auto before = contents();
  auto again = mapping(doc_);
  retarget(again.get(), "ROADS", "road_info");
  EXPECT_EQ(importer_->ImportWorkspace(Bstr(doc_), again.get(), ws_.get(), VARIANT_FALSE), ORV_E_DATASET_EXISTS);
  EXPECT_EQ(error(), "the workspace holds a dataset named 'road_info' already");
  // Works on the mapping changed above: the entry is still found as ROADS, because retargeting
  // leaves its document name alone.
  retarget(again.get(), "ROADS", "");
  EXPECT_EQ(importer_->ImportWorkspace(Bstr(doc_), again.get(), ws_.get(), VARIANT_FALSE), ORV_E_NAME_MAPPING);
  EXPECT_EQ(contents(), before);
}

TEST_F(XmlImport, MalformedDocumentIsRefusedAndTheWorkspaceUnchanged) {
  const auto before = contents();
  // The first 12.5 is overwritten by a word of the same length, so no line moves and the line
  // number 27 expected below holds. Were 12.5 gone from the document, find would give npos and
  // replace would throw.
  const std::string bad =
      write("bad.xml", std::string(document).replace(std::string(document).find("12.5"), 4, "wide"));
  ComPtr<IEnumNameMapping> m;
  EXPECT_EQ(importer_->GenerateNameMapper(Bstr(bad), ws_.get(), m.put(), nullptr), ORV_E_XML_DOCUMENT);
  EXPECT_FALSE(m);
  EXPECT_EQ(error(), bad + ":27: field 'WIDTH': 'wide' is not a number");
  // A good mapping with a malformed document imports nothing either.
  EXPECT_EQ(importer_->ImportWorkspace(Bstr(bad), mapping(doc_).get(), ws_.get(), VARIANT_FALSE), ORV_E_XML_DOCUMENT);
  EXPECT_EQ(contents(), before);

  EXPECT_EQ(importer_->GenerateNameMapper(Bstr((dir_ / "none.xml").string()), ws_.get(), m.put(), nullptr),
            ERROR_FILE_NOT_FOUND_HR);
  EXPECT_EQ(importer_->GenerateNameMapper(nullptr, ws_.get(), m.put(), nullptr), E_INVALIDARG);
  EXPECT_EQ(importer_->GenerateNameMapper(Bstr(doc_), ws_.get(), nullptr, nullptr), E_POINTER);
  // The install paths of the callers use '\' between folders.
  std::string windows_style = dir_.string() + "\\doc.xml";
  // On a POSIX system a backslash is an ordinary character in a file name, so this path opened
  // unchanged would not lead to doc.xml; the importer has to treat it as a separator.
  EXPECT_EQ(importer_->GenerateNameMapper(Bstr(windows_style), ws_.get(), m.put(), nullptr), S_OK) << error();
}

TEST_F(XmlImport, DomainOfAnotherKindInTheWorkspaceIsRefusedBeforeWriting) {
  ComPtr<IDomain> range;
  ASSERT_EQ(create_instance(CLSID_RangeDomain, range), S_OK);
  range->put_Name(Bstr("RoadClass"));
  range->put_FieldType(orvFieldTypeSmallInteger);
  range.as<IRangeDomain>()->put_MinValue(Variant(SHORT{0}));
  range.as<IRangeDomain>()->put_MaxValue(Variant(SHORT{9}));
  LONG id = 0;
  ASSERT_EQ(ws_.as<IWorkspaceDomains>()->AddDomain(range.get(), &id), S_OK) << error();
  const auto before = contents();
  // mapping() itself expects S_OK: the clash of domain kinds does not show while names are mapped
  // and is found by the import.
  EXPECT_EQ(importer_->ImportWorkspace(Bstr(doc_), mapping(doc_).get(), ws_.get(), VARIANT_FALSE), ORV_E_DOMAIN_EXISTS);
  EXPECT_EQ(contents(), before);
}

// A workspace whose second dataset creation fails: what the import made
// before (domains, the first table) must go again.
class FailingWorkspace final : public ComObject<FailingWorkspace, IWorkspace, IWorkspace2, IFeatureWorkspace,
                                                IWorkspaceDomains, IWorkspaceEdit> {
 public:
  explicit FailingWorkspace(IWorkspace* inner) : ws_(inner) {}
  ORV_FORWARD_WORKSPACE(ws_)
  // IWorkspace2
  HRESULT get_NameExists(orvDatasetType t, BSTR n, VARIANT_BOOL* e) override {
    return ws_.as<IWorkspace2>()->get_NameExists(t, n, e);
  }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR n, ITable** t) override { return fw()->OpenTable(n, t); }
  // Tables pass through and are really created, which gives the import something to take back when
  // the feature class fails.
  HRESULT CreateTable(BSTR n, IFields* f, IUID* c, IUID* e, BSTR k, ITable** t) override {
    return fw()->CreateTable(n, f, c, e, k, t);
  }
  HRESULT OpenFeatureClass(BSTR n, IFeatureClass** f) override { return fw()->OpenFeatureClass(n, f); }
  // Fails without reaching the inner workspace. ROAD_INFO comes first in the document and exists
  // by then; ROADS is the one refused.
  HRESULT CreateFeatureClass(BSTR, IFields*, IUID*, IUID*, orvFeatureType, BSTR, BSTR, IFeatureClass**) override {
    return report_error(ORV_E_DATABASE, "disk full");
  }
  HRESULT CreateQueryDef(IQueryDef**) override { return E_NOTIMPL; }
  ORV_FORWARD_WORKSPACE_DOMAINS(wd())
  ORV_FORWARD_WORKSPACE_EDIT(we())

 private:
  // The returned temporary holds the interface until the forwarded call is over.
  ComPtr<IFeatureWorkspace> fw() { return ws_.as<IFeatureWorkspace>(); }
  ComPtr<IWorkspaceDomains> wd() { return ws_.as<IWorkspaceDomains>(); }
  ComPtr<IWorkspaceEdit> we() { return ws_.as<IWorkspaceEdit>(); }
  ComPtr<IWorkspace> ws_;
};

TEST_F(XmlImport, FailureWhileWritingRemovesWhatTheImportCreated) {
  const auto before = contents();
  auto failing = make_object<FailingWorkspace>(ws_.get());
  IWorkspace* target = static_cast<IWorkspace*>(failing.get());
  ComPtr<IEnumNameMapping> m;
  // mapping() is not used here, as it names ws_ as the target; both steps must see the failing
  // workspace.
  ASSERT_EQ(importer_->GenerateNameMapper(Bstr(doc_), target, m.put(), nullptr), S_OK) << error();
  EXPECT_EQ(importer_->ImportWorkspace(Bstr(doc_), m.get(), target, VARIANT_FALSE), ORV_E_DATABASE);
  EXPECT_EQ(error(), "creating feature class 'ROADS': disk full");
  // contents() reads the inner workspace, past the wrapper, and so sees what is really left.
  EXPECT_EQ(contents(), before);
}

}  // namespace
