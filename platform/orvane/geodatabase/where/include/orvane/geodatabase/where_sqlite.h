// Binding the values of a translated where clause to a prepared SQLite
// statement. Kept apart from where.h so that the translator's interface does
// not carry SQLite's header.
#pragma once

#include <vector>

#include "orvane/geodatabase/where.h"

struct sqlite3_stmt;

namespace orvane::gdb::where {

// Binds `values` to the parameters first_index, first_index + 1, ... of the
// statement (SQLite numbers parameters from 1; pass the index of the first `?`
// of the translated clause when the statement has parameters of its own before
// it). Texts are bound as UTF-8 copies. Returns SQLITE_OK or the first failing
// SQLite result code.
int bind(sqlite3_stmt* statement, const std::vector<Value>& values, int first_index = 1);

}  // namespace orvane::gdb::where
