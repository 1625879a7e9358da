#include "drav/cdb/edit_scope.h"

#include <orvane/com/types.h>

namespace drav::cdb {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {
constexpr HRESULT kVersionRedefined = DRAV_HR(0x80041105);
}

HRESULT EditScope::begin(IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  workspace_ = workspace;
  if (FAILED(workspace->QueryInterface(IWorkspaceEdit::iid, edit_.put_void())) || !edit_) return E_NOINTERFACE;
  VARIANT_BOOL editing = VARIANT_FALSE;
  if (HRESULT hr = edit_->IsBeingEdited(&editing); FAILED(hr)) return hr;
  if (editing != VARIANT_TRUE) {
    if (HRESULT hr = edit_->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
    started_editing_ = true;
  }
  VARIANT_BOOL in_operation = VARIANT_FALSE;
  if (HRESULT hr = edit_->IsInEditOperation(&in_operation); FAILED(hr)) return rollback(hr);
  if (in_operation != VARIANT_TRUE) {
    if (HRESULT hr = edit_->StartEditOperation(); FAILED(hr)) return rollback(hr);
    started_operation_ = true;
  }
  return S_OK;
}

HRESULT EditScope::rollback(HRESULT hr) {
  if (started_operation_) {
    edit_->AbortEditOperation();
    started_operation_ = false;
  }
  if (started_editing_) {
    edit_->StopEditing(VARIANT_FALSE);
    started_editing_ = false;
  }
  return hr;
}

HRESULT EditScope::finish() {
  if (started_operation_) {
    if (HRESULT hr = edit_->StopEditOperation(); FAILED(hr)) return rollback(hr);
    started_operation_ = false;
  }
  if (!started_editing_) return S_OK;
  HRESULT hr = edit_->StopEditing(VARIANT_TRUE);
  if (hr == kVersionRedefined) {
    // The edited version moved on meanwhile: reconcile it with itself and
    // save once more.
    ComPtr<IVersion> version;
    ComPtr<IVersionEdit> version_edit;
    Bstr name;
    VARIANT_BOOL conflicts = VARIANT_FALSE;
    if (FAILED(workspace_->QueryInterface(IVersion::iid, version.put_void())) || !version ||
        FAILED(workspace_->QueryInterface(IVersionEdit::iid, version_edit.put_void())) || !version_edit)
      return rollback(hr);
    if (HRESULT h = version->get_VersionName(name.put()); FAILED(h)) return rollback(h);
    if (HRESULT h = version_edit->Reconcile(name, &conflicts); FAILED(h)) return rollback(h);
    hr = edit_->StopEditing(VARIANT_TRUE);
  }
  if (FAILED(hr)) return rollback(hr);
  started_editing_ = false;
  return S_OK;
}

}  // namespace drav::cdb
