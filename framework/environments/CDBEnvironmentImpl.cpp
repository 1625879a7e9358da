// The non-template parts of the domain environments (see CDBEnvironmentImpl.h).
//
// Store of the managers:
//   1. no manager: nothing, and the workspace is not touched;
//   2. start editing (without undo) and an edit operation when none is open,
//      noting which this call started;
//   3. each manager's Store in collection order (commit, then reload);
//   4. stop what this call started, saving.
// A failure abandons the store: the edit operation and editing this call
// started are aborted (the rows of the managers stored before are undone)
// and the failure is returned. Those managers believed their commit
// succeeded, and so did the tool-version registry that recorded their
// stamps. Each of them took a snapshot before its store
// (ICDBManagerSnapshot) and restores it, so its work is pending again and
// the next Store writes it; a manager of another kind, without snapshots,
// has its cache cleared so that it reads the table again. A failed save is
// treated the same way, after the unsaved edits are discarded. When the
// caller had an edit operation open, nothing is undone here: the caller
// decides.
#include "CDBEnvironmentImpl.h"

#include <Ondrel/framework.h>

#include <drav/cdb/admin.h>
#include <orvane/com/object.h>

namespace drav::environments {

HRESULT environment_error(HRESULT hr, const char* text, const char* source) {
  return orvane::com::report_error(hr, text, source, IPLEnvironment::iid);
}

HRESULT new_manager_collection(IProductManagerCollection** collection) {
  return CoCreateInstance(CLSID_ProductManagerCollection, nullptr, CLSCTX_ALL, IProductManagerCollection::iid,
                          reinterpret_cast<void**>(collection));
}

HRESULT store_managers(IProductEnvironment* environment, IProductManagerCollection* managers) {
  if (!managers) return E_POINTER;
  LONG count = 0;
  if (HRESULT hr = managers->get_Count(&count); FAILED(hr)) return hr;
  if (count < 1) return S_OK;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  ComPtr<IWorkspaceEdit> edit = orvane::com::value_or_empty<ComPtr<IWorkspaceEdit>>(
      [&] { return orvane::com::query<IWorkspaceEdit>(workspace.get()); });
  if (!edit) return E_POINTER;

  bool started_editing = false, started_operation = false;
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (HRESULT hr = edit->IsBeingEdited(&flag); FAILED(hr)) return hr;
  if (flag != VARIANT_TRUE) {
    if (HRESULT hr = edit->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
    started_editing = true;
  } else if (HRESULT hr = edit->IsInEditOperation(&flag); FAILED(hr)) {
    return hr;
  }
  if (started_editing || flag != VARIANT_TRUE) {
    if (HRESULT hr = edit->StartEditOperation(); FAILED(hr)) {
      if (started_editing) (void)edit->StopEditing(VARIANT_FALSE);
      return hr;
    }
    started_operation = true;
  }

  // Snapshots only where this call can undo the rows: with an operation
  // of the caller's, the caller decides what happens to them.
  std::vector<ComPtr<ICDBManagerSnapshot>> snapshots;
  std::vector<ComPtr<ICDBManager>> cleared;  // stored managers without snapshots
  auto take_snapshot = [&](IUnknown* manager) {
    if (!started_operation) return false;
    ComPtr<ICDBManagerSnapshot> s;
    if (FAILED(manager->QueryInterface(ICDBManagerSnapshot::iid, s.put_void())) || !s ||
        FAILED(s->TakeSnapshot()))
      return false;
    snapshots.push_back(s);
    return true;
  };
  auto undo_in_memory = [&] {
    for (ComPtr<ICDBManagerSnapshot>& s : snapshots) (void)s->RestoreSnapshot();
    for (ComPtr<ICDBManager>& m : cleared) (void)m->Clear();
  };
  auto abandon = [&](HRESULT hr) {
    if (!started_operation && !started_editing) return hr;
    if (started_operation) (void)edit->AbortEditOperation();
    if (started_editing) (void)edit->StopEditing(VARIANT_FALSE);
    undo_in_memory();
    return hr;
  };
  ComPtr<ICDBToolVersionManager> registry;
  if (SUCCEEDED(environment->get_ToolVersionManager(registry.put())) && registry) take_snapshot(registry.get());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> manager;
    if (HRESULT hr = managers->Item(i, manager.put()); FAILED(hr)) return abandon(hr);
    if (!manager) continue;
    if (!take_snapshot(manager.get())) cleared.push_back(manager);
    if (HRESULT hr = manager->Store(); FAILED(hr)) return abandon(hr);
  }
  if (started_operation) {
    if (HRESULT hr = edit->StopEditOperation(); FAILED(hr)) return abandon(hr);
  }
  if (started_editing) {
    if (HRESULT hr = edit->StopEditing(VARIANT_TRUE); FAILED(hr)) {
      // Nothing was saved: what is still being edited is discarded.
      VARIANT_BOOL still = VARIANT_FALSE;
      if (SUCCEEDED(edit->IsBeingEdited(&still)) && still == VARIANT_TRUE) (void)edit->StopEditing(VARIANT_FALSE);
      undo_in_memory();
      return hr;
    }
  }
  for (ComPtr<ICDBManagerSnapshot>& s : snapshots) (void)s->DropSnapshot();
  return S_OK;
}

}  // namespace drav::environments
