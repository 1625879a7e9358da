// The SQL statement: its stream bytes, loading (both stream versions),
// renderings with placeholders and for a target table, the table list, the
// dirty flag, copies, and the debugger lines of failing calls.
#include <gtest/gtest.h>

#include <cstdio>

#include <Ondrel/core.h>

#include "drav/core/DRAVSQLStatement.h"
#include "drav/testing/fake_workspace.h"
#include "orvane/com/activation.h"
#include "orvane/com/stream.h"
#include "orvane/com/testing.h"
#include "orvane/os/ui.h"

#include "orvane/xml/interfaces.h"

namespace drav::core::testing {
namespace {

using namespace ::drav::testing;  // the kit's fake workspaces

using orvane::com::to_utf8;

// Calls the creation function directly, without going through the class registration that Clone
// needs.
ComPtr<IDRAVSQLStatement> new_statement() {
  ComPtr<IDRAVSQLStatement> s;
  EXPECT_HR_OK(CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, s.put_void()));
  return s;
}

// Gives two upper-case digits per byte with no separators; the buffer has room for them and the
// terminating zero.
std::string hex(const std::vector<BYTE>& bytes) {
  std::string out;
  char two[4];
  for (BYTE b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out;
}

// Spaces serve only to group digits in the test data and are dropped first. A lone digit at the
// end is ignored, and text that is not hexadecimal makes stoi throw.
std::vector<BYTE> unhex(std::string_view text) {
  std::vector<BYTE> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits.push_back(c);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<BYTE>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Returns a stream positioned at its start, ready for Load. An empty vector gives an empty stream
// without a Write call.
ComPtr<IStream> stream_of(const std::vector<BYTE>& bytes) {
  ComPtr<IStream> s;
  EXPECT_HR_OK(CreateStreamOnHGlobal(nullptr, TRUE, s.put()));
  ULONG written = 0;
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

// Save gets TRUE, so calling this also clears the dirty flag. DirtyFlagFollowsChanges relies on
// that side effect and ignores the bytes.
std::vector<BYTE> saved(IDRAVSQLStatement* statement) {
  ComPtr<IStream> s;
  EXPECT_HR_OK(CreateStreamOnHGlobal(nullptr, TRUE, s.put()));
  EXPECT_HR_OK(ComPtr<IPersistStream>(ComPtr<IDRAVSQLStatement>(statement).as<IPersistStream>())->Save(s.get(), TRUE));
  return orvane::com::stream_bytes(s.get());
}

// Takes the getter as a member pointer, so one function serves the select, from and where clauses
// as well as SQLString.
std::string text(HRESULT (IDRAVSQLStatement::*get)(BSTR*), IDRAVSQLStatement* s) {
  Bstr out;
  EXPECT_HR_OK((s->*get)(out.put()));
  return out.utf8();
}

std::string sql_string(IDRAVSQLStatement* s) { return text(&IDRAVSQLStatement::get_SQLString, s); }

// Lists the names in index order. If the count cannot be read, n stays 0 and the list is empty.
std::vector<std::string> tables(IDRAVSQLStatement* s) {
  LONG n = 0;
  s->get_TableCount(&n);
  std::vector<std::string> out;
  for (LONG i = 0; i < n; ++i) {
    Bstr name;
    s->get_Table(i, name.put());
    out.push_back(name.utf8());
  }
  return out;
}

class SqlStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    // The debugger lines outlive a single test, and several tests look at lines by position or
    // count, so each test starts with none.
    orvane::os::clear_debug_output();
    // Copies are made by CLSID, as the components library serves them.
    orvane::com::register_builtin_class(CLSID_DRAVSQLStatement, u"OndrelCOM.DRAVSQLStatement.1",
                                        &CreateDRAVSQLStatement);
  }
};

// ------------------------------------------------------------ bytes

struct BytesCase {
  const char* what;
  const char16_t *select, *from, *where;
  std::vector<std::u16string> tables;
  // Expected stream content, with spaces to group the digits.
  const char* hex;
};

// The stream is compared byte for byte, so a change in the order, width or encoding of what Save
// writes fails here, even if Load was changed to match.
TEST_F(SqlStatement, SavedBytes) {
  const BytesCase cases[] = {
      {"empty statement", u"", u"", u"", {}, "0200 0100000000 0100000000 0100000000 00000000"},
      {"select A, where B > 1, tables T1 T2",
       u"A",
       u"",
       u"B > 1",
       {u"T1", u"T2"},
       "0200 01 01000000 4100 01 00000000 01 05000000 4200 2000 3E00 2000 3100 02000000"
       " 01 02000000 5400 3100 01 02000000 5400 3200"},
      {"non-ASCII text",
       u"H\u00d6HE",
       u"",
       u"",
       {},
       "0200 01 04000000 4800 D600 4800 4500 01 00000000 01 00000000 00000000"},
  };
  for (const auto& c : cases) {
    auto s = new_statement();
    ASSERT_HR_OK(s->SetQuery(Bstr(c.select), Bstr(c.from), Bstr(c.where)));
    for (const auto& t : c.tables) ASSERT_HR_OK(s->AddTable(Bstr(t), nullptr));
    // The expected text goes through unhex and hex as well, which removes its spaces and brings
    // both sides to one form.
    EXPECT_EQ(hex(saved(s.get())), hex(unhex(c.hex))) << c.what;
  }
}

struct LoadCase {
  const char* what;
  const char* hex;
  // For a failing case, 0 means that any failure code will do.
  HRESULT result;
  const char* sql;  // SQLString after loading (nullptr: the statement is unchanged)
  std::vector<std::string> tables;
};

TEST_F(SqlStatement, LoadsBothStreamVersions) {
  // In the version 1 case the first table, ROADS, becomes the target: its fields appear without a
  // table name and it is left out of the from clause. RIVERS is joined, and its field is written
  // RIVERS.NAME.
  const LoadCase cases[] = {
      {"version 2",
       "0200 01 01000000 4100 01 00000000 01 05000000 4200 2000 3E00 2000 3100 02000000"
       " 01 02000000 5400 3100 01 02000000 5400 3200",
       S_OK,
       "SELECT <TargetTable.OID>,A FROM <TargetTable> WHERE B > 1",
       {"T1", "T2"}},
      // where X=1, no platform objects, ROADS (NAME, WIDTH), RIVERS (NAME)
      {"version 1",
       "0100 01 03000000 5800 3D00 3100 00000000 02000000"
       " 01 05000000 5200 4F00 4100 4400 5300 00000000 02000000"
       " 01 04000000 4E00 4100 4D00 4500 01 05000000 5700 4900 4400 5400 4800"
       " 01 06000000 5200 4900 5600 4500 5200 5300 00000000 01000000 01 04000000 4E00 4100 4D00 4500",
       S_OK,
       "SELECT <TargetTable.OID>,NAME,WIDTH,RIVERS.NAME FROM <TargetTable>,RIVERS WHERE X=1",
       {"ROADS", "RIVERS"}},
      {"version 3 is refused", "0300 0100000000 0100000000 0100000000 00000000", E_FAIL, nullptr, {}},
      {"truncated in a table name", "0200 0100000000 0100000000 0100000000 01000000 0105000000 5200", 0, nullptr, {}},
      {"string longer than allowed", "0200 0141420F00", E_FAIL, nullptr, {}},
  };
  for (const auto& c : cases) {
    auto s = new_statement();
    // A recognizable select clause shows what Load did: it has to be gone after a success and
    // still there after a failure.
    ASSERT_HR_OK(s->SetQuery(Bstr(u"KEEP"), Bstr(u""), Bstr(u"")));
    auto persist = s.as<IPersistStream>();
    const HRESULT hr = persist->Load(stream_of(unhex(c.hex)).get());
    if (c.sql) {
      EXPECT_HR(c.result, hr) << c.what;
      EXPECT_EQ(sql_string(s.get()), c.sql) << c.what;
      EXPECT_EQ(tables(s.get()), c.tables) << c.what;
      // SetQuery had marked the statement as changed, so this shows that a successful Load clears
      // the flag.
      EXPECT_HR(S_FALSE, persist->IsDirty()) << c.what;
    } else {
      // The truncated stream ends up here with result 0; its exact code is not fixed, only that it
      // fails.
      if (c.result) {
        EXPECT_HR(c.result, hr) << c.what;
      }
      EXPECT_TRUE(FAILED(hr)) << c.what;
      // A stream that fails to read leaves the statement as it was.
      EXPECT_EQ(sql_string(s.get()), "SELECT <TargetTable.OID>,KEEP FROM <TargetTable>") << c.what;
    }
  }
}

TEST_F(SqlStatement, RefusedVersionIsTraced) {
  auto s = new_statement();
  // The stream holds nothing beyond the version, so the refusal comes before any clause is read.
  ASSERT_EQ(s.as<IPersistStream>()->Load(stream_of(unhex("0300")).get()), E_FAIL);
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "VERSION: 3 > 2");
  // The comparison stops before the line number, which moves whenever the implementation is
  // edited.
  EXPECT_TRUE(lines[1].starts_with("### com_error: Unspecified error *** Function "
                                   ".\\DRAVSQLStatement::CDRAVSQLStatement::Load in line "))
      << lines[1];
}

// ------------------------------------------------------------ renderings and the table list

TEST_F(SqlStatement, SqlStringWithPlaceholders) {
  // A leading comma or a blank select clause disappears, and the from clause loses outer spaces
  // and its leading comma. The where clause is not trimmed: two spaces count as a clause and give
  // WHERE followed by three spaces in all.
  struct Case {
    const char16_t *select, *from, *where;
    const char* sql;
  } cases[] = {
      {u"", u"", u"", "SELECT <TargetTable.OID> FROM <TargetTable>"},
      {u"NAME, WIDTH", u"", u"WIDTH > 3", "SELECT <TargetTable.OID>,NAME, WIDTH FROM <TargetTable> WHERE WIDTH > 3"},
      {u",NAME", u"", u"", "SELECT <TargetTable.OID>,NAME FROM <TargetTable>"},
      {u"   ", u"", u"", "SELECT <TargetTable.OID> FROM <TargetTable>"},
      {u"", u"  ,RIVERS ", u"", "SELECT <TargetTable.OID> FROM <TargetTable>,RIVERS"},
      {u"", u"", u"  ", "SELECT <TargetTable.OID> FROM <TargetTable> WHERE   "},
  };
  for (const auto& c : cases) {
    auto s = new_statement();
    ASSERT_HR_OK(s->SetQuery(Bstr(c.select), Bstr(c.from), Bstr(c.where)));
    EXPECT_EQ(sql_string(s.get()), c.sql);
  }
}

TEST_F(SqlStatement, TableList) {
  auto s = new_statement();
  LONG index = -1;
  ASSERT_HR_OK(s->AddTable(Bstr(u"ROADS"), &index));
  EXPECT_EQ(index, 0);
  // Names are compared without regard to case. Adding Roads changes nothing, returns the index of
  // the existing entry and keeps its spelling, ROADS.
  ASSERT_HR_OK(s->AddTable(Bstr(u"Roads"), &index));
  EXPECT_EQ(index, 0);
  ASSERT_HR_OK(s->AddTable(Bstr(u"RIVERS"), nullptr));
  EXPECT_EQ(tables(s.get()), (std::vector<std::string>{"ROADS", "RIVERS"}));
  EXPECT_HR(E_INVALIDARG, s->AddTable(nullptr, &index));
  EXPECT_HR(E_INVALIDARG, s->RemoveTable(Bstr(u"LAKES")));
  // The index is checked before the output pointer. Both -1 and 2 give E_INVALIDARG despite the
  // null pointer, and E_POINTER appears only for the valid index 1.
  EXPECT_HR(E_INVALIDARG, s->get_Table(-1, nullptr));
  EXPECT_HR(E_INVALIDARG, s->get_Table(2, nullptr));
  EXPECT_HR(E_POINTER, s->get_Table(1, nullptr));
  EXPECT_HR(E_INVALIDARG, s->RemoveTableByIndex(2));
  // Removal ignores case too, so roads removes ROADS and RIVERS moves up to index 0.
  ASSERT_HR_OK(s->RemoveTable(Bstr(u"roads")));
  EXPECT_EQ(tables(s.get()), (std::vector<std::string>{"RIVERS"}));
  EXPECT_HR(E_POINTER, s->get_TableCount(nullptr));
}

TEST_F(SqlStatement, SetQueryStopsAtTheFirstNullAndTracesIt) {
  auto s = new_statement();
  ASSERT_HR_OK(s->SetQuery(Bstr(u"S0"), Bstr(u"F0"), Bstr(u"W0")));
  // The count of two lines below is for the refused call alone.
  orvane::os::clear_debug_output();
  // The clauses are set in the order select, from, where, and the null stops the call midway. S1
  // is kept while F0 and W0 remain, so a failed SetQuery may leave a mixed query behind.
  EXPECT_HR(E_INVALIDARG, s->SetQuery(Bstr(u"S1"), nullptr, Bstr(u"W1")));
  EXPECT_EQ(text(&IDRAVSQLStatement::get_SelectClause, s.get()), "S1");
  EXPECT_EQ(text(&IDRAVSQLStatement::get_FromClause, s.get()), "F0");
  EXPECT_EQ(text(&IDRAVSQLStatement::get_WhereClause, s.get()), "W0");
  const auto lines = orvane::os::debug_output_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(">>> Function .\\DRAVSQLStatement::CDRAVSQLStatement::SetQuery failed in line "));
  EXPECT_TRUE(lines[1].starts_with("### com_error: The parameter is incorrect. *** Function "
                                   ".\\DRAVSQLStatement::CDRAVSQLStatement::SetQuery in line "))
      << lines[1];

  Bstr a, b;
  // GetQuery works the same way: the first two outputs are filled before the null third one is
  // reported.
  EXPECT_HR(E_POINTER, s->GetQuery(a.put(), b.put(), nullptr));
  EXPECT_EQ(a.utf8(), "S1");
  EXPECT_EQ(b.utf8(), "F0");
}

TEST_F(SqlStatement, DirtyFlagFollowsChanges) {
  auto s = new_statement();
  auto persist = s.as<IPersistStream>();
  EXPECT_HR(S_FALSE, persist->IsDirty());
  // The setter compares with the current value, so putting an empty clause into an empty statement
  // is no change.
  ASSERT_HR_OK(s->put_WhereClause(Bstr(u"")));  // no change
  EXPECT_HR(S_FALSE, persist->IsDirty());

  using Step = std::function<HRESULT(IDRAVSQLStatement*)>;
  // Each step differs from the query S, F, W set before it, so it is a real change. A step that
  // stored the same value would leave the flag clear and fail.
  const std::pair<const char*, Step> changes[] = {
      {"put_SelectClause", [](IDRAVSQLStatement* x) { return x->put_SelectClause(Bstr(u"A")); }},
      {"put_FromClause", [](IDRAVSQLStatement* x) { return x->put_FromClause(Bstr(u"R")); }},
      {"put_WhereClause", [](IDRAVSQLStatement* x) { return x->put_WhereClause(Bstr(u"A=1")); }},
      {"SetQuery", [](IDRAVSQLStatement* x) { return x->SetQuery(Bstr(u"B"), Bstr(u""), Bstr(u"")); }},
      {"AddTable", [](IDRAVSQLStatement* x) { return x->AddTable(Bstr(u"T9"), nullptr); }},
      {"RemoveTable", [](IDRAVSQLStatement* x) { return x->RemoveTable(Bstr(u"T1")); }},
      {"RemoveTableByIndex", [](IDRAVSQLStatement* x) { return x->RemoveTableByIndex(0); }},
      {"ClearQuery", [](IDRAVSQLStatement* x) { return x->ClearQuery(); }},
      {"ClearTables", [](IDRAVSQLStatement* x) { return x->ClearTables(); }},
      {"ClearAll", [](IDRAVSQLStatement* x) { return x->ClearAll(); }},
  };
  for (const auto& [name, step] : changes) {
    // Restores the clauses and makes sure T1 is present, but does not empty the list. T9 stays
    // after the AddTable step, so RemoveTableByIndex(0) later removes T9 from the list T9, T1.
    ASSERT_HR_OK(s->SetQuery(Bstr(u"S"), Bstr(u"F"), Bstr(u"W")));
    ASSERT_HR_OK(s->AddTable(Bstr(u"T1"), nullptr));
    saved(s.get());  // Save(TRUE) clears the flag
    // Confirms the starting point; otherwise a flag left over from the setup would pass for the
    // effect of the step.
    ASSERT_HR(S_FALSE, persist->IsDirty()) << name;
    ASSERT_HR_OK(step(s.get())) << name;
    EXPECT_HR(S_OK, persist->IsDirty()) << name;
  }
  // Nothing that leaves the statement as it was sets the flag.
  saved(s.get());
  // The last step above emptied the list, so t1 goes in as a new entry and ClearAll takes it out
  // again. The following save clears the flag, which leaves the final check to ClearAll on a
  // statement that is already empty.
  ASSERT_HR_OK(s->AddTable(Bstr(u"t1"), nullptr));
  s->ClearAll();
  saved(s.get());
  s->ClearAll();
  EXPECT_HR(S_FALSE, persist->IsDirty());
}

TEST_F(SqlStatement, ClonesAreEqualAndIndependent) {
  auto s = new_statement();
  ASSERT_HR_OK(s->SetQuery(Bstr(u"A"), Bstr(u"R"), Bstr(u"A > 1")));
  ASSERT_HR_OK(s->AddTable(Bstr(u"T1"), nullptr));
  auto clone_face = s.as<IClone>();
  ComPtr<IClone> copy;
  // Clone creates the new object by CLSID and so depends on the registration in SetUp.
  ASSERT_HR_OK(clone_face->Clone(copy.put()));
  // Each variable starts with the opposite of the expected answer, so a call that writes nothing
  // fails the check.
  VARIANT_BOOL equal = VARIANT_FALSE, identical = VARIANT_TRUE;
  EXPECT_HR(S_OK, clone_face->IsEqual(copy.get(), &equal));
  EXPECT_EQ(equal, VARIANT_TRUE);
  // IsIdentical asks whether both are the same object, so a copy with equal content gives
  // VARIANT_FALSE.
  EXPECT_HR_OK(clone_face->IsIdentical(copy.get(), &identical));
  EXPECT_EQ(identical, VARIANT_FALSE);
  auto copied = copy.as<IDRAVSQLStatement>();
  EXPECT_EQ(sql_string(copied.get()), sql_string(s.get()));
  EXPECT_EQ(tables(copied.get()), tables(s.get()));

  ASSERT_HR_OK(copied->put_WhereClause(Bstr(u"A > 2")));
  // The change made to the copy must not reach the original. The answer is given twice, as S_FALSE
  // and in the output value.
  EXPECT_HR(S_FALSE, clone_face->IsEqual(copy.get(), &equal));
  EXPECT_EQ(equal, VARIANT_FALSE);
  // Assign copies from its argument into the object it is called on, so s takes over the clause of
  // the copy.
  ASSERT_HR_OK(clone_face->Assign(copy.get()));
  EXPECT_EQ(text(&IDRAVSQLStatement::get_WhereClause, s.get()), "A > 2");
}

TEST_F(SqlStatement, ClassAndInterfaces) {
  auto s = new_statement();
  auto persist = s.as<IPersistStream>();
  CLSID clsid{};
  EXPECT_HR(E_INVALIDARG, persist->GetClassID(nullptr));
  ASSERT_HR_OK(persist->GetClassID(&clsid));
  EXPECT_EQ(clsid, CLSID_DRAVSQLStatement);
  ULARGE_INTEGER size{};
  // The size is not known in advance, so a caller needs a stream that can grow.
  EXPECT_HR(E_NOTIMPL, persist->GetSizeMax(&size));
  auto info = s.as<ISupportErrorInfo>();
  EXPECT_HR(S_OK, info->InterfaceSupportsErrorInfo(IDRAVSQLStatement::iid));
  EXPECT_HR(S_FALSE, info->InterfaceSupportsErrorInfo(IPersistStream::iid));
  ComPtr<IUnknown> outer_made;
  // The existing statement merely serves as a non-null outer object, which the creation function
  // refuses.
  EXPECT_HR(CLASS_E_NOAGGREGATION, CreateDRAVSQLStatement(s.get(), IUnknown::iid, outer_made.put_void()));
}

// ------------------------------------------------------------ renderings for a target

class SqlStatementOnTarget : public SqlStatement {
 protected:
  void SetUp() override {
    // The base part has to run as well, since it clears the debugger lines and registers the
    // class.
    SqlStatement::SetUp();
    // The workspace type is the same for both dialects in these tests; the file extension in the
    // path decides. With .gdb, LIKE patterns use % for the wildcard.
    ws = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/data/roads.gdb");
    // The field types matter for "*": the geometry SHAPE and the blob PHOTO are left out of the
    // rendering, while the global ID stays in.
    roads = ws->add(u"ROADS", halvexDatasetTypeFeatureClass,
                    {{u"OBJECTID", halvexFieldTypeOID},
                     {u"SHAPE", halvexFieldTypeGeometry},
                     {u"NAME", halvexFieldTypeString},
                     {u"WIDTH", halvexFieldTypeDouble},
                     {u"PHOTO", halvexFieldTypeBlob},
                     {u"GID", halvexFieldTypeGlobalID}});
    ws->add(u"RIVERS", halvexDatasetTypeTable, {{u"OID", halvexFieldTypeOID}, {u"NAME", halvexFieldTypeString}});
  }

  // Passing hr means the caller judges the result itself; without it a failure is reported here.
  std::string normalized(const char16_t* select, const char16_t* from, const char16_t* where, HRESULT* hr = nullptr) {
    auto s = new_statement();
    EXPECT_HR_OK(s->SetQuery(Bstr(select), Bstr(from), Bstr(where)));
    Bstr out;
    const HRESULT r = s->get_SQLStringNormalized(roads, out.put());
    if (hr) *hr = r;
    else EXPECT_HR_OK(r);
    return out.utf8();
  }

  ComPtr<FakeWorkspace> ws;
  FakeTable* roads = nullptr;
};

TEST_F(SqlStatementOnTarget, SqlStringNormalized) {
  // Fields come out grouped by table in from-clause order, whatever their order in the select
  // clause, and "as N" is dropped: "R.NAME as N, WIDTH" gives ROADS.WIDTH before R.NAME. Naming
  // the target again in the from clause repeats its fields. An expression that matches no field
  // leaves just the object ID.
  struct Case {
    const char16_t *select, *from, *where;
    const char* sql;
  } cases[] = {
      {u"*", u"", u"", "SELECT ROADS.OBJECTID,ROADS.NAME,ROADS.WIDTH,ROADS.GID FROM ROADS"},
      {u"R.NAME as N, WIDTH", u"RIVERS R", u"", "SELECT ROADS.OBJECTID,ROADS.WIDTH,R.NAME FROM ROADS,RIVERS R"},
      {u"*.*", u"RIVERS", u"",
       "SELECT ROADS.OBJECTID,ROADS.NAME,ROADS.WIDTH,ROADS.GID,RIVERS.OID,RIVERS.NAME FROM ROADS,RIVERS"},
      {u"NAME", u"ROADS", u"", "SELECT ROADS.OBJECTID,ROADS.NAME,ROADS.OBJECTID,ROADS.NAME FROM ROADS,ROADS"},
      {u"UPPER(X.NAME)", u"", u"", "SELECT ROADS.OBJECTID FROM ROADS"},
      {u"NAME", u"", u"NAME LIKE 'M*' AND WIDTH > 2.5",
       "SELECT ROADS.OBJECTID,ROADS.NAME FROM ROADS WHERE ROADS.NAME LIKE 'M%' AND ROADS.WIDTH>2.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized(c.select, c.from, c.where), c.sql) << to_utf8(c.select);
}

TEST_F(SqlStatementOnTarget, PersonalDialectFromTheWorkspace) {
  // The upper-case extension shows that the dialect is chosen without regard to case.
  auto personal = orvane::com::make_object<FakeWorkspace>(halvexWorkspaceTypeLocalDatabase, u"/data/old.MDB");
  FakeTable* t = personal->add(u"ROADS", halvexDatasetTypeTable, {{u"OBJECTID", halvexFieldTypeOID}});
  auto s = new_statement();
  ASSERT_HR_OK(s->put_WhereClause(Bstr(u"D > date '2005-01-02' AND [MY NAME] LIKE 'M*'")));
  Bstr out;
  ASSERT_HR_OK(s->get_WhereClauseNormalized(t, out.put()));
  // D and [MY NAME] get the table name although this table has only OBJECTID, so names in a where
  // clause are not checked against the fields. The bracketed name stays whole with its space.
  EXPECT_EQ(out.utf8(), "ROADS.D>#01-02-2005 00:00:00# AND ROADS.[MY NAME] LIKE 'M*'");
}

TEST_F(SqlStatementOnTarget, BadWhereClauseGivesNoSql) {
  HRESULT hr = S_OK;
  // A refused where clause leaves the whole output empty, not a SELECT without its condition.
  EXPECT_EQ(normalized(u"NAME", u"", u"NAME = 'x' OR 1 = 1 --", &hr), "");
  EXPECT_HR(E_FAIL, hr);
  auto s = new_statement();
  ASSERT_HR_OK(s->put_WhereClause(Bstr(u"A = ")));
  Bstr out;
  EXPECT_HR(E_FAIL, s->get_WhereClauseNormalized(roads, out.put()));
  // The clause is still the incomplete "A = ", so E_POINTER shows that the target is checked
  // before any parsing.
  EXPECT_HR(E_POINTER, s->get_WhereClauseNormalized(nullptr, out.put()));
  // A valid clause comes first so that a parse failure cannot hide the missing output pointer.
  ASSERT_HR_OK(s->put_WhereClause(Bstr(u"A = 1")));
  EXPECT_HR(E_POINTER, s->get_WhereClauseNormalized(roads, nullptr));
  EXPECT_HR(E_POINTER, s->get_SQLStringNormalized(roads, nullptr));
}

TEST_F(SqlStatementOnTarget, ExecuteSqlArguments) {
  auto s = new_statement();
  // A marker that is never dereferenced. It shows that a call refused for its null table does not
  // write to the output, not even a null.
  ICursor* untouched = reinterpret_cast<ICursor*>(0x1);
  EXPECT_HR(E_INVALIDARG, s->ExecuteSQL(nullptr, nullptr, &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<ICursor*>(0x1));
  EXPECT_HR(E_POINTER, s->ExecuteSQL(roads, nullptr, nullptr));
}

TEST_F(SqlStatementOnTarget, ExecuteSqlSearchesTheTargetThroughAQueryFilter) {
  auto s = new_statement();
  ASSERT_HR_OK(s->SetQuery(Bstr(u"NAME, ROADS.WIDTH as W"), Bstr(u""), Bstr(u"NAME LIKE 'M*'")));
  ComPtr<ICursor> cursor;
  // The fake table answers every search with E_NOTIMPL after noting the filter.
  EXPECT_HR(E_NOTIMPL, s->ExecuteSQL(roads, Bstr(u"WIDTH < 10"), cursor.put()));
  // The filter gets plain field names with the object ID first; the table name and "as W" are
  // gone.
  EXPECT_EQ(to_utf8(roads->searched_fields), "OBJECTID,NAME,WIDTH");
  // Each condition is normalized on its own and put in parentheses before the AND, so an OR inside
  // one cannot change the meaning of the other.
  EXPECT_EQ(to_utf8(roads->searched_where), " ( ROADS.NAME LIKE 'M%' )  AND  ( ROADS.WIDTH<10 ) ");

  // A statement that joins another table runs a query definition, which the
  // fake workspace does not make.
  roads->searched_where.clear();
  ASSERT_HR_OK(s->put_FromClause(Bstr(u"RIVERS")));
  // The extra condition may be null. The code matches that of the search above, so the empty
  // filter below is what shows that the table was not searched.
  EXPECT_HR(E_NOTIMPL, s->ExecuteSQL(roads, nullptr, cursor.put()));
  EXPECT_TRUE(roads->searched_where.empty());
  // A where clause the parser refuses runs nothing.
  ASSERT_HR_OK(s->SetQuery(Bstr(u"NAME"), Bstr(u""), Bstr(u"NAME = 'x' OR")));
  // E_FAIL instead of E_NOTIMPL shows that the call ended at the parser and did not get as far as
  // the fake table.
  EXPECT_HR(E_FAIL, s->ExecuteSQL(roads, nullptr, cursor.put()));
  EXPECT_TRUE(roads->searched_where.empty());
}

TEST_F(SqlStatementOnTarget, FailingFieldReadEndsTheRenderingWithItsCode) {
  // Makes the fake table fail when asked for its field count, which rendering "*" needs. The code
  // must reach the caller unchanged, not turned into a general E_FAIL.
  roads->faults["FieldCount"] = DRAV_HR(0x80041105);
  HRESULT hr = S_OK;
  normalized(u"*", u"", u"", &hr);
  EXPECT_HR(DRAV_HR(0x80041105), hr);
  const auto lines = orvane::os::debug_output_lines();
  // At least two, because calling functions may add lines of their own. The function where the
  // failure arose comes first.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(
      lines[0].starts_with(">>> Function .\\DRAVSQLStatement::CDRAVSQLStatement::getTablesAndFields failed in line "))
      << lines[0];
  EXPECT_TRUE(lines[1].find("*** Function .\\DRAVSQLStatement::CDRAVSQLStatement::getTablesAndFields in line ") !=
              std::string::npos)
      << lines[1];
}

// ------------------------------------------------------------ XML form

// The values an object writes, in order, read back by position.
class FakeSerializeData final : public ComObject<FakeSerializeData, IXMLSerializeData> {
 public:
  // Holds either kind of value: text is used when kind is VT_BSTR, number for the integer kinds.
  struct Value {
    std::string name;
    VARTYPE kind;
    std::u16string text;
    LONG number = 0;
  };
  std::u16string type_name, type_namespace;
  std::vector<Value> values;

  HRESULT get_TypeName(BSTR* t) override { return out_text(type_name, t); }
  HRESULT put_TypeName(BSTR t) override {
    type_name = orvane::com::bstr_view(t);
    return S_OK;
  }
  HRESULT get_TypeNamespaceURI(BSTR* t) override { return out_text(type_namespace, t); }
  HRESULT put_TypeNamespaceURI(BSTR t) override {
    type_namespace = orvane::com::bstr_view(t);
    return S_OK;
  }
  HRESULT get_FieldCount(LONG* n) override {
    *n = static_cast<LONG>(values.size());
    return S_OK;
  }
  HRESULT AddString(BSTR name, BSTR value) override {
    values.push_back({to_utf8(name), VT_BSTR, std::u16string(orvane::com::bstr_view(value))});
    return S_OK;
  }
  HRESULT AddInteger(BSTR name, LONG value) override {
    values.push_back({to_utf8(name), VT_I4, {}, value});
    return S_OK;
  }
  HRESULT AddShort(BSTR name, SHORT value) override {
    // A short is stored in the wider number and keeps its own kind, so the test can tell what was
    // written.
    values.push_back({to_utf8(name), VT_I2, {}, value});
    return S_OK;
  }
  // Nested objects are not supported, so a Serialize that tried to write one would get a failure.
  HRESULT AddObject(BSTR, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetString(LONG i, BSTR* value) override {
    if (i < 0 || i >= static_cast<LONG>(values.size())) return E_INVALIDARG;
    if (values[i].kind != VT_BSTR) return DISP_E_TYPEMISMATCH;
    return out_text(values[i].text, value);
  }
  HRESULT GetInteger(LONG i, LONG* value) override {
    if (i < 0 || i >= static_cast<LONG>(values.size())) return E_INVALIDARG;
    // Refuses strings only, so a value written as a short can be read back as a long.
    if (values[i].kind == VT_BSTR) return DISP_E_TYPEMISMATCH;
    *value = values[i].number;
    return S_OK;
  }
  HRESULT GetShort(LONG i, SHORT* value) override {
    LONG n = 0;
    // Going through GetInteger gives the same range and kind checks, and value is left untouched
    // on failure.
    const HRESULT hr = GetInteger(i, &n);
    if (SUCCEEDED(hr)) *value = static_cast<SHORT>(n);
    return hr;
  }
  HRESULT GetObject(LONG, BSTR, BSTR, IUnknown**) override { return E_NOTIMPL; }
};

TEST_F(SqlStatement, XmlFormReadsBackAndReplaces) {
  auto s = new_statement();
  ASSERT_HR_OK(s->SetQuery(Bstr(u"A, B"), Bstr(u"R"), Bstr(u"A = 'x'")));
  ASSERT_HR_OK(s->AddTable(Bstr(u"T1"), nullptr));
  ASSERT_HR_OK(s->AddTable(Bstr(u"T2"), nullptr));
  auto data = orvane::com::make_object<FakeSerializeData>();
  ASSERT_HR_OK(s.as<IXMLSerialize>()->Serialize(data.get()));
  EXPECT_EQ(to_utf8(data->type_name), "DRAVSQLStatement");
  EXPECT_EQ(to_utf8(data->type_namespace), "urn:halvex:drav:schema");
  std::string names;
  for (const auto& v : data->values) names += v.name + " ";
  // The order is part of the form, because values are read back by position. The last table name
  // is at index 6, which the case with the wrong kind uses below.
  EXPECT_EQ(names, "Version SelectClause FromClause WhereClause Tables Table Table ");

  // Into a statement that holds tables already: the list is replaced.
  auto other = new_statement();
  ASSERT_HR_OK(other->AddTable(Bstr(u"OLD"), nullptr));
  ASSERT_HR_OK(other.as<IXMLSerialize>()->Deserialize(data.get()));
  // Reading the same data twice must still give two tables; a version that appended would end with
  // T1, T2, T1, T2.
  ASSERT_HR_OK(other.as<IXMLSerialize>()->Deserialize(data.get()));
  EXPECT_EQ(tables(other.get()), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(sql_string(other.get()), sql_string(s.get()));
  // Comparing the saved bytes covers all that the stream form holds, beyond what the two checks
  // above show.
  EXPECT_EQ(hex(saved(other.get())), hex(saved(s.get())));

  // Fewer than five values: nothing changes.
  auto short_data = orvane::com::make_object<FakeSerializeData>();
  // The first four values stop after WhereClause, so Tables is missing. The result is S_FALSE,
  // which SUCCEEDED accepts; a caller that wants to notice must compare the code.
  short_data->values = {data->values.begin(), data->values.begin() + 4};
  EXPECT_HR(S_FALSE, other.as<IXMLSerialize>()->Deserialize(short_data.get()));
  // A value of the wrong kind: its failure, and nothing changes either.
  auto bad = orvane::com::make_object<FakeSerializeData>();
  bad->values = data->values;
  // The last value read is the broken one. A Deserialize that changed the list while reading would
  // have lost T2 by then.
  bad->values[6].kind = VT_I4;
  EXPECT_HR(DISP_E_TYPEMISMATCH, other.as<IXMLSerialize>()->Deserialize(bad.get()));
  EXPECT_EQ(tables(other.get()), (std::vector<std::string>{"T1", "T2"}));

  EXPECT_HR(E_INVALIDARG, s.as<IXMLSerialize>()->Serialize(nullptr));
  // Checked directly after the failing call, before another call can replace the current error
  // description.
  EXPECT_EQ(to_utf8(orvane::com::current_error_description()), "The input serialize data object is NULL");
  EXPECT_HR(E_INVALIDARG, s.as<IXMLSerialize>()->Deserialize(nullptr));
}

}  // namespace
}  // namespace drav::core::testing
