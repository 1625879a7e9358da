// Store, cancel and refresh of the catalog environment (see
// PCatEnvironment.h).
//
// Store saves the working state, then refreshes every manager top-down (a
// manager's refresh commits its own pending work, raising its entry
// events, in an edit operation of its own unless one is open, then
// re-reads what others changed), and last, when the product environment is
// editable, stores every manager again, top-down, inside one edit session
// and one edit operation. That last pass is the domain environments' store
// (store_managers): what it started it stops, saving; a failure aborts the
// edit operation and stops editing without saving what it started, and
// the managers stored before the failure have their work pending again.
//
// Every walk goes top-down, parents' managers first, so that a new entry's
// row is never committed before the row of its new parent.
#include "drav/catalog/environment/PCatEnvironment.h"

#include <Ondrel/framework.h>

#include "CDBEnvironmentImpl.h"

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

HRESULT CPCatEnvironment::RefreshAll(VARIANT_BOOL recycle, bool top_down) {
  if (!environment_) return S_OK;
  for (const ComPtr<IComponent>& manager : managers_in_order(top_down))
    if (HRESULT hr = manager->Refresh(recycle); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPCatEnvironment::Store() {
  if (HRESULT hr = SaveState(); FAILED(hr)) return hr;
  return StoreAll();
}

HRESULT CPCatEnvironment::StoreAll() {
  if (!environment_) return S_OK;
  if (HRESULT hr = RefreshAll(VARIANT_FALSE, true); FAILED(hr)) return hr;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  if (!workspace) return S_OK;
  VARIANT_BOOL editable = VARIANT_FALSE;
  if (HRESULT hr = environment_->get_Editable(&editable); FAILED(hr)) return hr;
  if (editable == VARIANT_FALSE) return S_OK;
  ComPtr<IProductManagerCollection> order;
  if (HRESULT hr = CoCreateInstance(CLSID_ProductManagerCollection, nullptr, CLSCTX_ALL, IProductManagerCollection::iid,
                                    order.put_void());
      FAILED(hr))
    return hr;
  for (const ComPtr<IComponent>& manager : managers_in_order(true)) {
    ComPtr<ICDBManager> m;
    if (HRESULT hr = manager->QueryInterface(ICDBManager::iid, m.put_void()); FAILED(hr)) return hr;
    if (HRESULT hr = order->Add(m.get()); FAILED(hr)) return hr;
  }
  return drav::environments::store_managers(environment_, order.get());
}

HRESULT CPCatEnvironment::Refresh(VARIANT_BOOL recycle) {
  if (HRESULT hr = RefreshLibraryUsers(recycle); FAILED(hr)) return hr;
  if (HRESULT hr = RefreshAll(recycle, true); FAILED(hr)) return hr;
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
