// The catalog of a local server instance (see localserver.h).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "orvane/com/object.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/localserver/localserver.h"
#include "orvane/os/file_operations.h"
#include "orvane/os/paths.h"
#include "orvane/os/system.h"

namespace orvane::localserver {

namespace {

namespace fs = std::filesystem;
constexpr char16_t kSource[] = u"orvaneLocalServer";

HRESULT fail(HRESULT hr, const std::string& text) {
  return com::report_error(hr, com::to_u16(text), kSource, IDataServerManagerAdmin::iid);
}

std::string utf8(std::u16string_view text) { return com::to_utf8(text); }

std::u16string lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// One open catalog; closed when it goes.
struct Catalog {
  sqlite3* db = nullptr;
  ~Catalog() {
    if (db) sqlite3_close(db);
  }
};

HRESULT sql_failure(sqlite3* db, const std::string& what) {
  const int code = sqlite3_errcode(db);
  const HRESULT hr = (code == SQLITE_BUSY || code == SQLITE_LOCKED) ? DRAV_HR(0x80040A05) : E_FAIL;
  return fail(hr, "The server catalog could not " + what + ": " + sqlite3_errmsg(db));
}

HRESULT open_catalog(std::u16string_view instance, Catalog& catalog) {
  const std::string path = catalog_path(instance);
  if (sqlite3_open_v2(path.c_str(), &catalog.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    return sql_failure(catalog.db, "be opened at " + path);
  ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  sqlite3_busy_timeout(catalog.db, 10000);
  const char* schema =
      "CREATE TABLE IF NOT EXISTS instance(name TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS databases(name TEXT PRIMARY KEY COLLATE NOCASE, file TEXT NOT NULL UNIQUE,"
      " owner TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS logins(login TEXT PRIMARY KEY COLLATE NOCASE);"
      "CREATE TABLE IF NOT EXISTS permissions(database TEXT NOT NULL COLLATE NOCASE, login TEXT NOT NULL COLLATE"
      " NOCASE, level INTEGER NOT NULL, PRIMARY KEY(database, login));"
      "CREATE TABLE IF NOT EXISTS administrators(login TEXT PRIMARY KEY COLLATE NOCASE);";
  if (sqlite3_exec(catalog.db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
    return sql_failure(catalog.db, "be prepared");
  return S_OK;
}

// A statement with its texts bound in order; rows come back as texts.
class Query {
 public:
  Query(sqlite3* db, const char* sql, std::initializer_list<std::u16string_view> args) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) return;
    int i = 1;
    for (std::u16string_view a : args) {
      const std::string text = utf8(a);
      sqlite3_bind_text(stmt_, i++, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
  ~Query() { sqlite3_finalize(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::u16string text(int column) const {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? com::to_u16(reinterpret_cast<const char*>(t)) : std::u16string();
  }
  int integer(int column) const { return sqlite3_column_int(stmt_, column); }
  HRESULT run(const std::string& what) {
    const int rc = step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? S_OK : sql_failure(db_, what);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

HRESULT texts(std::u16string_view instance, const char* sql, std::initializer_list<std::u16string_view> args,
              std::vector<std::u16string>& out) {
  out.clear();
  Catalog c;
  if (HRESULT hr = open_catalog(instance, c); FAILED(hr)) return hr;
  Query q(c.db, sql, args);
  for (int rc = q.step();; rc = q.step()) {
    if (rc == SQLITE_DONE) return S_OK;
    if (rc != SQLITE_ROW) return sql_failure(c.db, "be read");
    out.push_back(q.text(0));
  }
}

HRESULT change(std::u16string_view instance, const std::function<HRESULT(sqlite3*)>& work) {
  Catalog c;
  if (HRESULT hr = open_catalog(instance, c); FAILED(hr)) return hr;
  if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return sql_failure(c.db, "be changed");
  HRESULT hr = work(c.db);
  if (FAILED(hr)) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return hr;
  }
  if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    HRESULT failed = sql_failure(c.db, "be changed");
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return failed;
  }
  return S_OK;
}

// A database's data file while it is attached.
HRESULT attached_file(sqlite3* db, std::u16string_view database, std::string& file) {
  Query q(db, "SELECT file FROM databases WHERE name = ?", {database});
  if (q.step() != SQLITE_ROW)
    return fail(ORV_E_NO_SUCH_DATABASE, "No database named \"" + utf8(database) + "\" is attached.");
  file = utf8(q.text(0));
  return S_OK;
}

// Opens a data file with SQLite for a maintenance step. The step copies no
// log into the file after its commit (SQLite's automatic checkpoint copies
// beside the workspaces' writers, which lost commits up to SQLite 3.51.2):
// a workspace's next save does, or the last connection as it closes.
HRESULT with_file(const std::string& file, const std::function<HRESULT(sqlite3*)>& work) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    HRESULT hr = fail(E_FAIL, "The data file " + file + " cannot be opened: " + sqlite3_errmsg(db));
    sqlite3_close(db);
    return hr;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_wal_autocheckpoint(db, 0);
  HRESULT hr = work(db);
  sqlite3_close(db);
  return hr;
}

HRESULT exec_on(sqlite3* db, const char* sql, const std::string& file, const char* what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return S_OK;
  return fail(DRAV_HR(0x80040A05), std::string("The database in ") + file + " could not be " + what +
                                       "; it may be in use: " + sqlite3_errmsg(db));
}

// Another connection has a data file open.
constexpr HRESULT kInUse = DRAV_HR(0x80040A05);

// Runs a step that rewrites a data file as a whole (restore, detach, the
// target of a backup) on a connection that holds the file alone: SQLite's
// exclusive lock, taken as SQLite takes it and kept to the end (locking
// mode EXCLUSIVE). Every connection that has the file open in WAL mode, of
// this process or another, holds a shared lock on it for as long as it is
// open, and one in a transaction does in any mode: the step is refused
// while one does, rather than done under it. The file is never renamed
// over: the contents change inside it, through SQLite, so a program that
// opens it meanwhile waits for the lock and then sees the new contents.
// The log index (-shm) of earlier connections goes while the lock is held;
// the log itself is checkpointed and removed by SQLite (see callers).
HRESULT with_file_alone(const std::string& file, bool create, const char* what,
                        const std::function<HRESULT(sqlite3*)>& work) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    HRESULT hr = fail(E_FAIL, "The data file " + file + " cannot be opened: " + sqlite3_errmsg(db));
    sqlite3_close(db);
    return hr;
  }
  // A transaction of another connection ends within moments; a connection
  // that has the file open in WAL mode holds its lock until it closes, for
  // which waiting long would not help.
  sqlite3_busy_timeout(db, 250);
  HRESULT hr = S_OK;
  const int rc =
      sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    hr = code == SQLITE_BUSY || code == SQLITE_LOCKED
             ? fail(kInUse, "The database in " + file + " is in use: another connection has it open, so it cannot be " +
                                what + ". Close every connection to it first.")
             : fail(E_FAIL, "The data file " + file + " cannot be " + what + ": " + sqlite3_errmsg(db));
  } else {
    hr = work(db);
    std::error_code ec;
    fs::remove(file + "-shm", ec);
  }
  sqlite3_close(db);
  return hr;
}

// Turns the file held alone to a rollback journal: SQLite checkpoints the
// log into the file and removes it. What is then written into the file
// leaves no log beside it.
HRESULT without_log(sqlite3* db, const std::string& file, const char* what) {
  sqlite3_stmt* s = nullptr;
  std::string mode;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = DELETE", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
    mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  if (mode != "delete")
    return fail(E_FAIL, "The log of the data file " + file + " cannot be written into it, so it cannot be " + what +
                            ": " + sqlite3_errmsg(db));
  return S_OK;
}

// Copies every page of `from` into `into` in one transaction of `into`.
HRESULT copy_database(sqlite3* from, sqlite3* into, const std::string& source, const std::string& target) {
  sqlite3_backup* copy = sqlite3_backup_init(into, "main", from, "main");
  const int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
  if (copy) sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE)
    return fail(E_FAIL, "The copy of " + source + " into " + target + " failed: " + sqlite3_errmsg(into));
  return S_OK;
}

// Whether every page of an open database reads as SQLite wrote it.
HRESULT check_whole(sqlite3* db, const std::string& path) {
  std::string answer;
  char* error = nullptr;
  const int rc = sqlite3_exec(
      db, "PRAGMA quick_check(1)",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &answer, &error);
  const std::string why = error ? error : answer;
  sqlite3_free(error);
  if (rc == SQLITE_OK && answer == "ok") return S_OK;
  return fail(ORV_E_NOT_A_SERVER_DATABASE, "The backup " + path + " is damaged (" + why + "); nothing was restored.");
}

// A backup file checked whole, opened read-only for the check alone.
HRESULT check_backup(const std::string& path) {
  sqlite3* backup = nullptr;
  HRESULT hr = S_OK;
  if (sqlite3_open_v2(path.c_str(), &backup, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    hr = fail(E_FAIL, "The backup " + path + " cannot be opened: " + sqlite3_errmsg(backup));
  } else {
    sqlite3_busy_timeout(backup, 5000);
    hr = check_whole(backup, path);
  }
  sqlite3_close(backup);
  return hr;
}

// A data file whose header or pages SQLite cannot read cannot take a
// backup's pages in a transaction of its own: it is made an empty database
// first, through SQLite (its reset of a damaged database), on a connection
// that holds it alone. A file that reads whole, or one another connection
// holds, is left alone.
HRESULT reset_if_damaged(const std::string& file) {
  sqlite3* db = nullptr;
  HRESULT hr = S_OK;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 250);
    char* error = nullptr;
    std::string answer;
    const int rc = sqlite3_exec(
        db, "PRAGMA quick_check(1)",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &answer, &error);
    sqlite3_free(error);
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    const bool damaged = rc == SQLITE_OK ? answer != "ok" : code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    if (damaged) {
      int done = 0;
      sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 1, &done);
      if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK)
        hr = fail(E_FAIL, "The damaged data file " + file + " cannot be restored: " + sqlite3_errmsg(db));
      sqlite3_db_config(db, SQLITE_DBCONFIG_RESET_DATABASE, 0, &done);
    }
  }
  sqlite3_close(db);
  return hr;
}

// Whether two paths name one file (a link to it included); asked of the
// file system, without opening either.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

HRESULT check_name(std::u16string_view database) {
  if (database.empty()) return fail(E_INVALIDARG, "No database name was given.");
  for (char16_t c : database)
    if (c < 0x20) return fail(E_INVALIDARG, "The database name holds a control character.");
  return S_OK;
}

}  // namespace

std::string catalog_path(std::u16string_view instance) {
  const std::string folder = os::combine(os::combine(os::app_data_folder(), "DRAV"), "LocalServer");
  os::make_directories(folder);
  // The file name spells the instance name in letters and digits only, so
  // no instance name can reach outside the folder.
  std::string file;
  for (char c : utf8(lower(instance))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      file += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", static_cast<unsigned char>(c));
      file += hex;
    }
  }
  return os::combine(folder, file + ".catalog");
}

bool is_geopackage(const std::string& path, std::string& why) {
  if (os::directory_exists(path)) {
    why = "is a folder, not a file";
    return false;
  }
  if (!os::file_exists(path)) {
    why = "does not exist";
    return false;
  }
  com::ComPtr<IWorkspaceFactory> factory;
  VARIANT_BOOL yes = VARIANT_FALSE;
  if (FAILED(geodatabase::create_workspace_factory(geodatabase::LocalKind::personal, factory.put())) ||
      FAILED(factory->IsWorkspace(com::Bstr(std::string_view(path)).get(), &yes)) || yes != VARIANT_TRUE) {
    why = "is not a GeoPackage";
    return false;
  }
  return true;
}

std::u16string current_login() {
  return com::to_u16(os::computer_name()) + u"\\" + com::to_u16(os::user_name());
}

HRESULT Instance::database_names(std::vector<std::u16string>& names) const {
  return texts(name_, "SELECT name FROM databases ORDER BY name", {}, names);
}

HRESULT Instance::data_file(std::u16string_view database, std::u16string& path) const {
  Catalog c;
  if (HRESULT hr = open_catalog(name_, c); FAILED(hr)) return hr;
  std::string file;
  if (HRESULT hr = attached_file(c.db, database, file); FAILED(hr)) return hr;
  path = com::to_u16(file);
  return S_OK;
}

HRESULT Instance::attach(std::u16string_view database, std::u16string_view file, std::u16string_view login) {
  if (HRESULT hr = check_name(database); FAILED(hr)) return hr;
  const std::string native = os::native_path(utf8(file));
  std::string why;
  if (!is_geopackage(native, why))
    return fail(ORV_E_NOT_A_SERVER_DATABASE, "The data file " + native + " " + why + "; it cannot be attached.");
  std::error_code ec;
  const std::string absolute = fs::canonical(native, ec).string();
  if (ec) return fail(E_FAIL, "The data file " + native + " cannot be resolved.");
  return change(name_, [&](sqlite3* db) -> HRESULT {
    {
      Query same(db, "SELECT name FROM databases WHERE name = ? OR file = ?", {database, com::to_u16(absolute)});
      if (same.step() == SQLITE_ROW)
        return fail(ORV_E_DATABASE_EXISTS,
                    "The database \"" + utf8(same.text(0)) + "\" or its file is attached already.");
    }
    if (HRESULT hr = Query(db, "INSERT INTO databases(name, file, owner) VALUES(?, ?, ?)",
                           {database, com::to_u16(absolute), login})
                         .run("attach the database");
        FAILED(hr))
      return hr;
    return Query(db, "INSERT OR REPLACE INTO permissions(database, login, level) VALUES(?, ?, 3)", {database, login})
        .run("grant the owner");
  });
}

HRESULT Instance::detach(std::u16string_view database) {
  return change(name_, [&](sqlite3* db) -> HRESULT {
    std::string file;
    if (HRESULT hr = attached_file(db, database, file); FAILED(hr)) return hr;
    // What the journal holds goes into the file itself before the file
    // leaves the server, so that a copy of it is complete; SQLite removes
    // the emptied log when the connection that holds the file alone closes.
    if (os::file_exists(file))
      if (HRESULT hr = with_file_alone(file, false, "detached", [&](sqlite3* data) {
            return exec_on(data, "PRAGMA wal_checkpoint(TRUNCATE)", file, "checkpointed");
          });
          FAILED(hr))
        return hr;
    if (HRESULT hr = Query(db, "DELETE FROM permissions WHERE database = ?", {database}).run("detach"); FAILED(hr))
      return hr;
    return Query(db, "DELETE FROM databases WHERE name = ?", {database}).run("detach");
  });
}

HRESULT Instance::compact(std::u16string_view database) {
  std::u16string file;
  if (HRESULT hr = data_file(database, file); FAILED(hr)) return hr;
  const std::string path = utf8(file);
  return with_file(path, [&](sqlite3* data) { return exec_on(data, "VACUUM", path, "compacted"); });
}

HRESULT Instance::backup(std::u16string_view database, std::u16string_view target) {
  std::u16string file;
  if (HRESULT hr = data_file(database, file); FAILED(hr)) return hr;
  const std::string source = utf8(file), into = os::native_path(utf8(target));
  if (into.empty()) return fail(E_INVALIDARG, "No backup file was given.");
  if (same_file(into, source))
    return fail(E_INVALIDARG, "The backup file " + into + " is the data file of the database \"" + utf8(database) +
                                  "\" itself; a backup is written to another file.");
  return with_file(source, [&](sqlite3* data) -> HRESULT {
    return with_file_alone(into, true, "written as a backup", [&](sqlite3* out) -> HRESULT {
      if (HRESULT hr = without_log(out, into, "written as a backup"); FAILED(hr)) return hr;
      return copy_database(data, out, source, into);
    });
  });
}

HRESULT Instance::restore(std::u16string_view database, std::u16string_view source) {
  std::u16string file;
  if (HRESULT hr = data_file(database, file); FAILED(hr)) return hr;
  const std::string from = os::native_path(utf8(source)), to = utf8(file);
  if (same_file(from, to))
    return fail(E_INVALIDARG, "The backup " + from + " is the data file of the database \"" + utf8(database) +
                                  "\" itself; nothing was restored.");
  std::string why;
  if (!is_geopackage(from, why))
    return fail(ORV_E_NOT_A_SERVER_DATABASE, "The backup " + from + " " + why + "; nothing was restored.");
  // The copy takes pages as they are: a damaged backup would damage the
  // database. Every page is checked before the data file is touched.
  if (HRESULT hr = check_backup(from); FAILED(hr)) return hr;
  if (HRESULT hr = reset_if_damaged(to); FAILED(hr)) return hr;
  // The backup's pages go into the data file in one transaction: a failed
  // copy leaves the database as it was.
  return with_file_alone(to, false, "restored", [&](sqlite3* data) -> HRESULT {
    if (HRESULT hr = without_log(data, to, "restored"); FAILED(hr)) return hr;
    sqlite3* backup = nullptr;
    HRESULT hr = S_OK;
    if (sqlite3_open_v2(from.c_str(), &backup, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      hr = fail(E_FAIL, "The backup " + from + " cannot be opened: " + sqlite3_errmsg(backup));
    } else {
      sqlite3_busy_timeout(backup, 5000);
      hr = copy_database(backup, data, from, to);
    }
    sqlite3_close(backup);
    return hr;
  });
}

HRESULT Instance::logins(std::vector<std::u16string>& names) const {
  return texts(name_, "SELECT login FROM logins ORDER BY login", {}, names);
}

HRESULT Instance::permission_holders(std::u16string_view database, std::vector<std::u16string>& names) const {
  Catalog c;
  if (HRESULT hr = open_catalog(name_, c); FAILED(hr)) return hr;
  std::string file;
  if (HRESULT hr = attached_file(c.db, database, file); FAILED(hr)) return hr;
  return texts(name_, "SELECT login FROM permissions WHERE database = ? AND level > 0 ORDER BY login", {database},
               names);
}

HRESULT Instance::logins_with_permission(std::u16string_view database, orvDatabasePermission level,
                                         std::vector<std::u16string>& names) const {
  names.clear();
  Catalog c;
  if (HRESULT hr = open_catalog(name_, c); FAILED(hr)) return hr;
  std::string file;
  if (HRESULT hr = attached_file(c.db, database, file); FAILED(hr)) return hr;
  const std::u16string text = com::to_u16(std::to_string(static_cast<int>(level)));
  return texts(name_, "SELECT login FROM permissions WHERE database = ? AND level = CAST(? AS INTEGER) ORDER BY login",
               {database, text}, names);
}

HRESULT Instance::is_administrator(std::u16string_view login, bool& administrator) {
  administrator = false;
  if (login.empty()) return S_OK;
  return change(name_, [&](sqlite3* db) -> HRESULT {
    {
      Query anyone(db, "SELECT 1 FROM administrators", {});
      if (anyone.step() != SQLITE_ROW) {
        // The instance's first user sets it up: administrator, with a login.
        if (HRESULT hr = Query(db, "INSERT INTO administrators(login) VALUES(?)", {login}).run("add the administrator");
            FAILED(hr))
          return hr;
        if (HRESULT hr = Query(db, "INSERT OR IGNORE INTO logins(login) VALUES(?)", {login}).run("add the login");
            FAILED(hr))
          return hr;
      }
    }
    Query q(db, "SELECT 1 FROM administrators WHERE login = ?", {login});
    administrator = q.step() == SQLITE_ROW;
    return S_OK;
  });
}

HRESULT Instance::set_administrator(std::u16string_view login, bool administrator) {
  if (login.empty()) return fail(E_INVALIDARG, "No login name was given.");
  return change(name_, [&](sqlite3* db) {
    return administrator
               ? Query(db, "INSERT OR IGNORE INTO administrators(login) VALUES(?)", {login})
                     .run("add the administrator")
               : Query(db, "DELETE FROM administrators WHERE login = ?", {login}).run("remove the administrator");
  });
}

HRESULT Instance::add_login(std::u16string_view login) {
  if (login.empty()) return fail(E_INVALIDARG, "No login name was given.");
  return change(name_, [&](sqlite3* db) {
    return Query(db, "INSERT OR IGNORE INTO logins(login) VALUES(?)", {login}).run("add the login");
  });
}

HRESULT Instance::set_permission(std::u16string_view database, std::u16string_view login,
                                 orvDatabasePermission level) {
  if (level < orvPermissionNone || level > orvPermissionOwner)
    return fail(E_INVALIDARG, "The permission level is out of range.");
  return change(name_, [&](sqlite3* db) -> HRESULT {
    std::string file;
    if (HRESULT hr = attached_file(db, database, file); FAILED(hr)) return hr;
    {
      Query known(db, "SELECT 1 FROM logins WHERE login = ?", {login});
      if (known.step() != SQLITE_ROW) return fail(E_INVALIDARG, "There is no login \"" + utf8(login) + "\".");
    }
    const std::u16string text = com::to_u16(std::to_string(static_cast<int>(level)));
    return Query(db, "INSERT OR REPLACE INTO permissions(database, login, level) VALUES(?, ?, CAST(? AS INTEGER))",
                 {database, login, text})
        .run("set the permission");
  });
}

HRESULT Instance::permission(std::u16string_view database, std::u16string_view login,
                             orvDatabasePermission& level) const {
  level = orvPermissionNone;
  Catalog c;
  if (HRESULT hr = open_catalog(name_, c); FAILED(hr)) return hr;
  Query q(c.db, "SELECT level FROM permissions WHERE database = ? AND login = ?", {database, login});
  if (q.step() == SQLITE_ROW) level = static_cast<orvDatabasePermission>(q.integer(0));
  return S_OK;
}

}  // namespace orvane::localserver
