// Exporting datasets of a workspace into a workspace document: name
// mappings through the data transfer (against the scratch workspace and
// against a workspace that holds the names), the round trip export ->
// import under new names, which must give back every row with every value,
// and where the process's scratch workspace lies.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "orvane/geodatabase/xml_export.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/os/system.h"
#include "orvane/os/work_folders.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "xml_fixture.h"

namespace {

using namespace orvane::com;
namespace fs = std::filesystem;

// Every kind of field the format holds, a domain of each kind, subtypes with
// a domain of their own, and a feature class.
const std::string document = xmltest::test_document("export_roads.xml");

// Where this stands after << it runs only once the check before it has failed, and so adds the
// library's own description of the error to the test output.
std::string error() { return to_utf8(current_error_description()); }

// The checks are EXPECT and not ASSERT because the fatal form needs a function that returns void.
// An empty vector is allowed too: the import is then asked to take zero bytes and must still
// succeed.
Variant blob(const std::vector<std::uint8_t>& bytes) {
  ComPtr<IMemoryBlobStream> stream;
  EXPECT_EQ(orvane::system::create_memory_blob_stream(stream.put()), S_OK);
  EXPECT_EQ(stream->ImportFromMemory(bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
  return Variant(static_cast<IUnknown*>(stream.get()));
}

// A value in a form that compares across tables: type tag and text, bytes
// as hex (blobs) or WKB (shapes).
std::string comparable(const VARIANT& v) {
  std::ostringstream out;
  // The type tag comes first so that a change of type shows even if the number is the same: 5 as
  // VT_I2 gives "2:5", as VT_I4 "3:5". For NULL and empty values the tag is all there is.
  out << v.vt << ':';
  switch (v.vt) {
    case VT_NULL:
    case VT_EMPTY: break;
    case VT_BSTR: out << to_utf8(bstr_view(v.bstrVal)); break;
    case VT_I2: out << v.iVal; break;
    case VT_I4: out << v.lVal; break;
    case VT_R4: out << v.fltVal; break;
    // Seventeen significant digits are enough to tell any two different doubles apart, so a value
    // changed in its last bit gives a different text. Dates are doubles as well and are treated
    // the same way.
    case VT_R8: out.precision(17), out << v.dblVal; break;
    case VT_DATE: out.precision(17), out << v.date; break;
    case VT_UNKNOWN: {
      ComPtr<IUnknown> object(v.punkVal);
      std::vector<std::uint8_t> bytes;
      // Shapes and blobs both arrive as VT_UNKNOWN, so the object is asked which interface it
      // supports. Comparing the encoded bytes is necessary because the original and the copy are
      // different objects with different pointers.
      if (auto shape = object.as<IGeometry>()) {
        EXPECT_EQ(orvane::geometry::wkb_encode(shape.get(), bytes), S_OK);
      } else if (auto stream = object.as<IMemoryBlobStream>()) {
        BYTE* data = nullptr;
        ULONG size = 0;
        EXPECT_EQ(stream->ExportToMemory(&data, &size), S_OK);
        bytes.assign(data, data + size);
        // ExportToMemory hands over a buffer that the caller must free with the COM allocator; the
        // bytes have been copied into the vector by then.
        CoTaskMemFree(data);
      }
      // The high four bits are written first, so every byte gives two digits: 10 becomes "0a" and
      // 255 becomes "ff".
      for (auto b : bytes) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
      break;
    }
    default: out << "?";
  }
  return out.str();
}

// Each test starts with a workspace already filled from the source document. The transfer object
// turns a list of names into a mapping, and the exporter writes the datasets of that mapping to a
// file; the importer and the workspace come from the base class.
class XmlExport : public xmltest::WorkspaceTest {
 protected:
  void SetUp() override {
    xmltest::WorkspaceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // code would go on to use a workspace or importer that may not exist.
    if (HasFatalFailure()) return;
    // Scratch workspaces are placed under the temporary folder, so the override must be set before
    // a test first asks for one. It keeps them inside this test's own directory.
    orvane::os::set_temp_folder_override((dir_ / "temp").string());
    fs::create_directories(dir_ / "temp");
    ASSERT_EQ(orvane::geodatabase::create_xml_exporter(nullptr, IID_IGdbXmlExport, exporter_.put_void()), S_OK);
    ASSERT_EQ(orvane::geodatabase::create_data_transfer(nullptr, IID_IGeoDBDataTransfer, transfer_.put_void()), S_OK);
    const std::string source = (dir_ / "source.xml").string();
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before the importer reads it.
    std::ofstream(source, std::ios::binary) << document;
    ComPtr<IEnumNameMapping> m;
    ASSERT_EQ(importer_->GenerateNameMapper(Bstr(source), ws_.get(), m.put(), nullptr), S_OK) << error();
    ASSERT_EQ(importer_->ImportWorkspace(Bstr(source), m.get(), ws_.get(), VARIANT_FALSE), S_OK) << error();
  }
  void TearDown() override {
    // The override does not belong to the fixture object and would otherwise still apply to tests
    // that run later. GoogleTest calls TearDown even after a fatal failure in SetUp.
    orvane::os::set_temp_folder_override(std::nullopt);
    xmltest::WorkspaceTest::TearDown();
  }

  ComPtr<ITable> table(const char* name) {
    ComPtr<ITable> t;
    EXPECT_EQ(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr(name), t.put()), S_OK) << name;
    return t;
  }

  // Works for anything that offers IDataset, so the tests use it for tables and for workspaces
  // alike.
  static ComPtr<IName> full_name(IUnknown* object) {
    ComPtr<IName> name;
    EXPECT_EQ(ComPtr<IUnknown>(object).as<IDataset>()->get_FullName(name.put()), S_OK);
    return name;
  }

  // Keeps the order of the arguments, which the expected mappings rely on. Adding the same table
  // twice succeeds here, so a refusal of duplicates has to come from GenerateNameMapping.
  ComPtr<IEnumName> names(std::initializer_list<const char*> tables) {
    ComPtr<IEnumNameEdit> list;
    EXPECT_EQ(orvane::geodatabase::create_names_enumerator(nullptr, IID_IEnumNameEdit, list.put_void()), S_OK);
    // The raw pointers passed along come from temporaries that live until the end of the full
    // statement, long enough for Add to be called.
    for (const char* t : tables) EXPECT_EQ(list->Add(full_name(table(t).get()).get()), S_OK);
    return list.as<IEnumName>();
  }

  ComPtr<IName> scratch_name() {
    ComPtr<IScratchWorkspaceFactory> scratch;
    EXPECT_EQ(orvane::geodatabase::create_scratch_workspace_factory(nullptr, IID_IScratchWorkspaceFactory,
                                                                    scratch.put_void()),
              S_OK);
    ComPtr<IWorkspace> workspace;
    EXPECT_EQ(scratch->get_DefaultScratchWorkspace(workspace.put()), S_OK) << error();
    return full_name(workspace.get());
  }

  // The enumerator has one reading position that all its users share. It is reset before the loop
  // to start at the first entry, and again afterwards so that the next reader does not begin at
  // the end.
  static std::vector<std::pair<std::string, std::string>> targets(IEnumNameMapping* m) {
    std::vector<std::pair<std::string, std::string>> out;
    m->Reset();
    for (ComPtr<INameMapping> e; m->Next(e.put()) == S_OK;) {
      Bstr n, t;
      e->get_Name(n.put());
      e->get_TargetName(t.put());
      out.emplace_back(n.utf8(), t.utf8());
    }
    m->Reset();
    return out;
  }

  // Every row of a table (OID left out), field by field by name.
  std::vector<std::vector<std::string>> rows(const char* name) {
    ComPtr<ITable> t = table(name);
    ComPtr<IFields> fields;
    t->get_Fields(fields.put());
    LONG count = 0;
    fields->get_FieldCount(&count);
    std::vector<std::vector<std::string>> out;
    ComPtr<ICursor> cursor;
    // The result keeps the order in which the cursor delivers the rows, so two tables compare
    // equal only if their rows also come in the same order.
    EXPECT_EQ(t->Search(nullptr, VARIANT_FALSE, cursor.put()), S_OK);
    for (ComPtr<IRow> row; cursor->NextRow(row.put()) == S_OK;) {
      std::vector<std::string> values;
      for (LONG i = 0; i < count; ++i) {
        ComPtr<IField> f;
        fields->get_Field(i, f.put());
        orvFieldType type{};
        f->get_Type(&type);
        // The copy assigns its own object IDs, so comparing them would say nothing about the
        // transfer.
        if (type == orvFieldTypeOID) continue;
        Bstr fname;
        f->get_Name(fname.put());
        Variant v;
        EXPECT_EQ(row->get_Value(i, v.put()), S_OK);
        // Global IDs are new in a copy; every row has one.
        if (type == orvFieldTypeGlobalID)
          values.push_back(fname.utf8() +
                           (v.vt() == VT_BSTR && SysStringLen(v->bstrVal) == 38 ? "=a global ID" : "=none"));
        else
          values.push_back(fname.utf8() + "=" + comparable(v));
      }
      out.push_back(std::move(values));
    }
    return out;
  }

  ComPtr<IGdbXmlExport> exporter_;
  ComPtr<IGeoDBDataTransfer> transfer_;
};

// The way round is insert, map, export, map again, import and compare. The source table is read
// through the same function as the copy, so no expected values have to be written out twice.
TEST_F(XmlExport, RoundTripUnderNewNamesKeepsEveryRowAndValue) {
  // Rows with the values that a document must carry unchanged: line ends,
  // tabs, control characters, markup, blanks at both ends, other scripts;
  // extreme numbers; dates before the epoch; empty and all-byte blobs; NULL
  // in every nullable field.
  {
    ComPtr<ITable> t = table("ROAD_INFO");
    ComPtr<IFields> fields;
    t->get_Fields(fields.put());
    // Fields are looked up by name, so their order in the source document does not matter. The
    // start value -1 is not a valid position, so an index that was never set cannot pass for field
    // 0.
    auto at = [&](const char* n) {
      LONG i = -1;
      fields->FindField(Bstr(n), &i);
      return i;
    };
    std::vector<std::uint8_t> every_byte(256);
    // The counter is an int because an 8-bit counter would wrap from 255 to 0 and the loop would
    // never end.
    for (int i = 0; i < 256; ++i) every_byte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // The entries below are filled by position, so a new member needs a value at the same place in
    // each of them. The name is plain text and not a Variant because NAME may not be NULL.
    struct Values {
      const char* name;
      Variant cls, width, lanes, ratio, opened, key, data;
    };
    // The control character \x01 is not allowed in XML 1.0, not even as a character reference, so
    // the document needs another way to carry it. The dates are noon on 0100-01-01 and 9999-12-31
    // 23:59:59, the two ends of the OLE date range. The smallest LONG is written as -2147483647 -
    // 1 because 2147483648 does not fit a 32-bit integer before the minus is applied.
    const Values values[] = {
        {" a\r\nb\tc\x01 <&>\"' \xC3\xA9\xE2\x82\xAC ", Variant(SHORT(-32768)), Variant(-1.0e-300),
         Variant(LONG(2147483647)), Variant(3.4028235e38f), Variant::date(-657434.5),
         Variant("{0F5B7E2A-0000-4C8E-9A11-22B33C44D55E}"), blob(every_byte)},
        {"", Variant::null(), Variant(0.1), Variant(LONG(-2147483647 - 1)), Variant(-1.5f),
         Variant::date(2958465.0 + 86399.0 / 86400.0), Variant::null(), blob({})},
        {"nulls", Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
         Variant::null()},
    };
    ComPtr<ICursor> insert;
    ASSERT_EQ(t->Insert(VARIANT_TRUE, insert.put()), S_OK);
    for (const auto& v : values) {
      // A new buffer for each row keeps values of the previous row from carrying over, which
      // matters most for the row of NULLs.
      ComPtr<IRowBuffer> buffer;
      ASSERT_EQ(t->CreateRowBuffer(buffer.put()), S_OK);
      ASSERT_EQ(buffer->put_Value(at("NAME"), Variant(v.name)), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("CLASS"), v.cls), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("WIDTH"), v.width), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("LANES"), v.lanes), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("RATIO"), v.ratio), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("OPENED"), v.opened), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("KEY"), v.key), S_OK) << error();
      ASSERT_EQ(buffer->put_Value(at("DATA"), v.data), S_OK) << error();
      ASSERT_EQ(insert->InsertRow(buffer.get(), nullptr), S_OK) << error();
    }
    // Rows that the cursor still holds back are written here, so an error in them appears at this
    // point and not later as a wrong row count. The end of the block then releases the cursor
    // before the export reads the table.
    ASSERT_EQ(insert->Flush(), S_OK) << error();
  }

  ComPtr<IEnumNameMapping> out;
  // Set to the opposite of the expected result, so the check below also proves that the call wrote
  // it.
  VARIANT_BOOL conflicts = VARIANT_TRUE;
  ASSERT_EQ(transfer_->GenerateNameMapping(names({"ROAD_INFO", "ROADS"}).get(), scratch_name().get(), out.put(),
                                           &conflicts),
            S_OK)
      << error();
  EXPECT_EQ(conflicts, VARIANT_FALSE);
  using Targets = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(targets(out.get()), (Targets{{"ROAD_INFO", "ROAD_INFO"}, {"ROADS", "ROADS"}}));
  const std::string doc = (dir_ / "export.xml").string();
  ASSERT_EQ(exporter_->ExportDatasets(out.get(), Bstr(doc), VARIANT_FALSE), S_OK) << error();
  // No file with the suffix .part may remain beside the finished document.
  EXPECT_FALSE(fs::exists(doc + ".part"));

  // Back into the same workspace: the importer proposes free names, which
  // the caller replaces by its own.
  ComPtr<IEnumNameMapping> in;
  ASSERT_EQ(importer_->GenerateNameMapper(Bstr(doc), ws_.get(), in.put(), &conflicts), S_OK) << error();
  EXPECT_EQ(conflicts, VARIANT_TRUE);
  in->Reset();
  for (ComPtr<INameMapping> e; in->Next(e.put()) == S_OK;) {
    Bstr n;
    e->get_Name(n.put());
    // Changing an entry must change the mapping itself, since the import is given only the
    // mapping. The loop leaves the reading position at the end, so the import must start from the
    // first entry on its own.
    e->put_TargetName(Bstr(n.utf8() + "_COPY"));
  }
  ASSERT_EQ(importer_->ImportWorkspace(Bstr(doc), in.get(), ws_.get(), VARIANT_FALSE), S_OK) << error();

  const auto original = rows("ROAD_INFO");
  // One row comes from the source document and three were inserted above. The count also keeps two
  // empty lists from passing as equal.
  ASSERT_EQ(original.size(), 4u);
  EXPECT_EQ(rows("ROAD_INFO_COPY"), original);
  ASSERT_EQ(rows("ROADS").size(), 2u);
  EXPECT_EQ(rows("ROADS_COPY"), rows("ROADS"));

  // The schema came along: alias, field properties, domains and subtypes.
  ComPtr<ITable> copy = table("ROAD_INFO_COPY");
  Bstr alias;
  copy.as<IObjectClass>()->get_AliasName(alias.put());
  EXPECT_EQ(alias.utf8(), "Road information");
  ComPtr<IFields> fields;
  copy->get_Fields(fields.put());
  LONG name_at = -1, class_at = -1;
  fields->FindField(Bstr("NAME"), &name_at);
  fields->FindField(Bstr("CLASS"), &class_at);
  ComPtr<IField> name_field, class_field;
  fields->get_Field(name_at, name_field.put());
  fields->get_Field(class_at, class_field.put());
  // The length and the nullable flag start with values other than the expected ones, so a getter
  // that writes nothing is noticed.
  LONG length = 0;
  VARIANT_BOOL nullable = VARIANT_TRUE;
  Variant fallback;
  Bstr field_alias;
  name_field->get_Length(&length);
  name_field->get_IsNullable(&nullable);
  name_field->get_DefaultValue(fallback.put());
  name_field->get_AliasName(field_alias.put());
  EXPECT_EQ(length, 200);
  EXPECT_EQ(nullable, VARIANT_FALSE);
  EXPECT_EQ(comparable(fallback), comparable(Variant("unnamed")));
  EXPECT_EQ(field_alias.utf8(), "Road name");
  ComPtr<IDomain> domain;
  class_field->get_Domain(domain.put());
  ASSERT_TRUE(domain);
  Bstr domain_name;
  domain->get_Name(domain_name.put());
  // The tables were renamed but the domain was not: the workspace already holds RoadClass from the
  // first import, and the copy must refer to it under that same name.
  EXPECT_EQ(domain_name.utf8(), "RoadClass");
  auto subtypes = copy.as<ISubtypes>();
  Bstr subtype_field;
  LONG default_code = 0;
  subtypes->get_SubtypeFieldName(subtype_field.put());
  subtypes->get_DefaultSubtypeCode(&default_code);
  EXPECT_EQ(subtype_field.utf8(), "CLASS");
  EXPECT_EQ(default_code, 2);
  // WIDTH has a domain in subtype 1 and none in subtype 2, so the second pointer must stay null.
  // This shows that the domain was attached to the one subtype and not to the field as a whole.
  ComPtr<IDomain> width_domain, street_domain;
  subtypes->get_Domain(1, Bstr("WIDTH"), width_domain.put());
  subtypes->get_Domain(2, Bstr("WIDTH"), street_domain.put());
  ASSERT_TRUE(width_domain);
  EXPECT_FALSE(street_domain);
}

// The target is the workspace that the tables come from, so both names are taken and get the
// suffix _1. The same call against the scratch workspace, in the test above, leaves them
// unchanged.
TEST_F(XmlExport, MappingTowardsAWorkspaceThatHoldsTheNamesProposesFreeOnes) {
  ComPtr<IEnumNameMapping> m;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  ASSERT_EQ(transfer_->GenerateNameMapping(names({"ROAD_INFO", "ROADS"}).get(), full_name(ws_.get()).get(), m.put(),
                                           &conflicts),
            S_OK)
      << error();
  EXPECT_EQ(conflicts, VARIANT_TRUE);
  using Targets = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(targets(m.get()), (Targets{{"ROAD_INFO", "ROAD_INFO_1"}, {"ROADS", "ROADS_1"}}));

  // A name listed twice and a target that is no workspace are refused.
  EXPECT_EQ(transfer_->GenerateNameMapping(names({"ROADS", "ROADS"}).get(), scratch_name().get(), m.put(), nullptr),
            E_INVALIDARG);
  // m still held the mapping of the first call; after a refusal the caller must not be left with
  // that old result.
  EXPECT_FALSE(m);
  EXPECT_EQ(transfer_->GenerateNameMapping(names({"ROADS"}).get(), full_name(table("ROADS").get()).get(), m.put(),
                                           nullptr),
            E_INVALIDARG);
}

TEST_F(XmlExport, FailedExportLeavesTheExistingDocumentAndNoPart) {
  const std::string doc = (dir_ / "kept.xml").string();
  std::ofstream(doc, std::ios::binary) << "old";
  ComPtr<IEnumNameMapping> m;
  ASSERT_EQ(transfer_->GenerateNameMapping(names({"ROAD_INFO", "ROADS"}).get(), scratch_name().get(), m.put(), nullptr),
            S_OK);
  ComPtr<INameMapping> first;
  m->Next(first.put());
  // The change is made after the mapping was generated, so the exporter has to check the targets
  // for duplicates itself.
  first->put_TargetName(Bstr("ROADS"));  // the second entry's name too
  EXPECT_EQ(exporter_->ExportDatasets(m.get(), Bstr(doc), VARIANT_FALSE), ORV_E_NAME_MAPPING);
  // The error code is shared with the case below, so the text is what identifies this cause.
  EXPECT_NE(error().find("twice"), std::string::npos) << error();

  // Entries of an importer's mapping know no source to read from.
  const std::string source = (dir_ / "source.xml").string();
  ComPtr<IEnumNameMapping> from_document;
  ASSERT_EQ(importer_->GenerateNameMapper(Bstr(source), ws_.get(), from_document.put(), nullptr), S_OK);
  EXPECT_EQ(exporter_->ExportDatasets(from_document.get(), Bstr(doc), VARIANT_FALSE), ORV_E_NAME_MAPPING);

  std::ifstream in(doc, std::ios::binary);
  // Both refused exports were aimed at this file, so its old content must still be there in full.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  EXPECT_FALSE(fs::exists(doc + ".part"));
  // With a distinct name again the mapping is valid, so the failure that follows can come only
  // from the folder that does not exist, and it has a different error code.
  first->put_TargetName(Bstr("ROAD_INFO"));
  EXPECT_EQ(exporter_->ExportDatasets(m.get(), Bstr((dir_ / "missing" / "x.xml").string()), VARIANT_FALSE),
            STG_E_WRITEFAULT);
}

}  // namespace

// The process's scratch workspace lies in a folder of the user's temporary
// folder named after whose it is; making it removes what a process that is
// gone left of its own (its workspace file, and the folder when nothing else
// is in it), and leaves the folders of a live process alone.
TEST(ScratchWorkspace, FolderSaysWhoseItIsAndLeftoversOfGoneProcessesGo) {
  std::string temp = (fs::temp_directory_path() / "drav-scratch-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the XXXXXX in the string's own buffer, so temp holds the
  // real path only after this call.
  ASSERT_NE(::mkdtemp(temp.data()), nullptr);
  orvane::os::set_temp_folder_override(temp);
  // The child exists only to supply a process ID that was really in use. It leaves through _exit
  // so that it does not run the parent's exit handlers or flush its copied output buffers.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  // Until it is waited for, an ended child still occupies its process ID and would look alive.
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string owner = "drav-scratch-" + orvane::os::file_name_part(orvane::os::user_name()) + "-" +
                            orvane::os::computer_name_part() + "-";
  // The parent process serves as an owner that is certainly another process and still running.
  // Apart from the arbitrary ending, the two folder names differ only in the process ID.
  const std::string left = owner + std::to_string(dead) + "-0000abcd",
                    alive = owner + std::to_string(::getppid()) + "-0000abce";
  for (const std::string& name : {left, alive}) {
    fs::create_directories(fs::path(temp) / name);
    std::ofstream(fs::path(temp) / name / "scratch.mdb") << "x";
  }

  ComPtr<IScratchWorkspaceFactory> scratch;
  ASSERT_EQ(
      orvane::geodatabase::create_scratch_workspace_factory(nullptr, IID_IScratchWorkspaceFactory, scratch.put_void()),
      S_OK);
  ComPtr<IWorkspace> workspace;
  // Asking for the workspace is what triggers the removal, so both folders have to exist before
  // this call.
  ASSERT_EQ(scratch->get_DefaultScratchWorkspace(workspace.put()), S_OK) << error();
  Bstr path;
  ASSERT_EQ(workspace->get_PathName(path.put()), S_OK);
  const fs::path made = fs::path(path.utf8()).parent_path();
  // The folder must lie under this test's temporary folder even if earlier tests in the same
  // process used a scratch workspace somewhere else.
  EXPECT_EQ(made.parent_path(), fs::path(temp));
  // With start position 0, rfind can match only at the beginning, so this tests for a prefix; what
  // follows the process ID is left open.
  EXPECT_EQ(made.filename().string().rfind(owner + std::to_string(::getpid()) + "-", 0), 0u) << made;
  EXPECT_FALSE(fs::exists(fs::path(temp) / left));
  EXPECT_TRUE(fs::exists(fs::path(temp) / alive / "scratch.mdb"));

  // The workspace is released first so that its file is no longer in use when the folder is
  // deleted. The error_code form of remove_all keeps a failed cleanup from throwing.
  workspace = nullptr;
  orvane::os::set_temp_folder_override(std::nullopt);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
}
