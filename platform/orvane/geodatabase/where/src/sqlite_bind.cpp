// Binding translated where-clause values to SQLite statements (see where_sqlite.h).
#include <sqlite3.h>

#include "orvane/geodatabase/where_sqlite.h"

namespace orvane::gdb::where {

// Binds the values to consecutive parameters from first_index on, choosing the SQLite call by the
// type each value holds, and returns the first error code met.
int bind(sqlite3_stmt* statement, const std::vector<Value>& values, int first_index) {
  int index = first_index;
  for (const auto& v : values) {
    int rc;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(statement, index, *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(statement, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the values need not outlive this call.
      rc = sqlite3_bind_text64(statement, index, s->data(), s->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) return rc;
    ++index;
  }
  return SQLITE_OK;
}

}  // namespace orvane::gdb::where
