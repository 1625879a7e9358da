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

TEST_F(RemoteLookups, ASecondWriterWaitsAtTheWritersLock) {
  const std::string file = (dir_ / "drav.conn").string();  // made by SetUp
  auto first = separate(file), second = separate(file);
  ASSERT_TRUE(first && second);
  // The server shows the second session waiting for a lock.
  gdbtest::a_second_writer_waits_at_the_writers_lock(first.get(), second.get(), [&] { return a_session_waits(); });
}

}  // namespace
