// The reference changes of catalog entries, applied with their Store.
#include "drav/catalog/solutions/pending_references.h"

#include <map>

#include <drav/cdb/admin.h>
#include <drav/cdb/library_managers.h>

namespace drav::catalog {

using drav::cdb::ComPtr;

HRESULT PendingReferences::note(ICDBObject* owner, IUnknown* target, LONG delta) {
  if (!owner) return E_POINTER;
  if (!target || delta == 0) return S_OK;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(owner, key); FAILED(hr)) return hr;
  // Kept by the object's identity, so that two notes on one target net out.
  ComPtr<IUnknown> identity;
  if (HRESULT hr = target->QueryInterface(IUnknown::iid, identity.put_void()); FAILED(hr)) return hr;
  changes_.push_back({std::move(key), std::move(identity), delta});
  return S_OK;
}

HRESULT PendingReferences::apply(IProductEnvironment* environment, const drav::cdb::ManagerCore& core) {
  if (changes_.empty()) return S_OK;
  auto pending = [&](const std::u16string& key) { return core.is_pending(key); };
  std::map<IUnknown*, LONG> net;
  // The applied changes hold their targets alive until they are counted.
  std::vector<Change> kept, applied;
  for (Change& c : changes_) {
    if (pending(c.owner)) {
      kept.push_back(std::move(c));
      continue;
    }
    net[c.target.get()] += c.delta;
    applied.push_back(std::move(c));
  }
  changes_ = std::move(kept);
  bool files = false, spatial_refs = false;
  HRESULT first = S_OK;
  for (auto [target, delta] : net) {
    if (delta == 0) continue;
    ComPtr<ICDBReferencedObject> counted;
    if (FAILED(target->QueryInterface(ICDBReferencedObject::iid, counted.put_void())) || !counted) {
      if (SUCCEEDED(first)) first = E_POINTER;
      continue;
    }
    if (ComPtr<ICKBSpatialRef> sr; SUCCEEDED(target->QueryInterface(ICKBSpatialRef::iid, sr.put_void())) && sr)
      spatial_refs = true;
    else
      files = true;
    for (LONG n = delta; n != 0; n += n > 0 ? -1 : 1) {
      const HRESULT hr = n > 0 ? counted->AddReference() : counted->RemoveReference();
      if (FAILED(hr)) {
        if (SUCCEEDED(first)) first = hr;
        break;
      }
    }
  }
  // The counts changed in the library's managers: their Store writes them
  // (inside the catalog's edit session when the catalog stores everything).
  if (spatial_refs) {
    ComPtr<ICKBSpatialRefManager> manager;
    HRESULT hr = drav::cdb::library_manager(environment, &IPLEnvironment::get_CKBSpatialRefManager, manager);
    if (SUCCEEDED(hr)) hr = manager->Store();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  if (files) {
    ComPtr<ICKBFileManager> manager;
    HRESULT hr = drav::cdb::library_manager(environment, &IPLEnvironment::get_CKBFileManager, manager);
    if (SUCCEEDED(hr)) hr = manager->Store();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

HRESULT note_reference(ICDBManager* manager, ICDBObject* owner, IUnknown* target, LONG delta) {
  if (!target || delta == 0) return S_OK;
  if (!manager) return E_POINTER;
  ComPtr<IPCatPendingReferences> ledger;
  if (FAILED(manager->QueryInterface(IPCatPendingReferences::iid, ledger.put_void())) || !ledger) return E_NOINTERFACE;
  return ledger->NoteReference(owner, target, delta);
}

}  // namespace drav::catalog
