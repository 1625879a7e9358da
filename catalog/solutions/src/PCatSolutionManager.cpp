// CPCatSolutionManager: the solutions of PCAT_SOLUTION (see PCatSolutionManager.h).
#include "drav/catalog/solutions/PCatSolutionManager.h"

#include <drav/files/makers.h>

#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/solutions/level_routines.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

CPCatSolutionManager::CPCatSolutionManager() {
  // New names are checked against the table inside the commit's session,
  // under the lock every commit of the table takes (see ManagerCore).
  core_.check_before_insertions_ = [this] {
    return refuse_names_stored_elsewhere(core_, false, kProgID, IPCatSolutionManager::iid);
  };
  set_identity(u"PCatSolutionManager", false);
  preload_all_ = VARIANT_TRUE;
}

HRESULT CPCatSolutionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", IPCatSolutionManager::iid);
  return InitializeForClass(nullptr, nullptr, environment, nullptr);
}

HRESULT CPCatSolutionManager::Cancel() {
  // The noted counts go together with the pending rows. Otherwise the next Commit would move the
  // count of a spatial reference for a change that was given up.
  references_.clear();
  return Base::Cancel();
}

// The rows first, then the counts of the spatial references they name.
// The rows and the counts they move, in one transaction.
HRESULT CPCatSolutionManager::Commit() {
  // Count changes alone are enough to open the transaction, even with no row pending. With
  // neither, the base commit still runs, but without the outer transaction.
  if (!core_.pending() && references_.empty()) return Base::Commit();
  return InOneTransaction([&]() -> HRESULT {
    if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
    return references_.apply(core_.environment(), core_);
  });
}

HRESULT CPCatSolutionManager::LookupById(IUID* id, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatSolution> solution;
  // GetSolutionById answers S_FALSE with a null pointer for an unknown or hidden solution, so only
  // S_OK may go on to the call below.
  if (HRESULT hr = GetSolutionById(id, solution.put()); hr != S_OK) return hr;
  return solution->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

// The parent is left unnamed because it plays no part: solutions are looked up by name alone, and
// GetSolutionByName passes a null parent to the search.
HRESULT CPCatSolutionManager::LookupByName(BSTR name, IPCatEntry*, IPCatEntry** out) {
  *out = nullptr;
  ComPtr<IPCatSolution> solution;
  if (HRESULT hr = GetSolutionByName(name, solution.put()); hr != S_OK) return hr;
  return solution->QueryInterface(IPCatEntry::iid, reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------- IPCatSolutionManager

HRESULT CPCatSolutionManager::GetSolutionById(IUID* id, IPCatSolution** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatSolutionManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  // Only a real failure of the cache is returned as an error. An id that is not cached gives
  // S_FALSE, as do an object of another type and a hidden solution further down.
  if (hr != S_OK || !cached) return FAILED(hr) ? hr : S_FALSE;
  ComPtr<IPCatSolution> solution;
  if (FAILED(cached->QueryInterface(IPCatSolution::iid, solution.put_void())) || !solution) return S_FALSE;
  if (!IsEntryVisibleToCurrentUser(solution.get())) return S_FALSE;
  *out = solution.detach();
  return S_OK;
}

HRESULT CPCatSolutionManager::GetSolutionByName(BSTR name, IPCatSolution** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatSolutionManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<IPCatEntry> found;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = FindEntryByName(name, nullptr, found.put(), row.put()); FAILED(hr)) return hr;
  // The visibility test runs on the entry before it is handed out, so a name taken by a hidden
  // solution looks the same to the caller as a free one.
  if (!found || !IsEntryVisibleToCurrentUser(found.get())) return S_FALSE;
  return found->QueryInterface(IPCatSolution::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatSolutionManager::GetAll(IPCatSolutionCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSolutionCollection is NULL", IPCatSolutionManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  return list_visible<CPCatSolutionCollection, IPCatSolution, IPCatSolutionCollectionAdmin>(*this, core_, out);
}

HRESULT CPCatSolutionManager::CreateSolution(BSTR name, BSTR description, VARIANT_BOOL visible,
                                             ICKBSpatialRef* spatial_ref, IPCatSolution** out) {
  if (!out) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatSolutionManager::iid);
  *out = nullptr;
  if (HRESULT hr = EnsureTableOpen(); FAILED(hr)) return hr;
  ComPtr<CPCatSolution> solution = orvane::com::make_object<CPCatSolution>();
  if (!solution) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  // core_.table() is usable only after EnsureTableOpen has succeeded, so the two must stay in this
  // order.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr =
          solution->InitNewSolution(name, description, visible, spatial_ref, this, core_.environment(), row.get());
      FAILED(hr)) {
    // A solution that could not be made whole is not created: it leaves
    // neither a row at the next Store nor a name taken.
    std::u16string key;
    // The failure may come before the solution has a key or has entered the cache, and then there
    // is nothing to take back. The result of DeleteObject is ignored so that the caller sees why
    // the creation failed.
    if (drav::cdb::object_key(solution.get(), key) == S_OK && core_.is_cached(key)) DeleteObject(solution.get());
    return hr;
  }
  return solution->QueryInterface(IPCatSolution::iid, reinterpret_cast<void**>(out));
}

HRESULT CPCatSolutionManager::DeleteSolution(VARIANT_BOOL descendants, IPCatSolution* solution, ITrackCancel* tracker) {
  if (!solution) return fail(E_POINTER, "Output IPCatSolution is NULL", IPCatSolutionManager::iid);
  ComPtr<IPCatClassCollection> classes;
  if (HRESULT hr = solution->get_RelatedClasses(classes.put()); FAILED(hr)) return hr;
  // The classes go first, each through the solution and with the same flag, so the request reaches
  // the levels below. If one of them fails, the solution itself is not deleted.
  const HRESULT children = delete_children<IPCatClass>(classes.get(), descendants, [&](IPCatClass* klass) {
    return solution->DeleteClass(descendants, klass, tracker);
  });
  if (FAILED(children)) return children;
  // S_FALSE means that classes exist and descendants was VARIANT_FALSE. Nothing has been deleted
  // at this point, and the caller gets E_FAIL with the reason.
  if (children == S_FALSE)
    return fail(E_FAIL, "The solution has classes: delete it with its descendants, or delete its classes first",
                IPCatSolutionManager::iid);
  // The reference of its AOI spatial reference goes with the Store that
  // deletes the row.
  ComPtr<ICKBSpatialRef> spatial_ref;
  // The reference is read before the deletion, while the solution can still give it. S_FALSE is
  // not a failure here: a reference that cannot be resolved leaves the pointer null and does not
  // block the deletion.
  if (HRESULT hr = solution->get_AOISpatialRef(spatial_ref.put()); FAILED(hr)) return hr;
  // The count change is noted only after this succeeds. It stays in references_ until Commit
  // applies it in the transaction that removes the row, or until Cancel clears it.
  if (HRESULT hr = DeleteObject(solution); FAILED(hr)) return hr;
  // Its grants go with the Store that deletes it (the catalog manager
  // base's commit).
  return references_.note(solution, spatial_ref.get(), -1);
}

// ---------------------------------------------------------------- schema

HRESULT CPCatSolutionManager::UpgradeSteps(IWorkspace* workspace, ICDBToolVersion* recorded) {
  // With no recorded version both steps run, the standard fields before the storage fields.
  if (!recorded) {
    if (HRESULT hr = UpgradeStandardFields(workspace); FAILED(hr)) return hr;
    return UpgradeStorageFields(workspace);
  }
  Bstr version;
  if (HRESULT hr = recorded->GetVersionString(version.put()); FAILED(hr)) return hr;
  if (version.view() == u"92.640.2.0" || version.view() == u"92.640.3.0") return UpgradeStorageFields(workspace);
  return S_OK;
}

HRESULT CPCatSolutionManager::UpgradeStandardFields(IWorkspace* workspace) {
  return AddStandardFields(workspace, Bstr(u"PCAT_SOLUTION"), VARIANT_FALSE);
}

HRESULT CPCatSolutionManager::UpgradeStorageFields(IWorkspace* workspace) {
  ComPtr<IField> network;
  if (HRESULT hr = drav::library::CreateBoolDomainField(workspace, Bstr(u"UsesNetworkStorage"), network.put());
      FAILED(hr))
    return hr;
  // The helper gives a plain IField, so the editing interface has to be asked for before the
  // domain can be fixed. The pointer is null if the field does not offer it.
  if (ComPtr<IFieldEdit> edit(network); !edit) {
    return E_NOINTERFACE;
  } else if (HRESULT hr = edit->put_DomainFixed(VARIANT_TRUE); FAILED(hr)) {
    return hr;
  }
  ComPtr<IFieldEdit> path;
  if (HRESULT hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER, IFieldEdit::iid, path.put_void());
      FAILED(hr))
    return hr;
  // CPCatSolution looks this column up as FILESTORAGEPATH, and the network flag as
  // USESNETWORKSTORAGE. A rename here has to be made there too.
  if (HRESULT hr = path->put_Name(Bstr(u"FileStoragePath")); FAILED(hr)) return hr;
  if (HRESULT hr = path->put_Type(halvexFieldTypeString); FAILED(hr)) return hr;
  if (HRESULT hr = path->put_Editable(VARIANT_TRUE); FAILED(hr)) return hr;
  ComPtr<IFieldsEdit> fields;
  if (HRESULT hr = CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IFieldsEdit::iid, fields.put_void());
      FAILED(hr))
    return hr;
  // Both fields are collected in one set, so a single AddMissingFields call at the end handles
  // them. Until then only the field objects have been put together here, and a failure on the way
  // returns before that call.
  if (HRESULT hr = fields->AddField(network.get()); FAILED(hr)) return hr;
  if (HRESULT hr = fields->AddField(static_cast<IField*>(path.get())); FAILED(hr)) return hr;
  // AddMissingFields takes the reading interface, so the set built through IFieldsEdit is asked
  // for its IFields side.
  ComPtr<IFields> list(fields);
  return AddMissingFields(list.get(), Bstr(u"PCat_Solution"), VARIANT_FALSE, workspace);
}

}  // namespace drav::catalog
