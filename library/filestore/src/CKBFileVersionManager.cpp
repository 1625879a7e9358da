/*
 * Manages the file versions of the CKB_FILEVERSION table and owns the store that holds their
 * contents as chunks. Lookups open the table on demand and go through core_, which caches the
 * objects and tracks which were created or deleted. Contents are written as soon as a version is
 * created, while its row waits for Store; for that reason Cancel has chunks to remove and Store
 * deletes chunks before it writes rows. Deleting a version only drops its reference, and Cleanup
 * later removes what is unreferenced, under an exclusive lock. Upgrade brings older libraries up
 * to date and repairs files wrongly named as zip.
 */
#include "drav/filestore/CKBFileVersionManager.h"

#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "drav/filestore/cleanup.h"
#include "drav/filestore/library_environment.h"
#include "drav/filestore/local_paths.h"
#include "drav/filestore/upgrade.h"
#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include "drav/cdb/helpers.h"
#include "drav/cdb/library_managers.h"
#include "drav/cdb/record_lookups.h"

namespace drav::filestore {

using orvane::com::make_object;


// The store is made here but may be null when memory runs out. A constructor cannot return that,
// so Initialize and CreateFileVersionManager both test for it.
CCKBFileVersionManager::CCKBFileVersionManager() : store_(make_object<CCKBFileDataManager>()) {
  set_identity(u"CKBFileVersionManager", false);
}

// Gives the manager and its store the same environment, so rows and chunks belong to the same
// library. The table name is put into core_ before the base is initialised.
HRESULT CCKBFileVersionManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL");
  core_.table_name_ = Bstr(u"CKB_FILEVERSION");
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  if (!store_) return E_OUTOFMEMORY;
  return store_->Initialize(environment);
}

// Empties the store's index together with the cached versions, since the two describe the same
// library state and are read again together.
HRESULT CCKBFileVersionManager::Clear() {
  if (store_) store_->Clear();
  HRESULT hr = core_.clear();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileVersionManager::EnsureOpen() { return EnsureTableOpen(); }

// The result is cleared before the table is opened, so a caller never finds an old pointer after a
// failure.
HRESULT CCKBFileVersionManager::GetFileVersion(IUID* id, ICKBFileVersion** version) {
  if (!version) return fail(E_POINTER, "Output ICKBFileVersion is NULL");
  *version = nullptr;
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  return cdb::lookup<CCKBFileVersion>(this, core_, id, version);
}

HRESULT CCKBFileVersionManager::GetAll(ICKBFileVersionCollection** versions) {
  if (!versions) return fail(E_POINTER, "Output ICKBFileVersionCollection is NULL");
  *versions = nullptr;
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  // An object already cached keeps its pending changes.
  return cdb::list_all<CCKBFileVersion, CCKBFileVersionCollection>(this, core_, versions);
}

// Collects the versions whose FILEID equals the key of the given file. Each id goes through
// GetFileVersion, so the collection holds the manager's own cached objects with their pending
// changes, not second copies.
HRESULT CCKBFileVersionManager::GetRelatedFileVersions(ICKBFile* file, ICKBFileVersionCollection** versions) {
  if (!file) return fail(E_POINTER, "Input ICKBFile is NULL");
  if (!versions) return fail(E_POINTER, "Output ICKBFileVersionCollection is NULL");
  *versions = nullptr;
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  ComPtr<CCKBFileVersionCollection> collection = make_object<CCKBFileVersionCollection>();
  if (!collection) return E_OUTOFMEMORY;
  std::u16string key;
  if (HRESULT hr = cdb::object_key(file, key); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::for_each_related(core_, u"FILEID", key, {}, [&](IUID* id) {
        ComPtr<ICKBFileVersion> found;
        if (HRESULT h = GetFileVersion(id, found.put()); FAILED(h)) return h;
        // An id that leads to no object is passed over and does not end the search.
        return found ? collection->Add(found.get()) : S_OK;
      });
      FAILED(hr))
    return hr;
  *versions = collection.detach();
  return S_OK;
}

// Creates the version in a fixed order: an empty row buffer, then the contents, and the reference
// last. A version whose contents failed therefore never gets a count of 1.
HRESULT CCKBFileVersionManager::CreateFileVersion(tagCDBVersionData version, BSTR date, BSTR comment, ICKBFile* file,
                                                  BSTR folder, ITrackCancel* tracker, ICKBFileVersion** created) {
  if (!created) return fail(E_POINTER, "Output ICKBFileVersion is NULL");
  *created = nullptr;
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  ComPtr<CCKBFileVersion> fresh = make_object<CCKBFileVersion>();
  if (!fresh) return E_OUTOFMEMORY;
  ComPtr<IRowBuffer> row;
  // core_.table() can be used only after EnsureOpen has succeeded.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = fresh->InitNewFileVersion(version, date, comment, file, folder, this, core_.environment(), row.get(),
                                             tracker);
      FAILED(hr)) {
    // A version whose contents could not be written is not made: no store
    // writes a row of it (no contents, no count, often no file).
    std::u16string key;
    // The initialisation can fail before the version has an id; without a key there is nothing to
    // forget.
    if (cdb::object_key(fresh.get(), key) == S_OK) core_.forget(key);
    return hr;
  }
  // The count of 1 is what keeps the next Cleanup from deleting the version as unreferenced.
  if (HRESULT hr = fresh->AddReference(); FAILED(hr)) return hr;
  // QueryInterface takes a reference for the caller; the one held by `fresh` ends with this
  // method.
  return fresh->QueryInterface(ICKBFileVersion::iid, reinterpret_cast<void**>(created));
}

// Removes no row and no chunks by itself. The reference count goes to 0, and Cleanup deletes
// versions with that count.
HRESULT CCKBFileVersionManager::DeleteFileVersion(ICKBFileVersion* version) {
  if (!version) return E_POINTER;
  ComPtr<ICDBReferencedObject> referenced;
  if (FAILED(version->QueryInterface(ICDBReferencedObject::iid, referenced.put_void())) || !referenced)
    return E_NOINTERFACE;
  HRESULT hr = referenced->RemoveReference();
  return FAILED(hr) ? hr : S_OK;
}

// The caller receives a counted reference to the manager's own store and has to release it.
// CCKBFileVersion::HoldStore gets its store this way.
HRESULT CCKBFileVersionManager::get_FileDataManager(ICKBFileDataManager** store) {
  if (!store) return E_POINTER;
  *store = store_.get();
  if (*store) (*store)->AddRef();
  return S_OK;
}

// Deletes the stored chunks of the versions named by `keys`. It serves plain lists of keys as well
// as maps from key to object, as Store and Cancel pass different containers.
template <typename Keys>
HRESULT CCKBFileVersionManager::DeleteChunksOfKeys(const Keys& keys) {
  for (const auto& entry : keys) {
    // The lambda's return type is spelled out as a reference, so the key is used where it lies in
    // the container instead of being copied.
    const std::u16string& key = [&]() -> const std::u16string& {
      if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, std::u16string>) return entry;
      else return entry.first;
    }();
    ComPtr<ICKBFileVersion> version(ComPtr<ICDBObject>(core_.find_cached(key)));
    // DeleteChunks needs the version object, so a key without a cached object is skipped.
    if (!version) continue;
    if (HRESULT hr = store_->DeleteChunks(version.get(), nullptr); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Writes the pending changes. The chunks of deleted versions go first, because their objects are
// found through the list of deleted keys and the cache, which the refresh works on next.
HRESULT CCKBFileVersionManager::Store() {
  if (HRESULT hr = DeleteChunksOfKeys(core_.deleted_keys()); FAILED(hr)) return hr;
  // A commit of our own that another writer got in ahead of is tried
  // again: it left every pending change in place.
  bool own_session = false;
  if (core_.environment()) {
    ComPtr<IWorkspace> workspace;
    ComPtr<IWorkspaceEdit> edit;
    // Starts as true, so if the workspace or its edit state cannot be asked, the session counts as
    // someone else's and a busy database is not tried again.
    VARIANT_BOOL editing = VARIANT_TRUE;
    if (SUCCEEDED(core_.environment()->get_Workspace(workspace.put())) && workspace &&
        SUCCEEDED(workspace->QueryInterface(IWorkspaceEdit::iid, edit.put_void())) && edit &&
        SUCCEEDED(edit->IsBeingEdited(&editing)))
      own_session = editing != VARIANT_TRUE;
  }
  HRESULT hr = S_OK;
  // Only a busy database in a session of our own leads to another try. The waits grow from 20 ms
  // by 10 ms each, up to 510 ms before the last try. That makes at most 51 refreshes and 50 waits,
  // 13.25 seconds of waiting in all, before the busy error goes to the caller.
  for (int tries = 0;; ++tries) {
    hr = Refresh(VARIANT_FALSE);
    if (hr != kDatabaseBusy || !own_session || tries == 50) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * tries));
  }
  return FAILED(hr) ? hr : S_OK;
}

// Chunks of new versions were written when the versions were created, before any Store, so
// dropping the objects alone would leave them behind. They go first, while core_ still knows what
// was created.
HRESULT CCKBFileVersionManager::Cancel() {
  if (HRESULT hr = DeleteChunksOfKeys(core_.created()); FAILED(hr)) return hr;
  HRESULT hr = core_.cancel();
  return FAILED(hr) ? hr : S_OK;
}

// Deletes versions that are no longer of use, then chunks that belong to no version. All decisions
// are made inside `work`, which runs under an exclusive lock on the table, so that no other
// process can add a version between the check and the deletion.
HRESULT CCKBFileVersionManager::Cleanup(ITrackCancel*, IBSTRArray** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  if (HRESULT hr = EnsureOpen(); FAILED(hr)) return hr;
  unsigned deleted = 0;
  auto work = [&]() -> HRESULT {
    // Decide on the tables as they are now: versions and chunks written by
    // others since the last load count.
    if (HRESULT hr = Clear(); FAILED(hr)) return hr;
    core_.set_complete_cache(false);
    ComPtr<ICKBFileVersionCollection> all;
    if (HRESULT hr = GetAll(all.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICKBFileVersion> version;
      if (HRESULT hr = all->Item(i, version.put()); FAILED(hr)) return hr;
      ComPtr<ICDBReferencedObject> referenced(version);
      LONG refs = 0;
      if (referenced)
        if (HRESULT hr = referenced->get_ReferenceCount(&refs); FAILED(hr)) return hr;
      ComPtr<ICKBFile> file;
      const HRESULT resolved = version->get_File(file.put());
      if (FAILED(resolved)) return resolved;
      // A file that cannot be looked up now is not a file that is gone.
      if (resolved == S_FALSE) continue;
      // Taken as true unless shown otherwise: contents of a file with a location lie in a folder,
      // so missing chunks say nothing about them.
      bool has_contents = true;
      if (file) {
        Bstr location;
        if (HRESULT hr = file->get_FileLocation(location.put()); FAILED(hr)) return hr;
        if (location.is_null() || location.empty()) {
          VARIANT_BOOL has = VARIANT_FALSE;
          if (HRESULT hr = store_->HasChunks(version.get(), &has); FAILED(hr)) return hr;
          has_contents = has == VARIANT_TRUE;
        }
      }
      // One reason is enough: no reference, a file that is gone, or chunks that are missing. A
      // version with a count of 1 and an existing file still goes if its file has no location and
      // the store has no chunks for it.
      if (refs == 0 || !file || !has_contents) {
        if (HRESULT hr = DeleteObject(version.get()); FAILED(hr)) return hr;
        ++deleted;
      }
    }
    // The deletions are stored before the chunks are judged, so chunks are compared with the
    // versions that remain.
    if (HRESULT hr = Store(); FAILED(hr)) return hr;
    // The chunks are judged while the lock is held: a process that writes a
    // new version's chunks has the version table open (a shared lock) from
    // before the first chunk until its version is stored, so no version
    // whose row is still to come can lose its chunks here.
    core_.set_complete_cache(false);
    return store_->CleanupAgainst(this);
  };
  if (HRESULT hr = with_exclusive_lock(core_.table(), u"CKB_FILEVERSION", kProgID, ICDBManager::iid, work); FAILED(hr))
    return hr;
  // The report is made after the lock is released; `deleted` counts versions, not chunks.
  return cleanup_report(deleted, 346, results);
}

// Compares the version recorded for this manager in the registry with its own. The workspace, the
// flag and the UINT pointer are not used, so Upgrade can pass a null pointer for the last.
HRESULT CCKBFileVersionManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                        cdbVOCompare* result) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICDBUpgrade::iid);
  if (!result) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", ICDBUpgrade::iid);
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileVersionManager, registry, record.put()); FAILED(hr)) return hr;
  return CompareOwnToolVersion(record.get(), result);
}

// Does its work only when the recorded version is older; otherwise it just advances the progress
// by one step. `error` is set to cdbUEUnknown at the start and to cdbUENone on the last lines, so
// an early return in between reports a failed upgrade.
HRESULT CCKBFileVersionManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                        ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICDBUpgrade::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> steps;
  if (HRESULT hr = step_progressor(tracker, steps); FAILED(hr)) return hr;
  if (steps)
    if (HRESULT hr = steps->put_Message(Bstr(strings::load_string(183))); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, nullptr, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileVersionManager, registry, record.put()); FAILED(hr)) return hr;
    // A library without a record is repaired as well, since nothing tells which version wrote it.
    bool repair = !record;
    if (record) {
      Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      // The text must match one of these exactly; there is no range. "9.3.0.1095" leads to a
      // repair, while an older version not listed here just gets its record renewed.
      for (std::u16string_view old : {u"92.640.2.0", u"92.640.3.0", u"9.3.0.0", u"9.3.0.1095", u"9.3.0.1106",
                                      u"9.3.0.1196", u"9.3.0.1203", u"9.3.0.1254"})
        repair = repair || text.view() == old;
    }
    if (repair)
      if (HRESULT hr = RepairZipFiles(tracker, workspace); FAILED(hr)) return hr;
    // Written after the repair: if the repair fails, the old record stays and the next upgrade
    // tries again.
    if (HRESULT hr = WriteOwnToolVersion(CLSID_CKBFileVersionManager, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

namespace {
// Makes extensions comparable whether or not they are kept with a dot: ".zip" and "zip" both
// become "zip". Dots inside go too, so "tar.gz" becomes "targz".
std::u16string without_dots(std::u16string text) {
  std::erase(text, u'.');
  return text;
}
// Compares without regard to case, so "ZIP" and "zip" are the same.
bool same_text(std::u16string_view a, std::u16string_view b) {
  return VarBstrCmp(Bstr(a).get(), Bstr(b).get(), 0, NORM_IGNORECASE) == VARCMP_EQ;
}
}  // namespace

// Looks through every version for files that are named zip but recorded as another type. It works
// in a second library environment opened on the workspace, with managers and caches of its own,
// which has to be shut down whatever happens.
HRESULT CCKBFileVersionManager::RepairZipFiles(ITrackCancel* tracker, IWorkspace* workspace) {
  if (!workspace) return fail(E_POINTER, "Input IWorkspace is NULL");
  ComPtr<IStepProgressor> steps;
  if (HRESULT hr = step_progressor(tracker, steps); FAILED(hr)) return hr;
  ComPtr<IProductEnvironment> environment;
  if (HRESULT hr = OpenProductLibraryEnvironment(workspace, environment.put()); FAILED(hr)) return hr;
  // The work sits in a lambda so that each early return inside it still reaches the Shutdown
  // below.
  auto run = [&]() -> HRESULT {
    ComPtr<ICKBFileVersionManager> versions;
    if (HRESULT hr = library_file_version_manager(environment.get(), versions); FAILED(hr)) return hr;
    ComPtr<IComponent> component;
    if (HRESULT hr = environment->FindComponentByName(Bstr(u"CKBFileManager"), component.put()); FAILED(hr))
      return hr;
    ComPtr<ICKBFileManager> files(component);
    if (!files) {
      // The environment's own lookup may not reach into its domain environment.
      if (HRESULT hr = cdb::library_manager(environment.get(), &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
        return hr;
    }
    ComPtr<ICKBFileVersionCollection> all;
    if (HRESULT hr = versions->GetAll(all.put()); FAILED(hr)) return hr;
    LONG count = 0;
    if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
    if (steps) {
      LONG max = 0;
      if (HRESULT hr = steps->get_MaxRange(&max); FAILED(hr)) return hr;
      // The range grows by one step per version: a maximum of 10 and 25 versions give 35. The loop
      // steps for versions it passes over too, so the bar reaches its end.
      if (HRESULT hr = steps->put_MaxRange(max + count); FAILED(hr)) return hr;
    }
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICKBFileVersion> version;
      if (HRESULT hr = all->Item(i, version.put()); FAILED(hr)) return hr;
      ComPtr<ICKBFile> file;
      // get_File answers S_FALSE when the lookup fails; such a version is passed over, as is one
      // without a file.
      if (version && version->get_File(file.put()) == S_OK && file) {
        Bstr name, extension, type;
        if (HRESULT hr = file->get_Name(name.put()); FAILED(hr)) return hr;
        if (HRESULT hr = cdb::GetFileExtension(name.get(), extension.put()); FAILED(hr)) return hr;
        if (HRESULT hr = file->get_FileType(type.put()); FAILED(hr)) return hr;
        const std::u16string ext = without_dots(std::u16string(extension.view()));
        const std::u16string kind = without_dots(std::u16string(type.view()));
        // "roads.zip" with the type ".lyr" is repaired, since "zip" differs from "lyr"; with the
        // type "ZIP" it is left alone.
        if (same_text(ext, u"zip") && !same_text(ext, kind))
          if (HRESULT hr = RepairZipFile(version.get(), files.get()); FAILED(hr)) return hr;
      }
      if (steps)
        if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
    }
    return S_OK;
  };
  const HRESULT hr = run();
  // The second library goes: its pending changes are written, nothing of it
  // is kept as the user's library.
  const HRESULT down = environment->Shutdown();
  // The error of the repair itself comes first; a failed shutdown is reported only when the repair
  // succeeded.
  return FAILED(hr) ? hr : (FAILED(down) ? down : S_OK);
}

// Gives the version's file the extension of its recorded type by checking it out, renaming the
// copy and the library entry, and checking it in again. The version serves only to reach the file.
HRESULT CCKBFileVersionManager::RepairZipFile(ICKBFileVersion* version, ICKBFileManager* files) {
  if (!version) return fail(E_POINTER, "Input ICKBFileVersion is NULL");
  if (!files) return E_POINTER;
  ComPtr<ICKBFile> file;
  if (HRESULT hr = version->get_File(file.put()); FAILED(hr)) return hr;
  if (!file) return E_POINTER;
  Bstr name, alias, type;
  if (HRESULT hr = file->get_Name(name.put()); FAILED(hr)) return hr;
  if (HRESULT hr = file->get_Alias(alias.put()); FAILED(hr)) return hr;
  if (HRESULT hr = file->get_FileType(type.put()); FAILED(hr)) return hr;
  // Decided before the rename, because afterwards the old name is no longer there to compare. An
  // alias that the user chose differently is kept.
  const bool alias_is_name = same_text(name.view(), alias.view());
  Bstr temp;
  if (HRESULT hr = CDRAVUtils::CreateTempDir(temp.put()); FAILED(hr)) return hr;
  const std::string folder = local_folder(temp.view());
  // Removes the temporary folder with the checked-out copy on every return, also on the early ones
  // below.
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{folder};
  // The check-out writes the copy under the file's display name, the
  // check-in reads it under the file's name: the copy is given the new name
  // in between, so that the repaired file keeps its contents.
  Bstr display;
  if (HRESULT hr = file->get_DisplayName(display.put()); FAILED(hr)) return hr;
  VARIANT_BOOL out = VARIANT_FALSE;
  // A file that cannot be checked out keeps its name, and S_OK lets the repair go on with the next
  // one.
  if (FAILED(file->CheckOut(temp, nullptr, &out)) || out != VARIANT_TRUE) return S_OK;
  Bstr title;
  if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(name.get(), title.put()); FAILED(hr)) return hr;
  // "roads.zip" with the type ".lyr" becomes "roads.lyr". The type's own dot is taken out first,
  // so there is exactly one between title and type.
  const Bstr renamed(std::u16string(title.view()) + u"." + without_dots(std::u16string(type.view())));
  std::string written, wanted;
  if (FAILED(build_local_path(temp.view(), display.view(), written)) ||
      FAILED(build_local_path(temp.view(), renamed.view(), wanted)))
    return E_INVALIDARG;
  // When both paths are equal there is nothing to rename. A failure returns before put_Name, so
  // the library does not get a name under which no copy exists.
  if (written != wanted && std::rename(written.c_str(), wanted.c_str()) != 0) return kLocalFileUnusable;
  if (HRESULT hr = file->put_Name(renamed); FAILED(hr)) return hr;
  if (HRESULT hr = files->Store(); FAILED(hr)) return hr;
  VARIANT_BOOL in = VARIANT_FALSE;
  if (HRESULT hr = file->CheckIn(nullptr, &in); FAILED(hr)) return hr;
  if (alias_is_name)
    if (HRESULT hr = file->put_Alias(renamed); FAILED(hr)) return hr;
  // Needed even when the alias is kept: the first Store ran before the check-in and so could not
  // write what the check-in changed.
  HRESULT hr = files->Store();
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace drav::filestore

#include "drav/filestore/creators.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::filestore {

// The check given to create_in_place holds only if the constructor could make the store, so a
// manager without one is not handed out.
HRESULT CreateFileVersionManager(ICKBFileVersionManager** out) {
  return orvane::com::create_in_place<CCKBFileVersionManager>(
      out, [](CCKBFileVersionManager& manager) { return manager.store() != nullptr; });
}

}  // namespace drav::filestore
