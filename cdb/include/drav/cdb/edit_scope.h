// The edit session of a direct table write (the file store's chunk writes,
// a clean-up's recount and deletions): editing without undo and an edit
// operation are started only when none is open, and only what this scope
// started is stopped, saved or aborted. A caller's open session keeps what
// the write did, for the caller to keep or abort.
#pragma once

#include <orvane/com/ptr.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::cdb {

class EditScope {
 public:
  EditScope() = default;
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;
  // Rolls back whatever is still open of what begin() started.
  ~EditScope() { rollback(S_OK); }

  HRESULT begin(IWorkspace* workspace);
  // Aborts the operation and drops the session this scope started; gives hr.
  HRESULT rollback(HRESULT hr);
  // Stops the operation and saves the session this scope started; a save
  // refused because the edited version was redefined is reconciled and
  // tried once more. Any failure rolls back and is returned.
  HRESULT finish();
  // Whether begin() started the edit session (the caller had none open).
  bool started_session() const { return started_editing_; }

 private:
  orvane::com::ComPtr<IWorkspace> workspace_;
  orvane::com::ComPtr<IWorkspaceEdit> edit_;
  bool started_editing_ = false;
  bool started_operation_ = false;
};

}  // namespace drav::cdb
