// The per-user information database: building, checking and upgrading the
// SQLite file, running statements with bound parameters, compaction, and
// the fallback log.
//
// How a new database comes into being: it is built completely in a side file
// next to the real one and then linked into place under its real name,
// which fails when the name exists. So a "DRAVInfo.mdb" that exists is always
// complete, two processes that start together cannot build into the same
// file, and a file that exists but cannot be read is never replaced.
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "drav/core/StaticDRAVInfoDatabase.h"
#include "infodb_internal.h"
#include "orvane/base/ascii.h"
#include "orvane/com/api.h"
#include "orvane/com/ptr.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"
#include "orvane/os/system.h"

namespace drav::core {

using orvane::com::to_u16;
using orvane::com::to_utf8;

namespace {

constexpr char kDatabaseName[] = "DRAVInfo.mdb";
constexpr char kCompactedName[] = "DRAVInfo.Compacted.mdb";
constexpr char kLogName[] = "DRAVInfo.log";
constexpr int kBusyTimeoutMs = 5000;
// However long the file keeps changing, a statement gives up after this.
constexpr int kBusyCeilingMs = 60000;

// The wait for another process's lock on the database. Writers queue on
// the file, and each one's synced commit takes as long as the disk needs:
// with several of them on a busy disk the last one waits far longer than
// any single commit takes. So the wait goes on while the file or its
// journal keeps changing (someone is getting on with it) and ends after
// kBusyTimeoutMs without a change, as a plain busy timeout would behind a
// holder that is stuck, or after kBusyCeilingMs in all. The files are
// looked at with stat(), never opened: a descriptor of the database closed
// here would drop SQLite's locks on it.
struct BusyWait {
  using Clock = std::chrono::steady_clock;
  struct Stamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    bool operator==(const Stamp&) const = default;
  };

  std::string path;
  Clock::time_point started, changed;
  std::array<Stamp, 2> seen;

  static Stamp stamp(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {true, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  std::array<Stamp, 2> stamps() const { return {stamp(path), stamp(path + "-journal")}; }

  // SQLite's busy handler: nonzero to try again.
  static int on_busy(void* self, int count) {
    auto& w = *static_cast<BusyWait*>(self);
    const auto now = Clock::now();
    if (count == 0) {
      w.started = w.changed = now;
      w.seen = w.stamps();
    } else if (auto current = w.stamps(); current != w.seen) {
      w.seen = current;
      w.changed = now;
    }
    if (now - w.changed >= std::chrono::milliseconds(kBusyTimeoutMs) ||
        now - w.started >= std::chrono::milliseconds(kBusyCeilingMs))
      return 0;
    ::usleep(static_cast<useconds_t>(1000 << std::min(count, 5)));  // 1 ms, doubling up to 32 ms
    return 1;
  }
};

// Text columns compare without regard to (ASCII) case, as the settings
// store's lookups by name expect; IDs are counters that are never reused.
constexpr char16_t kCreateErrors[] =
    u"CREATE TABLE ERRORS (ID INTEGER CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, "
    u"PROJECT TEXT COLLATE NOCASE, SOURCE TEXT COLLATE NOCASE, TIME_STAMP TEXT, DATE_TIME TEXT, "
    u"DESCRIPTION TEXT COLLATE NOCASE, STACK_TRACE TEXT COLLATE NOCASE)";
constexpr char16_t kCreateMessages[] =
    u"CREATE TABLE MESSAGES (ID INTEGER CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, "
    u"PROJECT TEXT COLLATE NOCASE, TIME_STAMP TEXT, DATE_TIME TEXT, MESSAGE TEXT COLLATE NOCASE)";
constexpr char16_t kCreatePropertyFolders[] =
    u"CREATE TABLE PROPERTYFOLDERS (FOLDERID INTEGER CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, "
    u"FOLDERNAME TEXT COLLATE NOCASE, PARENTFOLDERID INTEGER)";
constexpr char16_t kCreateProperties[] =
    u"CREATE TABLE PROPERTIES (PROPERTYID INTEGER CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, "
    u"PROPERTYGUID TEXT COLLATE NOCASE, FOLDERID INTEGER, PROPERTYNAME TEXT COLLATE NOCASE, "
    u"PROPERTYDATATYPE TEXT COLLATE NOCASE, PROPERTYVALUE TEXT COLLATE NOCASE, PROPERTYBLOBVALUE BLOB, "
    u"INSTALLDATE TEXT, MODIFIEDDATE TEXT)";
constexpr char16_t kCreateImportedProperties[] =
    u"CREATE TABLE IMPORTEDPROPERTIES (PROPERTYGUID TEXT COLLATE NOCASE, FOLDERID INTEGER, "
    u"PROPERTYID INTEGER, IMPORT_FILE TEXT COLLATE NOCASE)";
constexpr char16_t kCreateVersion[] =
    u"CREATE TABLE VERSION (ID INTEGER CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, "
    u"SCHEMA_VERSION INTEGER, RELEASE_VERSION TEXT COLLATE NOCASE)";
// A folder is one name per parent and a property one name per folder; the
// keys compare as the name columns do (without regard to case), so two
// processes that add the same new folder at once cannot make twins.
constexpr char16_t kCreateFolderKey[] =
    u"CREATE UNIQUE INDEX IF NOT EXISTS PROPERTYFOLDERS_NAME ON PROPERTYFOLDERS (PARENTFOLDERID, FOLDERNAME)";
constexpr char16_t kCreatePropertyKey[] =
    u"CREATE UNIQUE INDEX IF NOT EXISTS PROPERTIES_NAME ON PROPERTIES (FOLDERID, PROPERTYNAME)";

// A step of building the instance that failed. `detail` is set for
// failures that carry more than the step's own text (the role of a COM
// error during creation): it is logged after "Database Creation failed".
struct BuildFailure {
  std::u16string text;
  std::u16string detail;
};

// What a failed open says about the file: the access error of the system
// when it gave one, else SQLite's.
HRESULT open_hresult(int rc, int system_errno) {
  if (system_errno == EACCES || system_errno == EPERM || system_errno == EROFS) return E_ACCESSDENIED;
  if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) return HRESULT_FROM_WIN32(1392);
  return E_FAIL;
}

// Another process linked its new database into place first.
struct LostCreationRace {};

std::u16string u16(std::string_view utf8) { return to_u16(utf8); }

HRESULT hresult_of(int rc, std::u16string_view message) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return S_OK;
    case SQLITE_ERROR:
      return message.starts_with(u"no such table") ? DB_E_NOTABLE : DB_E_ERRORSINCOMMAND;
    case SQLITE_CONSTRAINT:
      return DB_E_INTEGRITYVIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return E_ACCESSDENIED;
    case SQLITE_FULL:
      return STG_E_MEDIUMFULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return HRESULT_FROM_WIN32(1392);  // ERROR_FILE_CORRUPT
    case SQLITE_NOMEM:
      return E_OUTOFMEMORY;
    case SQLITE_RANGE:
    case SQLITE_MISUSE:
      return E_INVALIDARG;
    default:
      return E_FAIL;
  }
}

// The parameter name without its prefix character.
std::u16string_view bare_name(std::u16string_view name) {
  if (!name.empty() && (name[0] == u'@' || name[0] == u':' || name[0] == u'$')) name.remove_prefix(1);
  return name;
}

bool only_blanks_and_semicolons(const char16_t* p, const char16_t* end) {
  for (; p < end && *p; ++p)
    if (*p != u' ' && *p != u'\t' && *p != u'\r' && *p != u'\n' && *p != u';') return false;
  return true;
}

std::u16string pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return u16(s);
}

struct tm local_now() {
  time_t t = time(nullptr);
  struct tm lt {};
  localtime_r(&t, &lt);
  return lt;
}

std::string errno_text(int e) { return std::string(std::strerror(e)) + " (" + std::to_string(e) + ")"; }

}  // namespace

// ---------------------------------------------------------------- instance state

struct StaticDRAVInfoDatabase::Impl {
  mutable std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  int log_fd = -1;
  std::u16string last_error;
  int last_code = SQLITE_OK;  // SQLite's code of the last failure
  int transaction_depth = 0;
  // Why building failed, in words a person can act on (which file and why),
  // and the HRESULT that goes with it; handed to the attaching component.
  std::u16string failure_text;
  HRESULT failure_hr = E_FAIL;  // open BeginTransaction calls of the thread holding `mutex`
  BusyWait busy;  // of the connections to the database file, one at a time

  // Lets `handle` wait for other processes' locks on the database file.
  void wait_when_busy(sqlite3* handle) {
    busy.path = GetDatabasePath();
    sqlite3_busy_handler(handle, &BusyWait::on_busy, &busy);
  }

  // --------------------------------------------------------------- statements

  HRESULT fail(int rc, std::u16string text) {
    last_code = rc;
    last_error = std::move(text);
    return hresult_of(rc, last_error);
  }

  HRESULT fail_sqlite(int rc) {
    std::u16string msg = db ? std::u16string(static_cast<const char16_t*>(sqlite3_errmsg16(db)))
                            : u16(sqlite3_errstr(rc));
    return fail(rc, msg);
  }

  HRESULT bind(sqlite3_stmt* st, int index, const SqlValue& v) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(st, index);
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(st, index, *i);
    } else if (auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(st, index, *d);
    } else if (auto* s = std::get_if<std::u16string>(&v)) {
      rc = sqlite3_bind_text16(st, index, s->data(), static_cast<int>(s->size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) {
      rc = b->empty() ? sqlite3_bind_zeroblob(st, index, 0)
                      : sqlite3_bind_blob64(st, index, b->data(), b->size(), SQLITE_TRANSIENT);
    }
    return rc == SQLITE_OK ? S_OK : fail_sqlite(rc);
  }

  static SqlValue column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
      case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
      case SQLITE_TEXT: {
        auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
        int bytes = sqlite3_column_bytes16(st, i);
        return std::u16string(p ? p : u"", p ? static_cast<std::size_t>(bytes) / 2 : 0);
      }
      case SQLITE_BLOB: {
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
        int bytes = sqlite3_column_bytes(st, i);
        return std::vector<std::uint8_t>(p, p + (p ? bytes : 0));
      }
      default:
        return std::monostate{};
    }
  }

  HRESULT exec(std::u16string_view sql, const std::vector<SqlValue>& positional,
               const std::vector<SqlParameter>& named, RecordSet* records) {
    std::lock_guard lock(mutex);
    if (records) records->Clear();
    if (!db) return fail(SQLITE_MISUSE, u"The information database is not connected"), E_UNEXPECTED;
    std::u16string text(sql);  // terminated, for the tail check
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    int rc = sqlite3_prepare16_v2(db, text.c_str(), static_cast<int>(text.size() * sizeof(char16_t)), &st, &tail);
    if (rc != SQLITE_OK) return fail_sqlite(rc);
    struct Finalizer {
      sqlite3_stmt* st;
      ~Finalizer() { sqlite3_finalize(st); }
    } finalizer{st};
    if (!st) return fail(SQLITE_MISUSE, u"The statement text is empty"), E_INVALIDARG;
    if (!only_blanks_and_semicolons(static_cast<const char16_t*>(tail), text.c_str() + text.size()))
      return fail(SQLITE_MISUSE, u"Only one statement can run at a time"), E_INVALIDARG;

    // Positional values go to the nameless (and ?NNN) parameters in order,
    // named values to the parameters of their names.
    int count = sqlite3_bind_parameter_count(st);
    std::size_t next = 0;
    std::vector<bool> used(named.size(), false);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(st, i);
      if (!name || name[0] == '?') {
        if (next >= positional.size())
          return fail(SQLITE_RANGE, u"The statement has more positional parameters than the " +
                                        u16(std::to_string(positional.size())) + u" values given"),
                 E_INVALIDARG;
        if (HRESULT hr = bind(st, i, positional[next++]); FAILED(hr)) return hr;
        continue;
      }
      std::u16string wanted = u16(name);
      bool found = false;
      for (std::size_t k = 0; k < named.size(); ++k) {
        if (orvane::ascii::equal_ignoring_case(bare_name(named[k].name), bare_name(wanted))) {
          if (HRESULT hr = bind(st, i, named[k].value); FAILED(hr)) return hr;
          used[k] = found = true;
          break;
        }
      }
      if (!found) return fail(SQLITE_RANGE, u"No value was given for the parameter " + wanted), E_INVALIDARG;
    }
    if (next != positional.size())
      return fail(SQLITE_RANGE, u"The statement has " + u16(std::to_string(next)) + u" positional parameters, but " +
                                    u16(std::to_string(positional.size())) + u" values were given"),
             E_INVALIDARG;
    for (std::size_t k = 0; k < named.size(); ++k)
      if (!used[k]) return fail(SQLITE_RANGE, u"The statement has no parameter " + named[k].name), E_INVALIDARG;

    int columns = sqlite3_column_count(st);
    if (records) {
      for (int c = 0; c < columns; ++c) {
        auto* n = static_cast<const char16_t*>(sqlite3_column_name16(st, c));
        records->names_.emplace_back(n ? n : u"");
      }
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (!records) continue;
      std::vector<SqlValue> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(column(st, c));
      records->rows_.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      if (records) records->Clear();
      return fail_sqlite(rc);
    }
    return S_OK;
  }

  HRESULT exec(std::u16string_view sql, RecordSet* records = nullptr) { return exec(sql, {}, {}, records); }
  HRESULT exec(std::u16string_view sql, const std::vector<SqlValue>& positional, RecordSet* records = nullptr) {
    return exec(sql, positional, {}, records);
  }

  // --------------------------------------------------------------- transactions

  // The outermost level takes the write lock at once (BEGIN IMMEDIATE, which
  // waits for another process's writer as BusyWait says); inner levels
  // are savepoints. The instance's lock is held from Begin to the matching
  // Commit or Rollback, so no other thread's statement lands inside.
  HRESULT begin() {
    mutex.lock();
    const std::u16string level = u16(std::to_string(transaction_depth));
    HRESULT hr = transaction_depth == 0 ? exec(u"BEGIN IMMEDIATE") : exec(u"SAVEPOINT level" + level);
    if (FAILED(hr)) {
      mutex.unlock();
      return hr;
    }
    ++transaction_depth;
    return S_OK;
  }

  HRESULT end(bool commit) {
    std::lock_guard lock(mutex);
    if (transaction_depth == 0) return E_UNEXPECTED;
    --transaction_depth;
    const std::u16string level = u16(std::to_string(transaction_depth));
    HRESULT hr = S_OK;
    if (transaction_depth == 0) {
      hr = exec(commit ? u"COMMIT" : u"ROLLBACK");
      // A commit that failed leaves the transaction open; end it so that the
      // next statement does not run inside it.
      if (FAILED(hr) && db && !sqlite3_get_autocommit(db)) {
        const std::u16string why = last_error;
        const int code = last_code;
        exec(u"ROLLBACK");
        last_error = why;
        last_code = code;
      }
    } else {
      if (!commit) hr = exec(u"ROLLBACK TO level" + level);
      HRESULT released = exec(u"RELEASE level" + level);
      if (SUCCEEDED(hr)) hr = released;
    }
    mutex.unlock();  // the lock taken by begin()
    return hr;
  }

  bool table_exists(std::u16string_view table) {
    RecordSet rs;
    HRESULT hr = exec(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                      {std::u16string(table)}, &rs);
    return hr == S_OK && !rs.IsEOF();
  }

  // --------------------------------------------------------------- log

  void log(std::u16string_view message, std::u16string_view file, int line) noexcept {
    try {
      std::lock_guard lock(mutex);
      if (log_fd < 0) {
        // Appending keeps every earlier process's entries; a folder that is
        // missing loses this entry only.
        std::string path = GetLogPath();
        log_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log_fd < 0) return;
      }
      struct tm lt = local_now();
      std::u16string entry = u"An error occured on \t" + pad(lt.tm_year + 1900, 4) + u"." + pad(lt.tm_mon + 1, 2) +
                             u"." + pad(lt.tm_mday, 2) + u":" + pad(lt.tm_hour, 2) + u":" + pad(lt.tm_min, 2) +
                             u"\t\"" + std::u16string(message) + u"\"\t[" + std::u16string(file) + u", " +
                             u16(std::to_string(line)) + u"]\r\n";
      std::string bytes;
      bytes.reserve(entry.size() * 2);
      for (char16_t c : entry) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
      // One write per entry: with O_APPEND the entry lands whole at the end,
      // also when another process writes to the log at the same time.
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::write(log_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    } catch (...) {
    }
  }

  void log_here(std::u16string_view message, int line) { log(message, u"StaticDRAVInfoDatabase.cpp", line); }

  // --------------------------------------------------------------- connection

  // Opens the shared connection to the existing file (it is never created
  // here) and reads its schema, so that a file that is not a database fails
  // now rather than at the first statement.
  void create_connection() {
    close_quietly();
    std::string path = GetDatabasePath();
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!handle) {
      fail(rc, u16(sqlite3_errstr(rc)));
      log_here(u"CreateConnection Failed. Could not instantiate connection object.", __LINE__);
      throw BuildFailure{u"CreateConnection Failed. Could not instantiate connection object.", {}};
    }
    if (rc == SQLITE_OK) {
      wait_when_busy(handle);
      rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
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

  void close_connection() {
    if (!db) return;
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

  void close_quietly() noexcept {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  bool can_connect() {
    try {
      create_connection();
      close_connection();
      return true;
    } catch (const BuildFailure&) {
      return false;
    }
  }

  // --------------------------------------------------------------- checks

  // True when the stored release is not newer than the installed one. A
  // VERSION table that cannot be read because it is missing or malformed
  // asks for a rebuild (false); one that cannot be read because the file is
  // damaged, locked or unreadable stops the build, so the file stays.
  bool check_release_version() {
    std::u16string installed = infodb::InstalledReleaseVersion();
    RecordSet rs;
    if (FAILED(exec(u"SELECT RELEASE_VERSION FROM VERSION", &rs))) {
      log_here(u"ExecuteSQL failed", __LINE__);
      if ((last_code & 0xFF) == SQLITE_ERROR) return false;
      throw BuildFailure{u"ExecuteSQL failed", u"The information database cannot be read: " + last_error};
    }
    if (rs.IsEOF()) return true;
    std::optional<std::u16string> stored = rs.Text(0);
    if (!stored) return true;  // a missing release sorts before every release
    return infodb::CompareReleaseVersions(*stored, installed) <= 0;
  }

  // False when the VERSION table lacks its SCHEMA_VERSION column: such a
  // table is malformed like one without RELEASE_VERSION, and is rebuilt.
  bool has_schema_column() {
    if (SUCCEEDED(exec(u"SELECT SCHEMA_VERSION FROM VERSION WHERE 0"))) return true;
    if ((last_code & 0xFF) != SQLITE_ERROR) return true;  // locked, unreadable: the schema check decides
    log_here(u"ExecuteSQL failed", __LINE__);
    return false;
  }

  // Equal, or not with the stored version (0 when it could not be read).
  bool check_schema_version(int& stored) {
    stored = 0;
    int expected = infodb::InstalledSchemaVersion();
    RecordSet rs;
    if (FAILED(exec(u"SELECT SCHEMA_VERSION FROM VERSION", &rs))) {
      log_here(u"ExecuteSQL failed", __LINE__);
      close_quietly();
      return false;
    }
    if (rs.IsEOF()) return true;  // no row: nothing to compare, nothing to upgrade
    std::optional<std::int64_t> v = rs.Integer(0);
    if (!v) return false;
    stored = static_cast<int>(*v);
    return *v == expected;
  }

  void upgrade_database(int version) {
    if (version == 3) {
      if (table_exists(u"VERSION") && FAILED(exec(u"DROP TABLE VERSION"))) {
        log_here(u"Couldnot DROP Version Table", __LINE__);
        throw BuildFailure{u"Couldnot DROP Version Table", {}};
      }
      if (!create_version_table()) {
        log_here(u"Create Version Table failed", __LINE__);
        throw BuildFailure{u"Create Version Table failed", {}};
      }
      if (!create_imported_properties_table()) {
        log_here(u"Create ImportedProperties Tablke failed", __LINE__);
        throw BuildFailure{u"Create ImportedProperties Tablke failed", {}};
      }
    } else if (version != 4 && version != 5) {
      log_here(u"Upgrage from this version is not supported by this release version of DRAV", __LINE__);
    }
  }

  // --------------------------------------------------------------- tables

  bool create_new_table(std::u16string_view name, std::u16string_view ddl) {
    if (table_exists(name)) return false;
    return SUCCEEDED(exec(ddl));
  }
  bool create_errors_table() { return create_new_table(u"ERRORS", kCreateErrors); }
  bool create_messages_table() { return create_new_table(u"MESSAGES", kCreateMessages); }
  bool create_properties_table() { return create_new_table(u"PROPERTIES", kCreateProperties); }
  bool create_property_folders_table() {
    if (!create_new_table(u"PROPERTYFOLDERS", kCreatePropertyFolders)) return false;
    return SUCCEEDED(exec(u"INSERT INTO PROPERTYFOLDERS (FOLDERNAME, PARENTFOLDERID) VALUES ('_ROOT_', NULL)"));
  }
  bool create_imported_properties_table() {
    if (table_exists(u"IMPORTEDPROPERTIES")) return true;
    return SUCCEEDED(exec(kCreateImportedProperties));
  }
  bool create_version_table() {
    if (table_exists(u"VERSION")) return true;
    if (FAILED(exec(kCreateVersion))) return false;
    exec(u"INSERT INTO VERSION (SCHEMA_VERSION, RELEASE_VERSION) VALUES (?, ?)",
         {std::int64_t{infodb::kSchemaVersion}, infodb::InstalledReleaseVersion()});
    return true;
  }

  // --------------------------------------------------------------- unique keys

  // Pairs (twin, kept) of the statement, as IDs.
  std::vector<std::pair<std::int64_t, std::int64_t>> twin_pairs(std::u16string_view sql) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    RecordSet rs;
    if (FAILED(exec(sql, &rs))) throw BuildFailure{u"Could not look for twin settings rows", last_error};
    for (; !rs.IsEOF(); rs.MoveNext()) {
      auto twin = rs.Integer(0), kept = rs.Integer(1);
      if (twin && kept) pairs.emplace_back(*twin, *kept);
    }
    return pairs;
  }

  void must(HRESULT hr) {
    if (FAILED(hr)) throw BuildFailure{u"Could not merge twin settings rows", last_error};
  }

  // Merges the twins that databases without the unique keys may hold: of
  // folders with one name under one parent the oldest stays and takes the
  // others' subfolders and properties (which may make twins one level down,
  // hence the loop); of properties with one name in one folder the oldest
  // stays, the one every lookup found and every update changed.
  void merge_twins() {
    for (;;) {
      auto folders = twin_pairs(
          u"SELECT FOLDERID, (SELECT MIN(k.FOLDERID) FROM PROPERTYFOLDERS k WHERE k.PARENTFOLDERID IS "
          u"d.PARENTFOLDERID AND k.FOLDERNAME = d.FOLDERNAME) AS KEPT FROM PROPERTYFOLDERS d WHERE KEPT < FOLDERID");
      if (folders.empty()) break;
      for (const auto& [twin, kept] : folders) {
        must(exec(u"UPDATE PROPERTYFOLDERS SET PARENTFOLDERID = ? WHERE PARENTFOLDERID = ?", {kept, twin}));
        must(exec(u"UPDATE PROPERTIES SET FOLDERID = ? WHERE FOLDERID = ?", {kept, twin}));
        must(exec(u"UPDATE IMPORTEDPROPERTIES SET FOLDERID = ? WHERE FOLDERID = ?", {kept, twin}));
        must(exec(u"DELETE FROM PROPERTYFOLDERS WHERE FOLDERID = ?", {twin}));
      }
    }
    for (const auto& [twin, kept] : twin_pairs(
             u"SELECT PROPERTYID, (SELECT MIN(k.PROPERTYID) FROM PROPERTIES k WHERE k.FOLDERID IS d.FOLDERID AND "
             u"k.PROPERTYNAME = d.PROPERTYNAME) AS KEPT FROM PROPERTIES d WHERE KEPT < PROPERTYID")) {
      must(exec(u"UPDATE IMPORTEDPROPERTIES SET PROPERTYID = ? WHERE PROPERTYID = ?", {kept, twin}));
      must(exec(u"DELETE FROM PROPERTIES WHERE PROPERTYID = ?", {twin}));
    }
  }

  // Gives a database of an earlier release its unique keys, twins merged
  // first, in one transaction. A database that cannot be written (read-only)
  // stays usable for reading: the failure is logged.
  void ensure_unique_keys() {
    RecordSet rs;
    if (SUCCEEDED(exec(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                       u"('PROPERTYFOLDERS_NAME', 'PROPERTIES_NAME')",
                       &rs)) &&
        rs.Integer(0).value_or(0) == 2)
      return;
    if (FAILED(begin())) {
      log_here(u"Could not add the unique keys of the settings tables: " + last_error, __LINE__);
      return;
    }
    try {
      merge_twins();
      must(exec(kCreateFolderKey));
      must(exec(kCreatePropertyKey));
      if (FAILED(end(true))) log_here(u"Could not add the unique keys of the settings tables: " + last_error, __LINE__);
    } catch (const BuildFailure& f) {
      end(false);
      log_here(f.text + u": " + f.detail, __LINE__);
    }
  }

  // --------------------------------------------------------------- files

  void create_database_folder() {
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
  void create_database(bool was_there) {
    create_database_folder();
    std::string path = GetDatabasePath();
    if (orvane::os::directory_exists(path)) {
      failure_hr = E_FAIL;
      failure_text = u"The information database " + u16(path) + u" is a folder, not a file";
      throw BuildFailure{u"Database Creation failed", failure_text};
    }
    if (orvane::os::file_exists(path)) {
      if (!was_there) throw LostCreationRace{};
      failure_text = u"The information database " + u16(path) + u" cannot be opened: " + last_error;
      throw BuildFailure{u"Database Creation failed",
                         u"The information database " + u16(path) +
                             u" exists but cannot be opened; it was left as it is. " + last_error};
    }
    // SQLite says only "unable to open database file" of a folder it may
    // not write into; the system's answer names the reason.
    if (::access(GetDatabaseFolder().c_str(), W_OK | X_OK) != 0) {
      const int e = errno;
      failure_hr = open_hresult(SQLITE_CANTOPEN, e);
      failure_text = u"The information database cannot be created in the folder " + u16(GetDatabaseFolder()) +
                     u": " + u16(std::strerror(e));
      throw BuildFailure{u"Database Creation failed", failure_text};
    }
    std::string side = path + "." + std::to_string(::getpid()) + ".new";
    ::unlink(side.c_str());
    std::string side_journal = side + "-journal";
    ::unlink(side_journal.c_str());

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(side.c_str(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::u16string why = handle ? static_cast<const char16_t*>(sqlite3_errmsg16(handle)) : u16(sqlite3_errstr(rc));
      const int system_errno = handle ? sqlite3_system_errno(handle) : 0;
      if (system_errno != 0) why += u" (" + u16(std::strerror(system_errno)) + u")";
      failure_hr = open_hresult(rc, system_errno);
      failure_text = u"The information database cannot be created in the folder " + u16(GetDatabaseFolder()) +
                     u": " + why;
      if (handle) sqlite3_close_v2(handle);
      ::unlink(side.c_str());
      throw BuildFailure{u"Database Creation failed", u"Could not create " + u16(side) + u": " + why};
    }
    close_quietly();
    db = handle;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // UTF-16 storage: texts come back exactly as they were bound.
    exec(u"PRAGMA encoding = 'UTF-16le'");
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
    std::u16string commit_error = last_error;
    close_connection();
    if (FAILED(committed)) {
      ::unlink(side.c_str());
      throw BuildFailure{u"Database Creation failed", u"Could not write " + u16(side) + u": " + commit_error};
    }

    // link() refuses an existing name: the first of two racing processes wins.
    if (::link(side.c_str(), path.c_str()) != 0) {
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
        throw BuildFailure{u"Database Creation failed", u"Could not move " + u16(side) + u" to " + u16(path) +
                                                            u": " + u16(errno_text(e2))};
      }
    } else {
      ::unlink(side.c_str());
    }
  }

  void delete_database() {
    std::string path = GetDatabasePath();
    if (::unlink(path.c_str()) != 0) {
      int e = errno;
      log_here(u"DeleteDatabase failed with error code " + u16(std::to_string(e)), __LINE__);
      return;
    }
    // A journal left by a crashed writer belongs to the deleted file; it
    // must not be applied to the new one.
    std::string journal = path + "-journal";
    ::unlink(journal.c_str());
  }

  HRESULT compact_database() {
    std::lock_guard lock(mutex);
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
    bool copied = SUCCEEDED(exec(u"PRAGMA locking_mode = EXCLUSIVE")) && SUCCEEDED(exec(u"BEGIN EXCLUSIVE")) &&
                  SUCCEEDED(exec(u"COMMIT")) && SUCCEEDED(exec(u"VACUUM INTO ?", {u16(target)}));
    bool moved = copied && ::rename(target.c_str(), source.c_str()) == 0;
    if (copied && !moved) fail(SQLITE_IOERR, u"Could not rename " + u16(target) + u": " + u16(errno_text(errno)));
    db = nullptr;
    sqlite3_close_v2(handle);
    if (!moved) {
      ::unlink(target.c_str());
      return E_FAIL;
    }
    return S_OK;
  }

  // --------------------------------------------------------------- building

  void build_once() {
    bool was_there = orvane::os::file_exists(GetDatabasePath());
    if (can_connect()) {
      create_connection();
      if (!check_release_version() || !has_schema_column()) {
        close_connection();
        delete_database();
        was_there = false;
      } else {
        int stored = 0;
        if (!check_schema_version(stored)) upgrade_database(stored);
        compact_database();  // only takes effect when the schema check dropped the connection
        if (db) ensure_unique_keys();
        return;
      }
    }
    create_database(was_there);
    create_connection();
  }

  bool build() {
    try {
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
      if (failure_text.empty())
        failure_text = u"The information database " + u16(GetDatabasePath()) + u" cannot be used: " +
                       (f.detail.empty() ? f.text : f.detail);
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
    close_quietly();
    log_here(u"StaticDRAVInfoDatabase Creation failed", __LINE__);
    return false;
  }
};

// ---------------------------------------------------------------- process-wide

namespace {
std::mutex g_instance_mutex;
StaticDRAVInfoDatabase* g_instance = nullptr;
std::atomic<LONG> g_references{0};
std::u16string g_build_failure;  // of the last build; empty when it succeeded
HRESULT g_build_hr = S_OK;
}  // namespace

StaticDRAVInfoDatabase::StaticDRAVInfoDatabase() : impl_(std::make_unique<Impl>()) {}

StaticDRAVInfoDatabase::~StaticDRAVInfoDatabase() {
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
  if (g_references.fetch_add(1) + 1 == 1) {
    auto* instance = new (std::nothrow) StaticDRAVInfoDatabase();
    if (instance && instance->impl_->build()) {
      g_instance = instance;
      g_build_failure.clear();
      g_build_hr = S_OK;
      if (created) *created = true;
    } else {
      g_build_hr = instance ? instance->impl_->failure_hr : E_OUTOFMEMORY;
      if (SUCCEEDED(g_build_hr)) g_build_hr = E_FAIL;
      g_build_failure = instance ? instance->impl_->failure_text : u"Out of memory";
      delete instance;
      g_instance = nullptr;
    }
  }
  return g_instance;
}

HRESULT StaticDRAVInfoDatabase::LastCreationFailure(std::u16string* text) {
  std::lock_guard lock(g_instance_mutex);
  if (text) *text = g_build_failure;
  return g_build_hr;
}

HRESULT StaticDRAVInfoDatabase::BeginTransaction() { return impl_->begin(); }
HRESULT StaticDRAVInfoDatabase::CommitTransaction() { return impl_->end(true); }
void StaticDRAVInfoDatabase::RollbackTransaction() noexcept {
  try {
    impl_->end(false);
  } catch (...) {
  }
}

bool StaticDRAVInfoDatabase::ReleaseInstance() {
  std::lock_guard lock(g_instance_mutex);
  if (g_references.load() <= 0) return false;  // unmatched release
  if (g_references.fetch_sub(1) - 1 != 0) return false;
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
      LONG lo = 0, hi = -1;
      if (sa && (FAILED(SafeArrayGetLBound(sa, 1, &lo)) || FAILED(SafeArrayGetUBound(sa, 1, &hi)))) {
        why = u"The byte array cannot be read";
        return false;
      }
      ULONG length = sa ? static_cast<ULONG>(hi - lo + 1) : 0;
      if (size > length) {
        why = u"The value holds " + to_u16(std::to_string(length)) + u" bytes, fewer than the size " +
              to_u16(std::to_string(size));
        return false;
      }
      std::vector<std::uint8_t> bytes(size);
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
  try {
    impl_->log(message, to_u16(orvane::os::file_name(where.file_name())), static_cast<int>(where.line()));
  } catch (...) {
  }
}

// ---------------------------------------------------------------- install folder, paths

bool StaticDRAVInfoDatabase::GetInstallDir(std::string& folder) {
  folder.clear();
  std::string value;
  if (FAILED(orvane::os::registry::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", value)))
    return false;
  folder = std::move(value);
  return true;
}

std::string StaticDRAVInfoDatabase::GetDatabaseFolder() {
  return orvane::os::combine(orvane::os::app_data_folder(), "HALVEX/DRAV");
}

std::string StaticDRAVInfoDatabase::GetDatabasePath() {
  return orvane::os::combine(GetDatabaseFolder(), kDatabaseName);
}

std::string StaticDRAVInfoDatabase::GetLogPath() { return orvane::os::combine(GetDatabaseFolder(), kLogName); }

}  // namespace drav::core
