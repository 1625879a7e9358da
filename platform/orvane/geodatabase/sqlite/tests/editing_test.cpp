// Editing: edit sessions and operations on transactions and savepoints,
// what aborting and discarding leave, two connections on one file, and a
// second writer that waits for the busy timeout and fails cleanly, and edit
// sessions of several processes that wait for each other's write lock.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "fixture.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {
namespace {

// Edits one table through IWorkspaceEdit sessions and checks what is left, through the interfaces
// and by SQL on the file. Every test starts with a new workspace in ws_, from which t_ and edit_
// are taken. Tests that need a second party open another connection to the same file with
// open_elsewhere and drive both from one thread, so a lock held by one side stays held until the
// test itself ends that session. The last test closes the fixture's connection, forks its writers
// and counts their rows at the end.
class Editing : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create();
    t_ = create_table(ws_.get(), "CKB_TOOLVERSION", {{"NAME", halvexFieldTypeString, 20}});
    edit_ = ws_.as<IWorkspaceEdit>();
  }
  void TearDown() override {
    // The table and the edit interface go before the workspace, and all three before the base
    // class cleans up.
    t_.reset();
    edit_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  std::string file() { return path("test.mdb"); }
  bool flag(HRESULT (IWorkspaceEdit::*getter)(VARIANT_BOOL*)) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0); a getter that leaves it alone reads as
    // false here.
    VARIANT_BOOL b = 2;
    EXPECT_HR_OK((edit_.get()->*getter)(&b));
    return b == VARIANT_TRUE;
  }
  // The caller owns the connection through `other`. ASSERT macros need a void function, so a
  // failure here is only recorded and the function goes on to return the table.
  ComPtr<ITable> open_elsewhere(ComPtr<IWorkspace>& other) {
    EXPECT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(file()), other.put()));
    ComPtr<ITable> t;
    EXPECT_HR_OK(other.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_TOOLVERSION"), t.put()));
    return t;
  }

  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> t_;
  ComPtr<IWorkspaceEdit> edit_;
};

TEST_F(Editing, OperationsAbortAndSessionsDiscardOrSave) {
  EXPECT_FALSE(flag(&IWorkspaceEdit::IsBeingEdited));
  EXPECT_HR(ORV_E_NOT_EDITING, edit_->StartEditOperation());
  ASSERT_HR_OK(edit_->StartEditing(VARIANT_TRUE));
  EXPECT_HR(ORV_E_ALREADY_EDITING, edit_->StartEditing(VARIANT_FALSE));
  EXPECT_FALSE(flag(&IWorkspaceEdit::HasEdits));

  // An aborted operation leaves no rows.
  ASSERT_HR_OK(edit_->StartEditOperation());
  EXPECT_HR(ORV_E_IN_OPERATION, edit_->StartEditOperation());
  EXPECT_TRUE(flag(&IWorkspaceEdit::IsInEditOperation));
  insert(t_.get(), {{"NAME", Variant("aborted")}});
  // The session's own table sees the row before anything is saved.
  EXPECT_EQ(count(t_.get()), 1);
  ASSERT_HR_OK(edit_->AbortEditOperation());
  EXPECT_EQ(count(t_.get()), 0);
  // Only the aborted operation wrote anything, so the session counts as unedited again.
  EXPECT_FALSE(flag(&IWorkspaceEdit::HasEdits));
  EXPECT_HR(ORV_E_NOT_IN_OPERATION, edit_->StopEditOperation());

  // A kept operation stays in the session; saving is refused while one is open.
  ASSERT_HR_OK(edit_->StartEditOperation());
  insert(t_.get(), {{"NAME", Variant("kept")}});
  ASSERT_HR_OK(edit_->StopEditOperation());
  ASSERT_HR_OK(edit_->StartEditOperation());
  // The refusal ends neither the operation nor the session: the abort that follows still finds the
  // operation open.
  EXPECT_HR(ORV_E_IN_OPERATION, edit_->StopEditing(VARIANT_TRUE));
  ASSERT_HR_OK(edit_->AbortEditOperation());
  // Aborting the second operation does not take back the first, whose row still counts as an edit.
  EXPECT_TRUE(flag(&IWorkspaceEdit::HasEdits));

  // Stopping without saving leaves nothing of the session.
  ASSERT_HR_OK(edit_->StopEditing(VARIANT_FALSE));
  EXPECT_EQ(count(t_.get()), 0);
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM CKB_TOOLVERSION"), "0");

  // Saving keeps the session's rows.
  ASSERT_HR_OK(edit_->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit_->StartEditOperation());
  insert(t_.get(), {{"NAME", Variant("saved")}});
  ASSERT_HR_OK(edit_->StopEditOperation());
  ASSERT_HR_OK(edit_->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(sql_text(file(), "SELECT NAME FROM CKB_TOOLVERSION"), "saved");
  EXPECT_HR(ORV_E_NOT_EDITING, edit_->StopEditing(VARIANT_TRUE));
}

TEST_F(Editing, DiscardedSessionTakesItsSchemaChangesAlong) {
  ASSERT_HR_OK(edit_->StartEditing(VARIANT_FALSE));
  // Neither this nor the insert is inside an edit operation; the session alone has to undo them.
  ASSERT_HR_OK(t_.as<IClass>()->AddField(make_field({"EXTRA", halvexFieldTypeInteger}).get()));
  insert(t_.get(), {{"NAME", Variant("x")}, {"EXTRA", Variant(LONG(3))}});
  EXPECT_GE(field_index(t_.get(), "EXTRA"), 0);
  ASSERT_HR_OK(edit_->StopEditing(VARIANT_FALSE));
  // t_ was opened before the field was added, so the same object must forget it again; -1 means
  // not found.
  EXPECT_EQ(field_index(t_.get(), "EXTRA"), -1);
  EXPECT_EQ(count(t_.get()), 0);
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM orvane_fields WHERE column_name = 'EXTRA'"), "0");
}

TEST_F(Editing, TwoConnectionsSeeEachOthersCommittedRows) {
  ComPtr<IWorkspace> other;
  // Opened before the first insert, so the row has to reach a table that is already open.
  ComPtr<ITable> theirs = open_elsewhere(other);
  insert(t_.get(), {{"NAME", Variant("committed")}});
  EXPECT_EQ(column(theirs.get(), "NAME"), (std::vector<std::string>{"committed"}));

  ASSERT_HR_OK(edit_->StartEditing(VARIANT_FALSE));
  insert(t_.get(), {{"NAME", Variant("pending")}});
  EXPECT_EQ(count(t_.get()), 2);
  EXPECT_EQ(count(theirs.get()), 1);  // not before the commit
  ASSERT_HR_OK(edit_->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(column(theirs.get(), "NAME"), (std::vector<std::string>{"committed", "pending"}));

  insert(theirs.get(), {{"NAME", Variant("theirs")}});
  EXPECT_EQ(count(t_.get()), 3);
}

TEST_F(Editing, ASecondWriterWaitsAndFailsCleanly) {
  ComPtr<IWorkspace> other;
  ComPtr<ITable> theirs = open_elsewhere(other);
  ASSERT_HR_OK(edit_->StartEditing(VARIANT_FALSE));
  // The insert takes the write lock, and the session holds it until StopEditing.
  insert(t_.get(), {{"NAME", Variant("first writer")}});

  // The other connection waits for the busy timeout (200 ms here), then fails.
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(theirs->CreateRowBuffer(buffer.put()));
  buffer->put_Value(field_index(theirs.get(), "NAME"), *Variant("second writer").get());
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(theirs->Insert(VARIANT_FALSE, cursor.put()));  // writes at InsertRow
  auto start = std::chrono::steady_clock::now();
  Variant oid;
  EXPECT_HR(ORV_E_BUSY, cursor->InsertRow(buffer.get(), oid.put()));
  // Checked against 150 ms, a little under the 200 ms timeout, to leave room for timer
  // differences; an immediate refusal would still be caught.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_NE(error_text().find("busy timeout"), std::string::npos);
  EXPECT_EQ(count(theirs.get()), 0);  // nothing of either writer is visible there

  // Readers do not hold the writer up; once it has saved, the second writes.
  ASSERT_HR_OK(edit_->StopEditing(VARIANT_TRUE));
  // The same cursor and buffer are used again: the busy failure must leave both usable and must
  // not have stored the row already, or the list below would have three names.
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"first writer", "second writer"}));
  EXPECT_EQ(sql_text(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(Editing, AnEditSessionThatReadBeforeAnotherWriterCommittedStillWrites) {
  ComPtr<IWorkspace> other;
  ComPtr<ITable> theirs = open_elsewhere(other);
  auto their_edit = other.as<IWorkspaceEdit>();
  ASSERT_HR_OK(their_edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(their_edit->StartEditOperation());
  EXPECT_EQ(count(theirs.get()), 0);  // the session has read
  // ws_ has no session, so this row is committed at once and the other session's view of the file
  // is now out of date. SQLite does not let a read transaction in that state become a writer, so
  // the session has to begin a new one.
  insert(t_.get(), {{"NAME", Variant("meanwhile")}});

  // Nothing written yet: the session takes the write lock afresh.
  ComPtr<IRowBuffer> buffer;
  theirs->CreateRowBuffer(buffer.put());
  ComPtr<ICursor> cursor;
  theirs->Insert(VARIANT_TRUE, cursor.put());
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  ASSERT_HR_OK(cursor->Flush());
  // The row committed meanwhile and the session's own: its view has moved forward.
  EXPECT_EQ(count(theirs.get()), 2);
  // The edit operation is still open and undoes what it wrote.
  ASSERT_HR_OK(their_edit->AbortEditOperation());
  // Only the session's own row is undone; the other writer's stays.
  EXPECT_EQ(count(theirs.get()), 1);
  ASSERT_HR_OK(their_edit->StartEditOperation());
  // The cursor was made in the aborted operation and must still work in the next one.
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  ASSERT_HR_OK(cursor->Flush());
  ASSERT_HR_OK(their_edit->StopEditOperation());
  ASSERT_HR_OK(their_edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(count(t_.get()), 2);
}

TEST_F(Editing, ASessionReadingASearchWhenOvertakenSaysToStartAgain) {
  // Gives the search a row to return, so that it is really under way when the other writer
  // commits.
  insert(t_.get(), {{"NAME", Variant("first")}});
  ComPtr<IWorkspace> other;
  ComPtr<ITable> theirs = open_elsewhere(other);
  auto their_edit = other.as<IWorkspaceEdit>();
  ASSERT_HR_OK(their_edit->StartEditing(VARIANT_FALSE));
  ComPtr<ICursor> search;
  ASSERT_HR_OK(theirs->Search(nullptr, VARIANT_FALSE, search.put()));
  ComPtr<IRow> row;
  ASSERT_HR_OK(search->NextRow(row.put()));  // the search is still being read
  insert(t_.get(), {{"NAME", Variant("meanwhile")}});

  ComPtr<IRowBuffer> buffer;
  theirs->CreateRowBuffer(buffer.put());
  ComPtr<ICursor> cursor;
  theirs->Insert(VARIANT_TRUE, cursor.put());
  // The open search pins the old view, so unlike in the test before the session cannot quietly
  // begin a new transaction.
  HRESULT hr = cursor->InsertRow(buffer.get(), nullptr);
  // The refusal may come from the insert or from the flush; either is accepted.
  if (SUCCEEDED(hr)) hr = cursor->Flush();
  EXPECT_HR(ORV_E_BUSY, hr);
  const std::string said = error_text();
  EXPECT_NE(said.find("start again"), std::string::npos) << said;
  EXPECT_EQ(said.find("waited"), std::string::npos) << said;  // it did not wait

  // The search and its row are let go first, so nothing still reads from the old view when the
  // session is discarded and a new one begins.
  search.reset();
  row.reset();
  ASSERT_HR_OK(their_edit->StopEditing(VARIANT_FALSE));
  ASSERT_HR_OK(their_edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  ASSERT_HR_OK(cursor->Flush());
  ASSERT_HR_OK(their_edit->StopEditing(VARIANT_TRUE));
  // The rows are "first", "meanwhile" and the one from the restarted session; the refused insert
  // left none.
  EXPECT_EQ(count(t_.get()), 3);
}

// Four processes of 200 edit sessions each, every session reading before it
// writes: each first write waits for the others, and every session saves.
TEST_F(Editing, FourProcessesOfTwoHundredSessionsAllFinish) {
  t_.reset();
  edit_.reset();
  ws_.reset();  // no connection is carried into the children
  constexpr int kProcesses = 4, kSessions = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Output still waiting in the buffers would otherwise be copied into each child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Set in the child only, and long, because a session may have to wait while the three other
      // processes commit one after another.
      gdb::set_busy_timeout_ms(30000);
      ComPtr<IWorkspace> ws;
      ComPtr<ITable> t;
      int code = 0;
      // Exit code 3 means the child could not open its table, 1 that a session failed. _exit keeps
      // the child from running the exit handlers it inherited from the test program.
      if (FAILED(factory()->OpenFromFile(Bstr(file()), 0, ws.put())) ||
          FAILED(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_TOOLVERSION"), t.put())))
        ::_exit(3);
      auto edit = ws.as<IWorkspaceEdit>();
      ComPtr<IRowBuffer> buffer;
      t->CreateRowBuffer(buffer.put());
      buffer->put_Value(field_index(t.get(), "NAME"), *Variant(("process " + std::to_string(p)).c_str()).get());
      for (int i = 0; i < kSessions && code == 0; ++i) {
        LONG n = 0;
        ComPtr<ICursor> cursor;
        HRESULT hr = edit->StartEditing(VARIANT_FALSE);
        // The read comes before the first write on purpose: another process can commit in between,
        // which leaves this session with an outdated view. Each step runs only if those before it
        // succeeded, so hr keeps the first failure.
        if (SUCCEEDED(hr)) hr = t->RowCount(nullptr, &n);
        if (SUCCEEDED(hr)) hr = edit->StartEditOperation();
        if (SUCCEEDED(hr)) hr = t->Insert(VARIANT_TRUE, cursor.put());
        if (SUCCEEDED(hr)) hr = cursor->InsertRow(buffer.get(), nullptr);
        if (SUCCEEDED(hr)) hr = cursor->Flush();
        if (SUCCEEDED(hr)) hr = edit->StopEditOperation();
        if (SUCCEEDED(hr)) hr = edit->StopEditing(VARIANT_TRUE);
        if (FAILED(hr)) {
          std::fprintf(stderr, "process %d, session %d: 0x%08X %s\n", p, i, static_cast<unsigned>(hr),
                       error_text().c_str());
          code = 1;
        }
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Every child is waited for even if an earlier one failed. WEXITSTATUS means something only
    // after a normal exit, so a child ended by a signal fails at the first test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  ComPtr<IWorkspace> ws;
  ComPtr<ITable> t;
  ASSERT_HR_OK(factory()->OpenFromFile(Bstr(file()), 0, ws.put()));
  ASSERT_HR_OK(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_TOOLVERSION"), t.put()));
  // One row for each session, 4 * 200 = 800; a lost or repeated insert changes the count.
  EXPECT_EQ(count(t.get()), kProcesses * kSessions);
  EXPECT_EQ(sql_text(file(), "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace gdbtest
