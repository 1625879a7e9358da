// The first column of the first row a query gives, as text ("" for none or
// NULL), for tests that read SQLite files directly.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace gdbtest {

inline std::string first_text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string out;
  if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  return out;
}

}  // namespace gdbtest
