// Entry-file links, their collection and their manager.
#include "drav/catalog/relationships/PCatEntryFileRelationship.h"

#include <Ondrel/framework.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "link_ends.h"

namespace drav::catalog {

namespace {

HRESULT library_of(IProductEnvironment* environment, ComPtr<IPLEnvironment>& out) {
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PLEnvironment"), component.put()); FAILED(hr)) return hr;
  out = ComPtr<IPLEnvironment>(component);
  return out ? S_OK : E_POINTER;
}

}  // namespace

// ---------------------------------------------------------------- the link

HRESULT CPCatEntryFileRelationship::ResolveEnvironments() {
  if (!environment_) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment_->FindComponentByName(Bstr(u"PCatEnvironment"), component.put()); FAILED(hr)) return hr;
  catalog_ = ComPtr<IPCatEnvironment>(component);
  if (!files_) {
    ComPtr<IPLEnvironment> library;
    if (HRESULT hr = library_of(environment_, library); FAILED(hr)) return hr;
    if (HRESULT hr = library->get_CKBFileManager(files_.put()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CPCatEntryFileRelationship::ledger(ComPtr<IPCatFileReferenceLedger>& out) {
  if (!manager_) return E_POINTER;
  manager_->QueryInterface(IPCatFileReferenceLedger::iid, out.put_void());
  return out ? S_OK : E_POINTER;
}

HRESULT CPCatEntryFileRelationship::get_Entry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatEntryFileRelationship::iid);
  return object_at_end(
      origin_.get(), entry_, out, [this] { return ResolveEnvironments(); },
      [this](IUID* id, IPCatEntry** found) { return catalog_ ? catalog_->GetPCatEntryById(id, found) : E_POINTER; });
}

HRESULT CPCatEntryFileRelationship::put_Entry(IPCatEntry* entry) {
  if (!entry) return E_POINTER;
  entry_ = entry;
  ComPtr<IUID> id;
  if (HRESULT hr = entry->get_ID(id.put()); FAILED(hr)) return hr;
  return put_OriginID(id.get());
}

HRESULT CPCatEntryFileRelationship::get_CKBFile(ICKBFile** out) {
  if (!out) return fail(E_POINTER, "The input pointer is NULL", IPCatEntryFileRelationship::iid);
  return object_at_end(
      destination_.get(), file_, out, [this] { return ResolveEnvironments(); },
      [this](IUID* id, ICKBFile** found) { return files_ ? files_->GetFile(id, found) : E_POINTER; });
}

// The reference moves from the file the link names now (resolved from
// DestID, so that a link whose file was never read gives its old file's
// reference back) to the new one.
HRESULT CPCatEntryFileRelationship::put_CKBFile(ICKBFile* file) {
  if (!file) return E_POINTER;
  ComPtr<IPCatFileReferenceLedger> counts;
  if (HRESULT hr = ledger(counts); FAILED(hr)) return hr;
  ComPtr<ICKBFile> previous;
  if (destination_)
    if (HRESULT hr = get_CKBFile(previous.put()); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = file->get_ID(id.put()); FAILED(hr)) return hr;
  if (HRESULT hr = put_DestID(id.get()); FAILED(hr)) return hr;
  file_ = file;
  if (previous)
    if (HRESULT hr = counts->NoteFileReference(previous.get(), -1); FAILED(hr)) return hr;
  return counts->NoteFileReference(file, +1);
}

// ---------------------------------------------------------------- the manager

HRESULT CPCatEntryFileRelationshipManager::Initialize(IProductEnvironment* environment) {
  if (!environment)
    return fail(E_POINTER, "Output IProductEnvironment is NULL", IPCatEntryFileRelationshipManager::iid);
  ComPtr<IPLEnvironment> library;
  if (HRESULT hr = library_of(environment, library); FAILED(hr)) return hr;
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = library->get_CKBFileManager(files.put()); FAILED(hr)) return hr;
  ComPtr<ICDBManager> destination(files);
  if (HRESULT hr = InitializeRelManager(this, destination.get(), this, environment, nullptr); FAILED(hr)) return hr;
  files_ = files;
  return S_OK;
}

HRESULT CPCatEntryFileRelationshipManager::NoteFileReference(ICKBFile* file, LONG change) {
  if (!file) return E_POINTER;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(file, key); FAILED(hr)) return hr;
  Change& pending = references_[key];
  pending.file = file;
  pending.count += change;
  if (pending.count == 0) references_.erase(key);
  return S_OK;
}

LONG CPCatEntryFileRelationshipManager::PendingReferenceChange(ICKBFile* file) const {
  std::u16string key;
  if (!file || FAILED(drav::cdb::object_key(file, key))) return 0;
  auto it = references_.find(key);
  return it == references_.end() ? 0 : it->second.count;
}

// The links and the counts they move, in one transaction.
HRESULT CPCatEntryFileRelationshipManager::Commit() {
  if (!core_.pending() && references_.empty()) return Base::Commit();
  auto body = [&]() -> HRESULT {
    if (HRESULT hr = Base::Commit(); FAILED(hr)) return hr;
    return ApplyReferenceChanges();
  };
  ComPtr<IWorkspace> workspace;
  if (!core_.table() || FAILED(core_.workspace_of(core_.table(), workspace.put())) || !workspace) return body();
  IUnknown* self = static_cast<IPCatEntryFileRelationshipManager*>(this);
  return drav::cdb::in_one_transaction(workspace.get(), body, &owed_stores_,
                                       [self](IUnknown* m) { return orvane::com::same_object(m, self); });
}

// Each file takes its changes in memory (its manager then holds them as
// pending), and the file manager is stored once: a failing store keeps
// them pending there, for its next store.
HRESULT CPCatEntryFileRelationshipManager::ApplyReferenceChanges() {
  if (references_.empty()) return S_OK;
  if (!files_) return E_POINTER;
  while (!references_.empty()) {
    auto it = references_.begin();
    ComPtr<ICDBReferencedObject> counted(it->second.file);
    if (!counted) return E_POINTER;
    for (LONG n = it->second.count; n != 0; n += n > 0 ? -1 : 1) {
      if (HRESULT hr = n > 0 ? counted->AddReference() : counted->RemoveReference(); FAILED(hr)) {
        it->second.count = n;
        return hr;
      }
    }
    references_.erase(it);
  }
  return files_->Store();
}

HRESULT CPCatEntryFileRelationshipManager::Cancel() {
  if (HRESULT hr = Base::Cancel(); FAILED(hr)) return hr;
  references_.clear();
  return S_OK;
}

HRESULT CPCatEntryFileRelationshipManager::GetRelationship(IUID* id, IPCatEntryFileRelationship** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntryFileRelationship is NULL", IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  return LinkById(id, out);
}

HRESULT CPCatEntryFileRelationshipManager::GetRelationshipByEntryAndFile(IPCatEntry* entry, ICKBFile* file,
                                                                         IPCatEntryFileRelationship** out) {
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!file) return fail(E_POINTER, "Input ICKBFile is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatEntryFileRelationship is NULL", IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  return FindTyped(entry, file, out);
}

HRESULT CPCatEntryFileRelationshipManager::GetAll(IPCatEntryFileRelationshipCollection** out) {
  if (!out)
    return fail(E_POINTER, "Output IPCatEntryFileRelationshipCollection is NULL",
                IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatEntryFileRelationshipCollection>(by_origin_, nullptr, false, out);
}

HRESULT CPCatEntryFileRelationshipManager::GetRelationshipsByEntry(IPCatEntry* entry,
                                                                   IPCatEntryFileRelationshipCollection** out) {
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!out)
    return fail(E_POINTER, "Output IPCatEntryFileRelationshipCollection is NULL",
                IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatEntryFileRelationshipCollection>(by_origin_, entry, false, out);
}

HRESULT CPCatEntryFileRelationshipManager::GetRelationshipsByCKBFile(ICKBFile* file,
                                                                     IPCatEntryFileRelationshipCollection** out) {
  if (!file) return fail(E_POINTER, "Input ICKBFile is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!out)
    return fail(E_POINTER, "Output IPCatEntryFileRelationshipCollection is NULL",
                IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  return Collect<CPCatEntryFileRelationshipCollection>(by_destination_, file, true, out);
}

HRESULT CPCatEntryFileRelationshipManager::CreateEntryFileRelationship(IPCatEntry* entry, ICKBFile* file,
                                                                       IPCatEntryFileRelationship** out) {
  if (!entry) return fail(E_POINTER, "Input IPCatEntry is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!file) return fail(E_POINTER, "Input ICKBFile is NULL", IPCatEntryFileRelationshipManager::iid);
  if (!out) return fail(E_POINTER, "Output IPCatEntryFileRelationship is NULL", IPCatEntryFileRelationshipManager::iid);
  *out = nullptr;
  ComPtr<IPCatEntryFileRelationship> created;
  if (HRESULT hr = CreateTyped(entry, file, created.put()); FAILED(hr)) return hr;
  if (HRESULT hr = NoteFileReference(file, +1); FAILED(hr)) return hr;
  *out = created.detach();
  return S_OK;
}

HRESULT CPCatEntryFileRelationshipManager::DeleteEntryFileRelationship(IPCatEntryFileRelationship* link) {
  if (!link) return E_POINTER;
  // A link deleted already gave its reference back.
  std::u16string key;
  if (SUCCEEDED(drav::cdb::object_key(link, key)) && core_.is_deleted(key)) return DeleteRelationship(link);
  ComPtr<ICKBFile> file;
  if (HRESULT hr = link->get_CKBFile(file.put()); FAILED(hr)) return hr;
  if (HRESULT hr = DeleteRelationship(link); FAILED(hr)) return hr;
  return file ? NoteFileReference(file.get(), -1) : S_OK;
}

}  // namespace drav::catalog
