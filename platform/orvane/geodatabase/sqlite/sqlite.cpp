// SQLite helpers of the local workspaces: statements, identifier quoting and
// the mapping of SQLite result codes to the library's HRESULTs.
#include "sqlite.h"

#include <string>

#include "orvane/geodatabase/errors.h"
#include "orvane/os/locale.h"

namespace orvane::geodatabase::detail {

// The result has the enclosing quotes too: a"b gives "a""b", and an empty name gives "". The
// reserve covers only the enclosing quotes, so each quote inside the name may make the string
// grow.
std::string quote_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

HRESULT sqlite_hr(int rc) {
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xFF is 5, SQLITE_BUSY.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return S_OK;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ORV_E_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ORV_E_READ_ONLY;
    case SQLITE_NOMEM:
      return E_OUTOFMEMORY;
    case SQLITE_CONSTRAINT:
      // Compares the whole code, so a caller must pass the extended one: a plain SQLITE_CONSTRAINT
      // gives ORV_E_VALUE_TYPE even for a NOT NULL column.
      if (rc == SQLITE_CONSTRAINT_NOTNULL) return ORV_E_VALUE_NULL;
      return ORV_E_VALUE_TYPE;
    case SQLITE_CANTOPEN:
      return ORV_E_WORKSPACE_NOT_FOUND;
    case SQLITE_NOTADB:
      return ORV_E_NOT_A_WORKSPACE;
    case SQLITE_TOOBIG:
      return ORV_E_VALUE_TOO_LONG;
    case SQLITE_FULL:
      return STG_E_MEDIUMFULL;
    default:
      return ORV_E_DATABASE;
  }
}

std::string describe(sqlite3* db, int rc) {
  // The connection keeps the message of its latest failed call, so this must run before other
  // calls on it. Without a connection only SQLite's general text for the code is left.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // Tested before the other cases, since its low byte is SQLITE_BUSY as well and they would take
  // it.
  if (rc == SQLITE_BUSY_SNAPSHOT)
    message += " (another connection committed changes since this edit session began reading: stop editing and "
               "start again)";
  else if ((rc & 0xFF) == SQLITE_BUSY && db && !sqlite3_get_autocommit(db) &&
           sqlite3_txn_state(db, "main") == SQLITE_TXN_READ)
    // SQLite does not wait for a transaction that has read to become a writer.
    message += " (another connection is writing the workspace while a search of this edit session is being "
               "read: stop editing and start again)";
  else if ((rc & 0xFF) == SQLITE_BUSY)
    message += " (another connection is writing the workspace; waited for the busy timeout)";
  return message;
}

void throw_sqlite(sqlite3* db, int rc, std::string_view what) {
  // The extended code is taken only where its primary code agrees with rc, so that a different
  // error left on the connection does not replace it. For example, 19 with 1299 on the connection
  // becomes 1299, which sqlite_hr maps to ORV_E_VALUE_NULL.
  if (db && (rc & 0xFF) == (sqlite3_extended_errcode(db) & 0xFF)) rc = sqlite3_extended_errcode(db);
  std::string message(what);
  if (!message.empty()) message += ": ";
  message += describe(db, rc);
  throw com::ComError(sqlite_hr(rc), std::move(message));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed because a string_view need not end in a zero. SQL that is empty or only a
  // comment prepares without error but leaves s_ null.
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s_,
                              nullptr);
  if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot prepare a statement");
}

// A parameter number out of range ends here, and so does binding to a statement that was stepped
// and not yet reset.
static void check_bind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
}

Statement& Statement::bind_null(int i) {
  check_bind(db_, sqlite3_bind_null(s_, i));
  return *this;
}
Statement& Statement::bind(int i, std::int64_t v) {
  check_bind(db_, sqlite3_bind_int64(s_, i, v));
  return *this;
}
Statement& Statement::bind(int i, double v) {
  check_bind(db_, sqlite3_bind_double(s_, i, v));
  return *this;
}
Statement& Statement::bind(int i, std::string_view utf8) {
  check_bind(db_, sqlite3_bind_text64(s_, i, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::bind(int i, std::u16string_view text) {
  // SQLite wants the length in bytes: 3 code units are 6 bytes.
  check_bind(db_, sqlite3_bind_text16(s_, i, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind_blob(int i, const void* data, std::size_t size) {
  // A null pointer would bind NULL, so an empty value passes a non-null one and stays a BLOB of
  // length zero.
  check_bind(db_, sqlite3_bind_blob64(s_, i, size ? data : "", size, SQLITE_TRANSIENT));
  return *this;
}

void Statement::fail_step(int rc) {
  int extended = sqlite3_extended_errcode(db_);
  std::string message = describe(db_, extended ? extended : rc);
  // The bindings survive this, unlike in reset(), which clears them too.
  sqlite3_reset(s_);
  throw com::ComError(sqlite_hr(extended ? extended : rc), std::move(message));
}

std::string Statement::text(int i) const {
  const unsigned char* p = sqlite3_column_text(s_, i);
  if (!p) return {};
  // The length is asked for after the conversion to UTF-8, so it counts the converted bytes, and
  // zeros inside the text are kept.
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s_, i)));
}

std::u16string Statement::text16(int i) const {
  const void* p = sqlite3_column_text16(s_, i);
  // SQL NULL and an empty text both come back empty; is_null() tells them apart.
  if (!p) return {};
  return std::u16string(static_cast<const char16_t*>(p),
                        static_cast<std::size_t>(sqlite3_column_bytes16(s_, i)) / 2);
}

void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // This text is the caller's to free, and must go before the throw; describe() reads the
    // message from the connection.
    sqlite3_free(err);
    int extended = sqlite3_extended_errcode(db);
    std::string message = describe(db, extended ? extended : rc);
    throw com::ComError(sqlite_hr(extended ? extended : rc), std::move(message));
  }
}

namespace {

// upper(X) and lower(X): NULL stays NULL; any other value is taken as text,
// as SQLite's own functions take it.
template <bool Upper>
void map_case(sqlite3_context* context, int, sqlite3_value** argv) {
  // A function that sets no result returns NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
  if (!text) return sqlite3_result_error_nomem(context);
  const int bytes = sqlite3_value_bytes16(argv[0]);
  // A copy, since SQLite owns the argument's text. The mapping keeps the number of code units, so
  // `bytes` still holds for the result.
  std::u16string mapped(text, static_cast<std::size_t>(bytes) / sizeof(char16_t));
  if constexpr (Upper)
    os::upper_in_place(mapped.data(), mapped.size());
  else
    os::lower_in_place(mapped.data(), mapped.size());
  sqlite3_result_text16(context, mapped.data(), bytes, SQLITE_TRANSIENT);
}

}  // namespace

void install_case_functions(sqlite3* db) {
  // Deterministic functions may be used in indexes, and innocuous ones in views and triggers even
  // where the schema is not trusted.
  constexpr int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  // The same name and argument count override the built-in function, on this connection only.
  for (auto [name, function] : {std::pair{"upper", &map_case<true>}, std::pair{"lower", &map_case<false>}})
    if (int rc = sqlite3_create_function_v2(db, name, 1, flags, nullptr, function, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
      throw_sqlite(db, rc, std::string("Cannot install the function ") + name);
}

}  // namespace orvane::geodatabase::detail
