// Thin RAII layer over SQLite for the local workspaces: a connection, a
// prepared statement, the one function that quotes identifiers, and the
// mapping of SQLite's result codes to the library's HRESULTs.
//
// Rule of the whole library: identifiers reach SQL only through
// quote_identifier(), values only as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/com/ptr.h"

namespace orvane::geodatabase::detail {

// "name" with every double quote doubled: the only way an identifier is
// written into SQL.
std::string quote_identifier(std::string_view name);
inline std::string quote_identifier(std::u16string_view name) { return quote_identifier(com::to_utf8(name)); }

// The HRESULT for an SQLite result code (extended codes understood).
HRESULT sqlite_hr(int rc);

// The connection's message for a failure, with a hint for lock failures.
std::string describe(sqlite3* db, int rc);

// A failure of SQLite as an exception for the method guard: the HRESULT of
// sqlite_hr and the connection's message, prefixed with what was being done.
[[noreturn]] void throw_sqlite(sqlite3* db, int rc, std::string_view what);

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept : s_(std::exchange(o.s_, nullptr)), db_(o.db_) {}
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      finalize();
      s_ = std::exchange(o.s_, nullptr);
      db_ = o.db_;
    }
    return *this;
  }
  ~Statement() { finalize(); }

  // Prepares `sql`; throws on failure.
  Statement(sqlite3* db, std::string_view sql);

  explicit operator bool() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  sqlite3* db() const { return db_; }
  void finalize() {
    if (s_) sqlite3_finalize(std::exchange(s_, nullptr));
  }

  // Parameters are numbered from 1.
  Statement& bind_null(int i);
  Statement& bind(int i, std::int64_t v);
  Statement& bind(int i, double v);
  Statement& bind(int i, std::string_view utf8);  // copied
  Statement& bind(int i, std::u16string_view text);  // copied
  Statement& bind_blob(int i, const void* data, std::size_t size);  // copied

  // SQLITE_ROW: true; SQLITE_DONE: false; anything else throws.
  // (Inline: a search steps here for each row.)
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail_step(rc);
  }
  // The failure of a step that gave `rc`: thrown with the statement's
  // own message, the statement reset so that it can be used again.
  [[noreturn]] void fail_step(int rc);
  // Runs to completion (for statements without rows).
  void run() {
    while (step()) {
    }
  }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

  int column_type(int i) const { return sqlite3_column_type(s_, i); }
  bool is_null(int i) const { return column_type(i) == SQLITE_NULL; }
  std::int64_t int64(int i) const { return sqlite3_column_int64(s_, i); }
  double real(int i) const { return sqlite3_column_double(s_, i); }
  std::string text(int i) const;
  std::u16string text16(int i) const;

 private:
  sqlite3_stmt* s_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Runs SQL without parameters or results (schema statements, transaction
// control); throws on failure.
void exec(sqlite3* db, const std::string& sql);

// Puts upper() and lower() of the simple Unicode case mappings in place of
// SQLite's own, which change ASCII letters only: names that the system
// compares without regard to case (orvane::os::to_upper) then compare so in
// SQL too, as they do on a PostgreSQL server in a UTF-8 locale. Throws on
// failure.
void install_case_functions(sqlite3* db);

}  // namespace orvane::geodatabase::detail
