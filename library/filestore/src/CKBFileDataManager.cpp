#include "drav/filestore/CKBFileDataManager.h"
#include "drav/filestore/creators.h"

#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <orvane/geodatabase/blob_streams.h>
#include <orvane/os/file_operations.h>
#include <orvane/os/paths.h>
#include <orvane/os/shared_file.h>
#include <orvane/os/system.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/os/work_folders.h>

#include "drav/cdb/helpers.h"
#include "drav/cdb/row_walk.h"
#include "drav/cdb/store_unit.h"
#include "drav/core/string_table.h"
#include "drav/filestore/cleanup.h"
#include <drav/cdb/edit_scope.h>
#include "drav/filestore/local_paths.h"
#include "drav/filestore/upgrade.h"
#include "drav/utils/UtilityHelpers.h"

namespace drav::filestore {

using cdb::EditScope;
using cdb::Variant;

namespace {

const Bstr& name_of(const char16_t* text) {
  // The few column and table names of the store, made once.
  static std::map<std::u16string_view, Bstr> names;
  auto it = names.find(text);
  if (it == names.end()) it = names.emplace(text, Bstr(text)).first;
  return it->second;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Whether a file starts as an SQLite database does; read through SQLite's
// file layer, which keeps the locks of the process's connections.
bool is_database_file(const std::string& path) {
  int error = 0;
  std::unique_ptr<orvane::os::SharedFile> in = orvane::os::SharedFile::open(path, error);
  char header[16] = {};
  return in && in->read(0, header, sizeof header) == static_cast<std::int64_t>(sizeof header) &&
         std::memcmp(header, "SQLite format 3", sizeof header) == 0;
}

// A copy of a file in a folder of its own under the temporary folder,
// removed with the object.
struct PrivateCopy {
  std::string folder, file;
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  HRESULT make(const std::string& from) {
    std::string pattern = orvane::os::combine(orvane::os::temp_folder(), "drav-store-XXXXXX");
    if (!::mkdtemp(pattern.data())) return E_FAIL;
    folder = pattern;
    if (HRESULT hr = orvane::os::copy_file(from, orvane::os::combine(folder, "copy")); FAILED(hr)) return hr;
    file = orvane::os::combine(folder, "copy");
    return S_OK;
  }
};

HRESULT continue_or_stop(ITrackCancel* tracker, bool& go_on) {
  go_on = true;
  if (!tracker) return S_OK;
  VARIANT_BOOL answer = VARIANT_TRUE;
  if (HRESULT hr = tracker->Continue(&answer); FAILED(hr)) return hr;
  go_on = answer != VARIANT_FALSE;
  return S_OK;
}

}  // namespace

std::vector<std::u16string> chunk_where_clauses(const std::vector<std::u16string>& keys, std::size_t batch) {
  std::vector<std::u16string> clauses;
  for (std::size_t at = 0; at < keys.size(); at += batch) {
    std::u16string clause;
    for (std::size_t i = at; i < keys.size() && i < at + batch; ++i) {
      if (!clause.empty()) clause += u" OR ";
      clause += u"GFID = " + cdb::sql_literal(keys[i]);
    }
    clauses.push_back(std::move(clause));
  }
  return clauses;
}

// ---------------------------------------------------------------- IComponent and ICDBManager

HRESULT CCKBFileDataManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return E_POINTER;
  environment_ = environment;
  core_.attach_environment(environment);
  core_.table_name_ = Bstr(u"CKB_FILEDATA");
  loaded_ = VARIANT_FALSE;
  return S_OK;
}

HRESULT CCKBFileDataManager::get_IsEditable(VARIANT_BOOL* editable) {
  if (!editable) return E_POINTER;
  *editable = VARIANT_FALSE;
  if (!core_.table()) return S_OK;
  return core_.is_editable(editable);
}

HRESULT CCKBFileDataManager::Clear() {
  loaded_ = VARIANT_FALSE;
  return EnsureLoaded();
}

// ---------------------------------------------------------------- loading

HRESULT CCKBFileDataManager::EnsureLoaded() {
  if (loaded_ == VARIANT_TRUE) return S_OK;
  if (!environment_) return E_POINTER;
  ComPtr<ITable> table;
  if (HRESULT hr = environment_->OpenTable(name_of(u"CKB_FILEDATA"), table.put()); FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  if (HRESULT used = core_.use_table(table.get()); FAILED(used)) return used;
  if (HRESULT hr = table->FindField(name_of(u"GFID"), &idx_gfid_); FAILED(hr)) return hr;
  if (HRESULT hr = table->FindField(name_of(u"SEQNUM"), &idx_seqnum_); FAILED(hr)) return hr;
  if (HRESULT hr = table->FindField(name_of(u"FILEVERSIONID"), &idx_version_); FAILED(hr)) return hr;
  if (HRESULT hr = table->FindField(name_of(u"FILEDATA"), &idx_data_); FAILED(hr)) return hr;
  if (idx_gfid_ < 0 || idx_seqnum_ < 0 || idx_version_ < 0 || idx_data_ < 0) return E_FAIL;
  if (HRESULT hr = ReadChunkIndex(); FAILED(hr)) return hr;
  loaded_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCKBFileDataManager::ReadChunkIndex() {
  // A fetch that fails fails the read: an index without some chunks would
  // read their versions' contents short.
  const HRESULT walked =
      cdb::walk_rows(core_.table(), {.subfields = name_of(u"GFID,SEQNUM,FILEVERSIONID").view()},
                     [&](const cdb::WalkedRow& row) -> HRESULT {
                       Bstr gfid, version;
                       if (HRESULT hr = cdb::read_text_or_clear(row.row, idx_gfid_, gfid); FAILED(hr)) return hr;
                       if (gfid.is_null() || gfid.empty()) return S_OK;
                       ULONG seq = 0;
                       if (HRESULT hr = cdb::read_ulong(row.row, idx_seqnum_, seq); FAILED(hr)) return hr;
                       if (HRESULT hr = cdb::read_text_or_clear(row.row, idx_version_, version); FAILED(hr)) return hr;
                       index_[std::u16string(version.view())][static_cast<LONG>(seq)] = std::u16string(gfid.view());
                       return S_OK;
                     });
  return FAILED(walked) ? walked : S_OK;
}

HRESULT CCKBFileDataManager::CheckBlobSize() {
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  LONG max_blob = 0;
  if (HRESULT hr = cdb::GetKDXMaxBlobSize(workspace.get(), &max_blob); FAILED(hr)) return hr;
  if (max_blob < kChunkSize) return kBlobTooSmall;
  return S_OK;
}

// ---------------------------------------------------------------- writing

namespace {
std::atomic<long long> g_write_once_bytes{kWriteOnceBytes};
}  // namespace

long long write_once_bytes() noexcept { return g_write_once_bytes.load(); }
void set_write_once_bytes_for_testing(long long bytes) noexcept { g_write_once_bytes.store(bytes); }

HRESULT CCKBFileDataManager::WriteChunks(BSTR fileName, BSTR folder, ICKBFileVersion* version, ITrackCancel* tracker) {
  if (!fileName || !folder) return E_INVALIDARG;
  if (!version) return E_POINTER;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  if (HRESULT hr = CheckBlobSize(); FAILED(hr)) return hr;
  std::string path;
  if (FAILED(build_local_path(orvane::com::bstr_view(folder), orvane::com::bstr_view(fileName), path)))
    return fail(E_INVALIDARG, "The file name is not the name of a file inside the folder", ICKBFileDataManager::iid);
  ComPtr<IUID> id;
  if (HRESULT hr = version->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  std::u16string key;
  if (HRESULT hr = cdb::uid_key(id.get(), key); hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  return WriteFile(path, key, tracker);
}

HRESULT CCKBFileDataManager::WriteFile(const std::string& path, const std::u16string& key, ITrackCancel* tracker) {
  auto unusable = [&](const std::string& why) { return fail(kLocalFileUnusable, why, ICKBFileDataManager::iid); };
  // A database that a connection of this process may hold goes through a
  // private copy, made through SQLite's file layer: chunks are read from
  // the file by descriptor, and closing a descriptor of the database itself
  // would drop that connection's locks.
  PrivateCopy copy;
  if (is_database_file(path) && FAILED(copy.make(path)))
    return unusable("The file cannot be checked in: no private copy of the database could be made of " + path);
  File file(std::fopen((copy.file.empty() ? path : copy.file).c_str(), "rb"));
  if (!file) return unusable("The file cannot be checked in: " + local_file_problem(path, errno));
  // The size is kept as a signed 32-bit value: files of 2 GiB and more
  // cannot be stored.
  if (std::fseek(file.get(), 0, SEEK_END) != 0)
    return unusable("The file cannot be read: " + local_file_problem(path, errno));
  const long long size = ftello(file.get());
  if (size > std::numeric_limits<LONG>::max())
    return unusable("\"" + path + "\" holds " + std::to_string(size) +
                    " bytes: a library file holds at most 2147483647 bytes (just under 2 GiB)");
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return unusable("The file cannot be read: " + local_file_problem(path, errno));

  // Long transfers show their progress, one step per chunk.
  ComPtr<IStepProgressor> stepper;
  if (HRESULT hr = step_progressor(tracker, stepper); FAILED(hr)) return hr;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  // Inside a store that can be undone, what is written is kept until it
  // ends (see the header).
  if (HRESULT hr = JoinUnit(workspace.get()); FAILED(hr)) return hr;
  std::shared_ptr<KeptCopy> kept;
  if (journaling_)
    if (HRESULT hr = Keep(copy.file.empty() ? path : copy.file, kept); FAILED(hr))
      return fail(hr, "The file cannot be checked in: no copy of it can be kept while the store can be undone",
                  ICKBFileDataManager::iid);
  ChunkMap written;
  // A large file is written once where the session is ours (not one the
  // caller has open) and its first try: a try again after another writer
  // came takes the log, which does not wait for readers.
  bool once = size >= write_once_bytes();
  auto attempt = [&](bool& retry) -> HRESULT {
    retry = false;
    written.clear();
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return kLocalFileUnusable;
    EditScope scope;
    if (once) orvane::geodatabase::write_next_session_once(workspace.get(), true);
    const HRESULT begun = scope.begin(workspace.get());
    if (once) orvane::geodatabase::write_next_session_once(workspace.get(), false);
    once = false;
    if (FAILED(begun)) return begun;
    // Another writer that committed since this session began makes the
    // database refuse it; a session of our own is simply tried again.
    auto give_up = [&](HRESULT hr) {
      retry = hr == kDatabaseBusy && scope.started_session();
      return scope.rollback(hr);
    };
    // The chunks the version has now, as the table holds them: they go only
    // once the new ones are in, in the same session.
    std::vector<std::u16string> old_keys;
    if (HRESULT hr = StoredChunkKeys(key, old_keys); FAILED(hr)) return give_up(hr);
    if (HRESULT hr = InsertChunks(file.get(), static_cast<LONG>(size), Bstr(key), stepper.get(), written); FAILED(hr))
      return give_up(hr);
    if (HRESULT hr = DeleteChunkKeys(old_keys); FAILED(hr)) return give_up(hr);
    const bool own = scope.started_session();
    HRESULT hr = scope.finish();
    retry = hr == kDatabaseBusy && own;
    return hr;
  };
  HRESULT hr = S_OK;
  for (int tries = 0;; ++tries) {
    bool retry = false;
    hr = attempt(retry);
    if (!retry || tries == 50) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * tries));
  }
  if (FAILED(hr)) return hr;
  file.reset();
  NoteIndexBefore(key);
  index_[key] = std::move(written);
  owed_.erase(key);
  if (kept) written_[key] = std::move(kept);
  return S_OK;
}

HRESULT CCKBFileDataManager::JoinUnit(IWorkspace* workspace) {
  cdb::StoreUnit* unit = cdb::StoreUnit::enclosing(workspace);
  return unit ? unit->watch(static_cast<ICKBFileDataManager*>(this)) : S_OK;
}

void CCKBFileDataManager::NoteIndexBefore(const std::u16string& key) {
  if (!journaling_ || index_before_.count(key)) return;
  auto entry = index_.find(key);
  index_before_.emplace(key, entry == index_.end() ? std::nullopt : std::optional<ChunkMap>(entry->second));
}

std::string CCKBFileDataManager::KeptCopy::file() const { return (folder / "contents").string(); }

CCKBFileDataManager::KeptCopy::~KeptCopy() { orvane::os::remove_workspace_folder(folder, "contents"); }

HRESULT CCKBFileDataManager::Keep(const std::string& path, std::shared_ptr<KeptCopy>& kept) {
  // A folder named after its process: one a killed process leaves is
  // removed by the next that keeps a copy.
  const std::filesystem::path folder =
      orvane::os::make_work_folder(orvane::os::temp_folder(), "drav-kept-contents", "contents");
  if (folder.empty()) return E_FAIL;
  auto made = std::make_shared<KeptCopy>();
  made->folder = folder;
  if (HRESULT hr = orvane::os::copy_file(path, made->file()); FAILED(hr)) return hr;
  kept = std::move(made);
  return S_OK;
}

// ---------------------------------------------------------------- undone stores

HRESULT CCKBFileDataManager::Store() {
  while (!owed_.empty()) {
    const auto [key, kept] = *owed_.begin();
    if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
    if (HRESULT hr = WriteFile(kept->file(), key, nullptr); FAILED(hr)) return hr;
    owed_.erase(key);
  }
  return Base::Store();
}

// The contents an undone store owes are its pending work: they go, with
// their kept copies. So do the copies kept for an open unit, which would
// be owed if it were undone.
HRESULT CCKBFileDataManager::Cancel() {
  owed_.clear();
  written_.clear();
  return Base::Cancel();
}

HRESULT CCKBFileDataManager::TakeSnapshot() {
  journaling_ = true;
  index_before_.clear();
  written_.clear();
  return Base::TakeSnapshot();
}

HRESULT CCKBFileDataManager::RestoreSnapshot() {
  const HRESULT hr = Base::RestoreSnapshot();
  if (!journaling_) return hr;
  const bool undone = !index_before_.empty();
  for (auto& [key, before] : index_before_) {
    if (before)
      index_[key] = std::move(*before);
    else
      index_.erase(key);
  }
  for (auto& [key, kept] : written_) owed_[key] = std::move(kept);
  journaling_ = false;
  index_before_.clear();
  written_.clear();
  return FAILED(hr) ? hr : undone ? S_OK : hr;
}

HRESULT CCKBFileDataManager::DropSnapshot() {
  journaling_ = false;
  index_before_.clear();
  written_.clear();
  return Base::DropSnapshot();
}

HRESULT CCKBFileDataManager::get_HasPendingWork(VARIANT_BOOL* pending) {
  if (HRESULT hr = Base::get_HasPendingWork(pending); FAILED(hr)) return hr;
  if (!owed_.empty()) *pending = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCKBFileDataManager::InsertChunks(std::FILE* file, LONG size, const Bstr& version, IStepProgressor* stepper,
                                          ChunkMap& written) {
  ComPtr<ICursor> cursor;
  if (HRESULT hr = core_.table()->Insert(VARIANT_TRUE, cursor.put()); FAILED(hr)) return hr;
  if (!cursor) return E_POINTER;
  ComPtr<IUID> uid;
  if (HRESULT hr = cdb::new_uid(uid); FAILED(hr)) return hr;
  LONG remaining = size, seq = 1;
  long long offset = 0;
  int since_flush = 0;
  long long held = 0;  // bytes in rows not yet flushed
  if (stepper) {
    if (HRESULT hr = stepper->put_MinRange(0); FAILED(hr)) return hr;
    if (HRESULT hr = stepper->put_MaxRange((size + chunk_size_ - 1) / chunk_size_); FAILED(hr)) return hr;
    if (HRESULT hr = stepper->put_Position(0); FAILED(hr)) return hr;
  }
  while (remaining > 0) {
    const LONG n = std::min(remaining, chunk_size_);
    // The chunk's value stands for its range of the file: the workspace
    // copies the bytes from the file into the row when it writes it, so no
    // chunk is held in memory (a file that shrank meanwhile fails the write).
    ComPtr<IMemoryBlobStream> blob;
    if (HRESULT hr = orvane::geodatabase::create_file_blob(fileno(file), offset, static_cast<ULONG>(n), blob.put());
        FAILED(hr))
      return hr;
    ComPtr<IRowBuffer> row;
    if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
    if (!row) return E_POINTER;
    if (HRESULT hr = uid->Generate(); FAILED(hr)) return hr;
    Variant gfid;
    if (HRESULT hr = uid->get_Value(gfid.put()); FAILED(hr)) return hr;
    if (gfid.vt() != VT_BSTR) return E_UNEXPECTED;
    if (HRESULT hr = row->put_Value(idx_data_, Variant(static_cast<IUnknown*>(blob.get()))); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(idx_version_, Variant(version)); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(idx_seqnum_, Variant(seq)); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(idx_gfid_, gfid); FAILED(hr)) return hr;
    if (HRESULT hr = cursor->InsertRow(row.get(), nullptr); FAILED(hr)) return hr;
    written[seq] = std::u16string(orvane::com::bstr_view(gfid->bstrVal));
    if (stepper)
      if (HRESULT hr = stepper->put_Position(seq); FAILED(hr)) return hr;
    remaining -= n;
    offset += n;
    ++seq;
    held += n;
    if (++since_flush == kFlushEvery || held >= kFlushBytes) {
      if (HRESULT hr = cursor->Flush(); FAILED(hr)) return hr;
      since_flush = 0;
      held = 0;
    }
  }
  return cursor->Flush();
}

HRESULT CCKBFileDataManager::StoredChunkKeys(const std::u16string& version, std::vector<std::u16string>& keys) {
  keys.clear();
  Bstr clause;
  if (HRESULT hr = cdb::guid_equals_clause(u"FILEVERSIONID", version, clause); FAILED(hr)) return hr;
  // A fetch that fails fails the listing: the chunks it missed would stay
  // behind their deleted version.
  const std::u16string_view gfid_field = name_of(u"GFID").view();
  const HRESULT walked = cdb::walk_gfids(core_.table(), {.where = clause.view(), .subfields = gfid_field},
                                         {{gfid_field}}, [&](const cdb::WalkedRow&, const Bstr& gfid) {
                                           if (!gfid.is_null() && !gfid.empty()) keys.emplace_back(gfid.view());
                                           return S_OK;
                                         });
  return FAILED(walked) ? walked : S_OK;
}

// Deletes chunk rows by key, a bounded number of keys per statement.
HRESULT CCKBFileDataManager::DeleteChunkKeys(const std::vector<std::u16string>& keys) {
  constexpr std::size_t kPerStatement = 200;
  for (std::size_t at = 0; at < keys.size(); at += kPerStatement) {
    std::u16string clause = u"GFID IN (";
    for (std::size_t i = at; i < keys.size() && i < at + kPerStatement; ++i) {
      if (i != at) clause += u",";
      clause += cdb::sql_literal(keys[i]);
    }
    clause += u")";
    ComPtr<IQueryFilter> filter;
    if (HRESULT hr = cdb::new_query_filter(filter); FAILED(hr)) return hr;
    if (HRESULT hr = filter->put_WhereClause(Bstr(clause)); FAILED(hr)) return hr;
    if (HRESULT hr = core_.table()->DeleteSearchedRows(filter.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---------------------------------------------------------------- reading

HRESULT CCKBFileDataManager::ReadChunks(BSTR folder, ICKBFileVersion* version, ITrackCancel* tracker) {
  if (!version) return E_POINTER;
  if (!folder) return E_INVALIDARG;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  if (HRESULT hr = CheckBlobSize(); FAILED(hr)) return hr;

  ComPtr<IStepProgressor> stepper;
  if (HRESULT hr = step_progressor(tracker, stepper); FAILED(hr)) return hr;

  ComPtr<IUID> id;
  if (HRESULT hr = version->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  std::u16string key;
  if (HRESULT hr = cdb::uid_key(id.get(), key); hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  ComPtr<ICKBFile> owner;
  if (HRESULT hr = version->get_File(owner.put()); FAILED(hr)) return hr;
  if (!owner) return E_POINTER;
  Bstr display;
  if (HRESULT hr = owner->get_DisplayName(display.put()); FAILED(hr)) return hr;
  LONG expected = 0;
  if (HRESULT hr = version->get_FileSize(&expected); FAILED(hr)) return hr;
  std::string path;
  if (FAILED(build_local_path(orvane::com::bstr_view(folder), display.view(), path)))
    return fail(E_INVALIDARG, "The file name is not the name of a file inside the folder", ICKBFileDataManager::iid);

  // Contents an undone store owes come from their kept copy.
  if (auto owed = owed_.find(key); owed != owed_.end()) {
    if (orvane::os::held_by_database_connection(path))
      return fail(STG_E_ACCESSDENIED,
                  "The file " + path + " is a database that a connection has open; it is not written over",
                  ICKBFileDataManager::iid);
    std::remove(path.c_str());
    if (HRESULT hr = orvane::os::copy_file(owed->second->file(), path); FAILED(hr))
      return fail(hr, "The contents cannot be written: " + local_file_problem(path, errno ? errno : EIO),
                  ICKBFileDataManager::iid);
    return S_OK;
  }
  // An empty file has no chunks, in this session or any later one.
  auto entry = index_.find(key);
  if (entry == index_.end() && expected != 0) return kNoContents;
  const ChunkMap chunks = entry == index_.end() ? ChunkMap{} : entry->second;

  if (stepper) {
    if (HRESULT hr = stepper->put_MinRange(0); FAILED(hr)) return hr;
    if (HRESULT hr = stepper->put_MaxRange(static_cast<LONG>(chunks.size())); FAILED(hr)) return hr;
  }
  // The target is replaced, never appended to; never a database that a
  // connection holds, which would go on with the file it has.
  if (orvane::os::held_by_database_connection(path))
    return fail(STG_E_ACCESSDENIED,
                "The file " + path + " is a database that a connection has open; it is not written over",
                ICKBFileDataManager::iid);
  File file(std::fopen(path.c_str(), "wb"));
  if (!file)
    return fail(E_FAIL, "The contents cannot be written: " + local_file_problem(path, errno), ICKBFileDataManager::iid);
  // The file's blocks taken at once, not reserved write by write; its size
  // still grows as the bytes come, so that a check-out cut short leaves a
  // short file. Where the file system cannot, the writes take them.
  if (expected > 0) ::fallocate(fileno(file.get()), FALLOC_FL_KEEP_SIZE, 0, expected);
  auto discard = [&](HRESULT hr) {
    file.reset();
    std::remove(path.c_str());
    return hr;
  };
  // A write the file system refuses (a full disk) says so.
  auto write_failed = [&](HRESULT hr = E_FAIL) {
    return fail(hr, "The contents cannot be written: " + local_file_problem(path, errno ? errno : EIO),
                ICKBFileDataManager::iid);
  };

  std::vector<std::u16string> keys;
  for (const auto& [seq, gfid] : chunks) keys.push_back(gfid);
  ComPtr<IQueryFilter> filter;
  if (HRESULT hr = cdb::new_query_filter(filter); FAILED(hr)) return discard(hr);
  if (HRESULT hr = filter->put_PostfixClause(name_of(u"ORDER BY SEQNUM")); FAILED(hr)) return discard(hr);
  // A workspace that reads stored values in pieces writes each chunk into
  // the file itself, or through a small buffer; the rows are then read
  // without their bytes. Otherwise each chunk comes as a memory blob stream.
  ComPtr<ITableBlobs> pieces;
  if (FAILED(core_.table()->QueryInterface(ITableBlobs::iid, pieces.put_void()))) pieces = nullptr;
  std::vector<BYTE> buffer;
  if (pieces) {
    Bstr oid_field;
    if (HRESULT hr = core_.table()->get_OIDFieldName(oid_field.put()); FAILED(hr)) return discard(hr);
    if (HRESULT hr = filter->put_SubFields(oid_field); FAILED(hr)) return discard(hr);
  }
  auto append = [&](IRow* row, long long& count) -> HRESULT {
    count = 0;
    if (pieces) {
      LONG oid = -1;
      if (HRESULT hr = row->get_OID(&oid); FAILED(hr)) return hr;
      ComPtr<ISequentialStream> reader;
      ULONG size = 0;
      if (HRESULT hr = pieces->OpenBlob(oid, idx_data_, reader.put(), &size); FAILED(hr)) return hr;
      if (!reader) return E_POINTER;
      if (ComPtr<IBlobFileWriter> into_file(reader); into_file) {
        // After what the file's buffer holds (nothing, unless an earlier
        // chunk came otherwise).
        if (std::fflush(file.get()) != 0) return write_failed();
        ULONG written = 0;
        const HRESULT hr = into_file->WriteToFile(fileno(file.get()), size, &written);
        count = written;
        // A file that takes fewer bytes fails the read as a short write does
        // (the error information says why).
        if (hr == STG_E_WRITEFAULT) return E_FAIL;
        if (FAILED(hr)) return hr;
        return written == size ? S_OK : E_FAIL;  // shorter than its size
      }
      if (buffer.empty()) buffer.resize(std::min<std::size_t>(std::max<ULONG>(size, 1), kReadPiece));
      while (count < size) {
        ULONG got = 0;
        const ULONG want = static_cast<ULONG>(std::min<long long>(static_cast<long long>(buffer.size()), size - count));
        if (HRESULT hr = reader->Read(buffer.data(), want, &got); FAILED(hr)) return hr;
        if (got == 0) return E_FAIL;  // shorter than its size
        if (std::fwrite(buffer.data(), 1, got, file.get()) != got) return write_failed();
        count += got;
      }
      return S_OK;
    }
    Variant value;
    if (HRESULT hr = row->get_Value(idx_data_, value.put()); FAILED(hr)) return hr;
    ComPtr<IMemoryBlobStream> blob;
    if (value.vt() != VT_UNKNOWN || !value->punkVal ||
        FAILED(value->punkVal->QueryInterface(IMemoryBlobStream::iid, blob.put_void())) || !blob)
      return E_FAIL;
    BYTE* bytes = nullptr;
    ULONG n = 0;
    if (HRESULT hr = blob->ExportToMemory(&bytes, &n); FAILED(hr)) return hr;
    const bool complete = n == 0 || std::fwrite(bytes, 1, n, file.get()) == n;
    CoTaskMemFree(bytes);
    count = n;
    return complete ? S_OK : write_failed();
  };
  long long total = 0;
  std::size_t rows = 0;
  LONG position = 0;
  for (const std::u16string& clause : chunk_where_clauses(keys, kReadBatch)) {
    if (HRESULT hr = filter->put_WhereClause(Bstr(clause)); FAILED(hr)) return discard(hr);
    ComPtr<ICursor> cursor;
    if (HRESULT hr = core_.table()->Search(filter.get(), VARIANT_FALSE, cursor.put()); FAILED(hr)) return discard(hr);
    // A fetch that fails fails the read with its own cause.
    const HRESULT walked = cdb::walk_cursor(cursor.get(), {}, [&](const cdb::WalkedRow& row) -> HRESULT {
      long long count = 0;
      if (HRESULT hr = append(row.row, count); FAILED(hr)) return hr;
      total += count;
      ++rows;
      bool go_on = true;
      if (HRESULT hr = continue_or_stop(tracker, go_on); FAILED(hr)) return hr;
      if (!go_on) return S_FALSE;
      if (stepper)
        if (HRESULT hr = stepper->put_Position(++position); FAILED(hr)) return hr;
      return S_OK;
    });
    if (walked != S_OK) return discard(walked);
  }
  // A chunk that went missing would leave a short file that looks whole.
  if (rows != chunks.size() || total != expected)
    return discard(fail(kNoContents, "The stored contents of the version are incomplete", ICKBFileDataManager::iid));
  if (std::fclose(file.release()) != 0) return discard(write_failed(kNoContents));
  return S_OK;
}

// ---------------------------------------------------------------- deleting and querying

HRESULT CCKBFileDataManager::DeleteChunks(ICKBFileVersion* version, ITrackCancel*) {
  if (!version) return E_POINTER;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = version->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  HRESULT hr = DeleteVersionChunks(id.get());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFileDataManager::DeleteVersionChunks(IUID* version) {
  std::u16string key;
  if (HRESULT hr = cdb::uid_key(version, key); hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  // A deleted version owes nothing.
  owed_.erase(key);
  written_.erase(key);
  auto entry = index_.find(key);
  if (entry == index_.end()) return S_FALSE;
  std::vector<std::u16string> keys;
  for (const auto& [seq, gfid] : entry->second)
    if (!gfid.empty()) keys.push_back(gfid);
  if (keys.empty()) return S_FALSE;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
  if (HRESULT hr = JoinUnit(workspace.get()); FAILED(hr)) return hr;
  EditScope scope;
  if (HRESULT hr = scope.begin(workspace.get()); FAILED(hr)) return hr;
  if (HRESULT hr = DeleteChunkKeys(keys); FAILED(hr)) return scope.rollback(hr);
  if (HRESULT hr = scope.finish(); FAILED(hr)) return hr;
  // The entry goes with its chunks: a deleted version has no contents.
  NoteIndexBefore(key);
  index_.erase(key);
  return S_OK;
}

HRESULT CCKBFileDataManager::HasChunks(ICKBFileVersion* version, VARIANT_BOOL* has) {
  if (!version || !has) return E_POINTER;
  *has = VARIANT_FALSE;
  if (HRESULT hr = EnsureLoaded(); FAILED(hr)) return hr;
  ComPtr<IUID> id;
  if (HRESULT hr = version->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  std::u16string key;
  if (HRESULT hr = cdb::uid_key(id.get(), key); FAILED(hr)) return hr;
  if (index_.count(key) || owed_.count(key)) {
    *has = VARIANT_TRUE;
    return S_OK;
  }
  // An empty file stores no chunk: its contents are there all the same.
  LONG size = -1;
  if (HRESULT hr = version->get_FileSize(&size); FAILED(hr)) return hr;
  *has = size == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------- clean-up

HRESULT CCKBFileDataManager::Cleanup(ITrackCancel*, IBSTRArray** results) {
  if (!results) return fail(E_POINTER, "Output IBSTRArray is NULL", ICKBFileDataManager::iid);
  *results = nullptr;
  if (!environment_) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment_->FindComponentByName(name_of(u"PLEnvironment"), component.put()); FAILED(hr))
    return hr;
  ComPtr<IPLEnvironment> library(component);
  if (!library) return E_POINTER;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = library->get_CKBFileVersionManager(versions.put()); FAILED(hr)) return hr;
  if (!versions) return E_POINTER;
  // As the version manager's clean-up does: under the exclusive lock on the
  // version table, which every writer of new chunks holds shared until its
  // version is stored.
  ComPtr<ITable> version_table;
  if (HRESULT hr = environment_->OpenTable(name_of(u"CKB_FILEVERSION"), version_table.put()); FAILED(hr)) return hr;
  return with_exclusive_lock(version_table.get(), u"CKB_FILEVERSION", kProgID, ICKBFileDataManager::iid,
                             [&] { return CleanupAgainst(versions.get()); });
}

HRESULT CreateFileDataManager(ICKBFileDataManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CCKBFileDataManager> store = orvane::com::make_object<CCKBFileDataManager>();
  if (!store) return E_OUTOFMEMORY;
  return store->QueryInterface(ICKBFileDataManager::iid, reinterpret_cast<void**>(out));
}

HRESULT CCKBFileDataManager::CleanupAgainst(ICKBFileVersionManager* versions) {
  if (!versions) return E_POINTER;
  // Decide on the table as it is now: chunks and versions written by
  // others since the last load are taken into account.
  if (HRESULT hr = Clear(); FAILED(hr)) return hr;
  std::vector<std::u16string> ids;
  for (const auto& [id, chunks] : index_) ids.push_back(id);
  for (const std::u16string& id : ids) {
    ComPtr<IUID> uid;
    if (HRESULT hr = cdb::new_uid(id, uid); FAILED(hr)) return hr;
    ComPtr<ICKBFileVersion> found;
    // A failed lookup or deletion leaves the chunks for a later clean-up.
    if (SUCCEEDED(versions->GetFileVersion(uid.get(), found.put())) && !found) DeleteVersionChunks(uid.get());
  }
  return S_OK;
}

// ---------------------------------------------------------------- upgrade

HRESULT CCKBFileDataManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                     cdbVOCompare* result) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICKBFileDataManager::iid);
  if (!result) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", ICKBFileDataManager::iid);
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileDataManager, registry, record.put()); FAILED(hr)) return hr;
  return CompareOwnToolVersion(record.get(), result);
}

HRESULT CCKBFileDataManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                     ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", ICKBFileDataManager::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> steps;
  if (HRESULT hr = step_progressor(tracker, steps); FAILED(hr)) return hr;
  if (steps)
    if (HRESULT hr = steps->put_Message(Bstr(strings::load_string(190))); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  UINT ignored = 0;
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, &ignored, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(CLSID_CKBFileDataManager, registry, record.put()); FAILED(hr)) return hr;
    // Records from before the current chunk table (and none at all) may
    // still have the old one; later older records only get the new record.
    bool migrate = true;
    if (record) {
      Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
      migrate = false;
      for (std::u16string_view legacy : {u"92.640.2.0", u"92.640.3.0", u"9.3.0.0", u"9.3.0.1095", u"9.3.0.1106"})
        migrate = migrate || text.view() == legacy;
    }
    if (migrate)
      if (HRESULT hr = UpgradeFromFileChunk(workspace); FAILED(hr)) return hr;
    if (HRESULT hr = WriteOwnToolVersion(CLSID_CKBFileDataManager, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT CCKBFileDataManager::UpgradeFromFileChunk(IWorkspace* workspace) {
  ComPtr<IBSTRArray> from, to;
  for (ComPtr<IBSTRArray>* list : {&from, &to})
    if (HRESULT hr = helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, list->put_void()); FAILED(hr)) return hr;
  for (const char16_t* name : {u"FileId", u"FileChunk"})
    if (HRESULT hr = from->AddString(Bstr(name).get()); FAILED(hr)) return hr;
  for (const char16_t* name : {u"FileVersionId", u"FileData"})
    if (HRESULT hr = to->AddString(Bstr(name).get()); FAILED(hr)) return hr;
  // The copy gets its new field names before the old table goes, so that
  // until the last step every chunk is still in the old table, and a failed
  // step leaves that table alone (the copy goes again).
  const Bstr old_name(u"CKB_FileChunk"), new_name(u"CKB_FileData");
  const HRESULT copied = CopyTableUnderNewName(workspace, old_name.get(), VARIANT_FALSE, new_name.get());
  if (FAILED(copied)) return copied;
  HRESULT hr = RenameTableFields(workspace, new_name.get(), VARIANT_FALSE, from.get(), to.get(), VARIANT_TRUE);
  if (SUCCEEDED(hr) && copied == S_OK) hr = DeleteTableByName(workspace, old_name.get(), VARIANT_FALSE);
  if (FAILED(hr) && copied == S_OK) DeleteTableByName(workspace, new_name.get(), VARIANT_FALSE);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace drav::filestore
