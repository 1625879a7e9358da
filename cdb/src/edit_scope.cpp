/*
 * Brings a workspace into an edit session with an open edit operation and later closes only what
 * it opened itself. A flag is set for each part begin starts, and finish and rollback act on those
 * flags alone, so editing already under way stays open. Call finish only after begin has
 * succeeded.
 */
#include "drav/cdb/edit_scope.h"

#include <drav/cdb/store_unit.h>
#include <orvane/com/types.h>

namespace drav::cdb {

using orvane::com::Bstr;
using orvane::com::ComPtr;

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

// Hands back the code it was given, so the caller returns the first failure whatever the abort
// calls report.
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
  // A session that was already open is left unsaved here.
  if (!started_editing_) return S_OK;
  if (HRESULT hr = cdb::save_edits(workspace_.get(), edit_.get()); FAILED(hr)) return rollback(hr);
  started_editing_ = false;
  return S_OK;
}

}  // namespace drav::cdb
