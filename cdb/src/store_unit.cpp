// One transaction over the commits of several managers (see store_unit.h).
#include "drav/cdb/store_unit.h"

#include <orvane/com/types.h>
#include <orvane/geodatabase/errors.h>

#include "drav/cdb/admin.h"

namespace drav::cdb {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// Runs the commits of several managers as one edit operation on a workspace, then saves them or
// undoes both the database edits and the managers' state in memory. A unit starts only what is not
// already running, and ends only what it started itself. Managers are watched before they store,
// so that their earlier state can be brought back. After an undo, OwedStores gathers the managers
// that still have pending work and stores them through a later unit.
constexpr HRESULT kVersionRedefined = DRAV_HR(0x80041105);

// GetErrorInfo takes the error object off the thread, so releasing it here leaves no stale text
// behind a save that is tried again.
void drop_error_info() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) info->Release();
}

// The open units of this thread that can undo, innermost last.
thread_local std::vector<StoreUnit*> open_units;

// COM promises a stable pointer only for IUnknown, so objects are compared through it. A null
// object gives a null identity.
ComPtr<IUnknown> identity_of(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IUnknown::iid, identity.put_void());
  return identity;
}

}  // namespace

// Only kVersionRedefined leads to a second attempt, and there is just one: if the save after the
// reconcile fails too, its code goes back to the caller.
HRESULT save_edits(IWorkspace* workspace, IWorkspaceEdit* edit) {
  if (!edit) return E_POINTER;
  HRESULT hr = edit->StopEditing(VARIANT_TRUE);
  if (SUCCEEDED(hr)) return hr;
  drop_error_info();
  if (hr != kVersionRedefined) return hr;
  // The edited version moved on under us: reconcile it with itself and
  // save once more.
  ComPtr<IVersion> version;
  ComPtr<IVersionEdit> version_edit;
  if (!workspace || FAILED(workspace->QueryInterface(IVersion::iid, version.put_void())) || !version ||
      FAILED(workspace->QueryInterface(IVersionEdit::iid, version_edit.put_void())) || !version_edit)
    return E_POINTER;  // no version to reconcile
  Bstr name;
  if (HRESULT h = version->get_VersionName(name.put()); FAILED(h)) return h;
  VARIANT_BOOL conflicts = VARIANT_FALSE;
  if (HRESULT h = version_edit->Reconcile(name, &conflicts); FAILED(h)) return h;
  hr = edit->StopEditing(VARIANT_TRUE);
  if (FAILED(hr)) drop_error_info();
  return hr;
}

StoreUnit::~StoreUnit() {
  if (active_) abandon(E_ABORT);
}

StoreUnit* StoreUnit::enclosing(IWorkspace* workspace) {
  if (open_units.empty() || !workspace) return nullptr;
  ComPtr<IUnknown> identity = identity_of(workspace);
  for (auto it = open_units.rbegin(); it != open_units.rend(); ++it)
    if (identity_of((*it)->workspace_.get()).get() == identity.get()) return *it;
  return nullptr;
}

// Does nothing for a unit that is not listed, so finish can leave first and still hand over to
// abandon, which leaves again.
void StoreUnit::leave() {
  for (auto it = open_units.begin(); it != open_units.end(); ++it)
    if (*it == this) {
      open_units.erase(it);
      return;
    }
}

HRESULT StoreUnit::begin(IWorkspace* workspace) {
  if (active_) return E_UNEXPECTED;
  if (!workspace) return E_POINTER;
  ComPtr<IWorkspaceEdit> edit;
  if (FAILED(workspace->QueryInterface(IWorkspaceEdit::iid, edit.put_void())) || !edit) return E_POINTER;
  // A unit may begin again after it has ended, so the flags and lists of its last use, undone_
  // included, are emptied here.
  started_editing_ = started_operation_ = false;
  watched_.clear();
  undone_.clear();
  reloads_.clear();
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (HRESULT hr = edit->IsBeingEdited(&flag); FAILED(hr)) return hr;
  if (flag != VARIANT_TRUE) {
    if (HRESULT hr = edit->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
    started_editing_ = true;
    // A session just started has no operation yet; the cleared flag makes the next step start one.
    flag = VARIANT_FALSE;
  } else if (HRESULT hr = edit->IsInEditOperation(&flag); FAILED(hr)) {
    return hr;
  }
  if (flag != VARIANT_TRUE) {
    if (HRESULT hr = edit->StartEditOperation(); FAILED(hr)) {
      // The session opened above is closed again without saving, because the unit never becomes
      // active and its destructor would not do it.
      if (started_editing_) edit->StopEditing(VARIANT_FALSE);
      started_editing_ = false;
      return hr;
    }
    started_operation_ = true;
  }
  workspace_ = workspace;
  edit_ = edit;
  active_ = true;
  // A unit that joined a running operation stays unlisted: aborting that operation is up to
  // whoever started it.
  if (started_operation_) open_units.push_back(this);
  return S_OK;
}

bool StoreUnit::watches(IUnknown* manager) const {
  ComPtr<IUnknown> identity = identity_of(manager);
  for (const Watched& w : watched_)
    if (w.identity.get() == identity.get()) return true;
  return false;
}

HRESULT StoreUnit::watch(IUnknown* manager) {
  // A manager already watched is not asked for a second snapshot, which would take in changes made
  // since the first.
  if (!manager || !active_ || !started_operation_ || watches(manager)) return S_OK;
  Watched w{identity_of(manager), {}};
  ComPtr<ICDBManagerSnapshot> snapshot;
  if (SUCCEEDED(manager->QueryInterface(ICDBManagerSnapshot::iid, snapshot.put_void())) && snapshot) {
    if (HRESULT hr = snapshot->TakeSnapshot(); FAILED(hr)) return hr;
    w.snapshot = snapshot;
  }
  watched_.push_back(std::move(w));
  return S_OK;
}

bool StoreUnit::reload_after_save(IUnknown* manager, std::function<void()> reload) {
  // False tells the caller that this unit will not save, so the reload was not taken. True means
  // one is queued; when the manager already had one, the earlier function is kept and the new one
  // dropped.
  if (!manager || !reload || !active_ || !started_operation_ || !started_editing_) return false;
  ComPtr<IUnknown> identity = identity_of(manager);
  for (const Reload& r : reloads_)
    if (r.identity.get() == identity.get()) return true;
  reloads_.push_back({std::move(identity), std::move(reload)});
  return true;
}

void StoreUnit::undo_in_memory() {
  reloads_.clear();
  undone_.clear();
  for (Watched& w : watched_) {
    undone_.push_back(w.identity);
    // A manager with a snapshot goes back to it; one without is cleared if it is an ICDBManager.
    if (w.snapshot) {
      w.snapshot->RestoreSnapshot();
    } else if (ComPtr<ICDBManager> manager;
               SUCCEEDED(w.identity->QueryInterface(ICDBManager::iid, manager.put_void())) && manager) {
      manager->Clear();
    }
  }
  watched_.clear();
}

HRESULT StoreUnit::abandon(HRESULT hr) {
  if (!active_) return hr;
  // Cleared before the calls below, so that a second abandon, from the destructor for example,
  // returns at once.
  active_ = false;
  leave();
  if (started_operation_) edit_->AbortEditOperation();
  if (started_editing_) edit_->StopEditing(VARIANT_FALSE);
  started_operation_ = started_editing_ = false;
  undo_in_memory();
  return hr;
}

HRESULT StoreUnit::finish() {
  if (!active_) return E_UNEXPECTED;
  leave();
  if (started_operation_) {
    // On failure started_operation_ is still set, so abandon aborts the operation as well as
    // closing the session.
    if (HRESULT hr = edit_->StopEditOperation(); FAILED(hr)) return abandon(hr);
    started_operation_ = false;
  }
  if (started_editing_) {
    if (HRESULT hr = save_edits(workspace_.get(), edit_.get()); FAILED(hr)) {
      // Nothing was saved: what is still being edited is discarded.
      VARIANT_BOOL still = VARIANT_FALSE;
      if (SUCCEEDED(edit_->IsBeingEdited(&still)) && still == VARIANT_TRUE) edit_->StopEditing(VARIANT_FALSE);
      started_editing_ = false;
      active_ = false;
      undo_in_memory();
      return hr;
    }
    started_editing_ = false;
  }
  active_ = false;
  for (Watched& w : watched_)
    if (w.snapshot) w.snapshot->DropSnapshot();
  watched_.clear();
  // Moved out before running, so a reload that uses this unit again cannot change the list being
  // walked.
  std::vector<Reload> reloads = std::move(reloads_);
  reloads_.clear();
  for (Reload& r : reloads) r.run();
  return S_OK;
}

void OwedStores::keep_after(const StoreUnit& unit, const std::function<bool(IUnknown*)>& skip) {
  for (const ComPtr<IUnknown>& m : unit.undone()) {
    if (skip && skip(m.get())) continue;
    ComPtr<ICDBPendingWork> work;
    VARIANT_BOOL pending = VARIANT_FALSE;
    // Asked after the undo, so this is the work left in the manager once its state was restored or
    // cleared.
    if (FAILED(m->QueryInterface(ICDBPendingWork::iid, work.put_void())) || !work ||
        FAILED(work->get_HasPendingWork(&pending)) || pending == VARIANT_FALSE)
      continue;
    ComPtr<IComponent> component;
    if (FAILED(m->QueryInterface(IComponent::iid, component.put_void())) || !component) continue;
    bool known = false;
    for (const ComPtr<IComponent>& o : owed_) known = known || orvane::com::same_object(o.get(), component.get());
    if (!known) owed_.push_back(component);
  }
}

HRESULT OwedStores::store(StoreUnit& unit) {
  while (!owed_.empty()) {
    ComPtr<IComponent> manager = owed_.front();
    if (HRESULT hr = unit.watch(manager.get()); FAILED(hr)) return hr;
    if (HRESULT hr = manager->Store(); FAILED(hr)) return hr;
    // Removed only after its Store succeeded: on a failure this manager and those behind it stay
    // owed for another call.
    owed_.erase(owed_.begin());
  }
  return S_OK;
}

}  // namespace drav::cdb
