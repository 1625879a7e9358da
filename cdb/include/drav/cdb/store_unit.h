// One transaction over the commits of several managers, so that a store
// which writes through other managers (an environment's Store of all its
// managers, a deletion that takes an entry's grants and extraction queries
// with it) is whole or absent: on both backends an edit session is one
// database transaction, which a failure, a killed process or a lost server
// undoes whole.
//
//   StoreUnit unit;
//   if (HRESULT hr = unit.begin(workspace); FAILED(hr)) return hr;
//   unit.watch(manager);                  // before its first commit in the unit
//   if (HRESULT hr = manager->Store(); FAILED(hr)) return unit.abandon(hr);
//   return unit.finish();
//
// begin() joins the edit session and the edit operation open on the
// workspace, and starts what is missing. What the unit started, finish()
// stops, saving, and abandon() undoes; what it did not start it leaves as
// it is: with an edit operation of the caller's, the caller decides about
// the rows, and nothing is undone here.
//
// The managers' memory follows the rows. Only where the unit can undo the
// rows (it started the edit operation) does watch() take a manager's
// snapshot (ICDBManagerSnapshot), once per manager; after abandon() every
// watched manager has the work its undone commits wrote pending again, so
// that the next store writes it, and a manager without snapshots has its
// cache cleared (it reads its table again). A unit that goes without
// finish() or abandon() is abandoned.
//
// Every manager of the table layer that commits on the unit's workspace
// while the unit is open is watched by it before its commit writes
// (CCDBManagerImpl asks enclosing()), so that a store reaching a manager
// nobody named beforehand (the library's file manager through a count, the
// extraction queries through a deletion) is undone whole as well. The open
// units that can undo are kept per thread, innermost last: a unit belongs
// to the thread that began it, as its managers do.
//
// A manager whose commit in the unit wrote its tool-version record holds
// that record locked until the unit saves. Its reload of other writers'
// rows (a Refresh that found the record moved) then waits for the save
// (reload_after_save) where the unit's finish() saves: the lock is held
// for the writes alone, and the reload reads after the save what was
// committed until then, which is never less than it would read inside.
#pragma once

#include <functional>
#include <vector>

#include <Ondrel/cdb.h>

#include "drav/cdb/admin.h"
#include <orvane/com/ptr.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::cdb {

// Stops editing, saving. A save that answers 0x80041105 (the edited version
// moved on) reconciles the version with itself, its conflicts not looked
// at, and saves once more. Error information the platform leaves after a
// failed save is dropped.
HRESULT save_edits(IWorkspace* workspace, IWorkspaceEdit* edit);

class StoreUnit {
 public:
  StoreUnit() = default;
  StoreUnit(const StoreUnit&) = delete;
  StoreUnit& operator=(const StoreUnit&) = delete;
  ~StoreUnit();

  // Joins or starts editing (without undo) and an edit operation on the
  // workspace; E_POINTER for a workspace that cannot be edited. A failure
  // leaves nothing started.
  HRESULT begin(IWorkspace* workspace);
  // Whether the unit started the edit operation: only then can it undo.
  bool undoable() const { return started_operation_; }
  // Whether begin() succeeded and neither finish() nor abandon() ran.
  bool active() const { return active_; }

  // Takes the manager's snapshot when the unit can undo (see above); a
  // manager already watched is not taken again. Null is passed over.
  HRESULT watch(IUnknown* manager);
  bool watches(IUnknown* manager) const;

  // Where finish() saves (the unit started editing and can undo): keeps
  // `reload` to run once the save succeeded, after the watched managers'
  // snapshots are dropped, in the order given; one per manager (a later
  // one for the same manager is dropped). A unit that is undone or fails
  // its save drops them, as the managers' snapshots then bring back the
  // stamps a Refresh reloads after. False where the unit does not save:
  // the caller reloads at once.
  bool reload_after_save(IUnknown* manager, std::function<void()> reload);

  // Stops what the unit started, saving, and ends the watched managers'
  // snapshots. A failed save discards the unsaved edits and leaves the
  // managers as abandon() does.
  HRESULT finish();
  // Undoes what the unit started and puts the watched managers' work back
  // as pending; returns hr.
  HRESULT abandon(HRESULT hr);

  // The innermost unit of this thread that can undo and edits this
  // workspace (the same object), or null.
  static StoreUnit* enclosing(IWorkspace* workspace);

  // After an abandon: the managers it watched, for a caller that must store
  // again those nothing else stores (they may have work pending from the
  // undone unit also when their own commit never ran to the end).
  const std::vector<orvane::com::ComPtr<IUnknown>>& undone() const { return undone_; }

 private:
  void undo_in_memory();
  void leave();

  orvane::com::ComPtr<IWorkspace> workspace_;
  orvane::com::ComPtr<IWorkspaceEdit> edit_;
  bool active_ = false;
  bool started_editing_ = false;
  bool started_operation_ = false;
  struct Watched {
    orvane::com::ComPtr<IUnknown> identity;
    orvane::com::ComPtr<ICDBManagerSnapshot> snapshot;  // null: cleared instead
  };
  std::vector<Watched> watched_;
  std::vector<orvane::com::ComPtr<IUnknown>> undone_;
  struct Reload {
    orvane::com::ComPtr<IUnknown> identity;
    std::function<void()> run;
  };
  std::vector<Reload> reloads_;
};

// The managers an undone unit left with work pending that nothing but a
// commit writing through them stores (the library's counts, extraction
// queries): the next unit of whoever wrote through them stores them.
class OwedStores {
 public:
  // After an abandoned unit: the managers it undid that have work pending,
  // but those `skip` names (the ones the owner stores anyway).
  void keep_after(const StoreUnit& unit, const std::function<bool(IUnknown*)>& skip = {});
  // Stores them inside `unit`; the first failure is returned and what was
  // not stored stays owed.
  HRESULT store(StoreUnit& unit);
  bool empty() const { return owed_.empty(); }
  void clear() { owed_.clear(); }

 private:
  std::vector<orvane::com::ComPtr<IComponent>> owed_;
};

// Runs `body` as one transaction on the workspace: in a unit of its own
// (which the managers committing inside join), or in the enclosing edit
// operation. What an earlier undone run left owed is stored after the
// body, inside; after an undone run, the managers it wrote through are
// owed, but those `redone` names (the owner itself, and managers whose
// part the body writes again by itself). A failing body undoes what the
// unit started and is returned; so is a failing save.
template <typename Body>
HRESULT in_one_transaction(IWorkspace* workspace, Body&& body, OwedStores* owed = nullptr,
                           const std::function<bool(IUnknown*)>& redone = {}) {
  StoreUnit unit;
  if (HRESULT hr = unit.begin(workspace); FAILED(hr)) return hr;
  HRESULT hr = body();
  if (SUCCEEDED(hr) && owed) hr = owed->store(unit);
  if (SUCCEEDED(hr)) {
    const HRESULT finished = unit.finish();
    if (SUCCEEDED(finished)) return hr;
    hr = finished;
  } else {
    unit.abandon(hr);
  }
  if (owed) owed->keep_after(unit, redone);
  return hr;
}

}  // namespace drav::cdb
