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
// succeeded; their caches are cleared so that they read the table again
// instead of holding objects that the table no longer has. When the caller
// had an edit operation open, nothing is undone here: the caller decides.
#include "CDBEnvironmentImpl.h"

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

  std::vector<ComPtr<ICDBManager>> stored;
  auto abandon = [&](HRESULT hr) {
    if (!started_operation && !started_editing) return hr;
    if (started_operation) (void)edit->AbortEditOperation();
    if (started_editing) (void)edit->StopEditing(VARIANT_FALSE);
    for (ComPtr<ICDBManager>& m : stored) (void)m->Clear();
    return hr;
  };
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> manager;
    if (HRESULT hr = managers->Item(i, manager.put()); FAILED(hr)) return abandon(hr);
    if (HRESULT hr = manager->Store(); FAILED(hr)) return abandon(hr);
    stored.push_back(manager);
  }
  if (started_operation) {
    if (HRESULT hr = edit->StopEditOperation(); FAILED(hr)) return abandon(hr);
  }
  if (started_editing) {
    if (HRESULT hr = edit->StopEditing(VARIANT_TRUE); FAILED(hr)) {
      for (ComPtr<ICDBManager>& m : stored) (void)m->Clear();
      return hr;
    }
  }
  return S_OK;
}

}  // namespace drav::environments
