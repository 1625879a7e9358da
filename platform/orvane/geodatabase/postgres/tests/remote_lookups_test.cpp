// Lookups in a remote workspace, through the cases every backend passes
// alike (lookup_cases.h).
#include "lookup_cases.h"
#include "remote_fixture.h"

namespace {

using RemoteLookups = pgtest::RemoteWorkspace;

TEST_F(RemoteLookups, NamesAreFoundInAnyLetterCase) { gdbtest::names_are_found_in_any_letter_case(ws_.get(), "drav"); }

TEST_F(RemoteLookups, UpperAndLowerMapEveryLetter) { gdbtest::upper_and_lower_map_every_letter(ws_.get()); }

TEST_F(RemoteLookups, IndexesAreMadeFoundAndDropped) { gdbtest::indexes_are_made_found_and_dropped(ws_.get()); }

TEST_F(RemoteLookups, QueriesRunWhileACursorIsWalked) {
  gdbtest::queries_run_while_a_cursor_is_walked(ws_.get(), false);
}

TEST_F(RemoteLookups, QueriesRunWhileARecyclingCursorIsWalked) {
  gdbtest::queries_run_while_a_cursor_is_walked(ws_.get(), true);
}

TEST_F(RemoteLookups, ARowReadForUpdateReadsAsGetRow) { gdbtest::a_row_read_for_update_reads_as_get_row(ws_.get()); }

// Inside an edit session, the write of a row read for update goes with the
// next statement. It is stored with the save; where it fails (the row was
// deleted in the session since), the save fails with it and keeps nothing
// of the session.
TEST_F(RemoteLookups, AWriteOfARowReadForUpdateIsSavedOrFailsTheSave) {
  using namespace gdbtest;
  ComPtr<ITable> t;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->CreateTable(
      Bstr("CKB_TOOLVERSION"), make_fields(std::vector<FieldSpec>{{"TOOLLASTMOD", halvexFieldTypeString, 40}}).get(),
      nullptr, nullptr, Bstr(""), t.put()));
  const LONG oid = insert_row(t.get(), {{"TOOLLASTMOD", Variant("before")}});
  const LONG at = field_index_of(t.get(), "TOOLLASTMOD");
  auto edit = ws_.as<IWorkspaceEdit>();
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "the row deleted before its write" : "the row there");
    ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
    insert_row(t.get(), {{"TOOLLASTMOD", Variant("beside")}});
    ComPtr<IRow> row;
    ASSERT_HR_OK(t.as<ITableRowLock>()->GetRowForUpdate(oid, row.put())) << error_text();
    if (deleted) {
      ComPtr<IRow> same;
      ASSERT_HR_OK(t->GetRow(oid, same.put()));
      ASSERT_HR_OK(same->Delete());
    }
    ASSERT_HR_OK(row->put_Value(at, *Variant(deleted ? "again" : "after").get()));
    ASSERT_HR_OK(row->Store()) << error_text();
    if (deleted) {
      EXPECT_HR(ORV_E_ROW_NOT_FOUND, edit->StopEditing(VARIANT_TRUE));
      VARIANT_BOOL editing = VARIANT_TRUE;
      ASSERT_HR_OK(edit->IsBeingEdited(&editing));
      EXPECT_EQ(editing, VARIANT_FALSE);
    } else {
      ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE)) << error_text();
    }
    // The first save's rows, and nothing of the failed one.
    EXPECT_EQ(texts_of_ordered(t.get(), "TOOLLASTMOD"), (std::vector<std::string>{"after", "beside"}));
  }
}

TEST_F(RemoteLookups, ASecondWriterWaitsAtTheWritersLock) {
  const std::string file = (dir_ / "drav.conn").string();  // made by SetUp
  auto first = separate(file), second = separate(file);
  ASSERT_TRUE(first && second);
  // The server shows the second session waiting for a lock.
  gdbtest::a_second_writer_waits_at_the_writers_lock(first.get(), second.get(), [&] { return a_session_waits(); });
}

}  // namespace
