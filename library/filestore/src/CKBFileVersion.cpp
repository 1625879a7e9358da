/*
 * Keeps one version of a library file: its row values (file id, size, reference count) and its
 * contents. Contents live in one of two places, chosen by StorageFolder: a folder of their own
 * when the file has a location, otherwise chunks in the store shared with the manager. Creation,
 * check-out, check-in and restore each ask StorageFolder first and then take the matching branch.
 * A version read from a row holds just the id of its file, and ResolveFile turns that id into an
 * object when a method needs it. Sync moves the values between object and row.
 */
#include "drav/filestore/CKBFileVersion.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include <drav/cdb/edit_scope.h>
#include "drav/filestore/local_paths.h"
#include "orvane/os/file_operations.h"
#include "orvane/os/shared_file.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::filestore {

using cdb::EditScope;
using cdb::Variant;
namespace fs = std::filesystem;

namespace {

// The map's keys are views of the caller's characters, not copies, so the text passed in must live
// as long as the program, as string literals do. The returned reference stays valid because
// inserting into a std::map moves no existing entry.
const Bstr& text_of(const char16_t* text) {
  static std::map<std::u16string_view, Bstr> names;
  auto it = names.find(text);
  if (it == names.end()) it = names.emplace(text, Bstr(text)).first;
  return it->second;
}

// Calls one of the file's text getters through a member pointer. The outcome arrives in hr, so
// callers test hr before they use the returned text.
std::u16string string_of(ICKBFile* file, HRESULT (ICKBFile::*get)(BSTR*), HRESULT& hr) {
  Bstr value;
  hr = (file->*get)(value.put());
  return std::u16string(value.view());
}

// Copies a file into place: first under a temporary name beside the
// target, then renamed over it, so the target is either the old file or
// the whole new one. On failure `why` says what went wrong.
HRESULT replace_file(const std::string& from, const std::string& to, std::string& why) {
  // Both error codes select the filesystem overloads that do not throw. The results of clean-up
  // calls go to `ignored`, so they cannot overwrite the code of the rename in `ec`.
  std::error_code ec, ignored;
  // The temporary name lies in the target's own folder, which keeps both on one file system; a
  // rename across file systems would fail. For a target "a.pdf" it is "a.pdf.partial".
  const std::string partial = to + ".partial";
  // An interrupted earlier run may have left its partial copy behind.
  fs::remove(partial, ignored);
  // The source may be a database that a connection of this process holds:
  // os::copy_file reads it without dropping that connection's locks.
  errno = 0;
  if (FAILED(orvane::os::copy_file(from, partial))) {
    // errno is saved before anything else runs, since the remove and exists calls below may change
    // it. EIO stands in when the copy failed without setting it.
    const int error = errno ? errno : EIO;
    fs::remove(partial, ignored);
    // Which side failed: the source that is not there, or the target.
    why = fs::exists(from, ignored) ? "The copy cannot be written: " + local_file_problem(partial, error)
                                    : "The file cannot be read: " + local_file_problem(from, error);
    return E_FAIL;
  }
  // Never over a database that a connection holds: it would go on with
  // the file it has, and what it saves would be lost.
  if (orvane::os::held_by_database_connection(to)) {
    // The copy is already complete at this point, so it has to be removed by hand; the target has
    // not been touched.
    fs::remove(partial, ignored);
    why = "The file " + to + " is a database that a connection has open; it is not replaced";
    return STG_E_ACCESSDENIED;
  }
  // On POSIX systems the rename swaps the name in a single step: a reader that has the old file
  // open keeps it, and one that opens the name later gets the new file.
  fs::rename(partial, to, ec);
  if (ec) {
    why = "The copy cannot be put in place: " + local_file_problem(to, ec.value());
    fs::remove(partial, ignored);
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

// Puts the version in brackets between base and extension: "plan.pdf" with version text "1.2"
// gives base "plan", extension ".pdf" and the result "plan (1.2).pdf". A name without a dot, such
// as "readme", is all base and gives "readme (1.2)".
std::u16string version_file_name(std::u16string_view name, std::u16string_view version) {
  // The base is the name without its folder and last extension; the
  // extension is what is left of the name once every occurrence of the
  // base is taken out of it.
  const std::size_t slash = name.find_last_of(u"\\/");
  const std::u16string_view title = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = title.rfind(u'.');
  const std::u16string base(dot == std::u16string_view::npos ? title : title.substr(0, dot));
  std::u16string extension(name);
  // An empty base, as in ".txt", must not enter the loop: an empty string is found at every
  // position and erasing it removes nothing, so the search would never end.
  if (!base.empty())
    for (std::size_t at = extension.find(base); at != std::u16string::npos; at = extension.find(base, at))
      extension.erase(at, base.size());
  return base + u" (" + std::u16string(version) + u")" + extension;
}

// ---------------------------------------------------------------- loading and creation

HRESULT CCKBFileVersion::FindOwnFields() {
  // Looks the column positions up once per object. An index other than -1 for FILEID marks the
  // lookup as done, and later calls return at once. A negative index is not judged here but by the
  // callers: ReadOwnColumns needs all three columns, while Sync insists on FILEID alone.
  if (!fields_) return E_FAIL;
  if (idx_fileid_ != -1) return S_OK;
  if (HRESULT hr = fields_->FindField(text_of(u"REFCOUNT"), &idx_refcount_); FAILED(hr)) return hr;
  if (HRESULT hr = fields_->FindField(text_of(u"FILEID"), &idx_fileid_); FAILED(hr)) return hr;
  if (HRESULT hr = fields_->FindField(text_of(u"FILESIZE"), &idx_filesize_); FAILED(hr)) return hr;
  return S_OK;
}

// Takes the chunk store from the manager, so that all versions of one manager work on the same
// store object and its index. manager_ must be set before this runs, which is why both Init
// methods call it after the base initialisation.
HRESULT CCKBFileVersion::HoldStore() {
  if (!manager_) return E_POINTER;
  ComPtr<ICKBFileVersionManagerAdmin> admin;
  if (FAILED(manager_->QueryInterface(ICKBFileVersionManagerAdmin::iid, admin.put_void())) || !admin)
    return E_NOINTERFACE;
  return admin->get_FileDataManager(store_.put());
}

// Takes the three values from the row and keeps the resolved file object only while it still fits
// the id that was read.
HRESULT CCKBFileVersion::ReadOwnColumns() {
  if (HRESULT hr = FindOwnFields(); FAILED(hr)) return hr;
  if (idx_refcount_ < 0 || idx_fileid_ < 0 || idx_filesize_ < 0) return E_FAIL;
  ULONG count = 0, size = 0;
  if (HRESULT hr = cdb::read_ulong(row_.get(), idx_refcount_, count); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::read_ulong(row_.get(), idx_filesize_, size); FAILED(hr)) return hr;
  ref_count_ = static_cast<LONG>(count);
  file_size_ = static_cast<LONG>(size);
  Bstr file_id;
  if (HRESULT hr = cdb::read_text_or_clear(row_.get(), idx_fileid_, file_id); FAILED(hr)) return hr;
  // A row without a file id leaves neither id nor object, so ResolveFile has nothing to look up
  // and an earlier file cannot linger.
  if (file_id.is_null() || file_id.empty()) {
    file_id_ = nullptr;
    file_ = nullptr;
    return S_OK;
  }
  std::u16string held;
  // Without an earlier id `held` stays empty. It can then never equal the id just read, which is
  // known to be non-empty here, so a new id is made.
  if (file_id_) cdb::uid_key(file_id_.get(), held);
  if (held == file_id.view()) return S_OK;
  // Another file: it is resolved again when needed.
  file_ = nullptr;
  return cdb::new_uid(file_id.view(), file_id_);
}

// The file itself is not looked up here. Loading many rows therefore costs no file lookups;
// ResolveFile does that work on first need.
HRESULT CCKBFileVersion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = HoldStore(); FAILED(hr)) return hr;
  return ReadOwnColumns();
}

// Checks the file before its contents are copied anywhere and writes `size` on success alone. The
// limit itself is allowed: 2147483647 bytes pass, 2147483648 are refused, because the cast to LONG
// below could not hold them.
HRESULT CCKBFileVersion::SizeOf(const std::string& path, LONG& size) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0)
    return fail(kLocalFileUnusable, "The file cannot be checked in: " + local_file_problem(path, errno),
                ICKBFileVersion::iid);
  if (!S_ISREG(st.st_mode))
    return fail(kLocalFileUnusable, "\"" + path + "\" is no file and cannot be checked in", ICKBFileVersion::iid);
  // The size is kept as a signed 32-bit value.
  if (st.st_size > 0x7FFFFFFF)
    return fail(kLocalFileUnusable,
                "\"" + path + "\" holds " + std::to_string(st.st_size) +
                    " bytes: a library file holds at most 2147483647 bytes (just under 2 GiB)",
                ICKBFileVersion::iid);
  size = static_cast<LONG>(st.st_size);
  return S_OK;
}

// Builds a new version from a file that lies in `folder`. The id, the file and the size must be in
// place before the contents are written, since the storage folder is named after the version's id
// and the store is handed this object. The caller adds the reference once this has succeeded.
HRESULT CCKBFileVersion::InitNewFileVersion(tagCDBVersionData version, BSTR date, BSTR comment, ICKBFile* file,
                                            BSTR folder, ICDBManager* manager, IProductEnvironment* environment,
                                            IRowBuffer* row, ITrackCancel* tracker) {
  if (HRESULT hr = InitNewVersion(version, date, comment, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = HoldStore(); FAILED(hr)) return hr;
  if (!file) return E_POINTER;
  file_ = file;
  if (HRESULT hr = file->get_ID(file_id_.put()); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  const std::u16string name = string_of(file, &ICKBFile::get_Name, hr);
  if (FAILED(hr)) return hr;
  std::string local;
  // build_local_path joins folder and name and refuses a name that does not stay inside the
  // folder, so a library name cannot lead the read elsewhere.
  if (!folder || FAILED(build_local_path(orvane::com::bstr_view(folder), name, local)))
    return fail(E_INVALIDARG, "The file name is not the name of a file inside the folder", ICKBFileVersion::iid);
  if (HRESULT h = SizeOf(local, file_size_); FAILED(h)) return h;

  // An empty storage folder means that the contents go into the chunk store instead.
  std::u16string storage;
  if (HRESULT h = StorageFolder(storage); FAILED(h)) return h;
  if (!storage.empty()) {
    std::error_code ec;
    // The outcome is not looked at: if the folder could not be made, the copy into it fails below
    // and replace_file says why.
    fs::create_directories(local_folder(storage), ec);
    std::string target;
    if (FAILED(build_local_path(storage, name, target))) return E_INVALIDARG;
    // A copy that fails is reported: the version would have no contents.
    std::string why;
    const HRESULT replaced = replace_file(local, target, why);
    return SUCCEEDED(replaced) ? S_OK : fail(replaced, why, ICKBFileVersion::iid);
  }
  const std::u16string display = string_of(file, &ICKBFile::get_DisplayName, hr);
  if (FAILED(hr)) return hr;
  if (FAILED(store_->WriteChunks(Bstr(display), folder, this, tracker))) {
    // Why it failed outlives the clean-up.
    ComPtr<IErrorInfo> why;
    // GetErrorInfo takes the error object off the thread. The calls below may set errors of their
    // own, so it is put back after them.
    GetErrorInfo(0, why.put());
    ComPtr<ICKBFileVersionManager> versions;
    if (SUCCEEDED(manager_->QueryInterface(ICKBFileVersionManager::iid, versions.put_void())) && versions)
      versions->DeleteFileVersion(this);
    // A write that failed midway may have left some chunks behind.
    store_->DeleteChunks(this, nullptr);
    SetErrorInfo(0, why.get());
    // The code is the same whatever the cause; the error object restored above is what tells the
    // causes apart.
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// VARIANT_TRUE writes the object's values into the row, anything else reads them back from it. The
// base class syncs its own columns first in both directions.
HRESULT CCKBFileVersion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (to_row != VARIANT_TRUE) return ReadOwnColumns();
  if (HRESULT hr = FindOwnFields(); FAILED(hr)) return hr;
  if (idx_fileid_ < 0) return E_FAIL;
  Variant file_id;
  if (file_id_) {
    if (HRESULT hr = file_id_->get_Value(file_id.put()); FAILED(hr)) return hr;
  } else {
    // No file is written as a null value, which ReadOwnColumns reads back as "no file id".
    file_id.put()->vt = VT_NULL;
  }
  if (HRESULT hr = row_->put_Value(idx_fileid_, file_id); FAILED(hr)) return hr;
  // The count and the size are written only where the table has such a column.
  if (idx_refcount_ >= 0)
    if (HRESULT hr = row_->put_Value(idx_refcount_, Variant(ref_count_)); FAILED(hr)) return hr;
  if (idx_filesize_ >= 0)
    if (HRESULT hr = row_->put_Value(idx_filesize_, Variant(file_size_)); FAILED(hr)) return hr;
  return S_OK;
}

// Finds the file object for file_id_ through the environment's library component and its file
// manager. With a file already held, or with no id, it does nothing and returns S_OK, so success
// does not promise a file: callers still test file_.
HRESULT CCKBFileVersion::ResolveFile() {
  if (file_ || !file_id_) return S_OK;
  if (!environment_) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment_->FindComponentByName(text_of(u"PLEnvironment"), component.put()); FAILED(hr))
    return hr;
  ComPtr<IPLEnvironment> library(component);
  if (!library) return E_POINTER;
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = library->get_CKBFileManager(files.put()); FAILED(hr)) return hr;
  if (!files) return E_POINTER;
  HRESULT hr = files->GetFile(file_id_.get(), file_.put());
  return FAILED(hr) ? hr : S_OK;
}

// Names the folder that holds this version's contents, or leaves `folder` empty when the file has
// no location and the contents are chunks. A location "/data/lib" and a version key K give
// "/data/lib/K". The key keeps versions apart that share one file name.
HRESULT CCKBFileVersion::StorageFolder(std::u16string& folder) {
  folder.clear();
  if (!file_) return S_OK;
  HRESULT hr = S_OK;
  std::u16string location = string_of(file_.get(), &ICKBFile::get_FileLocation, hr);
  if (FAILED(hr) || location.empty()) return hr;
  // Either kind of slash at the end counts, so no second separator is added.
  if (location.back() != u'/' && location.back() != u'\\') location += u'/';
  std::u16string key;
  if (HRESULT h = cdb::uid_key(id_.get(), key); FAILED(h)) return h;
  folder = location + key;
  return S_OK;
}

// ---------------------------------------------------------------- ICKBFileVersion

HRESULT CCKBFileVersion::get_File(ICKBFile** out) {
  if (!out) return E_POINTER;
  // A failed lookup becomes S_FALSE instead of an error. The manager's Cleanup depends on the
  // difference: it keeps a version that answers S_FALSE, but deletes one that answers S_OK without
  // a file.
  if (FAILED(ResolveFile())) return S_FALSE;
  return file_.copy_to(out);
}

HRESULT CCKBFileVersion::get_FileSize(LONG* out) {
  if (!out) return E_POINTER;
  *out = file_size_;
  return S_OK;
}

HRESULT CCKBFileVersion::get_Published(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = is_published(version_) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Version numbers are compared only between versions of the same file. A missing `other`, a file
// on one side alone or two different files give cdbVOCDifferent, which is set in advance; two
// versions without a file count as equal.
HRESULT CCKBFileVersion::CompareTo(ICKBFileVersion* other, cdbVOCompare* result) {
  if (!result) return fail(E_POINTER, "Output Enum is NULL", ICKBFileVersion::iid);
  *result = cdbVOCDifferent;
  if (!other) return S_OK;
  ComPtr<ICKBFile> theirs;
  if (HRESULT hr = other->get_File(theirs.put()); FAILED(hr)) return hr;
  if (HRESULT hr = ResolveFile(); FAILED(hr)) return hr;
  if (!file_ && !theirs) {
    *result = cdbVOCEqual;
    return S_OK;
  }
  if (!file_ || !theirs) return S_OK;
  VARIANT_BOOL same = VARIANT_FALSE;
  if (HRESULT hr = file_->IsEqual(theirs.get(), &same); FAILED(hr)) return hr;
  if (same != VARIANT_TRUE) return S_OK;
  return CompareToVersion(other, result);
}

// Writes the contents into the caller's folder. For a version with a storage folder an existing
// file of that name is replaced as a whole, or refused if a database connection of this process
// has it open.
HRESULT CCKBFileVersion::GetLocalCopy(BSTR folder, ITrackCancel* tracker, VARIANT_BOOL* succeeded) {
  if (!succeeded) return fail(E_POINTER, "Output boolean is NULL", ICKBFileVersion::iid);
  *succeeded = VARIANT_FALSE;
  if (!folder || !*folder) return E_INVALIDARG;
  // A version read from its row finds its file on first need.
  if (HRESULT hr = ResolveFile(); FAILED(hr)) return hr;
  if (!file_) return E_POINTER;
  std::u16string storage;
  if (HRESULT hr = StorageFolder(storage); FAILED(hr)) return hr;
  if (!storage.empty()) {
    HRESULT hr = S_OK;
    const std::u16string name = string_of(file_.get(), &ICKBFile::get_Name, hr);
    if (FAILED(hr)) return hr;
    std::string from, to;
    if (FAILED(build_local_path(storage, name, from)) ||
        FAILED(build_local_path(orvane::com::bstr_view(folder), name, to)))
      return fail(E_INVALIDARG, "The file name is not the name of a file inside the folder", ICKBFileVersion::iid);
    std::string why;
    if (HRESULT h = replace_file(from, to, why); FAILED(h)) return fail(h, why, ICKBFileVersion::iid);
    *succeeded = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT hr = store_->ReadChunks(folder, this, tracker);
  // Exactly S_OK counts as a copy. Another success code reaches the caller unchanged with
  // `succeeded` still false.
  if (hr == S_OK) *succeeded = VARIANT_TRUE;
  return hr;
}

HRESULT CCKBFileVersion::GetFileName(BSTR* out) {
  if (!out) return E_POINTER;
  // A version read from its row finds its file on first need.
  if (HRESULT hr = ResolveFile(); FAILED(hr)) return hr;
  if (!file_) return E_POINTER;
  HRESULT hr = S_OK;
  const std::u16string name = string_of(file_.get(), &ICKBFile::get_Name, hr);
  if (FAILED(hr)) return hr;
  *out = Bstr(version_file_name(name, cdb::version_text(version_))).detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Makes the old contents the newest version and leaves this one as it is. Restoring 1.2 while the
// current version is 1.5 creates 1.6, with a comment that names 1.2.
HRESULT CCKBFileVersion::Restore(ITrackCancel* tracker) {
  // A version read from its row finds its file on first need.
  if (HRESULT hr = ResolveFile(); FAILED(hr)) return hr;
  if (!file_) return E_POINTER;
  Bstr temp;
  if (HRESULT hr = CDRAVUtils::CreateTempDir(temp.put()); FAILED(hr)) return hr;
  const std::string temp_dir = temp.utf8();
  // Set up before the copy starts, so the temporary folder is removed on each way out, also after
  // a copy that failed halfway. The error code overload keeps the destructor from throwing.
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove{temp_dir};
  VARIANT_BOOL copied = VARIANT_FALSE;
  if (HRESULT hr = GetLocalCopy(temp, tracker, &copied); FAILED(hr)) return hr;
  // No copy and no error: nothing is restored, and the caller still gets S_OK.
  if (copied != VARIANT_TRUE) return S_OK;
  ComPtr<ICKBFileVersion> current;
  if (HRESULT hr = file_->get_CurrentVersion(current.put()); FAILED(hr)) return hr;
  if (!current) return E_POINTER;
  tagCDBVersionData next{};
  if (HRESULT hr = current->get_Version(&next); FAILED(hr)) return hr;
  // The number follows the file's current version, not the one being restored.
  ++next.Minor;
  std::u16string comment = strings::load_string(191);
  const std::u16string placeholder = u"{0}";
  // Replaces the first placeholder only; a text without one is used as it is.
  if (const std::size_t at = comment.find(placeholder); at != std::u16string::npos)
    comment.replace(at, placeholder.size(), cdb::version_text(version_));
  ComPtr<ICKBFileVersion> created;
  return file_->CreateVersion(next, temp, Bstr(comment), tracker, created.put());
}

// ---------------------------------------------------------------- references

HRESULT CCKBFileVersion::AddReference() {
  ref_count_ = 1;
  return object_changed();
}

HRESULT CCKBFileVersion::RemoveReference() {
  ref_count_ = 0;
  return object_changed();
}

HRESULT CCKBFileVersion::get_ReferenceCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = ref_count_;
  return S_OK;
}

// ---------------------------------------------------------------- ICKBFileVersionAdmin

HRESULT CCKBFileVersion::SetFile(ICKBFile* file) {
  if (!file) return E_POINTER;
  file_ = file;
  return S_OK;
}

// Replaces the contents of this version with the copy in the file's checkout folder. The size is
// measured before anything is written, so an unusable or oversized copy leaves the old contents
// alone.
HRESULT CCKBFileVersion::CheckInContents(ITrackCancel* tracker, VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  *succeeded = VARIANT_FALSE;
  // A version read from its row finds its file on first need.
  if (HRESULT hr = ResolveFile(); FAILED(hr)) return hr;
  if (!file_) return E_POINTER;
  HRESULT hr = S_OK;
  const std::u16string checkout = string_of(file_.get(), &ICKBFile::get_CheckoutLocation, hr);
  if (FAILED(hr)) return hr;
  const std::u16string name = string_of(file_.get(), &ICKBFile::get_Name, hr);
  if (FAILED(hr)) return hr;
  std::string copy;
  if (FAILED(build_local_path(checkout, name, copy)))
    return fail(E_INVALIDARG, "The file name is not the name of a file inside the folder", ICKBFileVersion::iid);
  LONG size = 0;
  if (HRESULT h = SizeOf(copy, size); FAILED(h)) return h;

  std::u16string storage;
  if (HRESULT h = StorageFolder(storage); FAILED(h)) return h;
  if (!storage.empty()) {
    std::string target;
    if (FAILED(build_local_path(storage, name, target))) return E_INVALIDARG;
    std::string why;
    if (HRESULT h = replace_file(copy, target, why); FAILED(h)) return fail(h, why, ICKBFileVersion::iid);
    // The size changes only after the new file is in place, so a failed copy leaves both old
    // values standing.
    file_size_ = size;
    if (HRESULT h = object_changed(); FAILED(h)) return h;
    *succeeded = VARIANT_TRUE;
    return S_OK;
  }

  // The new chunks and the version's new size reach the tables in one
  // transaction: an interrupted check-in leaves the old contents and the
  // old size, never a mix.
  ComPtr<IWorkspace> workspace;
  if (!environment_) return E_POINTER;
  if (HRESULT h = environment_->get_Workspace(workspace.put()); FAILED(h)) return h;
  EditScope scope;
  if (HRESULT h = scope.begin(workspace.get()); FAILED(h)) return h;
  // A rollback undoes the tables but not this object, so the old size is kept to be put back by
  // hand.
  const LONG old_size = file_size_;
  // file_size_ still has its old value here, so undoing the tables is enough.
  if (HRESULT h = store_->WriteChunks(Bstr(name), Bstr(checkout), this, tracker); FAILED(h)) return scope.rollback(h);
  file_size_ = size;
  ComPtr<ICDBManagerAdmin> admin;
  HRESULT h = object_changed();
  if (SUCCEEDED(h) && (FAILED(manager_->QueryInterface(ICDBManagerAdmin::iid, admin.put_void())) || !admin))
    h = E_NOINTERFACE;
  // The commit writes the changed size while the transaction is still open. After finish() it
  // would no longer be in one transaction with the chunks.
  if (SUCCEEDED(h)) h = admin->Commit();
  if (SUCCEEDED(h)) h = scope.finish();
  if (FAILED(h)) {
    file_size_ = old_size;
    scope.rollback(h);
    // The store's index now names chunks that were rolled back.
    store_->Clear();
    return h;
  }
  *succeeded = VARIANT_TRUE;
  return S_OK;
}

}  // namespace drav::filestore
