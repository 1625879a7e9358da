// The information database's state and what its parts share: the
// connection, statements and transactions (info_database_statements.cpp),
// the schema's checks, upgrades and unique keys (info_database_schema.cpp),
// and the building of the file, the log and the instance
// (StaticDRAVInfoDatabase.cpp).
#pragma once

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

namespace infodb_detail {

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
inline HRESULT open_hresult(int rc, int system_errno) {
  if (system_errno == EACCES || system_errno == EPERM || system_errno == EROFS) return E_ACCESSDENIED;
  if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) return HRESULT_FROM_WIN32(1392);
  return E_FAIL;
}

// Another process linked its new database into place first.
struct LostCreationRace {};

inline std::u16string u16(std::string_view utf8) { return to_u16(utf8); }

inline HRESULT hresult_of(int rc, std::u16string_view message) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return S_OK;
    case SQLITE_ERROR: return message.starts_with(u"no such table") ? DB_E_NOTABLE : DB_E_ERRORSINCOMMAND;
    case SQLITE_CONSTRAINT: return DB_E_INTEGRITYVIOLATION;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return E_ACCESSDENIED;
    case SQLITE_FULL: return STG_E_MEDIUMFULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return HRESULT_FROM_WIN32(1392);  // ERROR_FILE_CORRUPT
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_RANGE:
    case SQLITE_MISUSE: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

// The parameter name without its prefix character.
inline std::u16string_view bare_name(std::u16string_view name) {
  if (!name.empty() && (name[0] == u'@' || name[0] == u':' || name[0] == u'$')) name.remove_prefix(1);
  return name;
}

inline bool only_blanks_and_semicolons(const char16_t* p, const char16_t* end) {
  for (; p < end && *p; ++p)
    if (*p != u' ' && *p != u'\t' && *p != u'\r' && *p != u'\n' && *p != u';') return false;
  return true;
}

inline std::u16string pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return u16(s);
}

inline struct tm local_now() {
  time_t t = time(nullptr);
  struct tm lt {};
  localtime_r(&t, &lt);
  return lt;
}

inline std::string errno_text(int e) { return std::string(std::strerror(e)) + " (" + std::to_string(e) + ")"; }

}  // namespace infodb_detail
using namespace infodb_detail;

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
  BusyWait busy;                // of the connections to the database file, one at a time

  // Lets `handle` wait for other processes' locks on the database file.
  void wait_when_busy(sqlite3* handle);

  // --------------------------------------------------------------- statements

  HRESULT fail(int rc, std::u16string text);

  HRESULT fail_sqlite(int rc);

  HRESULT bind(sqlite3_stmt* st, int index, const SqlValue& v);

  static SqlValue column(sqlite3_stmt* st, int i);

  HRESULT exec(std::u16string_view sql, const std::vector<SqlValue>& positional, const std::vector<SqlParameter>& named,
               RecordSet* records);

  HRESULT exec(std::u16string_view sql, RecordSet* records = nullptr) { return exec(sql, {}, {}, records); }
  HRESULT exec(std::u16string_view sql, const std::vector<SqlValue>& positional, RecordSet* records = nullptr);

  // --------------------------------------------------------------- transactions

  // The outermost level takes the write lock at once (BEGIN IMMEDIATE, which
  // waits for another process's writer as BusyWait says); inner levels
  // are savepoints. The instance's lock is held from Begin to the matching
  // Commit or Rollback, so no other thread's statement lands inside.
  HRESULT begin();

  HRESULT end(bool commit);

  bool table_exists(std::u16string_view table);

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
  void create_connection();

  void close_connection();

  void close_quietly() noexcept {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  bool can_connect();

  // --------------------------------------------------------------- checks

  // True when the stored release is not newer than the installed one. A
  // VERSION table that cannot be read because it is missing or malformed
  // asks for a rebuild (false); one that cannot be read because the file is
  // damaged, locked or unreadable stops the build, so the file stays.
  bool check_release_version();

  // False when the VERSION table lacks its SCHEMA_VERSION column: such a
  // table is malformed like one without RELEASE_VERSION, and is rebuilt.
  bool has_schema_column();

  // Equal, or not with the stored version (0 when it could not be read).
  bool check_schema_version(int& stored);

  void upgrade_database(int version);

  // --------------------------------------------------------------- tables

  bool create_new_table(std::u16string_view name, std::u16string_view ddl);
  bool create_errors_table() { return create_new_table(u"ERRORS", kCreateErrors); }
  bool create_messages_table() { return create_new_table(u"MESSAGES", kCreateMessages); }
  bool create_properties_table() { return create_new_table(u"PROPERTIES", kCreateProperties); }
  bool create_property_folders_table();
  bool create_imported_properties_table();
  bool create_version_table();

  // --------------------------------------------------------------- unique keys

  // Pairs (twin, kept) of the statement, as IDs.
  std::vector<std::pair<std::int64_t, std::int64_t>> twin_pairs(std::u16string_view sql);

  void must(HRESULT hr);

  // Merges the twins that databases without the unique keys may hold: of
  // folders with one name under one parent the oldest stays and takes the
  // others' subfolders and properties (which may make twins one level down,
  // hence the loop); of properties with one name in one folder the oldest
  // stays, the one every lookup found and every update changed.
  void merge_twins();

  // Gives a database of an earlier release its unique keys, twins merged
  // first, in one transaction. A database that cannot be written (read-only)
  // stays usable for reading: the failure is logged.
  void ensure_unique_keys();

  // --------------------------------------------------------------- files

  void create_database_folder();

  // Builds a complete database in a side file and links it into place.
  // `was_there`: whether the file existed when the build tried to open it;
  // one that appeared since was linked by another process building at once.
  void create_database(bool was_there);

  void delete_database();

  HRESULT compact_database();

  // --------------------------------------------------------------- building

  void build_once();

  bool build();
};

}  // namespace drav::core
