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
#include "drav/environment_base/CDBEnvironmentImpl.h"

#include <Ondrel/framework.h>

#include <drav/cdb/admin.h>
#include <drav/cdb/store_unit.h>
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
  if (!workspace) return E_POINTER;
  drav::cdb::StoreUnit unit;
  if (HRESULT hr = unit.begin(workspace.get()); FAILED(hr)) return hr;
  ComPtr<ICDBToolVersionManager> registry;
  if (SUCCEEDED(environment->get_ToolVersionManager(registry.put())) && registry)
    if (HRESULT hr = unit.watch(registry.get()); FAILED(hr)) return unit.abandon(hr);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> manager;
    if (HRESULT hr = managers->Item(i, manager.put()); FAILED(hr)) return unit.abandon(hr);
    if (!manager) continue;
    if (HRESULT hr = unit.watch(manager.get()); FAILED(hr)) return unit.abandon(hr);
    if (HRESULT hr = manager->Store(); FAILED(hr)) return unit.abandon(hr);
  }
  return unit.finish();
}

}  // namespace drav::environments
