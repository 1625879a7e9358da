// Test support of the geodatabase (library orvane_geodatabase_testing,
// linked only into tests): a fault-injection wrapper around workspace
// factories and workspaces, and a frozen server clock.
//
// SQLite never fails the way some callers must be ready for (an insert
// refused with 0x800415A0, an insert that needs load-only mode with
// 0x80041202, a save of a redefined version with 0x80041105, ...). The
// wrapper lets a test make chosen calls fail with chosen HRESULTs:
//
//   auto plan = std::make_shared<FaultPlan>();
//   plan->fail(Call::insert, DRAV_HR(0x800415A0), 2);          // the 2nd insert, once
//   plan->fail(Call::stop_editing, DRAV_HR(0x80041105));        // the next save, once
//   plan->fail(Call::flush, E_FAIL, 1, FaultPlan::always);      // every flush from now on
//   ComPtr<IWorkspace> ws;
//   wrap_workspace(real_workspace.get(), plan, ws.put());
//
// Everything reached through the wrapped workspace is wrapped in turn:
// tables and feature classes it opens or creates, their cursors and rows,
// and the workspace that a wrapped table or row names as its own, so that
// code which walks from a table to its workspace stays inside the plan. A
// failing call does not reach the real object; it returns the chosen
// HRESULT with error information "Injected failure of <call> (call <n>)".
//
// Forwarded interfaces (every method passes to the real object): the
// workspace factory's IWorkspaceFactory; the workspace's IWorkspace,
// IFeatureWorkspace, IWorkspaceEdit, IDataset, IWorkspace2 and
// IFeatureWorkspaceManage; a table's ITable, IObjectClass, IDataset and
// (for feature classes) IFeatureClass, and ITableRowLock and ITableChanges where the real
// table answers it; a cursor's ICursor and
// IFeatureCursor; a row's IObject and IFeature. A method added to one of
// these interfaces must be forwarded in fault.cpp too. Other interfaces
// (ISQLSyntax, ISchemaLock, IRowChanges, ...) are answered by the real
// object itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace orvane::geodatabase::testing {

// The calls that a plan can make fail.
enum class Call {
  open,             // IWorkspaceFactory::Open/OpenFromFile, IFeatureWorkspace::OpenTable/OpenFeatureClass
  start_editing,    // IWorkspaceEdit::StartEditing
  stop_editing,     // IWorkspaceEdit::StopEditing (saving or not)
  start_operation,  // IWorkspaceEdit::StartEditOperation
  stop_operation,   // IWorkspaceEdit::StopEditOperation
  abort_operation,  // IWorkspaceEdit::AbortEditOperation
  insert,           // ICursor::InsertRow, IFeatureCursor::InsertFeature
  flush,            // ICursor::Flush, IFeatureCursor::Flush
  store,            // IRow::Store
  delete_row,       // IRow::Delete, ICursor::DeleteRow
  delete_rows,      // ITable::DeleteSearchedRows
  update_row,       // ICursor::UpdateRow
  create_row,       // ITable::CreateRow, IFeatureClass::CreateFeature
  fetch,            // ICursor::NextRow, IFeatureCursor::NextFeature
  read_for_update,  // ITableRowLock::GetRowForUpdate
};

// Which calls fail, counted per kind of call. Thread-safe.
class FaultPlan {
 public:
  static constexpr bool once = false;
  static constexpr bool always = true;

  // Call number `nth` of `call` from now (1: the next one) fails with `hr`;
  // with `always`, that call and every later one.
  void fail(Call call, HRESULT hr, int nth = 1, bool repeat = once);
  // Forgets the failures of one call, or of all.
  void clear(Call call);
  void clear();
  // How many calls of the kind the wrapper has seen (failed ones included).
  int seen(Call call) const;
  // Runs `hook` on the calling thread after each later call of `call` that
  // succeeded, before the call returns to its caller: a test steps in
  // between two calls of the code under test (another writer's commit
  // between a read and a write). An empty hook removes it.
  void after(Call call, std::function<void()> hook);

  // For the wrapper: runs the hook of `call`, if any.
  void returned(Call call);

  // For the wrapper: counts a call and gives S_OK or the failure to inject.
  HRESULT check(Call call);

 private:
  struct Rule {
    HRESULT hr;
    int at;  // the call count at which it fires
    bool repeat;
  };
  mutable std::mutex mutex_;
  std::map<Call, int> seen_;
  std::map<Call, std::vector<Rule>> rules_;
  std::map<Call, std::function<void()>> hooks_;
};

// The name of a call, as the injected error text writes it ("insert").
const char* call_name(Call call);

HRESULT wrap_workspace_factory(IWorkspaceFactory* inner, std::shared_ptr<FaultPlan> plan, IWorkspaceFactory** out);
HRESULT wrap_workspace(IWorkspace* inner, std::shared_ptr<FaultPlan> plan, IWorkspace** out);

// Freezes the server clock (IDatabaseConnectionInfo2) for its lifetime.
class FrozenServerClock {
 public:
  explicit FrozenServerClock(DATE now) { set_server_clock([now] { return now; }); }
  ~FrozenServerClock() { set_server_clock({}); }
  FrozenServerClock(const FrozenServerClock&) = delete;
  FrozenServerClock& operator=(const FrozenServerClock&) = delete;
};

}  // namespace orvane::geodatabase::testing
