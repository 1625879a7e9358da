// The per-user information database: building, checking and upgrading the
// SQLite file, running statements with bound parameters, compaction, and
// the fallback log.
//
// How a new database comes into being: it is built completely in a side file
// next to the real one and then linked into place under its real name,
// which fails when the name exists. So a "DRAVInfo.mdb" that exists is always
// complete, two processes that start together cannot build into the same
// file, and a file that exists but cannot be read is never replaced.
#include "info_database_impl.h"

namespace drav::core {

// Lets `handle` wait for other processes' locks on the database file.
void StaticDRAVInfoDatabase::Impl::wait_when_busy(sqlite3* handle) {
  // The handler keeps the address of `busy`, not a copy, so `busy` must outlive each connection
  // that is set up here.
  busy.path = GetDatabasePath();
  sqlite3_busy_handler(handle, &BusyWait::on_busy, &busy);
}

// Opens the shared connection to the existing file (it is never created
// here) and reads its schema, so that a file that is not a database fails
// now rather than at the first statement.
void StaticDRAVInfoDatabase::Impl::create_connection() {
  close_quietly();
  std::string path = GetDatabasePath();
  sqlite3* handle = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error here, which is what sends build_once on
  // to create_database.
  int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite normally hands out a handle even when opening fails, so that its error can be read;
  // there is none only when the handle itself could not be allocated. The text must then come from
  // the code alone.
  if (!handle) {
    fail(rc, u16(sqlite3_errstr(rc)));
    log_here(u"CreateConnection Failed. Could not instantiate connection object.", __LINE__);
    throw BuildFailure{u"CreateConnection Failed. Could not instantiate connection object.", {}};
  }
  if (rc == SQLITE_OK) {
    // Opening does not lock the file yet; the schema query below is the first step that can meet
    // another process's lock, so the handler must be in place before it.
    wait_when_busy(handle);
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    // The system's error number and the message belong to the handle, so both are read before
    // sqlite3_close_v2 gives it up.
    const int system_errno = sqlite3_system_errno(handle);
    std::u16string why = static_cast<const char16_t*>(sqlite3_errmsg16(handle));
    if (system_errno != 0) why += u" (" + u16(std::strerror(system_errno)) + u")";
    fail(rc, u16(path) + u": " + why);
    failure_hr = open_hresult(rc, system_errno);
    sqlite3_close_v2(handle);
    log_here(u"CreateConnection Failed. Could not open connection.", __LINE__);
    throw BuildFailure{u"CreateConnection Failed. Could not open connection.", {}};
  }
  db = handle;
}

void StaticDRAVInfoDatabase::Impl::close_connection() {
  if (!db) return;
  // sqlite3_close refuses while statements are still unfinished. The error is then recorded first,
  // and sqlite3_close_v2 lets SQLite free the connection once the last statement ends. `db` is
  // null afterwards on both paths.
  int rc = sqlite3_close(db);
  if (rc != SQLITE_OK) {
    fail_sqlite(rc);
    sqlite3_close_v2(db);
    db = nullptr;
    log_here(u"Error closing Database connection", __LINE__);
    throw BuildFailure{u"Error closing Database connection", {}};
  }
  db = nullptr;
}

// Opens and closes once as a probe. A failure is not passed on as an exception, but the error
// state that create_connection recorded stays behind, and create_database uses it for its message.
bool StaticDRAVInfoDatabase::Impl::can_connect() {
  try {
    create_connection();
    close_connection();
    return true;
  } catch (const BuildFailure&) {
    return false;
  }
}

void StaticDRAVInfoDatabase::Impl::create_database_folder() {
  std::string folder = GetDatabaseFolder();
  if (FAILED(orvane::os::make_directories(folder))) {
    std::u16string text = u"Could not create the Database Path " + u16(folder);
    failure_text = u"The folder " + u16(folder) + u" of the information database cannot be created";
    log_here(text, __LINE__);
    throw BuildFailure{text, {}};
  }
}

// Builds a complete database in a side file and links it into place.
// `was_there`: whether the file existed when the build tried to open it;
// one that appeared since was linked by another process building at once.
void StaticDRAVInfoDatabase::Impl::create_database(bool was_there) {
  create_database_folder();
  std::string path = GetDatabasePath();
  if (orvane::os::directory_exists(path)) {
    failure_hr = E_FAIL;
    failure_text = u"The information database " + u16(path) + u" is a folder, not a file";
    throw BuildFailure{u"Database Creation failed", failure_text};
  }
  if (orvane::os::file_exists(path)) {
    // The file was missing when build_once looked and is here now, so another process has finished
    // its build. The exception makes build() start over and attach to that file.
    if (!was_there) throw LostCreationRace{};
    // With `was_there` true this point is reached only after can_connect failed, so last_error
    // still tells why the existing file could not be opened.
    failure_text = u"The information database " + u16(path) + u" cannot be opened: " + last_error;
    throw BuildFailure{u"Database Creation failed", u"The information database " + u16(path) +
                                                        u" exists but cannot be opened; it was left as it is. " +
                                                        last_error};
  }
  // SQLite says only "unable to open database file" of a folder it may
  // not write into; the system's answer names the reason.
  if (::access(GetDatabaseFolder().c_str(), W_OK | X_OK) != 0) {
    // errno is saved at once, because the calls that put the message together may change it.
    const int e = errno;
    failure_hr = open_hresult(SQLITE_CANTOPEN, e);
    failure_text = u"The information database cannot be created in the folder " + u16(GetDatabaseFolder()) + u": " +
                   u16(std::strerror(e));
    throw BuildFailure{u"Database Creation failed", failure_text};
  }
  // The process id keeps processes that build at the same time apart: process 4711 writes to the
  // database path plus ".4711.new". An earlier process with the same id may have left such a file,
  // so it is removed first, together with its journal, which SQLite could otherwise roll back into
  // the new file.
  std::string side = path + "." + std::to_string(::getpid()) + ".new";
  ::unlink(side.c_str());
  std::string side_journal = side + "-journal";
  ::unlink(side_journal.c_str());

  sqlite3* handle = nullptr;
  int rc =
      sqlite3_open_v2(side.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The handle can be null when memory ran out, so the message and the system error are taken
    // from it only if it exists.
    std::u16string why = handle ? static_cast<const char16_t*>(sqlite3_errmsg16(handle)) : u16(sqlite3_errstr(rc));
    const int system_errno = handle ? sqlite3_system_errno(handle) : 0;
    if (system_errno != 0) why += u" (" + u16(std::strerror(system_errno)) + u")";
    failure_hr = open_hresult(rc, system_errno);
    failure_text =
        u"The information database cannot be created in the folder " + u16(GetDatabaseFolder()) + u": " + why;
    if (handle) sqlite3_close_v2(handle);
    ::unlink(side.c_str());
    throw BuildFailure{u"Database Creation failed", u"Could not create " + u16(side) + u": " + why};
  }
  close_quietly();
  db = handle;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // UTF-16 storage: texts come back exactly as they were bound.
  exec(u"PRAGMA encoding = 'UTF-16le'");
  // One transaction spans all tables and both keys, so they reach the side file together. The
  // encoding has to be set before this, because SQLite fixes it once the database has content.
  exec(u"BEGIN");
  create_property_folders_table();
  create_properties_table();
  create_errors_table();
  create_messages_table();
  create_version_table();
  create_imported_properties_table();
  exec(kCreateFolderKey);
  exec(kCreatePropertyKey);
  HRESULT committed = exec(u"COMMIT");
  // Copied while it is still the text of the COMMIT; last_error is shared with the calls that
  // follow.
  std::u16string commit_error = last_error;
  // The side file must be closed before it gets its real name, so that no open handle or journal
  // still refers to the side name when other processes begin to use the file.
  close_connection();
  if (FAILED(committed)) {
    ::unlink(side.c_str());
    throw BuildFailure{u"Database Creation failed", u"Could not write " + u16(side) + u": " + commit_error};
  }

  // link() refuses an existing name: the first of two racing processes wins.
  if (::link(side.c_str(), path.c_str()) != 0) {
    // Saved before unlink, which sets errno itself. EEXIST means that another process was first;
    // its file stays and the one built here is dropped.
    int e = errno;
    if (e == EEXIST) {
      ::unlink(side.c_str());
      throw LostCreationRace{};
    }
    // A file system without hard links: rename, which would replace a
    // file that appeared meanwhile, so look once more first.
    if (orvane::os::file_exists(path)) {
      ::unlink(side.c_str());
      throw LostCreationRace{};
    }
    if (::rename(side.c_str(), path.c_str()) != 0) {
      int e2 = errno;
      ::unlink(side.c_str());
      throw BuildFailure{u"Database Creation failed",
                         u"Could not move " + u16(side) + u" to " + u16(path) + u": " + u16(errno_text(e2))};
    }
  } else {
    ::unlink(side.c_str());
  }
}

void StaticDRAVInfoDatabase::Impl::delete_database() {
  std::string path = GetDatabasePath();
  if (::unlink(path.c_str()) != 0) {
    int e = errno;
    log_here(u"DeleteDatabase failed with error code " + u16(std::to_string(e)), __LINE__);
    // The journal stays when the database could not be removed, since SQLite may need it to
    // recover that file.
    return;
  }
  // A journal left by a crashed writer belongs to the deleted file; it
  // must not be applied to the new one.
  std::string journal = path + "-journal";
  ::unlink(journal.c_str());
}

HRESULT StaticDRAVInfoDatabase::Impl::compact_database() {
  std::lock_guard lock(mutex);
  // Works only without a shared connection, because the file is replaced by another one under the
  // same name; an open handle would go on using the old file. With a connection open nothing is
  // touched.
  if (db) return E_INVALIDARG;
  std::string source = GetDatabasePath();
  std::string target = orvane::os::combine(GetDatabaseFolder(), kCompactedName);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(source.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    fail(rc, handle ? static_cast<const char16_t*>(sqlite3_errmsg16(handle)) : u16(sqlite3_errstr(rc)));
    if (handle) sqlite3_close_v2(handle);
    return E_FAIL;
  }
  wait_when_busy(handle);
  ::unlink(target.c_str());
  // Hold the file's lock from the copy to the rename, so that no other
  // process writes in between (its change would be lost with the old file).
  db = handle;
  // In exclusive locking mode SQLite keeps its lock after a transaction ends. The empty BEGIN
  // EXCLUSIVE and COMMIT therefore take the lock and hold it, while leaving no transaction open,
  // inside which VACUUM would be refused. VACUUM INTO also needs a target that is missing or
  // empty, hence the unlink above.
  bool copied = SUCCEEDED(exec(u"PRAGMA locking_mode = EXCLUSIVE")) && SUCCEEDED(exec(u"BEGIN EXCLUSIVE")) &&
                SUCCEEDED(exec(u"COMMIT")) && SUCCEEDED(exec(u"VACUUM INTO ?", {u16(target)}));
  // The rename swaps the files in one step while the handle still holds the lock. Source and
  // target lie in the same folder, as a rename needs.
  bool moved = copied && ::rename(target.c_str(), source.c_str()) == 0;
  if (copied && !moved) fail(SQLITE_IOERR, u"Could not rename " + u16(target) + u": " + u16(errno_text(errno)));
  // exec needed `db` only for the statements above. It goes back to null, so the caller finds the
  // connection state it started with, whether or not the compaction worked.
  db = nullptr;
  sqlite3_close_v2(handle);
  if (!moved) {
    ::unlink(target.c_str());
    return E_FAIL;
  }
  return S_OK;
}

void StaticDRAVInfoDatabase::Impl::build_once() {
  // Noted before the first attempt to open, so that create_database can tell a file that cannot be
  // opened from one that appeared in the meantime.
  bool was_there = orvane::os::file_exists(GetDatabasePath());
  if (can_connect()) {
    create_connection();
    // A file that fails either check is not upgraded but deleted and built anew, so its contents
    // are lost. The connection is closed before the file is removed.
    if (!check_release_version() || !has_schema_column()) {
      close_connection();
      delete_database();
      // From here on the path is expected to be free, so a file found there is taken for another
      // process's build and not for an unreadable database.
      was_there = false;
    } else {
      int stored = 0;
      // `stored` is filled by the check and tells the upgrade which schema version it starts from.
      if (!check_schema_version(stored)) upgrade_database(stored);
      compact_database();  // only takes effect when the schema check dropped the connection
      // Needs a connection; when the schema check dropped it, compact_database leaves `db` null
      // and the keys are not looked at.
      if (db) ensure_unique_keys();
      return;
    }
  }
  create_database(was_there);
  create_connection();
}

bool StaticDRAVInfoDatabase::Impl::build() {
  try {
    // At most three tries: a race lost in attempt 0 or 1 starts over, one lost in attempt 2
    // becomes a BuildFailure. That is thrown inside the inner handler, so the outer try catches it
    // like any other.
    for (int attempt = 0;; ++attempt) {
      try {
        build_once();
        return true;
      } catch (const LostCreationRace&) {
        // The other process's file is complete: attach to it.
        if (attempt >= 2) throw BuildFailure{u"Database Creation failed", u"The database file keeps changing"};
      }
    }
  } catch (const BuildFailure& f) {
    // A failure_text set where the error arose is more exact and is kept; this one only fills the
    // gap.
    if (failure_text.empty())
      failure_text = u"The information database " + u16(GetDatabasePath()) + u" cannot be used: " +
                     (f.detail.empty() ? f.text : f.detail);
    // A failure without detail was already logged by the function that threw it, for example
    // create_connection. One with detail has not been, so it is logged here.
    if (!f.detail.empty()) {
      log_here(u"Database Creation failed", __LINE__);
      log_here(f.detail, __LINE__);
    }
  } catch (const std::exception& e) {
    failure_text = u"The information database " + u16(GetDatabasePath()) + u" cannot be used: " + u16(e.what());
    log_here(u"Database Creation failed", __LINE__);
    log_here(u16(e.what()), __LINE__);
  } catch (...) {
  }
  // Each failure ends up here, including exceptions of unknown type, so a failed build leaves no
  // connection open.
  close_quietly();
  log_here(u"StaticDRAVInfoDatabase Creation failed", __LINE__);
  return false;
}

// ---------------------------------------------------------------- process-wide

namespace {
// Guards the instance pointer, the reference count and the stored build failure together. The
// count must change in the same locked section that builds or deletes the instance, or a caller
// could receive one that is being deleted.
std::mutex g_instance_mutex;
StaticDRAVInfoDatabase* g_instance = nullptr;
std::atomic<LONG> g_references{0};
std::u16string g_build_failure;  // of the last build; empty when it succeeded
HRESULT g_build_hr = S_OK;
}  // namespace

StaticDRAVInfoDatabase::StaticDRAVInfoDatabase() : impl_(std::make_unique<Impl>()) {}

StaticDRAVInfoDatabase::~StaticDRAVInfoDatabase() {
  // sqlite3_close fails while statements are unfinished. This is logged, so the log descriptor may
  // be closed only after the connection has been dealt with.
  if (impl_->db && sqlite3_close(impl_->db) != SQLITE_OK) {
    impl_->log_here(u"Couldnot close Database connection.", __LINE__);
    sqlite3_close_v2(impl_->db);
  }
  impl_->db = nullptr;
  if (impl_->log_fd >= 0) ::close(impl_->log_fd);
  impl_->log_fd = -1;
}

StaticDRAVInfoDatabase* StaticDRAVInfoDatabase::GetInstance(bool* created) {
  if (created) *created = false;
  std::lock_guard lock(g_instance_mutex);
  // Only the step from 0 to 1 builds. A failed build keeps its reference, so later callers get
  // null without a new attempt until the count is back at 0. After a failed first call and two
  // more, three releases are needed before the next call builds again. A caller that got null must
  // therefore release too.
  if (g_references.fetch_add(1) + 1 == 1) {
    auto* instance = new (std::nothrow) StaticDRAVInfoDatabase();
    if (instance && instance->impl_->build()) {
      g_instance = instance;
      g_build_failure.clear();
      g_build_hr = S_OK;
      if (created) *created = true;
    } else {
      g_build_hr = instance ? instance->impl_->failure_hr : E_OUTOFMEMORY;
      // Some failures set only a text and leave failure_hr at a success value; LastCreationFailure
      // must still report an error for them.
      if (SUCCEEDED(g_build_hr)) g_build_hr = E_FAIL;
      // Code and text are copied out of the instance before it is deleted, since they are all that
      // remains of the failed build.
      g_build_failure = instance ? instance->impl_->failure_text : u"Out of memory";
      delete instance;
      g_instance = nullptr;
    }
  }
  return g_instance;
}

// Describes the last build that GetInstance ran, not the last statement; before the first build it
// returns S_OK and an empty text.
HRESULT StaticDRAVInfoDatabase::LastCreationFailure(std::u16string* text) {
  std::lock_guard lock(g_instance_mutex);
  if (text) *text = g_build_failure;
  return g_build_hr;
}

HRESULT StaticDRAVInfoDatabase::BeginTransaction() { return impl_->begin(); }
HRESULT StaticDRAVInfoDatabase::CommitTransaction() { return impl_->end(true); }
void StaticDRAVInfoDatabase::RollbackTransaction() noexcept {
  // Lets no exception out, so a rollback can also be called from a destructor or a handler.
  try {
    impl_->end(false);
  } catch (...) {
  }
}

bool StaticDRAVInfoDatabase::ReleaseInstance() {
  std::lock_guard lock(g_instance_mutex);
  // Without this check a surplus release would take the count to -1. The next GetInstance would
  // raise it to 0 instead of 1 and build nothing.
  if (g_references.load() <= 0) return false;  // unmatched release
  if (g_references.fetch_sub(1) - 1 != 0) return false;
  // Deleting null is harmless, so the last release after a failed build takes the same path. True
  // means that the last reference is gone.
  delete g_instance;
  g_instance = nullptr;
  return true;
}

// ---------------------------------------------------------------- statements

HRESULT StaticDRAVInfoDatabase::ExecuteSQL(std::u16string_view sql, RecordSet* records) {
  return impl_->exec(sql, {}, {}, records);
}

HRESULT StaticDRAVInfoDatabase::ExecuteSQL(std::u16string_view sql, const std::vector<SqlValue>& parameters,
                                           RecordSet* records) {
  return impl_->exec(sql, parameters, {}, records);
}

HRESULT StaticDRAVInfoDatabase::ExecuteSQL(std::u16string_view sql, const std::vector<SqlValue>& positional,
                                           const std::vector<SqlParameter>& named, RecordSet* records) {
  return impl_->exec(sql, positional, named, records);
}

namespace {

// The value of a VARIANT as a bindable value; false when it has none.
bool value_of(const VARIANT& in, ULONG size, SqlValue& out, std::u16string& why) {
  // VariantCopyInd follows a VT_BYREF variant to its value, so the switch below has to deal with
  // direct types only.
  orvane::com::Variant direct;
  if (FAILED(VariantCopyInd(direct.put(), &in))) {
    why = u"The value cannot be read";
    return false;
  }
  const VARIANT& v = *direct.get();
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      out = std::monostate{};
      return true;
    case VT_BSTR:
      out = std::u16string(orvane::com::bstr_view(v.bstrVal));
      return true;
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* sa = v.parray;
      // These bounds describe an empty array. A null array has length 0, so it is accepted only
      // with size 0.
      LONG lo = 0, hi = -1;
      if (sa && (FAILED(SafeArrayGetLBound(sa, 1, &lo)) || FAILED(SafeArrayGetUBound(sa, 1, &hi)))) {
        why = u"The byte array cannot be read";
        return false;
      }
      ULONG length = sa ? static_cast<ULONG>(hi - lo + 1) : 0;
      // `size` may be smaller than the array but not larger. With bounds 0 and 9 the length is 10:
      // size 4 stores the first four bytes, size 12 is refused before anything is copied.
      if (size > length) {
        why = u"The value holds " + to_u16(std::to_string(length)) + u" bytes, fewer than the size " +
              to_u16(std::to_string(size));
        return false;
      }
      std::vector<std::uint8_t> bytes(size);
      // With size 0 the array is not accessed, and an empty blob is bound rather than NULL.
      if (size) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(sa, &data))) {
          why = u"The byte array cannot be read";
          return false;
        }
        std::memcpy(bytes.data(), data, size);
        SafeArrayUnaccessData(sa);
      }
      out = std::move(bytes);
      return true;
    }
    case VT_BOOL:
      // True is stored as -1, the value of VARIANT_TRUE; other nonzero values are brought to -1 as
      // well.
      out = std::int64_t{v.boolVal == VARIANT_FALSE ? 0 : -1};
      return true;
    case VT_I1:
      out = std::int64_t{v.cVal};
      return true;
    case VT_UI1:
      out = std::int64_t{v.bVal};
      return true;
    case VT_I2:
      out = std::int64_t{v.iVal};
      return true;
    case VT_UI2:
      out = std::int64_t{v.uiVal};
      return true;
    case VT_I4:
    case VT_INT:
      out = std::int64_t{v.lVal};
      return true;
    case VT_UI4:
    case VT_UINT:
      // Read as unsigned, so 4294967295 stays positive in the 64-bit integer and does not turn
      // into -1.
      out = std::int64_t{v.ulVal};
      return true;
    case VT_I8:
      out = std::int64_t{v.llVal};
      return true;
    case VT_R4:
      out = double{v.fltVal};
      return true;
    case VT_R8:
      out = v.dblVal;
      return true;
    default: {
      orvane::com::Variant text;
      // Types without a case of their own, such as VT_DATE, are stored as the text that
      // VariantChangeType makes of them, or refused if it cannot.
      if (FAILED(VariantChangeType(text.put(), &v, 0, VT_BSTR))) {
        why = u"The value's type cannot be stored";
        return false;
      }
      out = std::u16string(orvane::com::bstr_view(text.get()->bstrVal));
      return true;
    }
  }
}

}  // namespace

bool StaticDRAVInfoDatabase::ExecuteSQLWithBlob(std::u16string_view sql, std::u16string_view name, ULONG size,
                                                const VARIANT& value, const std::vector<SqlValue>& parameters) {
  SqlValue bound;
  std::u16string why;
  // `size` matters for byte arrays only; other types are bound whole. When the conversion fails,
  // no statement runs and the reason goes into last_error under the lock.
  if (!value_of(value, size, bound, why)) {
    std::lock_guard lock(impl_->mutex);
    impl_->fail(SQLITE_MISUSE, why);
    return false;
  }
  return SUCCEEDED(impl_->exec(sql, parameters, {SqlParameter{std::u16string(name), std::move(bound)}}, nullptr));
}

HRESULT StaticDRAVInfoDatabase::GetRecordCount(std::u16string_view table, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  // SQL cannot bind a table name as a parameter, so the caller's text only selects one of these
  // fixed statements and never becomes part of one.
  static constexpr struct {
    std::u16string_view table;
    std::u16string_view sql;
  } kCounts[] = {
      {u"ERRORS", u"SELECT COUNT(ID) FROM ERRORS"},
      {u"MESSAGES", u"SELECT COUNT(ID) FROM MESSAGES"},
      {u"VERSION", u"SELECT COUNT(ID) FROM VERSION"},
      {u"Properties", u"SELECT COUNT(PropertyID) FROM Properties"},
      {u"PropertyFolders", u"SELECT COUNT(FolderID) FROM PropertyFolders"},
  };
  for (const auto& entry : kCounts) {
    // The comparison ignores ASCII case, so "errors" finds ERRORS.
    if (!orvane::ascii::equal_ignoring_case(entry.table, table)) continue;
    RecordSet rs;
    if (HRESULT hr = impl_->exec(entry.sql, &rs); FAILED(hr)) return hr;
    std::optional<std::int64_t> n = rs.Integer(0);
    if (!n) return E_POINTER;
    *count = static_cast<LONG>(*n);
    return S_OK;
  }
  std::lock_guard lock(impl_->mutex);
  impl_->fail(SQLITE_MISUSE, u"Rows of the table " + std::u16string(table) + u" cannot be counted");
  return E_INVALIDARG;
}

bool StaticDRAVInfoDatabase::TableExists(std::u16string_view table) { return impl_->table_exists(table); }

std::u16string StaticDRAVInfoDatabase::LastError() const {
  // The text is copied under the lock, so a statement running on another thread cannot change it
  // halfway.
  std::lock_guard lock(impl_->mutex);
  return impl_->last_error;
}

bool StaticDRAVInfoDatabase::IsConnected() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->db != nullptr;
}

HRESULT StaticDRAVInfoDatabase::CompactDatabase() { return impl_->compact_database(); }

// ---------------------------------------------------------------- log

void StaticDRAVInfoDatabase::LogError(std::u16string_view message, std::u16string_view file, int line) noexcept {
  impl_->log(message, file, line);
}

void StaticDRAVInfoDatabase::LogError(std::u16string_view message, const std::source_location& where) noexcept {
  // The conversion of the file name allocates memory; an exception leaving this noexcept function
  // would end the process.
  try {
    impl_->log(message, to_u16(orvane::os::file_name(where.file_name())), static_cast<int>(where.line()));
  } catch (...) {
  }
}

// ---------------------------------------------------------------- install folder, paths

bool StaticDRAVInfoDatabase::GetInstallDir(std::string& folder) {
  // Emptied first, so that after a failure the caller does not go on with an old path.
  folder.clear();
  std::string value;
  if (FAILED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", value)))
    return false;
  folder = std::move(value);
  return true;
}

// The database, its side file, the compacted copy and the log all live in this folder. Linking and
// renaming rely on that, as neither works across file systems.
std::string StaticDRAVInfoDatabase::GetDatabaseFolder() {
  return orvane::os::combine(orvane::os::app_data_folder(), "HALVEX/DRAV");
}

std::string StaticDRAVInfoDatabase::GetDatabasePath() {
  return orvane::os::combine(GetDatabaseFolder(), kDatabaseName);
}

std::string StaticDRAVInfoDatabase::GetLogPath() { return orvane::os::combine(GetDatabaseFolder(), kLogName); }

}  // namespace drav::core
