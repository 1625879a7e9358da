// The fault-injection wrapper: chosen calls fail with chosen HRESULTs once,
// always, or on the Nth call; what it hands out stays wrapped; and a sweep
// over every failure point of a small commit finds the injected code and an
// unchanged workspace each time.
#include "fixture.h"
#include "orvane/geodatabase/testing.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {
namespace {

using gdb::testing::Call;
using gdb::testing::FaultPlan;

// Runs edits through wrappers around a real workspace, with one shared FaultPlan deciding which
// calls fail. A test arms the plan with a kind of call, a code and, where it matters, which call
// to hit, then checks the code that comes back and the rows that are left. The last test repeats
// commit_three with the failure moved one call further each time, until a run gets through. The
// codes must be failing HRESULTs, since commit_three decides with FAILED.
constexpr HRESULT kRowRefused = DRAV_HR(0x800415A0);
constexpr HRESULT kNeedsLoadOnly = DRAV_HR(0x80041202);
constexpr HRESULT kVersionRedefined = DRAV_HR(0x80041105);

// real_ is the workspace underneath; ws_ wraps it, and t_ is opened through ws_ so that its calls
// follow the plan too. The table is created through real_ before the plan exists.
class Faults : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    real_ = create();
    create_table(real_.get(), "T", {{"NAME", halvexFieldTypeString, 20}});
    plan_ = std::make_shared<FaultPlan>();
    ASSERT_HR_OK(gdb::testing::wrap_workspace(real_.get(), plan_, ws_.put()));
    ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("T"), t_.put()));
  }
  void TearDown() override {
    t_.reset();
    ws_.reset();
    real_.reset();
    Workspaces::TearDown();
  }
  // Returns only the result of InsertRow, the call the plan can fail; 1 is the position of NAME in
  // the row.
  HRESULT insert_one(ICursor* cursor, const char* name) {
    ComPtr<IRowBuffer> buffer;
    t_->CreateRowBuffer(buffer.put());
    buffer->put_Value(1, *Variant(name).get());
    Variant oid;
    return cursor->InsertRow(buffer.get(), oid.put());
  }

  ComPtr<IWorkspace> real_, ws_;
  ComPtr<ITable> t_;
  std::shared_ptr<FaultPlan> plan_;
};

TEST_F(Faults, TheNthInsertFailsOnceWithTheChosenCode) {
  // Hits the second insert only: "one" goes in, "two" is refused, "three" goes in.
  plan_->fail(Call::insert, kRowRefused, 2);
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  EXPECT_HR_OK(insert_one(cursor.get(), "one"));
  EXPECT_HR(kRowRefused, insert_one(cursor.get(), "two"));
  EXPECT_EQ(error_text(), "Injected failure of insert (call 2)");
  EXPECT_HR_OK(insert_one(cursor.get(), "three"));
  // The refused call is counted as well.
  EXPECT_EQ(plan_->seen(Call::insert), 3);
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"one", "three"}));
}

TEST_F(Faults, AlwaysFailsFromTheNthCallUntilCleared) {
  // The first flush passes, the second and third fail, and the fourth passes because the plan was
  // cleared.
  plan_->fail(Call::flush, kNeedsLoadOnly, 2, FaultPlan::always);
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  EXPECT_HR_OK(cursor->Flush());
  EXPECT_HR(kNeedsLoadOnly, cursor->Flush());
  EXPECT_HR(kNeedsLoadOnly, cursor->Flush());
  plan_->clear(Call::flush);
  EXPECT_HR_OK(cursor->Flush());
}

TEST_F(Faults, ASaveFailsOnceAndTheSessionGoesOn) {
  plan_->fail(Call::stop_editing, kVersionRedefined);
  auto edit = ws_.as<IWorkspaceEdit>();
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ComPtr<ICursor> cursor;
  t_->Insert(VARIANT_TRUE, cursor.put());
  ASSERT_HR_OK(insert_one(cursor.get(), "kept"));
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_HR(kVersionRedefined, edit->StopEditing(VARIANT_TRUE));
  VARIANT_BOOL editing = VARIANT_FALSE;
  edit->IsBeingEdited(&editing);
  EXPECT_EQ(editing, VARIANT_TRUE);  // the failed call did not reach the workspace
  // The failure was good for one call, so the same save now reaches the workspace and stores the
  // row.
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(sql_text(path("test.mdb"), "SELECT NAME FROM T"), "kept");
}

TEST_F(Faults, OpeningFailsThroughTheFactoryAndTheWorkspace) {
  ComPtr<IWorkspaceFactory> f;
  ASSERT_HR_OK(gdb::testing::wrap_workspace_factory(factory().get(), plan_, f.put()));
  // One kind of call covers opening a file and opening a table. SetUp has already opened a table,
  // yet the failure hits the next open: calls are counted from the time it is armed.
  plan_->fail(Call::open, E_ACCESSDENIED);
  ComPtr<IWorkspace> opened;
  EXPECT_HR(E_ACCESSDENIED, f->OpenFromFile(Bstr(path("test.mdb")), 0, opened.put()));
  EXPECT_FALSE(opened);
  ASSERT_HR_OK(f->OpenFromFile(Bstr(path("test.mdb")), 0, opened.put()));
  plan_->fail(Call::open, ORV_E_BUSY);
  ComPtr<ITable> t;
  EXPECT_HR(ORV_E_BUSY, opened.as<IFeatureWorkspace>()->OpenTable(Bstr("T"), t.put()));
  ASSERT_HR_OK(opened.as<IFeatureWorkspace>()->OpenTable(Bstr("T"), t.put()));
}

TEST_F(Faults, WhatTheWrapperHandsOutStaysWrapped) {
  LONG oid = insert(t_.get(), {{"NAME", Variant("row")}});
  // From a table to its workspace: the wrapper, so its editing fails per plan.
  ComPtr<IWorkspace> ws_of_table;
  ASSERT_HR_OK(t_.as<IDataset>()->get_Workspace(ws_of_table.put()));
  plan_->fail(Call::start_editing, E_FAIL);
  EXPECT_HR(E_FAIL, ws_of_table.as<IWorkspaceEdit>()->StartEditing(VARIANT_FALSE));
  // Rows of searches and of GetRow fail their Store and Delete per plan.
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Update(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row;
  // S_OK exactly, since a plain success check would let S_FALSE through without a row.
  ASSERT_HR(S_OK, cursor->NextRow(row.put()));
  row->put_Value(1, *Variant("changed").get());
  plan_->fail(Call::store, kRowRefused);
  EXPECT_HR(kRowRefused, row->Store());
  plan_->fail(Call::update_row, kRowRefused);
  EXPECT_HR(kRowRefused, cursor->UpdateRow(row.get()));
  ASSERT_HR_OK(cursor->UpdateRow(row.get()));  // the real row underneath is what is stored
  ComPtr<IRow> same;
  ASSERT_HR_OK(t_->GetRow(oid, same.put()));
  plan_->fail(Call::delete_row, kRowRefused);
  EXPECT_HR(kRowRefused, same->Delete());
  ComPtr<ITable> table_of_row;
  same->get_Table(table_of_row.put());
  // The row leads back to the very wrapper it came from, not to the real table or a second
  // wrapper.
  EXPECT_TRUE(table_of_row.get() == t_.get());
  EXPECT_EQ(column(t_.get(), "NAME"), (std::vector<std::string>{"changed"}));
  // Interfaces it does not forward come from the real object.
  EXPECT_TRUE(ws_.as<ISQLSyntax>());
  EXPECT_TRUE(t_.as<ISchemaLock>());
  // The wrapper must not claim interfaces that the real object lacks; T is a plain table.
  EXPECT_FALSE(t_.as<IFeatureClass>());
}

// A commit in the way the system's managers commit: an edit session and an
// operation around inserts and a flush, abandoned on the first failure.
HRESULT commit_three(IWorkspace* ws) {
  auto edit = ComPtr<IWorkspace>(ws).as<IWorkspaceEdit>();
  bool started_editing = false, started_operation = false;
  // Undoes only what was started, the operation before the session that contains it. The results
  // of the undoing are ignored, so the caller gets the code of the first failure.
  auto abandon = [&](HRESULT hr) {
    if (started_operation) edit->AbortEditOperation();
    if (started_editing) edit->StopEditing(VARIANT_FALSE);
    return hr;
  };
  HRESULT hr = edit->StartEditing(VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  started_editing = true;
  if (FAILED(hr = edit->StartEditOperation())) return abandon(hr);
  started_operation = true;
  ComPtr<ITable> t;
  if (FAILED(hr = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->OpenTable(Bstr("T"), t.put()))) return abandon(hr);
  ComPtr<ICursor> cursor;
  if (FAILED(hr = t->Insert(VARIANT_TRUE, cursor.put()))) return abandon(hr);
  for (const char* name : {"a", "b", "c"}) {
    ComPtr<IRowBuffer> buffer;
    t->CreateRowBuffer(buffer.put());
    buffer->put_Value(1, *Variant(name).get());
    if (FAILED(hr = cursor->InsertRow(buffer.get(), nullptr))) return abandon(hr);
  }
  if (FAILED(hr = cursor->Flush())) return abandon(hr);
  if (FAILED(hr = edit->StopEditOperation())) return abandon(hr);
  // Cleared only after success: an injected failure does not reach the workspace, so the operation
  // is still open and abandon has to abort it.
  started_operation = false;
  // If the save fails, abandon calls StopEditing again, this time to discard. The injected failure
  // is used up by then, so the second call gets through.
  if (FAILED(hr = edit->StopEditing(VARIANT_TRUE))) return abandon(hr);
  return S_OK;
}

TEST_F(Faults, EveryFailurePointOfACommitLeavesTheWorkspaceUnchanged) {
  for (Call call : {Call::start_editing, Call::start_operation, Call::open, Call::insert, Call::flush,
                    Call::stop_operation, Call::stop_editing}) {
    // For insert, n = 1, 2 and 3 each fail one of the three rows; with n = 4 the failure is not
    // reached, the commit succeeds and the loop ends.
    for (int n = 1;; ++n) {
      plan_->clear();
      plan_->fail(call, kRowRefused, n);
      HRESULT hr = commit_three(ws_.get());
      if (SUCCEEDED(hr)) {
        // Success at n = 1 would mean that commit_three never makes this call, so the sweep would
        // have tested nothing.
        EXPECT_GT(n, 1) << gdb::testing::call_name(call) << " was never reached";
        EXPECT_EQ(count(t_.get()), 3) << gdb::testing::call_name(call);
        // Empties the table, as the next kind of call expects 0 rows after each failure.
        ASSERT_HR_OK(t_->DeleteSearchedRows(nullptr));
        break;
      }
      EXPECT_HR(kRowRefused, hr) << gdb::testing::call_name(call) << " call " << n;
      EXPECT_EQ(count(t_.get()), 0) << gdb::testing::call_name(call) << " call " << n;
      VARIANT_BOOL editing = VARIANT_TRUE;
      // Asks the real workspace, so a session left open beneath the wrapper is noticed.
      real_.as<IWorkspaceEdit>()->IsBeingEdited(&editing);
      EXPECT_EQ(editing, VARIANT_FALSE) << gdb::testing::call_name(call) << " call " << n;
      // Ends the test if a failure still occurs at n = 10, where the loop would otherwise go on.
      ASSERT_LT(n, 10);
    }
  }
}

}  // namespace
}  // namespace gdbtest
