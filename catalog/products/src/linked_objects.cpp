// Fetching linked objects, and the work a products or instances commit owes
// besides its rows: reference counts and extraction-query deletions.
#include "drav/catalog/products/linked_objects.h"

#include <drav/cdb/admin.h>
#include <drav/cdb/library_managers.h>

#include "drav/catalog/name_rules.h"
#include "drav/catalog/products/PCatLevelManagerImpl.h"

namespace drav::catalog {

namespace {

// Resolves links to other objects when they are first needed and settles what a commit owes. Each
// link keeps an id and, once found, the object; the fetchers share one step and differ in where
// the manager comes from, the catalog for entry types and the library environment for the rest.
// Counts are changed in the managers first and stored afterwards, one Store per manager touched.
// Both the owed counts and the list of entries shrink only as work succeeds, so a failed item is
// still there for another call.
template <typename Obj, typename M>
HRESULT fetch(Link<Obj>& link, M* manager, HRESULT (M::*get)(IUID*, Obj**)) {
  ComPtr<Obj> found;
  if (HRESULT hr = (manager->*get)(link.id.get(), found.put()); FAILED(hr)) return hr;
  link.object = std::move(found);  // none: asked again on the next use
  return S_OK;
}

// M is deduced from both member pointers, so a getter and a look-up that belong to different
// managers do not compile together.
template <typename Obj, typename M>
HRESULT fetch_from_library(IProductEnvironment* environment, Link<Obj>& link, HRESULT (IPLEnvironment::*getter)(M**),
                           HRESULT (M::*get)(IUID*, Obj**)) {
  // A link already resolved, or one without an id, costs no manager look-up. S_OK therefore does
  // not promise an object; callers must test link.object.
  if (link.object || !link.id) return S_OK;
  ComPtr<M> manager;
  if (HRESULT hr = drav::cdb::library_manager(environment, getter, manager); FAILED(hr)) return hr;
  return fetch(link, manager.get(), get);
}

// One count more or less, `times` times, on the library object of a key;
// the manager is noted for its Store. S_FALSE for a key the library does
// not know.
template <typename Obj, typename M>
HRESULT change_count(IProductEnvironment* environment, HRESULT (IPLEnvironment::*getter)(M**),
                     HRESULT (M::*get)(IUID*, Obj**), const std::u16string& key, int delta,
                     std::vector<ComPtr<IComponent>>& touched) {
  ComPtr<M> manager;
  if (HRESULT hr = drav::cdb::library_manager(environment, getter, manager); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = drav::cdb::new_uid(key, id); FAILED(hr)) return hr;
  ComPtr<Obj> object;
  if (HRESULT hr = (manager.get()->*get)(id.get(), object.put()); FAILED(hr)) return hr;
  // S_FALSE passes the FAILED test in settle, which then erases the delta, so a key the library no
  // longer knows is not retried at every commit.
  if (!object) return S_FALSE;
  ComPtr<ICDBReferencedObject> counted;
  if (FAILED(object->QueryInterface(ICDBReferencedObject::iid, counted.put_void())) || !counted) return E_NOINTERFACE;
  // The sign picks the call and the size the number of calls: -2 gives two RemoveReference calls,
  // 1 gives one AddReference, and 0 gives none.
  for (int i = 0; i < (delta < 0 ? -delta : delta); ++i)
    if (HRESULT hr = delta < 0 ? counted->RemoveReference() : counted->AddReference(); FAILED(hr)) return hr;
  ComPtr<IComponent> component;
  if (FAILED(manager->QueryInterface(IComponent::iid, component.put_void())) || !component) return E_NOINTERFACE;
  // Managers are compared by their IComponent pointer and noted once. Moving an instance from
  // spatial reference A to B owes -1 and 1, both to the same manager, which then gets a single
  // Store.
  for (const ComPtr<IComponent>& c : touched)
    if (c.get() == component.get()) return S_OK;
  touched.push_back(std::move(component));
  return S_OK;
}

}  // namespace

HRESULT check_new_name(ICDBManager* manager, IProductEnvironment* environment, pcatEntryLevel level, BSTR name,
                       std::u16string_view progid, REFIID iid) {
  if (!environment) return E_POINTER;
  // A plain pointer: no reference is taken or released here.
  IPCatEnvironment* catalog = nullptr;
  if (HRESULT hr = catalog_of(manager, environment, catalog); FAILED(hr)) return hr;
  ComPtr<IPCatUtils> utils;
  if (!catalog || FAILED(catalog->QueryInterface(IPCatUtils::iid, utils.put_void())) || !utils) return E_POINTER;
  VARIANT_BOOL valid = VARIANT_TRUE;
  if (HRESULT hr = utils->IsNameValid(level, name, &valid); FAILED(hr)) return hr;
  if (valid != VARIANT_FALSE) return S_OK;
  // The text is built from the name, so it can point at the offending character: for a line feed
  // after "Sheet" it gives U+000A at position 6, counted from 1.
  return drav::cdb::report(E_INVALIDARG, name_refusal(orvane::com::bstr_view(name)), progid, iid);
}

HRESULT fetch_entry_type(IPCatEnvironment* catalog, Link<IPCatEntryType>& link) {
  // Checked before the catalog, so a resolved or empty link succeeds even with a null catalog.
  if (link.object || !link.id) return S_OK;
  if (!catalog) return E_POINTER;
  ComPtr<IPCatEntryTypeManager> types;
  if (HRESULT hr = catalog->get_PCatEntryTypeManager(types.put()); FAILED(hr)) return hr;
  if (!types) return E_POINTER;
  return fetch(link, types.get(), &IPCatEntryTypeManager::GetEntryType);
}

HRESULT fetch_spatial_ref(IProductEnvironment* environment, Link<ICKBSpatialRef>& link) {
  return fetch_from_library(environment, link, &IPLEnvironment::get_CKBSpatialRefManager,
                            &ICKBSpatialRefManager::GetSpatialRef);
}

HRESULT fetch_database(IProductEnvironment* environment, Link<ICKBDatabase>& link) {
  return fetch_from_library(environment, link, &IPLEnvironment::get_CKBDatabaseManager,
                            &ICKBDatabaseManager::GetDatabase);
}

HRESULT fetch_file(IProductEnvironment* environment, Link<ICKBFile>& link) {
  return fetch_from_library(environment, link, &IPLEnvironment::get_CKBFileManager, &ICKBFileManager::GetFile);
}

HRESULT OwedCounts::settle(IProductEnvironment* environment) {
  // With nothing owed the environment is not used at all.
  if (deltas_.empty()) return S_OK;
  std::vector<ComPtr<IComponent>> touched;
  HRESULT first = S_OK;
  for (auto it = deltas_.begin(); it != deltas_.end();) {
    // Both names refer into the map's node, so they must not be used once the entry is erased.
    const auto& [kind, key] = it->first;
    HRESULT hr = S_OK;
    switch (kind) {
      case CountedKind::file:
        hr = change_count(environment, &IPLEnvironment::get_CKBFileManager, &ICKBFileManager::GetFile, key, it->second,
                          touched);
        break;
      case CountedKind::database:
        hr = change_count(environment, &IPLEnvironment::get_CKBDatabaseManager, &ICKBDatabaseManager::GetDatabase, key,
                          it->second, touched);
        break;
      case CountedKind::spatial_ref:
        hr = change_count(environment, &IPLEnvironment::get_CKBSpatialRefManager, &ICKBSpatialRefManager::GetSpatialRef,
                          key, it->second, touched);
        break;
    }
    if (FAILED(hr)) {
      // Still owed: the next commit tries again.
      first = hr;
      // Leaves the loop, not the method. With three deltas and a failure on the second, the first
      // is gone from the map, the second and third stay, and the manager of the first is still
      // stored below.
      break;
    }
    // Erased as soon as it is applied, or the next commit would count it twice; erase hands back
    // the next position, which is why the loop header has no increment.
    it = deltas_.erase(it);
  }
  // A manager whose Store fails keeps its changed counts for its next Store.
  for (const ComPtr<IComponent>& manager : touched)
    if (HRESULT hr = manager->Store(); FAILED(hr) && SUCCEEDED(first)) first = hr;
  return first;
}

HRESULT extraction_environment(IProductEnvironment* environment, ComPtr<IPNEnvironment>& out) {
  // Cleared first, so a failure never leaves the caller with an earlier environment.
  out = nullptr;
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PNEnvironment"), component.put()); FAILED(hr)) return hr;
  if (!component || FAILED(component->QueryInterface(IPNEnvironment::iid, out.put_void())) || !out) return E_POINTER;
  return S_OK;
}

HRESULT delete_extraction_queries(IProductEnvironment* environment, std::vector<ComPtr<IPCatEntry>>& entries) {
  ComPtr<IPNEnvironment> extraction;
  if (HRESULT hr = extraction_environment(environment, extraction); FAILED(hr)) return hr;
  ComPtr<IPNExtractionQueryManager> queries;
  if (HRESULT hr = extraction->get_PNExtractionQueryManager(queries.put()); FAILED(hr)) return hr;
  if (!queries) return E_POINTER;
  // An entry is popped only after its queries are deleted. With A, B and C, where B fails, C is
  // gone from the caller's list and A and B remain for another call.
  while (!entries.empty()) {
    if (HRESULT hr = queries->DeleteExtractionQueriesByEntry(entries.back().get()); FAILED(hr)) return hr;
    entries.pop_back();
  }
  // Reached with an empty list too, so a call after a failed Store has no entries left to work
  // through but still tries the Store again.
  return queries->Store();
}

}  // namespace drav::catalog
