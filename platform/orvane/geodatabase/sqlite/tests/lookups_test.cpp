// Lookups in both local kinds, through the cases every backend passes
// alike (lookup_cases.h).
#include "lookup_cases.h"

#include <sqlite3.h>

#include "workspace_objects.h"

namespace gdbtest {
namespace {

class LocalLookups : public Workspaces, public ::testing::WithParamInterface<gdb::LocalKind> {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("lookups", GetParam());
    ASSERT_TRUE(ws_);
  }
  void TearDown() override {
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IWorkspace> ws_;
};

TEST_P(LocalLookups, NamesAreFoundInAnyLetterCase) { names_are_found_in_any_letter_case(ws_.get()); }

TEST_P(LocalLookups, UpperAndLowerMapEveryLetter) { upper_and_lower_map_every_letter(ws_.get()); }

TEST_P(LocalLookups, IndexesAreMadeFoundAndDropped) { indexes_are_made_found_and_dropped(ws_.get()); }

// SQLite's plan of the search that a filter makes of one of this library's
// tables (its "detail" lines, one per line).
std::string plan_of(ITable* table, const char* where) {
  auto* t = static_cast<gdb::detail::TableObj*>(table);
  gdb::detail::SchemaPtr s = t->schema();
  gdb::detail::Query q = gdb::detail::build_query(t->connection(), *s, make_filter(where).get());
  sqlite3_stmt* plan = nullptr;
  const std::string sql = "EXPLAIN QUERY PLAN " + q.select_sql(*s);
  EXPECT_EQ(sqlite3_prepare_v2(t->connection().db(), sql.c_str(), -1, &plan, nullptr), SQLITE_OK) << sql;
  std::string out;
  while (plan && sqlite3_step(plan) == SQLITE_ROW)
    out += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
  sqlite3_finalize(plan);
  return out;
}

// A name compared without regard to case under a parent is looked up in
// the index of (PARENTID, UPPER(NAME)), not found by a scan of the parent's
// rows, and the rows whose names upper-case alike only beyond ASCII (ı and
// ſ upper-case to I and S, ü to Ü) are found all the same; a name of more
// such letters than the narrowing spells out is found through PARENTID
// alone, as are all the rows under UPPER(NAME) = NAME.
TEST_P(LocalLookups, AnIndexFindsNamesWithoutLosingARow) {
  auto fws = ws_.as<IFeatureWorkspace>();
  ComPtr<ITable> t;
  ASSERT_HR_OK(fws->CreateTable(
      Bstr("NAMES"),
      make_fields(std::vector<FieldSpec>{{"PARENTID", halvexFieldTypeString, 38}, {"NAME", halvexFieldTypeString, 40}})
          .get(),
      nullptr, nullptr, Bstr(""), t.put()))
      << error_text();
  const std::string parent = "{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D001}";
  for (const char* name : {"aoi 1", "AOI 1", "aoı 1", "ſheet", "SHEET", "Sheet", "Müller", "MÜLLER", "müller",
                           "sississippi", "SISSISSIPPI", "ſiſſiſſippi", "Straße"})
    insert_row(t.get(), {{"PARENTID", Variant(Bstr(parent))}, {"NAME", Variant(name)}});
  insert_row(t.get(), {{"PARENTID", Variant("{6A1D1F4E-0C55-4C2B-9E61-27A2B1C0D002}")}, {"NAME", Variant("aoi 1")}});
  ASSERT_HR_OK(t.as<ITableIndexes>()->AddIndex(Bstr("PARENTID, UPPER(NAME)"))) << error_text();
  const struct {
    const char* clause;
    LONG rows;
    bool by_name;  // the index's NAME part narrows the search
  } cases[] = {
      {"UPPER(NAME) = UPPER('aoi 1')", 3, true},        {"UPPER(NAME) = 'AOI 1'", 3, true},
      {"UPPER('Aoi 1') = UPPER(NAME)", 3, true},        {"UPPER(NAME) = UPPER('sheet')", 3, true},
      {"UPPER(NAME) = UPPER('mÜller')", 3, true},       {"UPPER(NAME) = UPPER('straße')", 1, true},
      {"UPPER(NAME) = UPPER('Sississippi')", 3, false}, {"UPPER(NAME) = 'aoi 1'", 0, true},
      {"UPPER(NAME) = UPPER(NAME)", 13, false},
  };
  for (const auto& c : cases) {
    const std::string where = std::string(c.clause) + " AND PARENTID = '" + parent + "'";
    SCOPED_TRACE(where);
    LONG n = -1;
    EXPECT_HR_OK(t->RowCount(make_filter(where.c_str()).get(), &n)) << error_text();
    EXPECT_EQ(n, c.rows);
    const std::string plan = plan_of(t.get(), where.c_str());
    EXPECT_NE(plan.find("INDEX NAMES_IX_PARENTID_UPPER_NAME (PARENTID=?"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("PARENTID=? AND NAME=?") != std::string::npos, c.by_name) << plan;
  }
}

TEST_P(LocalLookups, QueriesRunWhileACursorIsWalked) {
  for (bool recycling : {false, true}) {
    SCOPED_TRACE(recycling ? "recycling" : "not recycling");
    queries_run_while_a_cursor_is_walked(create(recycling ? "recycling" : "fresh", GetParam()).get(), recycling);
  }
}

TEST_P(LocalLookups, ARowReadForUpdateReadsAsGetRow) { a_row_read_for_update_reads_as_get_row(ws_.get()); }

TEST_P(LocalLookups, ASecondWriterWaitsAtTheWritersLock) {
  // The second connection tells of its waits, and does not give up before
  // the first writer's save on a busy machine.
  auto waits = std::make_shared<std::atomic<int>>(0);
  gdb::set_lock_wait_observer([waits] { ++*waits; });
  gdb::set_busy_timeout_ms(120000);
  Bstr file;
  ComPtr<IWorkspace> second;
  HRESULT opened = ws_->get_PathName(file.put());
  if (SUCCEEDED(opened)) opened = gdb::open_separate_connection(GetParam(), file.view(), second.put());
  gdb::set_busy_timeout_ms(200);
  gdb::set_lock_wait_observer({});
  ASSERT_HR_OK(opened) << error_text();
  a_second_writer_waits_at_the_writers_lock(ws_.get(), second.get(), [waits] { return *waits > 0; });
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalLookups, ::testing::Values(gdb::LocalKind::personal, gdb::LocalKind::file),
                         [](const auto& p) { return p.param == gdb::LocalKind::personal ? "personal" : "file"; });

}  // namespace
}  // namespace gdbtest
