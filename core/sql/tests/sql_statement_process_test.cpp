// A statement saved by one process and loaded by another renders the same
// SQL there and runs against GeoPackage workspaces (a file geodatabase and
// a personal geodatabase) with the rows the where clause selects.
//
// The test starts this test program again as the second process
// (SqlStatementAcrossProcesses.Child, which only runs when
// DRAV_SQL_STATEMENT_CHILD names the folder to work in); the two exchange
// the statement's bytes and the child's findings through files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <Ondrel/core.h>

#include "drav/core/DRAVSQLStatement.h"
#include "orvane/com/com.h"
#include "orvane/com/stream.h"
#include "orvane/com/testing.h"
#include "drav/testing/local_workspace.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

// The test copies these entries for the second process, so that it runs with the same settings
// plus one more variable.
extern char** environ;

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace gdb = orvane::geodatabase;
namespace fs = std::filesystem;

// Set by SavedHereLoadedThere and read by Child. Without it Child skips itself, so an ordinary run
// of all tests does not fail for lack of a folder.
constexpr const char* kChildVariable = "DRAV_SQL_STATEMENT_CHILD";

// The third SYSTEMTIME member is the day of the week, which the conversion ignores, so it is 0 and
// the day of the month goes fourth. date_of(2006, 1, 1) gives 38718, the days since 1899-12-30.
DATE date_of(int y, int m, int d) {
  SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d), 0, 0, 0, 0};
  DATE out = 0;
  SystemTimeToVariantTime(&st, &out);
  return out;
}

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one.
ComPtr<IField> field(const char* name, halvexFieldType type) {
  ComPtr<IFieldEdit> f;
  EXPECT_HR_OK(gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void()));
  f->put_Name(Bstr(name));
  f->put_Type(type);
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

struct Road {
  const char16_t* name;
  double width;
  DATE built;
};

// A workspace of the kind in `folder` with the table ROADS and its rows.
void make_workspace(gdb::LocalKind kind, const fs::path& folder) {
  // The ASSERT lines here leave this function but not the test that called it. The failure is
  // recorded and the caller goes on.
  ComPtr<IWorkspace> ws = drav::testing::make_local_workspace(folder.string(), "roads", kind);
  ASSERT_TRUE(ws);
  ComPtr<IFieldsEdit> fields;
  ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void()));
  // The order of these calls fixes the column numbers: OBJECTID 0, NAME 1, WIDTH 2, BUILT 3. The
  // put_Value calls below use those numbers, so a field added in between must shift them too.
  fields->AddField(field("OBJECTID", halvexFieldTypeOID).get());
  fields->AddField(field("NAME", halvexFieldTypeString).get());
  fields->AddField(field("WIDTH", halvexFieldTypeDouble).get());
  fields->AddField(field("BUILT", halvexFieldTypeDate).get());
  ComPtr<ITable> table;
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->CreateTable(Bstr("ROADS"), fields.get(), nullptr, nullptr, Bstr(""),
                                                       table.put()));
  // With the saved where clause and WIDTH < 10, three rows remain: Main (3.1234568 is just above
  // 3.1234567), O'Hara through the OR branch, and Moss. Oak matches neither name test. The
  // expected text in SavedHereLoadedThere depends on these values and on their order.
  const Road roads[] = {
      {u"Main", 3.1234568, date_of(2006, 1, 1)},  // selected only when 3.1234567 keeps its digits
      {u"Mild", 3.1234566, date_of(2006, 1, 1)},
      {u"Mill", 12.0, date_of(2006, 1, 1)},       // the extra condition drops it
      {u"Oak", 4.0, date_of(2006, 1, 1)},
      {u"Mars", 7.25, date_of(2004, 5, 5)},       // too old
      {u"O'Hara", 5.0, date_of(2010, 1, 1)},
      {u"Moss", 8.0, date_of(2007, 2, 2)},
  };
  ComPtr<ICursor> insert;
  ASSERT_HR_OK(table->Insert(VARIANT_TRUE, insert.put()));
  for (const Road& r : roads) {
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(table->CreateRowBuffer(buffer.put()));
    // Column 0 is left alone. The object ID comes back from InsertRow in oid, which nothing here
    // reads.
    ASSERT_HR_OK(buffer->put_Value(1, *Variant(Bstr(r.name)).get()));
    ASSERT_HR_OK(buffer->put_Value(2, *Variant(r.width).get()));
    ASSERT_HR_OK(buffer->put_Value(3, *Variant::date(r.built).get()));
    Variant oid;
    ASSERT_HR_OK(insert->InsertRow(buffer.get(), oid.put()));
  }
  // Rows the insert cursor still holds must be written out before open_roads opens the table
  // again.
  ASSERT_HR_OK(insert->Flush());
}

// The file name has to match what make_workspace created from the base name "roads". The result is
// null when the workspace or the table does not open, and the callers check for that.
ComPtr<ITable> open_roads(gdb::LocalKind kind, const fs::path& folder) {
  const fs::path file = folder / (kind == gdb::LocalKind::personal ? "roads.mdb" : "roads.gdb");
  ComPtr<IWorkspace> ws = drav::testing::open_local_workspace(file.u16string(), kind);
  ComPtr<ITable> table;
  if (ws) {
    EXPECT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("ROADS"), table.put()));
  }
  return table;
}

// SQLString, then per workspace kind the normalized SQL and the names of
// the rows ExecuteSQL gives, one per line.
std::string findings(IDRAVSQLStatement* statement, const fs::path& folder) {
  // Both processes build their text with this one function, so comparing two strings compares all
  // they found. A failed EXPECT in here also makes the second process exit with a nonzero status.
  std::ostringstream out;
  Bstr sql;
  EXPECT_HR_OK(statement->get_SQLString(sql.put()));
  out << sql.utf8() << "\n";
  // The expected text lists the file geodatabase first, so this order matters.
  for (gdb::LocalKind kind : {gdb::LocalKind::file, gdb::LocalKind::personal}) {
    ComPtr<ITable> roads = open_roads(kind, folder);
    // The text ends early here, so a workspace that does not open also shows up as a difference
    // from the expected text.
    if (!roads) return out.str();
    Bstr normalized;
    EXPECT_HR_OK(statement->get_SQLStringNormalized(roads.get(), normalized.put()));
    out << normalized.utf8() << "\n";
    ComPtr<ICursor> cursor;
    // This condition is not part of the saved statement; it is what removes Mill with its width of
    // 12.0.
    EXPECT_HR_OK(statement->ExecuteSQL(roads.get(), Bstr("WIDTH < 10"), cursor.put()));
    if (!cursor) continue;
    // The position is looked up by name because the rendered select list puts OBJECTID in front of
    // NAME.
    LONG name_index = -1;
    cursor->FindField(Bstr("NAME"), &name_index);
    ComPtr<IRow> row;
    // A failure ends the loop just as the end of the rows does; missing names then show in the
    // comparison.
    while (cursor->NextRow(row.put()) == S_OK) {
      Variant v;
      row->get_Value(name_index, v.put());
      out << "  " << Bstr(v->bstrVal).utf8() << "\n";
    }
  }
  return out.str();
}

std::vector<BYTE> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

TEST(SqlStatementAcrossProcesses, SavedHereLoadedThere) {
  // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/drav-sql-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  CoInitialize(nullptr);
  make_workspace(gdb::LocalKind::file, folder);
  make_workspace(gdb::LocalKind::personal, folder);

  ComPtr<IDRAVSQLStatement> statement;
  ASSERT_HR_OK(CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement.put_void()));
  // The clause gathers what the two dialects treat differently or might damage: a wildcard, a
  // number with seven decimals, a doubled quote, OR beside AND in parentheses, and a date literal.
  ASSERT_HR_OK(statement->SetQuery(
      Bstr("NAME, WIDTH"), Bstr(""),
      Bstr("(NAME LIKE 'M*' AND WIDTH > 3.1234567 OR NAME = 'O''Hara') AND BUILT > date '2005-01-02'")));
  ASSERT_HR_OK(statement->AddTable(Bstr("ROADS"), nullptr));
  {
    ComPtr<IStream> bytes;
    ASSERT_HR_OK(CreateStreamOnHGlobal(nullptr, TRUE, bytes.put()));
    ASSERT_HR_OK(statement.as<IPersistStream>()->Save(bytes.get(), TRUE));
    const auto data = orvane::com::stream_bytes(bytes.get());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the second process starts.
    std::ofstream(folder / "statement.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // The tables and cursors opened in this call are local to it and are released before the second
  // process opens the same workspaces.
  const std::string here = findings(statement.get(), folder);

  // The second process.
  const std::string variable = std::string(kChildVariable) + "=" + folder.string();
  // The vector holds borrowed pointers, among them one into variable, so that string must stay
  // alive and unchanged until posix_spawn returns. The list ends with a null pointer, as the call
  // requires.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  // On Linux this link names the running executable, whatever path or working directory the test
  // was started with.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // Without the filter the second process would run this test as well and start further processes.
  std::string filter = "--gtest_filter=SqlStatementAcrossProcesses.Child";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number directly, with 0 for success.
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status means something only after a normal exit, so WIFEXITED comes first. A crash
  // and a failed check in Child both end up here.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
  // Read only after waitpid, when the second process has finished writing.
  const auto there = read_file(folder / "findings.txt");

  EXPECT_EQ(std::string(there.begin(), there.end()), here);
  // The comparison above would pass if both processes were wrong in the same way, so the text is
  // also fixed here. The file geodatabase gets 'M%' and a date literal with a time; the personal
  // one keeps 'M*' and turns 2005-01-02 into #01-02-2005 00:00:00#.
  EXPECT_EQ(here,
            "SELECT <TargetTable.OID>,NAME, WIDTH FROM <TargetTable> WHERE (NAME LIKE 'M*' AND WIDTH > 3.1234567 OR "
            "NAME = 'O''Hara') AND BUILT > date '2005-01-02'\n"
            "SELECT ROADS.OBJECTID,ROADS.NAME,ROADS.WIDTH FROM ROADS WHERE  ( ROADS.NAME LIKE 'M%' AND "
            "ROADS.WIDTH>3.1234567 OR ROADS.NAME='O''Hara' )  AND ROADS.BUILT> date '2005-01-02 00:00:00'\n"
            "  Main\n  O'Hara\n  Moss\n"
            "SELECT ROADS.OBJECTID,ROADS.NAME,ROADS.WIDTH FROM ROADS WHERE  ( ROADS.NAME LIKE 'M*' AND "
            "ROADS.WIDTH>3.1234567 OR ROADS.NAME='O''Hara' )  AND ROADS.BUILT>#01-02-2005 00:00:00#\n"
            "  Main\n  O'Hara\n  Moss\n");
  CoUninitialize();
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing and failing the test.
  fs::remove_all(folder, ec);
}

TEST(SqlStatementAcrossProcesses, Child) {
  const char* folder_text = std::getenv(kChildVariable);
  if (!folder_text) GTEST_SKIP() << "runs as the second process of SavedHereLoadedThere";
  const fs::path folder = folder_text;
  CoInitialize(nullptr);
  ComPtr<IDRAVSQLStatement> statement;
  // The new statement starts empty, so whatever findings reports about the query comes from the
  // loaded bytes.
  ASSERT_HR_OK(CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement.put_void()));
  const auto data = read_file(folder / "statement.bin");
  ComPtr<IStream> bytes;
  ASSERT_HR_OK(CreateStreamOnHGlobal(nullptr, TRUE, bytes.put()));
  ULONG written = 0;
  ASSERT_HR_OK(bytes->Write(data.data(), static_cast<ULONG>(data.size()), &written));
  LARGE_INTEGER zero{};
  // Write leaves the position at the end of the stream; without the rewind Load would find nothing
  // to read.
  bytes->Seek(zero, STREAM_SEEK_SET, nullptr);
  ASSERT_HR_OK(statement.as<IPersistStream>()->Load(bytes.get()));
  std::ofstream(folder / "findings.txt", std::ios::binary) << findings(statement.get(), folder);
  CoUninitialize();
}

// A statement that joins a further table runs as a query definition over
// both tables, with the statement's where clause and the extra condition.
TEST(SqlStatementJoins, RunAsAQueryDefinitionOverTheTables) {
  char pattern[] = "/tmp/drav-sql-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  CoInitialize(nullptr);
  make_workspace(gdb::LocalKind::file, folder);
  {
    // The inner block releases these COM pointers before CoUninitialize and before the folder is
    // removed.
    ComPtr<ITable> roads = open_roads(gdb::LocalKind::file, folder);
    ASSERT_TRUE(roads);
    ComPtr<IWorkspace> ws;
    // Taking the workspace from ROADS puts BRIDGES in the same one, where a single query
    // definition can reach both.
    ASSERT_HR_OK(roads.as<IDataset>()->get_Workspace(ws.put()));
    ComPtr<IFieldsEdit> fields;
    ASSERT_HR_OK(gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void()));
    fields->AddField(field("OBJECTID", halvexFieldTypeOID).get());
    fields->AddField(field("ROAD", halvexFieldTypeString).get());
    fields->AddField(field("SPAN", halvexFieldTypeDouble).get());
    ComPtr<ITable> bridges;
    ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->CreateTable(Bstr("BRIDGES"), fields.get(), nullptr, nullptr, Bstr(""),
                                                         bridges.put()));
    // Main (30.0) and Oak (12.5) pass. Moss has a road but its 4.0 fails B.SPAN > 10, and Nowhere
    // passes that test but has no road to join.
    for (auto [road, span] : {std::pair{"Main", 30.0}, {"Oak", 12.5}, {"Moss", 4.0}, {"Nowhere", 50.0}}) {
      ComPtr<IRow> row;
      ASSERT_HR_OK(bridges->CreateRow(row.put()));
      ASSERT_HR_OK(row->put_Value(1, *Variant(road).get()));
      ASSERT_HR_OK(row->put_Value(2, *Variant(span).get()));
      ASSERT_HR_OK(row->Store());
    }

    ComPtr<IDRAVSQLStatement> statement;
    ASSERT_HR_OK(CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement.put_void()));
    ASSERT_HR_OK(statement->SetQuery(Bstr("NAME, B.SPAN"), Bstr("BRIDGES B"), Bstr("NAME = B.ROAD")));
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(statement->ExecuteSQL(roads.get(), Bstr("B.SPAN > 10"), cursor.put()));
    ASSERT_TRUE(cursor);
    LONG name = -1, span = -1;
    // The joined cursor names its fields with their table or alias, unlike the plain NAME that
    // findings looks up.
    cursor->FindField(Bstr("ROADS.NAME"), &name);
    cursor->FindField(Bstr("B.SPAN"), &span);
    ASSERT_GE(name, 0);
    ASSERT_GE(span, 0);
    std::vector<std::string> found;
    ComPtr<IRow> row;
    while (cursor->NextRow(row.put()) == S_OK) {
      Variant n, s;
      row->get_Value(name, n.put());
      row->get_Value(span, s.put());
      // Ten times the span as an integer keeps one decimal without floating-point text: 12.5
      // becomes 125.
      found.push_back(Bstr(n->bstrVal).utf8() + " " + std::to_string(static_cast<int>(s->dblVal * 10)));
    }
    // Nothing in the statement orders the joined rows, so they are sorted before the comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Main 300", "Oak 125"}));
  }
  CoUninitialize();
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace drav::core
