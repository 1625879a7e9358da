// Store, cancel and refresh of the catalog environment (see
// PCatEnvironment.h).
//
// A Store is one transaction. When the product environment is editable it
// opens its edit session and edit operation first (joining a client's
// where one is open) and then, inside them:
//   1. refreshes every manager top-down: a manager's refresh commits its
//      own pending work, raising its entry events, and re-reads what others
//      changed; a manager's commit that writes through other managers (the
//      library's counts, the extraction queries and grants of a deleted
//      entry, the entries below a deleted class) does so in the same
//      transaction;
//   2. commits every manager again, top-down, for what became pending since
//      (the refresh has read what others changed: nothing is read again);
//   3. stores the library-side managers an undone Store left pending;
//   4. drops the datasets of the classes it deleted, last;
// and then stops what it started, saving. Every manager that commits inside
// is watched by the Store's unit (StoreUnit): a failure, also of the save,
// undoes the whole transaction and leaves every manager's work pending for
// the next Store; a killed process or a lost server leaves nothing of it in
// the library. A client that holds an edit operation open decides about
// the rows itself: nothing is undone here then. Refresh writes what is
// pending the same way (step 1 alone); without an editable library each
// manager's commit runs on its own.
//
// Every walk goes top-down, parents' managers first, so that a new entry's
// row is never committed before the row of its new parent. A manager made
// during a walk (a deletion reaching the series of a class, say) is walked
// too, in its place.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <set>

#include <Ondrel/framework.h>
#include <drav/cdb/store_unit.h>

namespace drav::catalog {

using orvane::com::Bstr;
using orvane::com::ComPtr;

std::vector<ComPtr<IComponent>> CPCatEnvironment::managers_in_order(bool top_down) const {
  std::vector<std::vector<ComPtr<IComponent>>> groups(6);
  auto add = [](std::vector<ComPtr<IComponent>>& group, IComponent* manager) {
    if (manager) group.emplace_back(manager);
  };
  add(groups[0], solutions_.get());
  for (IComponent* m : std::initializer_list<IComponent*>{classes_.get(), class_versions_.get(), relationships_.get(),
                                                          entry_types_.get(), masking_rules_.get(), permissions_.get(),
                                                          dataset_links_.get(), file_links_.get()})
    add(groups[1], m);
  for (const auto& [name, m] : series_) add(groups[2], m.get());
  for (const auto& [name, m] : products_) add(groups[3], m.get());
  for (const auto& [name, m] : instances_) add(groups[4], m.get());
  for (const auto& [name, m] : aois_) add(groups[5], m.get());
  if (!top_down) std::reverse(groups.begin(), groups.end());
  std::vector<ComPtr<IComponent>> order;
  for (auto& group : groups)
    for (auto& m : group) order.push_back(std::move(m));
  return order;
}

// Each manager of the order once; the order is taken again whenever a
// manager was made meanwhile.
HRESULT CPCatEnvironment::walk(bool top_down, const std::function<HRESULT(IComponent*)>& step) {
  std::set<IComponent*> done;
  std::vector<ComPtr<IComponent>> order = managers_in_order(top_down);
  std::size_t made = managers_made_;
  for (std::size_t i = 0; i < order.size();) {
    IComponent* manager = order[i].get();
    ++i;
    if (!done.insert(manager).second) continue;
    if (HRESULT hr = step(manager); FAILED(hr)) return hr;
    if (managers_made_ != made) {
      made = managers_made_;
      order = managers_in_order(top_down);
      i = 0;
    }
  }
  return S_OK;
}

HRESULT CPCatEnvironment::RefreshAll(VARIANT_BOOL recycle, bool top_down) {
  if (!environment_) return S_OK;
  return walk(top_down, [recycle](IComponent* manager) { return manager->Refresh(recycle); });
}

HRESULT CPCatEnvironment::Store() {
  if (HRESULT hr = SaveState(); FAILED(hr)) return hr;
  return StoreAll();
}

HRESULT CPCatEnvironment::StoreAll() { return write_pending(VARIANT_FALSE, true); }

HRESULT CPCatEnvironment::write_pending(VARIANT_BOOL recycle, bool store_pass) {
  if (!environment_) return S_OK;
  ComPtr<IWorkspace> workspace;
  VARIANT_BOOL editable = VARIANT_FALSE;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  if (workspace)
    if (HRESULT hr = environment_->get_Editable(&editable); FAILED(hr)) return hr;
  // Nothing can be written: each manager re-reads what others changed.
  if (!workspace || editable == VARIANT_FALSE) return RefreshAll(recycle, true);

  drav::cdb::StoreUnit unit;
  if (HRESULT hr = unit.begin(workspace.get()); FAILED(hr)) return hr;
  ComPtr<IPCatClassDeletions> deletions;
  if (classes_) classes_->QueryInterface(IPCatClassDeletions::iid, deletions.put_void());
  if (deletions) deletions->BeginStore();
  unit_ = &unit;
  HRESULT hr = for_each_registered([&](IComponent* manager) { return unit.watch(manager); });
  if (SUCCEEDED(hr)) hr = RefreshAll(recycle, true);
  // The refresh above re-read every manager's record: this pass commits
  // what became pending since and reads no record again, so that a lock an
  // earlier commit of the Store took is held no longer than the writes.
  if (SUCCEEDED(hr) && store_pass)
    hr = walk(true, [](IComponent* manager) {
      ComPtr<ICDBManagerAdmin> admin;
      if (SUCCEEDED(manager->QueryInterface(ICDBManagerAdmin::iid, admin.put_void())) && admin) return admin->Commit();
      return manager->Store();
    });
  // What an undone Store left pending in managers that only another
  // manager's commit stores (the library's files and counts, the
  // extraction queries): written now, in this transaction.
  if (SUCCEEDED(hr)) hr = owed_.store(unit);
  if (SUCCEEDED(hr)) {
    if (!deletions && classes_) classes_->QueryInterface(IPCatClassDeletions::iid, deletions.put_void());
    if (deletions) hr = deletions->DropDeletedDatasets();
  }
  unit_ = nullptr;
  hr = FAILED(hr) ? unit.abandon(hr) : unit.finish();
  if (FAILED(hr)) {
    // Every manager has its work pending again; those the walks do not
    // reach are stored by the next Store.
    std::set<IUnknown*> walked;
    for (const ComPtr<IComponent>& m : managers_in_order(true)) walked.insert(ComPtr<IUnknown>(m).get());
    owed_.keep_after(unit, [&](IUnknown* m) { return walked.count(m) != 0; });
    if (deletions) deletions->EndStore(VARIANT_FALSE);
    return hr;
  }
  owed_.clear();
  if (deletions) deletions->EndStore(VARIANT_TRUE);
  return S_OK;
}

HRESULT CPCatEnvironment::Refresh(VARIANT_BOOL recycle) {
  if (HRESULT hr = RefreshLibraryUsers(recycle); FAILED(hr)) return hr;
  if (HRESULT hr = write_pending(recycle, false); FAILED(hr)) return hr;
  if (HRESULT hr = ResolveGrantedUsers(); FAILED(hr)) return hr;
  current_class_version_ = nullptr;
  current_entry_ = nullptr;
  return S_OK;
}

// Reaches every registered manager, those of forgotten classes too.
HRESULT CPCatEnvironment::Cancel() {
  if (!environment_) return S_OK;
  if (HRESULT hr = for_each_registered(&IComponent::Cancel); FAILED(hr)) return hr;
  if (HRESULT hr = RestoreCurrentClassVersion(); FAILED(hr)) return hr;
  return RestoreCurrentPCatEntry();
}

}  // namespace drav::catalog
