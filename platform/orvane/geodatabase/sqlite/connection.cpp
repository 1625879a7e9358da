// An open local workspace: opening and creating the database, editing,
// schema loading (see connection.h for the design notes).
#include "connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "backend.h"
#include "dates.h"
#include "failure.h"
#include "layout.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geometry/factory.h"
#include "values.h"
#include "wal_writes.h"

namespace orvane::geodatabase::detail {
namespace {

std::mutex g_clock_mutex;
ServerClock g_clock;
std::atomic<int> g_busy_timeout{5000};
std::mutex g_waits_mutex;
std::shared_ptr<const std::function<void()>> g_lock_waits;  // set_lock_wait_observer

// The one database file inside a file geodatabase folder.
constexpr const char* kInnerFile = "workspace.gpkg";

bool is_directory(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}
std::string parent_of(const std::string& p) {
  auto parent = std::filesystem::path(p).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

// A statement of the cache, reset again when the use ends.
struct Use {
  Statement& s;
  explicit Use(Statement& st) : s(st) { s.reset(); }
  ~Use() { s.reset(); }
};

halvexFieldType type_from_declaration(const std::string& declared, LONG& length) {
  std::string t;
  for (char c : declared) t += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  auto starts = [&](const char* p) { return t.compare(0, std::strlen(p), p) == 0; };
  length = 0;
  if (starts("TEXT") || starts("VARCHAR") || starts("CHAR")) {
    auto open = t.find('(');
    if (open != std::string::npos) length = std::atoi(t.c_str() + open + 1);
    return halvexFieldTypeString;
  }
  if (t == "SMALLINT" || t == "INT16" || t == "TINYINT" || t == "INT8" || t == "BOOLEAN")
    return halvexFieldTypeSmallInteger;
  if (t == "MEDIUMINT" || t == "INT32" || t == "INT" || t == "INTEGER" || t == "BIGINT" || t == "INT64")
    return halvexFieldTypeInteger;
  if (t == "FLOAT" || t == "FLOAT32") return halvexFieldTypeSingle;
  if (t == "DOUBLE" || t == "REAL" || t == "FLOAT64" || starts("NUMERIC") || starts("DECIMAL"))
    return halvexFieldTypeDouble;
  if (t == "DATE" || t == "DATETIME") return halvexFieldTypeDate;
  if (starts("BLOB")) return halvexFieldTypeBlob;
  return halvexFieldTypeString;
}

// SQLite's rule: a declared type that holds "INT" has INTEGER affinity,
// else one that holds "CHAR", "CLOB" or "TEXT" has TEXT affinity.
bool text_affinity(const std::string& declared) {
  std::string t;
  for (char c : declared) t += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (t.find("INT") != std::string::npos) return false;
  return t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
         t.find("TEXT") != std::string::npos;
}

// The field types that a column of a workspace holds (raster and XML
// fields are not stored by this platform).
bool storable_field_type(std::int64_t t) {
  return t >= halvexFieldTypeSmallInteger && t <= halvexFieldTypeGlobalID && t != halvexFieldTypeRaster;
}

com::ComPtr<ISpatialReference> spatial_reference_for(sqlite3* db, std::int64_t srs_id) {
  com::ComPtr<ISpatialReference> sr;
  Statement s(db,
              "SELECT organization, organization_coordsys_id, definition FROM gpkg_spatial_ref_sys WHERE srs_id = ?1");
  s.bind(1, srs_id);
  if (s.step()) {
    std::string org = s.text(0);
    std::int64_t code = s.int64(1);
    for (auto& c : org) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (org == "EPSG" && code > 0 && SUCCEEDED(geometry::create_spatial_reference(static_cast<LONG>(code), sr.put())))
      return sr;
    std::string definition = s.text(2);
    if (definition != "undefined" && !definition.empty()) {
      com::ComPtr<ISpatialReferenceFactory> factory;
      com::Bstr wkt(definition);
      if (SUCCEEDED(geometry::create_spatial_reference_factory(factory.put())) &&
          SUCCEEDED(factory->CreateFromWKT(wkt.get(), sr.put())))
        return sr;
    }
  }
  sr.reset();
  geometry::create_unknown_coordinate_system(sr.put());
  return sr;
}

}  // namespace

std::optional<DATE> frozen_server_clock() {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  if (g_clock) return g_clock();
  return std::nullopt;
}

DATE server_now() {
  if (std::optional<DATE> frozen = frozen_server_clock()) return *frozen;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CivilTime c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  DATE d = 0;
  civil_to_ole(c, d);
  return d;
}

int busy_timeout_ms() { return g_busy_timeout.load(); }

struct Connection::ObservedWaits {
  std::shared_ptr<const std::function<void()>> observer;
  int timeout_ms = 0;

  // SQLite's busy timeout, with the observer told of each wait: sleeps as
  // SQLite's own handler does, until the timeout is spent.
  static int wait(void* context, int count) {
    auto* self = static_cast<ObservedWaits*>(context);
    (*self->observer)();
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(sizeof kDelays / sizeof kDelays[0]);
    int spent = 0;
    for (int i = 0; i < count && i < kSteps; ++i) spent += kDelays[i];
    if (count >= kSteps) spent += (count - kSteps) * kDelays[kSteps - 1];
    int delay = kDelays[count < kSteps ? count : kSteps - 1];
    if (spent + delay > self->timeout_ms) delay = self->timeout_ms - spent;
    if (delay <= 0) return 0;
    sqlite3_sleep(delay);
    return 1;
  }
};

Connection::Connection(LocalKind kind, std::u16string path, std::string db_file)
    : kind_(kind), path_(std::move(path)), db_file_(std::move(db_file)), locks_(lock_file_for(db_file_)) {}

Connection::~Connection() {
  statements_.clear();
  if (db_) {
    // An edit session still open is not saved.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    checkpoints_.reset();  // a copy of the log still running ends first
    sqlite3_close_v2(db_);
  }
}

std::shared_ptr<Connection> Connection::open(LocalKind kind, const std::u16string& path, const std::string& refusal) {
  std::string p = com::to_utf8(path);
  if (p.empty()) fail(E_INVALIDARG, "The workspace path is empty");
  std::string file = p;
  if (kind == LocalKind::file) {
    if (!is_directory(p)) {
      if (exists(p))
        fail(ORV_E_NOT_A_WORKSPACE, "\"" + p + "\" is no file geodatabase: a file geodatabase is a folder");
      fail(ORV_E_WORKSPACE_NOT_FOUND, "There is no file geodatabase at \"" + p + "\"");
    }
    file = (std::filesystem::path(p) / kInnerFile).string();
    if (!exists(file))
      fail(ORV_E_NOT_A_WORKSPACE, "The folder \"" + p + "\" holds no workspace database (" + kInnerFile + ")");
  } else {
    if (!exists(p)) fail(ORV_E_WORKSPACE_NOT_FOUND, "There is no personal geodatabase at \"" + p + "\"");
    if (is_directory(p)) fail(ORV_E_NOT_A_WORKSPACE, "\"" + p + "\" is a folder, not a personal geodatabase file");
  }
  // Say what stands in the way before reading the header, whose failure
  // would otherwise read as "no workspace".
  if (is_directory(file))
    fail(ORV_E_NOT_A_WORKSPACE, "\"" + file + "\" is a folder where the workspace database file is expected");
  if (::access(file.c_str(), R_OK) != 0) {
    const int e = errno;
    fail(e == EACCES || e == EPERM ? E_ACCESSDENIED : ORV_E_DATABASE,
         "The workspace database \"" + file + "\" cannot be read: " + std::strerror(e));
  }
  std::shared_ptr<Connection> c(new Connection(kind, path, file));
  c->refusal_ = refusal;
  c->open_database(false);
  return c;
}

std::shared_ptr<Connection> Connection::create(LocalKind kind, const std::u16string& path) {
  std::string p = com::to_utf8(path);
  if (exists(p)) fail(ORV_E_WORKSPACE_EXISTS, "Something exists at \"" + p + "\" already");
  std::string file = p;
  if (kind == LocalKind::file) {
    std::error_code ec;
    if (!std::filesystem::create_directory(p, ec))
      fail(STG_E_PATHNOTFOUND, "The folder \"" + p + "\" cannot be created: " + ec.message());
    file = (std::filesystem::path(p) / kInnerFile).string();
  }
  std::shared_ptr<Connection> c(new Connection(kind, path, file));
  try {
    c->open_database(true);
  } catch (...) {
    c.reset();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (kind == LocalKind::file) std::filesystem::remove(p, ec);
    throw;
  }
  return c;
}

void Connection::open_database(bool create) {
  read_only_ = !create && (!refusal_.empty() || ::access(db_file_.c_str(), W_OK) != 0 ||
                           ::access(parent_of(db_file_).c_str(), W_OK) != 0);
  int flags = (read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(db_file_.c_str(), &db_, flags, gathered_wal_vfs());
  if (rc != SQLITE_OK) throw_sqlite(db_, rc, "Cannot open the workspace database \"" + db_file_ + "\"");
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_timeout_ms());
  {
    std::lock_guard<std::mutex> lock(g_waits_mutex);
    if (g_lock_waits) {
      observed_waits_ = std::make_unique<ObservedWaits>(ObservedWaits{g_lock_waits, busy_timeout_ms()});
      sqlite3_busy_handler(db_, &ObservedWaits::wait, observed_waits_.get());
    }
  }
  install_case_functions(db_);
  if (!create) {
    // The header is read through this connection: the file may be open in
    // this process already (another thread's connection), and a descriptor
    // of our own would drop that connection's locks when closed.
    std::string why;
    int read = SQLITE_OK;
    bool geopackage = looks_like_geopackage(db_, why, read);
    if (!geopackage && read_only_ && log_index_cannot_be_made(read) && !exists(db_file_ + "-wal")) {
      // Every change is in the file, which is read as it stands.
      sqlite3_close_v2(db_);
      db_ = nullptr;
      rc = sqlite3_open_v2(immutable_uri(db_file_).c_str(), &db_, flags | SQLITE_OPEN_URI, gathered_wal_vfs());
      if (rc != SQLITE_OK) throw_sqlite(db_, rc, "Cannot open the workspace database \"" + db_file_ + "\"");
      sqlite3_extended_result_codes(db_, 1);
      sqlite3_busy_timeout(db_, busy_timeout_ms());
      geopackage = looks_like_geopackage(db_, why, read);
    }
    if (!geopackage) {
      const int primary = read & 0xFF;
      if (read_only_ && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) &&
          ::access(parent_of(db_file_).c_str(), W_OK) != 0 && exists(db_file_ + "-wal"))
        fail(E_ACCESSDENIED, "The workspace database \"" + db_file_ +
                                 "\" cannot be read: its folder may not be written by this user, and its log holds "
                                 "changes not yet in the file");
      if (read != SQLITE_OK) throw_sqlite(db_, read, "Cannot read the workspace database \"" + db_file_ + "\"");
      fail(ORV_E_NOT_A_WORKSPACE, "The file \"" + db_file_ + "\" " + why + ": it is no workspace");
    }
  }
  checkpoints_ = std::make_unique<WalCheckpoints>(db_, db_file_);
  if (create) {
    create_layout(db_);
    exec(db_, "PRAGMA journal_mode = WAL");
    write_ready_ = true;
    return;
  }
  // Reading the schema checks that the file is a database SQLite can read.
  Statement check(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'gpkg_contents'");
  check.step();
  if (check.int64(0) == 0)
    fail(ORV_E_NOT_A_WORKSPACE, "The file \"" + db_file_ + "\" has no gpkg_contents table: it is no workspace");
  check.finalize();
  // Opening changes nothing in the file: the journal mode and the metadata
  // tables that a GeoPackage of other software lacks wait for the first
  // write (prepare_for_writing).
  std::string missing;
  switch (metadata_state(db_, missing)) {
    case MetadataState::complete: break;
    case MetadataState::absent:
      ensure_metadata(db_, true);
      standins_ = true;
      break;
    case MetadataState::partial:
      fail(ORV_E_DATABASE, "The workspace database \"" + db_file_ + "\" lacks the metadata table" +
                               (missing.find(',') == std::string::npos ? " " : "s ") + missing +
                               " of this library while it has the others: it cannot be read");
  }
}

void Connection::prepare_for_writing() {
  if (write_ready_ || !sqlite3_get_autocommit(db_)) return;
  std::string missing;
  if (metadata_state(db_, missing) != MetadataState::complete) {
    exec(db_, "BEGIN IMMEDIATE");
    try {
      ensure_metadata(db_);
      exec(db_, "COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    schema_changed();
  }
  drop_standins();
  exec(db_, "PRAGMA journal_mode = WAL");
  write_ready_ = true;
}

void Connection::drop_standins() {
  // Outside a transaction only: a rollback would bring dropped stand-ins back.
  if (!standins_ || !sqlite3_get_autocommit(db_)) return;
  std::string missing;
  if (metadata_state(db_, missing) != MetadataState::complete || !drop_temporary_metadata(db_)) return;
  standins_ = false;
  schema_changed();
}

void Connection::require_writable() {
  if (!refusal_.empty()) fail(E_ACCESSDENIED, refusal_);
  if (read_only_) fail(ORV_E_READ_ONLY, "The workspace \"" + com::to_utf8(path_) + "\" is read-only");
  checkpoints_->before_write();  // the last save's copy has ended, so that the log can start over
  prepare_for_writing();
  take_write_lock();
}

void Connection::take_write_lock() {
  if (!editing_ || sqlite3_get_autocommit(db_) || sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE) return;
  // A statement still reading (a search cursor in the middle) would be cut
  // off: the write then takes the lock on the session's own snapshot.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) return;
  // Nothing is written yet, so the session starts again on a write lock,
  // waiting for it up to the busy timeout; on failure it goes on as it was.
  exec(db_, "ROLLBACK");
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const int extended = sqlite3_extended_errcode(db_);
    std::string message = describe(db_, extended);
    exec(db_, "BEGIN");
    if (in_operation_) exec(db_, "SAVEPOINT orvane_operation");
    throw com::ComError(sqlite_hr(extended), "Cannot write in the edit session: " + message);
  }
  if (in_operation_) exec(db_, "SAVEPOINT orvane_operation");
}

Statement& Connection::cached(const std::string& sql) {
  auto& slot = statements_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

// ---------------------------------------------------------------- editing

void Connection::check_invariants() {
  if (editing_ && sqlite3_get_autocommit(db_)) {
    // SQLite ended the transaction itself (see connection.h, note 6).
    editing_ = false;
    in_operation_ = false;
    ++edit_epoch_;
    restore_cache_size();
    drop_after_rollback();
    if (write_once_) leave_rollback_journal();
  }
}

bool Connection::enter_rollback_journal() {
  if (read_only_ || !sqlite3_get_autocommit(db_)) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
    if (sqlite3_stmt_busy(s)) return false;
  // The copier's connections would hold the file open too (they open
  // again for the next copy).
  checkpoints_->close_copier();
  // SQLite takes the exclusive lock without waiting: it fails at once
  // while another connection has the file open, and the log stays.
  const int rc = sqlite3_exec(db_, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr);
  write_once_ = journal_mode() == "truncate";
  if (!write_once_ && rc == SQLITE_OK) leave_rollback_journal();  // (no other mode than the log's)
  return write_once_;
}

void Connection::leave_rollback_journal() {
  write_once_ = false;
  // Waits for readers up to the busy timeout; should it fail, the next
  // write tries again (prepare_for_writing).
  if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    write_ready_ = false;
    return;
  }
  if (journal_mode() != "wal") write_ready_ = false;
}

std::string Connection::journal_mode() {
  Statement mode(db_, "PRAGMA journal_mode");
  return mode.step() ? mode.text(0) : std::string();
}

void Connection::start_editing() {
  check_invariants();
  if (editing_) fail(ORV_E_ALREADY_EDITING, "The workspace is being edited already");
  require_writable();
  if (write_once_asked_) {
    write_once_asked_ = false;
    enter_rollback_journal();
  }
  exec(db_, "BEGIN");
  editing_ = true;
  in_operation_ = false;
  ++edit_epoch_;
  changes_at_start_ = sqlite3_total_changes64(db_);
}

void Connection::stop_editing(bool save) {
  check_invariants();
  if (!editing_) fail(ORV_E_NOT_EDITING, "The workspace is not being edited");
  if (save) {
    if (in_operation_)
      fail(ORV_E_IN_OPERATION, "An edit operation is still open: stop or abort it before saving the edits");
    exec(db_, "COMMIT");  // SQLITE_BUSY leaves the transaction open: the session goes on
    // The file holds what was saved when the save returns; the sync that
    // ends the copy may still run (wal_checkpoints.h).
    if (write_once_)
      leave_rollback_journal();
    else if (!checkpoints_->copy_for_save())
      checkpoints_->copy_here();
  } else {
    exec(db_, "ROLLBACK");
    drop_after_rollback();
    if (write_once_) leave_rollback_journal();
  }
  editing_ = false;
  in_operation_ = false;
  ++edit_epoch_;
  restore_cache_size();
}

namespace {
std::atomic<std::uint64_t> g_session_cache_bytes{Connection::kSessionCacheBytes};
}  // namespace

void set_session_cache_bytes(std::uint64_t bytes) { g_session_cache_bytes = bytes; }

bool Connection::session_cache_room(std::uint64_t bytes) {
  // (A session that writes the file once, note 8, has no log: its pages
  // spilled go into the file, and no savepoint keeps a copy of them.)
  const std::uint64_t most = g_session_cache_bytes;
  if (!editing_ || write_once_ || sqlite3_get_autocommit(db_) || bytes > most) return false;
  // Every page the cache holds counts (those read too): a cache full of
  // pages read is taken as full.
  int used = 0, highest = 0;
  if (sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK || used < 0) return false;
  if (static_cast<std::uint64_t>(used) + bytes > most) return false;
  if (cache_grown_) return true;
  // The cache keeps changed pages beyond its size, up to the spill
  // threshold, before it writes any out; the pages only read stay within
  // its size. A threshold that is larger already, or spilling switched
  // off, is left as it is.
  Statement get(db_, "PRAGMA cache_spill");
  get.step();
  std::int64_t before = get.int64(0);
  get.finalize();
  Statement size(db_, "PRAGMA page_size");
  size.step();
  const std::int64_t pages = static_cast<std::int64_t>(most) / std::max<std::int64_t>(512, size.int64(0));
  size.finalize();
  if (before != 0 && before < pages)
    exec(db_, "PRAGMA cache_spill = " + std::to_string(pages));
  else
    before = -1;  // nothing to set back
  cache_grown_ = true;
  spill_before_ = before;
  return true;
}

void Connection::restore_cache_size() noexcept {
  if (!cache_grown_) return;
  cache_grown_ = false;
  if (spill_before_ < 0) return;
  // (The threshold read back is the cache's size where none larger was
  // set, which spills as the default does. The changed pages beyond the
  // size are gone once the session has ended: written at its commit, or
  // dropped.)
  char sql[48];
  std::snprintf(sql, sizeof sql, "PRAGMA cache_spill = %lld", static_cast<long long>(spill_before_));
  sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void Connection::start_operation() {
  check_invariants();
  if (!editing_) fail(ORV_E_NOT_EDITING, "An edit operation needs an edit session (StartEditing)");
  if (in_operation_) fail(ORV_E_IN_OPERATION, "An edit operation is open already");
  exec(db_, "SAVEPOINT orvane_operation");
  in_operation_ = true;
  changes_at_operation_ = sqlite3_total_changes64(db_);
}

void Connection::stop_operation() {
  check_invariants();
  if (!in_operation_) fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
  exec(db_, "RELEASE orvane_operation");
  in_operation_ = false;
}

void Connection::abort_operation() {
  check_invariants();
  if (!in_operation_) fail(ORV_E_NOT_IN_OPERATION, "No edit operation is open");
  exec(db_, "ROLLBACK TO orvane_operation");
  exec(db_, "RELEASE orvane_operation");
  in_operation_ = false;
  ++edit_epoch_;
  // What the operation wrote does not count as an edit of the session.
  changes_at_start_ += sqlite3_total_changes64(db_) - changes_at_operation_;
  drop_after_rollback();
}

bool Connection::has_edits() const { return editing_ && sqlite3_total_changes64(db_) > changes_at_start_; }

void Connection::drop_after_rollback() { schema_changed(); }

// ---------------------------------------------------------------- schemas

void Connection::schema_changed() {
  schemas_.clear();
  ++generation_;
}

SchemaPtr Connection::find_schema(std::u16string_view name) {
  {
    Statement& v = cached("PRAGMA schema_version");
    Use use(v);
    v.step();
    int version = static_cast<int>(v.int64(0));
    if (version != schema_version_) {
      schemas_.clear();
      schema_version_ = version;
      // Another connection may have written the metadata tables meanwhile.
      drop_standins();
    }
  }
  std::u16string key = fold_case(name);
  auto it = schemas_.find(key);
  if (it != schemas_.end()) return it->second;
  SchemaPtr s = load_schema(name);
  if (s) schemas_[key] = s;
  return s;
}

SchemaPtr Connection::schema(std::u16string_view name) {
  SchemaPtr s = find_schema(name);
  if (!s)
    fail(ORV_E_DATASET_NOT_FOUND,
         "The workspace has no table or feature class named \"" + com::to_utf8(name) + "\"");
  return s;
}

std::vector<std::u16string> Connection::dataset_names(bool feature_classes) {
  Statement& s = cached(
      "SELECT c.table_name FROM gpkg_contents c JOIN sqlite_master m ON m.type = 'table' AND m.name = c.table_name "
      "WHERE c.data_type = ?1 ORDER BY c.table_name COLLATE NOCASE");
  Use use(s);
  s.bind(1, std::string_view(feature_classes ? "features" : "attributes"));
  std::vector<std::u16string> out;
  while (s.step()) out.push_back(s.text16(0));
  return out;
}

SchemaPtr Connection::load_schema(std::u16string_view name) {
  auto schema = std::make_shared<TableSchema>();
  {
    Statement s(db_,
                "SELECT c.table_name, c.data_type FROM gpkg_contents c JOIN sqlite_master m ON m.type = 'table' "
                "AND m.name = c.table_name WHERE c.table_name = ?1 COLLATE NOCASE AND c.data_type IN "
                "('features', 'attributes')");
    s.bind(1, name);
    if (!s.step()) return nullptr;
    schema->name = s.text16(0);
    schema->feature_class = s.text(1) == "features";
  }
  // Geometry column.
  std::u16string geometry_column;
  halvexGeometryType shape_type = halvexGeometryAny;
  std::int64_t srs_id = -1;
  bool has_z = false;
  if (schema->feature_class) {
    Statement g(db_,
                "SELECT column_name, geometry_type_name, srs_id, z FROM gpkg_geometry_columns WHERE table_name = "
                "?1 COLLATE NOCASE");
    g.bind(1, std::u16string_view(schema->name));
    if (g.step()) {
      geometry_column = g.text16(0);
      shape_type = shape_type_from_name(g.text(1));
      srs_id = g.int64(2);
      has_z = g.int64(3) != 0;
    }
  }
  bool metadata = false;
  {
    Statement has(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'orvane_fields'");
    has.step();
    metadata = has.int64(0) != 0;
  }
  // Columns.
  Statement cols(db_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
  cols.bind(1, std::u16string_view(schema->name));
  int pk_count = 0;
  std::vector<bool> pk;
  while (cols.step()) {
    FieldDef f;
    f.name = cols.text16(0);
    std::string declared = cols.text(1);
    f.nullable = cols.int64(2) == 0;
    bool is_pk = cols.int64(3) != 0;
    pk.push_back(is_pk);
    if (is_pk) ++pk_count;
    f.type = type_from_declaration(declared, f.length);
    f.text_column = text_affinity(declared);
    if (f.type != halvexFieldTypeString) f.length = 0;
    if (!geometry_column.empty() && same_name(f.name, geometry_column)) {
      f.type = halvexFieldTypeGeometry;
      f.geometry_type = shape_type;
      f.has_z = has_z;
      f.srs_id = static_cast<LONG>(srs_id);
      f.spatial_reference = spatial_reference_for(db_, srs_id);
    }
    schema->fields.push_back(std::move(f));
  }
  for (std::size_t i = 0; i < schema->fields.size(); ++i) {
    if (pk[i] && pk_count == 1 && schema->fields[i].type == halvexFieldTypeInteger) {
      FieldDef& f = schema->fields[i];
      f.type = halvexFieldTypeOID;
      f.nullable = false;
      f.editable = false;
      f.required = true;
      schema->oid = static_cast<int>(i);
    }
    if (schema->fields[i].type == halvexFieldTypeGeometry) {
      schema->shape = static_cast<int>(i);
      schema->fields[i].required = true;
    }
  }
  if (metadata) {
    Statement m(db_,
                "SELECT column_name, field_type, alias, length, precision, scale, is_nullable, editable, required, "
                "default_value, domain_name, domain_fixed FROM orvane_fields WHERE table_name = ?1 COLLATE NOCASE");
    m.bind(1, std::u16string_view(schema->name));
    while (m.step()) {
      int i = schema->find(m.text16(0));
      if (i < 0) continue;
      FieldDef& f = schema->fields[static_cast<std::size_t>(i)];
      const std::int64_t stored = m.int64(1);
      auto type = static_cast<halvexFieldType>(stored);
      // The column's own type decides where the file says otherwise; a type
      // that no column of this library can hold is never handed out.
      if (!storable_field_type(stored) ||
          ((type == halvexFieldTypeOID || type == halvexFieldTypeGeometry) && f.type != type))
        fail(ORV_E_DATABASE, "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(schema->name) +
                                 "\" has the stored field type " + std::to_string(stored) + ", which " +
                                 (storable_field_type(stored) ? "its column cannot hold" : "is no known field type") +
                                 ": the table cannot be read");
      if (f.type != halvexFieldTypeOID && f.type != halvexFieldTypeGeometry) f.type = type;
      f.alias = m.is_null(2) ? std::u16string() : m.text16(2);
      f.length = f.type == halvexFieldTypeString ? static_cast<LONG>(m.int64(3)) : 0;
      f.precision = static_cast<LONG>(m.int64(4));
      f.scale = static_cast<LONG>(m.int64(5));
      if (f.type != halvexFieldTypeOID) {
        f.nullable = m.int64(6) != 0;
        f.editable = m.int64(7) != 0 && f.type != halvexFieldTypeGlobalID;
        f.required = m.int64(8) != 0;
      }
      if (!m.is_null(9)) decode_value(f, raw_column(m.get(), 9), f.default_value.put());
      f.domain = m.is_null(10) ? std::u16string() : m.text16(10);
      f.domain_fixed = m.int64(11) != 0;
    }
    Statement t(db_,
                "SELECT object_class_id, alias, model_name, subtype_field, default_subtype FROM orvane_tables "
                "WHERE table_name = ?1 COLLATE NOCASE");
    t.bind(1, std::u16string_view(schema->name));
    if (t.step()) {
      schema->object_class_id = static_cast<LONG>(t.int64(0));
      schema->alias = t.is_null(1) ? std::u16string() : t.text16(1);
      schema->model_name = t.is_null(2) ? std::u16string() : t.text16(2);
      schema->subtype_field = t.is_null(3) ? std::u16string() : t.text16(3);
      schema->default_subtype = static_cast<LONG>(t.int64(4));
    }
  }
  schema->prepare_sql();
  return schema;
}

// ---------------------------------------------------------------- write scopes

WriteScope::WriteScope(Connection& c) : c_(c), savepoint_(!sqlite3_get_autocommit(c.db())) {
  c_.require_writable();
  exec(c_.db(), savepoint_ ? "SAVEPOINT orvane_write" : "BEGIN IMMEDIATE");
}

void WriteScope::commit() {
  exec(c_.db(), savepoint_ ? "RELEASE orvane_write" : "COMMIT");
  done_ = true;
}

WriteScope::~WriteScope() {
  if (done_) return;
  if (savepoint_) {
    sqlite3_exec(c_.db(), "ROLLBACK TO orvane_write", nullptr, nullptr, nullptr);
    sqlite3_exec(c_.db(), "RELEASE orvane_write", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  c_.schema_changed();
  c_.check_invariants();
}

}  // namespace orvane::geodatabase::detail

namespace orvane::geodatabase {

void set_server_clock(ServerClock clock) {
  std::lock_guard<std::mutex> lock(detail::g_clock_mutex);
  detail::g_clock = std::move(clock);
}

void set_lock_wait_observer(std::function<void()> waiting) {
  std::lock_guard<std::mutex> lock(detail::g_waits_mutex);
  detail::g_lock_waits = waiting ? std::make_shared<const std::function<void()>>(std::move(waiting)) : nullptr;
}

void set_busy_timeout_ms(int milliseconds) { detail::g_busy_timeout.store(milliseconds < 0 ? 0 : milliseconds); }

}  // namespace orvane::geodatabase
