/*
 * Keeps the rows of CKB_FILE as cached CCKBFile objects and does the work that spans them:
 * creation, lookup, deletion, reference recounts, clean-up and schema upgrade. Lookups, listings
 * and creation open the table first, then work on core_, which holds the cache and the changes not
 * yet stored; counts_ wraps its commit and cancel so that reference counts stay in step. Versions
 * belong to a separate manager fetched from the environment when needed, and contents to store_,
 * which is compared and upgraded ahead of this table. A file and its current version hold each
 * other, so the version is released before a file leaves the cache.
 */
#include "CKBFileManager.h"

#include <Ondrel/catalog.h>
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <unistd.h>

#include <drav/cdb/helpers.h>
#include <drav/cdb/library_managers.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <drav/filestore/CKBFileVersionManager.h>
#include <drav/filestore/cleanup.h>
#include <drav/cdb/edit_scope.h>
#include <drav/filestore/local_paths.h>
#include <drav/filestore/upgrade.h>
#include <drav/utils/UtilityHelpers.h>
#include <orvane/com/object.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::library {

using orvane::com::make_object;
using orvane::com::Variant;

namespace {

// Appends in the order given, which matters because callers pair lists by position. A failure part
// way leaves the earlier strings in the list, so callers give the list up.
HRESULT add_strings(IBSTRArray* list, std::initializer_list<const char16_t*> texts) {
  for (const char16_t* text : texts)
    if (HRESULT hr = list->AddString(Bstr(text)); FAILED(hr)) return hr;
  return S_OK;
}

// The list starts empty; callers fill it with add_strings or AddString.
HRESULT new_list(ComPtr<IBSTRArray>& list) {
  return drav::helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, list.put_void());
}

// A nullable long integer field.
HRESULT new_integer_field(std::u16string_view name, ComPtr<IFieldEdit>& field) {
  if (HRESULT hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER, IFieldEdit::iid, field.put_void());
      FAILED(hr))
    return hr;
  if (HRESULT hr = field->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = field->put_Type(halvexFieldTypeInteger); FAILED(hr)) return hr;
  return field->put_IsNullable(VARIANT_TRUE);
}

// `each` for every version of the file its version manager lists, in turn;
// the first failure ends the walk and is returned.
template <typename Each>
HRESULT for_each_version(ICKBFileVersionManager* versions, ICKBFile* file, Each&& each) {
  // The count is read once, before the first call. A null version is handed on as it comes, so
  // both callers test for it.
  ComPtr<ICKBFileVersionCollection> related;
  if (HRESULT hr = versions->GetRelatedFileVersions(file, related.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = related->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFileVersion> version;
    if (HRESULT hr = related->Item(i, version.put()); FAILED(hr)) return hr;
    if (HRESULT hr = each(version.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// `store` is assigned only on success, so a failure leaves it as it was.
HRESULT new_file_data_manager(ComPtr<ICKBFileDataManager>& store) {
  ComPtr<filestore::CCKBFileDataManager> made = make_object<filestore::CCKBFileDataManager>();
  if (!made) return E_OUTOFMEMORY;
  // The interface pointer needs a reference of its own, because `made` gives its reference up on
  // return.
  store = ComPtr<ICKBFileDataManager>(made.get());
  return S_OK;
}

}  // namespace

// A constructor has no result to return, so a store that could not be made shows only as an empty
// store_. Initialize, Compare, Upgrade and CreateFileManager test for that.
CCKBFileManager::CCKBFileManager() {
  set_identity(u"CKBFileManager", false);
  new_file_data_manager(store_);
}

// Prepares the table side first and the contents store second, both with the same environment. An
// error from either ends it, so the manager is ready for use only after S_OK.
HRESULT CCKBFileManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL", ICKBFileManager::iid);
  core_.table_name_ = Bstr(u"CKB_FILE");
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  if (!store_) return E_POINTER;
  HRESULT hr = store_->Initialize(environment);
  // Success codes other than S_OK, such as S_FALSE, are flattened to S_OK here and in the other
  // methods that end this way.
  return FAILED(hr) ? hr : S_OK;
}

// Runs while core_ still holds the files, since the release finds each one by its key in the
// cache.
CCKBFileManager::~CCKBFileManager() {
  for (auto& entry : core_.cached()) ReleaseCurrentVersion(entry.first);
}

// Works through the cache, so it has to run before the file is dropped from it. A key that is not
// cached, or an object that is not a CCKBFile, gives a null cast and is passed over.
void CCKBFileManager::ReleaseCurrentVersion(const std::u16string& key) {
  if (auto* file = dynamic_cast<CCKBFile*>(core_.find_cached(key))) file->ReleaseCurrentVersion();
}

// Takes either a container of plain keys, as deleted keys may be held, or a map whose entries
// carry the key in `first`.
template <typename Keys>
void CCKBFileManager::ReleaseCurrentVersions(const Keys& keys) {
  for (const auto& entry : keys) {
    // The choice is made at compile time because a string has no `first`; an ordinary `if` would
    // not compile for it.
    if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, std::u16string>)
      ReleaseCurrentVersion(entry);
    else
      ReleaseCurrentVersion(entry.first);
  }
}

// Gives counts_ and the recount access to the counter inside a file. Null means the object is not
// a CCKBFile and has no counter to adjust.
drav::cdb::ReferenceCount* CCKBFileManager::count_of(ICDBObject* object) {
  auto* file = dynamic_cast<CCKBFile*>(object);
  return file ? &file->reference_count() : nullptr;
}

HRESULT CCKBFileManager::Cancel() {
  // Files created since the last store leave the cache.
  ReleaseCurrentVersions(core_.created());
  // The core's cancel is passed in as a callback, so counts_ decides what is done to the counts
  // around it.
  HRESULT hr = counts_.cancel(core_, [this] { return core_.cancel(); });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileManager::Commit() {
  // Files whose deletion is written leave the cache.
  if (HRESULT hr = JoinEnclosingUnit(); FAILED(hr)) return hr;
  // Joining the enclosing unit comes first: if it fails, the files still have their current
  // versions. The release in turn comes before the commit, while the deleted files can still be
  // found by key.
  ReleaseCurrentVersions(core_.deleted_keys());
  return counts_.commit(core_, [this] { return core_.commit(); });
}

// Counts and cache are saved as a pair; restoring or dropping has to treat both, or the counts
// would no longer match the cached files.
HRESULT CCKBFileManager::TakeSnapshot() {
  counts_.take_snapshot();
  return core_.take_snapshot();
}

HRESULT CCKBFileManager::RestoreSnapshot() {
  // The counts are restored even when the core reports an error, and that error is what the caller
  // gets.
  const HRESULT hr = core_.restore_snapshot();
  counts_.restore_snapshot();
  return hr;
}

HRESULT CCKBFileManager::DropSnapshot() {
  counts_.drop_snapshot();
  return core_.drop_snapshot();
}

HRESULT CCKBFileManager::Clear() {
  // Has to come before core_.clear(), after which no file could be found by its key.
  ReleaseCurrentVersions(core_.cached());
  HRESULT hr = core_.clear();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileManager::EnsureLoaded() { return EnsureTableOpen(); }

// ---------------------------------------------------------------- ICKBFileManager

HRESULT CCKBFileManager::GetFile(IUID* id, ICKBFile** file) {
  if (!file) return fail(E_POINTER, "Output ICKBFile is NULL", ICKBFileManager::iid);
  *file = nullptr;
  // Opening the table comes first because the lookup works on core_, which needs it. The output is
  // already null by then, so a failure here hands back no stale pointer.
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  return cdb::lookup<CCKBFile>(this, core_, id, file);
}

HRESULT CCKBFileManager::GetAll(ICKBFileCollection** files) {
  if (!files) return fail(E_POINTER, "Output ICKBFileCollection is NULL", ICKBFileManager::iid);
  *files = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  // A listing needs either a cache meant to hold the whole table or a filter that says which rows
  // are wanted; with neither, it is refused.
  if (!core_.complete_cache() && !core_.filter_) return E_POINTER;
  // Every file is read afresh from its row, but one with changes not yet
  // stored keeps them (a new object would write the row unchanged).
  return cdb::list_all<CCKBFile, CCKBFileCollection>(this, core_, files, [this](const Bstr& key) {
    // Keyed as the cache keys it: a GFID stored in lower case is cached
    // under its upper-case text.
    const std::u16string k = cdb::gfid_key(key.view());
    // Returning true keeps the cached object and its pending changes. Returning false has the row
    // read into a new object, so the old one lets go of its version first.
    if (core_.is_changed(k)) return true;
    ReleaseCurrentVersion(k);
    return false;
  });
}

// Common path of both creation calls. `at_path` rather than a null test on `storage_path` decides
// whether a location is set, so a null path given to CreateCKBFileAtPath still reaches
// put_FileLocation.
HRESULT CCKBFileManager::Create(BSTR name, BSTR description, BSTR file_type, BSTR folder, BSTR comment,
                                BSTR storage_path, bool at_path, ITrackCancel* tracker, ICKBFile** file) {
  if (!file) return fail(E_POINTER, "Output ICKBFile is NULL", ICKBFileManager::iid);
  *file = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<CCKBFile> fresh = make_object<CCKBFile>();
  if (!fresh) return E_OUTOFMEMORY;
  if (at_path) {
    // The location goes in before InitNewFile, which makes the first version and so has to know
    // already where the file is kept.
    ComPtr<ICKBFileAdmin> admin;
    if (HRESULT hr = fresh->QueryInterface(ICKBFileAdmin::iid, admin.put_void()); FAILED(hr)) return hr;
    if (HRESULT hr = admin->put_FileLocation(storage_path); FAILED(hr)) return hr;
  }
  ComPtr<IRowBuffer> row;
  // The buffer supplies a row with the table's fields for the new file; creating it inserts
  // nothing into the table.
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = fresh->InitNewFile(name, description, file_type, folder, comment, this, core_.environment(),
                                      row.get(), tracker);
      FAILED(hr)) {
    // A file whose first version could not be made is not created: it
    // leaves no row behind at the next store.
    std::u16string key;
    // S_OK means the file had already been given a key and may be cached. A failure before that
    // point leaves nothing to forget.
    if (cdb::object_key(fresh.get(), key) == S_OK) {
      // The order matters: once core_ has forgotten the key, the file can no longer be found to
      // release its version.
      ReleaseCurrentVersion(key);
      core_.forget(key);
    }
    return hr;
  }
  // The query takes a reference for the caller, which keeps the file alive when `fresh` drops its
  // own on return.
  return fresh->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(file));
}

HRESULT CCKBFileManager::CreateCKBFile(BSTR name, BSTR description, BSTR file_type, BSTR folder, BSTR comment,
                                       ITrackCancel* tracker, ICKBFile** file) {
  return Create(name, description, file_type, folder, comment, nullptr, false, tracker, file);
}

HRESULT CCKBFileManager::CreateCKBFileAtPath(BSTR name, BSTR description, BSTR file_type, BSTR folder, BSTR comment,
                                             BSTR storage_path, ITrackCancel* tracker, ICKBFile** file) {
  return Create(name, description, file_type, folder, comment, storage_path, true, tracker, file);
}

HRESULT CCKBFileManager::FileVersionManager(IProductEnvironment* environment,
                                            ComPtr<ICKBFileVersionManager>& versions) {
  return cdb::library_manager(environment, &IPLEnvironment::get_CKBFileVersionManager, versions);
}

// Gives up a file's contents, not its row: no call here removes the CKB_FILE record. With no
// location, the contents hang on the versions, and each loses one reference; with a location, the
// contents are a file on disk, which is unlinked.
HRESULT CCKBFileManager::DeleteCKBFile(ICKBFile* file) {
  if (!file) return fail(E_POINTER, "Input CKB file cannot be NULL", ICKBFileManager::iid);
  Bstr location;
  if (HRESULT hr = file->get_FileLocation(location.put()); FAILED(hr)) return hr;
  if (location.is_null() || location.empty()) {
    ComPtr<ICKBFileVersionManager> versions;
    if (HRESULT hr = FileVersionManager(core_.environment(), versions); FAILED(hr)) return hr;
    return for_each_version(versions.get(), file, [&](ICKBFileVersion* version) -> HRESULT {
      ComPtr<ICDBReferencedObject> referenced;
      if (!version || FAILED(version->QueryInterface(ICDBReferencedObject::iid, referenced.put_void())) || !referenced)
        return E_POINTER;
      if (HRESULT hr = referenced->RemoveReference(); FAILED(hr)) return hr;
      // Stored after each version, so when a later one fails, the earlier removals have already
      // been handed to Store.
      return versions->Store();
    });
  }
  Bstr name;
  if (HRESULT hr = file->get_Name(name.put()); FAILED(hr)) return hr;
  // The stored name is outside input: only a file directly inside the
  // location is ever deleted.
  std::string path;
  // A location and name that do not make an acceptable path leave the disk untouched. The result
  // is S_OK in that case too, and also when the unlink does not succeed, for instance because the
  // file is already gone.
  if (SUCCEEDED(filestore::build_local_path(location.view(), name.view(), path))) ::unlink(path.c_str());
  return S_OK;
}

// ---------------------------------------------------------------- ICKBFileManagerAdmin

HRESULT CCKBFileManager::PutFileDataManager(ICKBFileDataManager* store) {
  if (!store) return E_POINTER;
  store_ = ComPtr<ICKBFileDataManager>(store);
  return S_OK;
}

// Takes a file out together with its versions: undo the check-out, collect the versions, delete
// them through their own manager, then delete the file through this one. The deletions are left
// pending here, as nothing is stored.
HRESULT CCKBFileManager::GiveUpFile(ICKBFile* file) {
  if (!file) return E_POINTER;
  VARIANT_BOOL undone = VARIANT_FALSE;
  file->UndoCheckOut(&undone);
  ComPtr<ICDBObject> object(file);
  if (!object) return E_NOINTERFACE;
  // Its versions leave their manager's pending work with it; their contents
  // go with their deletion.
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = FileVersionManager(core_.environment(), versions); FAILED(hr)) return hr;
  // The pending objects in core() belong to the concrete class, not to the interface, so another
  // implementation of the version manager ends in E_NOINTERFACE.
  auto* version_manager = dynamic_cast<filestore::CCKBFileVersionManager*>(versions.get());
  if (!version_manager) return E_NOINTERFACE;
  std::u16string key;
  // Only S_OK comes with a usable key. Another success code, such as S_FALSE, is turned into
  // E_INVALIDARG so that the caller does not take it for success.
  if (HRESULT hr = cdb::object_key(object.get(), key); hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  // Those not stored yet are the version manager's new objects; the table
  // lists the others.
  std::vector<ComPtr<ICDBObject>> doomed;
  // Versions are gathered first and deleted in a later loop, so that created() is not changed
  // while it is being walked. Ownership is settled by comparing keys, since the owner returned may
  // be a different object for the same file.
  for (const auto& [version_key, made] : version_manager->core().created()) {
    ComPtr<ICKBFileVersion> version;
    ComPtr<ICKBFile> owner;
    std::u16string owner_key;
    if (made && SUCCEEDED(made->QueryInterface(ICKBFileVersion::iid, version.put_void())) && version &&
        SUCCEEDED(version->get_File(owner.put())) && owner && cdb::object_key(owner.get(), owner_key) == S_OK &&
        owner_key == key)
      doomed.emplace_back(made.get());
  }
  if (HRESULT hr = for_each_version(versions.get(), file,
                                    [&](ICKBFileVersion* version) {
                                      // The converting pointer asks for ICDBObject; a version that
                                      // is null or lacks that interface is skipped.
                                      if (ComPtr<ICDBObject> v(version); v) doomed.push_back(std::move(v));
                                      return S_OK;
                                    });
      FAILED(hr))
    return hr;
  for (const ComPtr<ICDBObject>& v : doomed)
    if (HRESULT hr = version_manager->DeleteObject(v.get()); FAILED(hr)) return hr;
  // The file has to be still cached here, so this stands before DeleteObject.
  ReleaseCurrentVersion(key);
  return DeleteObject(object.get());
}

// ---------------------------------------------------------------- ICDBReferencedObjectManager

// Every table and column that counts a reference to a file when it names
// one: the lists of the recount below the data models', databases' and
// classes' own ones, the series and product tables of every class, the
// publications, and the catalog's links of entries to files. A column that
// counts and is missing here would be recounted to nothing, and the
// clean-up would remove files still in use.
HRESULT CCKBFileManager::UpdateReferenceCounts(IWorkspace* workspace, ITrackCancel*) {
  // The two lists run in parallel: entry i of `columns` names the columns of entry i of `tables`,
  // with commas between several. With two Series tables and one Product table, both end at 3 + 2 +
  // 1 + 1 = 7 entries. Adding to one list without the other would shift the pairs after it.
  ComPtr<IBSTRArray> tables, columns;
  if (HRESULT hr = new_list(tables); FAILED(hr)) return hr;
  if (HRESULT hr = new_list(columns); FAILED(hr)) return hr;
  if (HRESULT hr = add_strings(tables.get(), {u"CKB_DataModelVersion", u"CKB_Database", u"PCat_ProductClass"});
      FAILED(hr))
    return hr;
  if (HRESULT hr =
          add_strings(columns.get(), {u"TemplateSchemaId,WorkspaceId", u"FileId", u"ProductXMLId,TemplateMxdId"});
      FAILED(hr))
    return hr;
  // The series and product tables of every catalog class.
  for (auto [suffix, referencing] :
       {std::pair{u"Series", u"TemplateMXDId,ColorSeparationId"}, std::pair{u"Product", u"MxdId"}}) {
    ComPtr<IBSTRArray> found;
    if (HRESULT hr = cdb::FindPCatTables(workspace, suffix, VARIANT_FALSE, found.put()); FAILED(hr)) return hr;
    LONG count = 0;
    // A search that succeeds without handing back a list counts as no tables found; `count` then
    // stays 0.
    if (found)
      if (HRESULT hr = found->get_Count(&count); FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
      Bstr table;
      if (HRESULT hr = found->GetString(i, table.put()); FAILED(hr)) return hr;
      if (HRESULT hr = tables->AddString(table.get()); FAILED(hr)) return hr;
      if (HRESULT hr = columns->AddString(Bstr(referencing)); FAILED(hr)) return hr;
    }
  }
  if (HRESULT hr = add_strings(tables.get(), {u"PN_Publish"}); FAILED(hr)) return hr;
  if (HRESULT hr = add_strings(columns.get(), {u"FileId"}); FAILED(hr)) return hr;
  cdb::CKBHelper helper;
  ComPtr<IBSTRArray> link_ends;
  if (HRESULT hr = new_list(link_ends); FAILED(hr)) return hr;
  if (HRESULT hr = add_strings(link_ends.get(), {u"DESTINATIONID"}); FAILED(hr)) return hr;
  // The relationship table also holds links made by other tools, so the clause limits the count to
  // rows whose TOOLID is that of the entry-to-file manager.
  Bstr file_links;
  if (HRESULT hr =
          cdb::guid_equals_clause(u"TOOLID", cdb::guid_text(CLSID_PCatEntryFileRelationshipManager), file_links);
      FAILED(hr))
    return hr;
  // Links are counted apart because they need a row filter, which the table and column lists
  // cannot carry. The same helper then does the recount, so its counts cover both sources.
  if (HRESULT hr = helper.CountReferences(u"CKB_RELMANAGER", link_ends.get(), file_links.view(), workspace); FAILED(hr))
    return hr;
  if (HRESULT hr = helper.RecountReferences(workspace, u"CKB_File", u"RefCount", u"GFID", tables.get(), columns.get());
      FAILED(hr))
    return hr;
  // The cached files take the new counts (their own references not yet
  // stored stay on top), so that no commit writes an old count back.
  for (const auto& [key, object] : core_.cached()) {
    // A file that nothing names has no entry in the counts and takes 0.
    auto it = helper.counts().find(key);
    if (drav::cdb::ReferenceCount* count = count_of(object.get()))
      count->recounted(it == helper.counts().end() ? 0 : it->second);
  }
  return S_OK;
}

// ---------------------------------------------------------------- IProductCleanup

// A file is unused when nothing references it (its count, recounted first,
// is 0) or it has no version; one checked out is someone's work and stays.
// The recount, the deletions and their commit are one transaction (the
// caller's edit session when one is open), under the exclusive schema lock
// on CKB_FILE: no writer can add a reference between them, since adding one
// writes the file's row.
HRESULT CCKBFileManager::Cleanup(ITrackCancel* tracker, IBSTRArray** results) {
  if (!results) return fail(E_POINTER, "Output IBSTRArray is NULL", ICKBFileManager::iid);
  *results = nullptr;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  // Kept outside the lambda so that the report can use it. The report is made only once the work
  // has succeeded, so a rolled back clean-up returns an error and no list.
  unsigned deleted = 0;
  auto work = [&]() -> HRESULT {
    ComPtr<IWorkspace> workspace;
    if (HRESULT hr = core_.environment()->get_Workspace(workspace.put()); FAILED(hr)) return hr;
    cdb::EditScope scope;
    // From here on, each way out of the lambda goes through rollback or finish, which settles the
    // edit scope; a new early return has to do the same.
    if (HRESULT hr = scope.begin(workspace.get()); FAILED(hr)) return hr;
    ComPtr<ICKBFileCollection> all;
    // The files are listed before the recount so that they are in the cache when it hands out the
    // new counts. IsUnused then reads those counts from the same objects.
    if (HRESULT hr = GetAll(all.put()); FAILED(hr)) return scope.rollback(hr);
    if (HRESULT hr = UpdateReferenceCounts(workspace.get(), tracker); FAILED(hr)) return scope.rollback(hr);
    LONG count = 0;
    if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return scope.rollback(hr);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICKBFile> file;
      if (HRESULT hr = all->Item(i, file.put()); FAILED(hr)) return scope.rollback(hr);
      if (!file) continue;
      bool unused = false;
      if (HRESULT hr = IsUnused(file.get(), unused); FAILED(hr)) return scope.rollback(hr);
      if (!unused) continue;
      if (HRESULT hr = DeleteObject(file.get()); FAILED(hr)) return scope.rollback(hr);
      ++deleted;
    }
    // DeleteObject only records the deletions; they are written here, still inside the edit scope.
    if (HRESULT hr = Store(); FAILED(hr)) return scope.rollback(hr);
    return scope.finish();
  };
  if (HRESULT hr = filestore::with_exclusive_lock(core_.table(), u"CKB_FILE", kProgID, ICKBFileManager::iid, work);
      FAILED(hr))
    return hr;
  return filestore::cleanup_report(deleted, 344, results);
}

// The tests run in order and the first that decides wins. A checked-out file with 0 references
// stays; one not checked out with 0 references goes, whatever versions it has; one with 2
// references goes only if it has no current version.
HRESULT CCKBFileManager::IsUnused(ICKBFile* file, bool& unused) {
  unused = false;
  ckbFileStatus status = ckbFSOther;
  if (HRESULT hr = file->get_Status(&status); FAILED(hr)) return hr;
  if (status == ckbFSOut) return S_OK;
  ComPtr<ICDBReferencedObject> referenced;
  if (FAILED(file->QueryInterface(ICDBReferencedObject::iid, referenced.put_void())) || !referenced) return E_POINTER;
  LONG refs = 0;
  if (HRESULT hr = referenced->get_ReferenceCount(&refs); FAILED(hr)) return hr;
  if (refs == 0) {
    unused = true;
    return S_OK;
  }
  ComPtr<ICKBFileVersion> current;
  if (HRESULT hr = file->get_CurrentVersion(current.put()); FAILED(hr)) return hr;
  unused = !current;
  return S_OK;
}

// ---------------------------------------------------------------- ICDBUpgrade

HRESULT CCKBFileManager::Compare(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                                 UINT* count, cdbVOCompare* result) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICKBFileManager::iid);
  if (!result) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", ICKBFileManager::iid);
  if (!store_) return E_POINTER;
  ComPtr<ICDBUpgrade> contents(store_);
  if (!contents) return E_POINTER;
  // The contents store answers first, and its verdict is already in `result` when this manager's
  // own version record is compared below.
  if (HRESULT hr = contents->Compare(workspace, registry, is_ckb, count, result); FAILED(hr)) return hr;
  // `count` is optional here, so it is tested before it is raised.
  if (*result == cdbVOCOlder && count) ++*count;
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileManager, registry, record.put()); FAILED(hr)) return hr;
  HRESULT hr = CompareOwnToolVersion(record.get(), result);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL is_ckb,
                                 ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICKBFileManager::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  if (!store_) return E_POINTER;
  ComPtr<ICDBUpgrade> contents(store_);
  if (!contents) return E_POINTER;
  // The store writes to the same `error`, so the value is set back to unknown afterwards; it
  // becomes cdbUENone only when the whole upgrade has succeeded.
  if (HRESULT hr = contents->Upgrade(workspace, registry, is_ckb, tracker, error); FAILED(hr)) {
    *error = cdbUEUnknown;
    return hr;
  }
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> steps;
  if (HRESULT hr = filestore::step_progressor(tracker, steps); FAILED(hr)) return hr;
  // There may be no progressor, so both uses are guarded.
  if (steps)
    if (HRESULT hr = steps->put_Message(Bstr(strings::load_string(172))); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  UINT ignored = 0;
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, &ignored, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileManager, registry, record.put()); FAILED(hr)) return hr;
    int first_step = 3;  // 0 rename, 1 reference fields, 2 migration
    if (!record) {
      first_step = 0;
    } else {
      Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      if (text.view() == u"92.640.2.0" || text.view() == u"92.640.3.0")
        first_step = 1;
      else if (text.view() == u"9.3.0.0")
        first_step = 2;
    }
    if (first_step <= 0)
      if (HRESULT hr = RenameAuditFields(workspace); FAILED(hr)) return hr;
    if (first_step <= 1)
      if (HRESULT hr = AddReferenceFields(workspace, tracker); FAILED(hr)) return hr;
    if (first_step <= 2)
      if (HRESULT hr = MigrateFileContents(workspace, tracker); FAILED(hr)) return hr;
    // Written last, so that a failed step leaves the old version on record and the next upgrade
    // starts again from the same step.
    if (HRESULT hr = WriteOwnToolVersion(CLSID_CKBFileManager, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CCKBFileManager::RenameAuditFields(IWorkspace* workspace) {
  // Old and new names are paired by position: AUTHOR becomes CREATOR, CREATED becomes
  // CREATION_DATE, USERNAME becomes EDITOR and LASTMODIFIED becomes LAST_MOD. Reordering one list
  // alone would put values under the wrong names.
  ComPtr<IBSTRArray> from, to;
  if (HRESULT hr = new_list(from); FAILED(hr)) return hr;
  if (HRESULT hr = new_list(to); FAILED(hr)) return hr;
  if (HRESULT hr = add_strings(from.get(), {u"AUTHOR", u"CREATED", u"USERNAME", u"LASTMODIFIED"}); FAILED(hr))
    return hr;
  if (HRESULT hr = add_strings(to.get(), {u"CREATOR", u"CREATION_DATE", u"EDITOR", u"LAST_MOD"}); FAILED(hr)) return hr;
  HRESULT hr =
      filestore::RenameTableFields(workspace, Bstr(u"CKB_File"), VARIANT_FALSE, from.get(), to.get(), VARIANT_TRUE);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileManager::AddReferenceFields(IWorkspace* workspace, ITrackCancel* tracker) {
  ComPtr<IFieldEdit> count;
  if (HRESULT hr = new_integer_field(u"RefCount", count); FAILED(hr)) return hr;
  ComPtr<IField> chunked;
  if (HRESULT hr = CreateBoolDomainField(workspace, Bstr(u"Chunked"), chunked.put()); FAILED(hr)) return hr;
  ComPtr<IFieldsEdit> fields;
  if (HRESULT hr = CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IFieldsEdit::iid, fields.put_void());
      FAILED(hr))
    return hr;
  if (HRESULT hr = fields->AddField(static_cast<IField*>(count.get())); FAILED(hr)) return hr;
  if (HRESULT hr = fields->AddField(chunked.get()); FAILED(hr)) return hr;
  ComPtr<IFields> as_fields(fields);
  if (HRESULT hr = AddMissingFields(as_fields.get(), Bstr(u"CKB_File"), VARIANT_FALSE, workspace); FAILED(hr))
    return hr;
  // The recount writes RefCount, so it can run only after the column has been added; it gives
  // existing rows their real counts.
  HRESULT hr = UpdateReferenceCounts(workspace, tracker);
  return FAILED(hr) ? hr : S_OK;
}

// Makes an integer field limited to the coded values of Code_CKB_Bool. `field` stays null until
// every step has succeeded, and then the caller owns the reference handed over.
HRESULT CreateBoolDomainField(IWorkspace* workspace, BSTR name, IField** field) {
  if (!name) return E_INVALIDARG;
  if (!field) return E_POINTER;
  *field = nullptr;
  ComPtr<IFieldEdit> edit;
  if (HRESULT hr = new_integer_field(orvane::com::bstr_view(name), edit); FAILED(hr)) return hr;
  ComPtr<IWorkspaceDomains> domains{ComPtr<IWorkspace>(workspace)};
  if (!domains) return E_POINTER;
  ComPtr<IDomain> domain;
  // A failed lookup is treated as a missing domain, and the pointer is cleared so that the block
  // below builds a new one.
  if (FAILED(domains->get_DomainByName(Bstr(u"Code_CKB_Bool"), domain.put()))) domain = nullptr;
  if (!domain) {
    if (HRESULT hr =
            CoCreateInstance(CLSID_CodedValueDomain, nullptr, CLSCTX_INPROC_SERVER, IDomain::iid, domain.put_void());
        FAILED(hr))
      return hr;
    ComPtr<ICodedValueDomain> codes(domain);
    if (!codes) return E_NOINTERFACE;
    if (HRESULT hr = codes->AddCode(Variant(LONG{0}), Bstr(u"False")); FAILED(hr)) return hr;
    // True is stored as -1, the value of VARIANT_TRUE, so a Boolean variant's number can go into
    // the column unchanged.
    if (HRESULT hr = codes->AddCode(Variant(LONG{-1}), Bstr(u"True")); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_Name(Bstr(u"Code_CKB_Bool")); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_MergePolicy(halvexMergePolicyDefaultValue); FAILED(hr)) return hr;
    if (HRESULT hr = domain->put_SplitPolicy(halvexSplitPolicyDefaultValue); FAILED(hr)) return hr;
  }
  if (HRESULT hr = edit->putref_Domain(domain.get()); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Editable(VARIANT_TRUE); FAILED(hr)) return hr;
  *field = static_cast<IField*>(edit.detach());
  return S_OK;
}

// The deletions run under an exclusive schema lock, as changing a table's columns requires.
HRESULT CCKBFileManager::DropLegacyFields(ITable* table) {
  if (!table) return fail(E_POINTER, "Input ITable is NULL", ICKBFileManager::iid);
  auto work = [&]() -> HRESULT {
    ComPtr<IClass> klass{ComPtr<ITable>(table)};
    if (!klass) return E_NOINTERFACE;
    for (const char16_t* name : {u"CHUNKED", u"FILEOBJECT", u"FILECOMMENT", u"FILESIZE"}) {
      // Tables made after a column was retired never had it.
      LONG at = -1;
      // The position is looked up anew for each name because a deletion moves later columns down:
      // with CHUNKED at 5 and FILESIZE at 8, removing CHUNKED puts FILESIZE at 7.
      if (HRESULT hr = klass->FindField(Bstr(name), &at); FAILED(hr)) return hr;
      if (at < 0) continue;
      ComPtr<IFields> fields;
      if (HRESULT hr = klass->get_Fields(fields.put()); FAILED(hr)) return hr;
      ComPtr<IField> field;
      if (HRESULT hr = fields->get_Field(at, field.put()); FAILED(hr)) return hr;
      if (HRESULT hr = klass->DeleteField(field.get()); FAILED(hr)) return hr;
    }
    return S_OK;
  };
  ComPtr<ISchemaLock> lock{ComPtr<ITable>(table)};
  if (!lock) return E_NOINTERFACE;
  if (HRESULT hr = lock->ChangeSchemaLock(halvexSchemaLockExclusive); FAILED(hr)) return hr;
  const HRESULT hr = work();
  // The lock goes back to shared even when a deletion failed, or other users would stay shut out
  // of the table. An error from the work takes precedence over one from this change.
  const HRESULT back = lock->ChangeSchemaLock(halvexSchemaLockShared);
  return FAILED(hr) ? hr : back;
}

}  // namespace drav::library

namespace drav::library {

// The test runs on the finished object, since the constructor cannot report that its store is
// absent.
HRESULT CreateFileManager(ICKBFileManager** out) {
  // Without its contents store the manager is not made.
  return orvane::com::create_in_place<CCKBFileManager>(
      out, [](CCKBFileManager& manager) { return manager.file_data_manager() != nullptr; });
}

}  // namespace drav::library
