// The information database's statements and transactions: the bound
// parameters, the rows read back, the outermost transaction and its
// savepoints.
#include "info_database_impl.h"

namespace drav::core {

// Records the failure for later readers and maps it to an HRESULT. Success never resets last_code
// or last_error, so they mean something only right after a call that failed, which is when
// check_release_version tells a malformed table from an unreadable file.
HRESULT StaticDRAVInfoDatabase::Impl::fail(int rc, std::u16string text) {
  last_code = rc;
  last_error = std::move(text);
  return hresult_of(rc, last_error);
}

HRESULT StaticDRAVInfoDatabase::Impl::fail_sqlite(int rc) {
  // The connection's message describes its latest call, so it is copied here before another call
  // replaces it. Without a connection only the code's general text is available.
  std::u16string msg =
      db ? std::u16string(static_cast<const char16_t*>(sqlite3_errmsg16(db))) : u16(sqlite3_errstr(rc));
  return fail(rc, msg);
}

HRESULT StaticDRAVInfoDatabase::Impl::bind(sqlite3_stmt* st, int index, const SqlValue& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(st, index);
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(st, index, *i);
  } else if (auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(st, index, *d);
  } else if (auto* s = std::get_if<std::u16string>(&v)) {
    // The length is in bytes, so three UTF-16 units pass 6. SQLITE_TRANSIENT makes SQLite take its
    // own copy.
    rc = sqlite3_bind_text16(st, index, s->data(), static_cast<int>(s->size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  } else if (auto* b = std::get_if<std::vector<std::uint8_t>>(&v)) {
    // An empty vector's data() may be null, which SQLite would bind as NULL; the zero-length
    // zeroblob keeps an empty blob distinct from NULL.
    rc = b->empty() ? sqlite3_bind_zeroblob(st, index, 0)
                    : sqlite3_bind_blob64(st, index, b->data(), b->size(), SQLITE_TRANSIENT);
  }
  return rc == SQLITE_OK ? S_OK : fail_sqlite(rc);
}

// Converts by the type of the stored value in this row, not by the column's declared type, so one
// column can yield different alternatives from row to row.
SqlValue StaticDRAVInfoDatabase::Impl::column(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
      auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
      int bytes = sqlite3_column_bytes16(st, i);
      return std::u16string(p ? p : u"", p ? static_cast<std::size_t>(bytes) / 2 : 0);
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
      int bytes = sqlite3_column_bytes(st, i);
      // SQLite returns a null pointer for a zero-length blob; the range is then empty, and the
      // result is an empty vector rather than a null value.
      return std::vector<std::uint8_t>(p, p + (p ? bytes : 0));
    }
    default: return std::monostate{};
  }
}

HRESULT StaticDRAVInfoDatabase::Impl::exec(std::u16string_view sql, const std::vector<SqlValue>& positional,
                                           const std::vector<SqlParameter>& named, RecordSet* records) {
  std::lock_guard lock(mutex);
  if (records) records->Clear();
  // The comma keeps fail() for its record of code and text, while the caller gets the HRESULT on
  // the right. The argument checks below do the same.
  if (!db) return fail(SQLITE_MISUSE, u"The information database is not connected"), E_UNEXPECTED;
  std::u16string text(sql);  // terminated, for the tail check
  sqlite3_stmt* st = nullptr;
  const void* tail = nullptr;
  int rc = sqlite3_prepare16_v2(db, text.c_str(), static_cast<int>(text.size() * sizeof(char16_t)), &st, &tail);
  if (rc != SQLITE_OK) return fail_sqlite(rc);
  // Finalizes on every return path. It is destroyed after the return value is computed, so
  // fail_sqlite still reads the message of the failed step, and before the mutex is released.
  struct Finalizer {
    sqlite3_stmt* st;
    ~Finalizer() { sqlite3_finalize(st); }
  } finalizer{st};
  if (!st) return fail(SQLITE_MISUSE, u"The statement text is empty"), E_INVALIDARG;
  // Preparing compiles only the first statement, and tail points behind it. "SELECT 1; " passes;
  // "SELECT 1; SELECT 2" is refused before either runs.
  if (!only_blanks_and_semicolons(static_cast<const char16_t*>(tail), text.c_str() + text.size()))
    return fail(SQLITE_MISUSE, u"Only one statement can run at a time"), E_INVALIDARG;

  // Positional values go to the nameless (and ?NNN) parameters in order,
  // named values to the parameters of their names.
  int count = sqlite3_bind_parameter_count(st);
  // Counts the positional values used. In "VALUES (?, :a, ?)" indexes 1 and 3 take values 0 and 1,
  // and index 2 is looked up by name. Gaps count too: a lone "?3" makes three parameters and needs
  // three values.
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
      // Prefixes are dropped on both sides, so "@Id" supplies ":id". The first match wins; a
      // second entry of the same name stays unused and is refused below.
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
  // Steps to the end even when no records are wanted, since the statement has finished its work
  // only at SQLITE_DONE.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (!records) continue;
    std::vector<SqlValue> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(column(st, c));
    records->rows_.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    // Drops the rows read before the error, so a failed call never leaves a partial result.
    if (records) records->Clear();
    return fail_sqlite(rc);
  }
  return S_OK;
}

HRESULT StaticDRAVInfoDatabase::Impl::exec(std::u16string_view sql, const std::vector<SqlValue>& positional,
                                           RecordSet* records) {
  return exec(sql, positional, {}, records);
}

// The outermost level takes the write lock at once (BEGIN IMMEDIATE, which
// waits for another process's writer as BusyWait says); inner levels
// are savepoints. The instance's lock is held from Begin to the matching
// Commit or Rollback, so no other thread's statement lands inside.
HRESULT StaticDRAVInfoDatabase::Impl::begin() {
  // Locked by hand because the hold must outlast this call. After a failure it is given back here,
  // so the caller must not call end().
  mutex.lock();
  const std::u16string level = u16(std::to_string(transaction_depth));
  // The savepoint is named by the depth before the increment: at depth 1 it is level1, and end()
  // goes from 2 back to 1 before naming the same one.
  HRESULT hr = transaction_depth == 0 ? exec(u"BEGIN IMMEDIATE") : exec(u"SAVEPOINT level" + level);
  if (FAILED(hr)) {
    mutex.unlock();
    return hr;
  }
  ++transaction_depth;
  return S_OK;
}

// Must run on the thread that called begin(), which owns the recursive mutex. The guard adds a
// second hold for this call, released on return.
HRESULT StaticDRAVInfoDatabase::Impl::end(bool commit) {
  std::lock_guard lock(mutex);
  if (transaction_depth == 0) return E_UNEXPECTED;
  // The level is closed whether or not the SQL succeeds, so a failed commit must not be followed
  // by another end() for it.
  --transaction_depth;
  const std::u16string level = u16(std::to_string(transaction_depth));
  HRESULT hr = S_OK;
  if (transaction_depth == 0) {
    hr = exec(commit ? u"COMMIT" : u"ROLLBACK");
    // A commit that failed leaves the transaction open; end it so that the
    // next statement does not run inside it.
    if (FAILED(hr) && db && !sqlite3_get_autocommit(db)) {
      // The ROLLBACK may fail and overwrite the error, so the commit's own is kept and restored.
      const std::u16string why = last_error;
      const int code = last_code;
      exec(u"ROLLBACK");
      last_error = why;
      last_code = code;
    }
  } else {
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it. A
    // released level becomes permanent only with the outermost COMMIT.
    if (!commit) hr = exec(u"ROLLBACK TO level" + level);
    HRESULT released = exec(u"RELEASE level" + level);
    if (SUCCEEDED(hr)) hr = released;
  }
  mutex.unlock();  // the lock taken by begin()
  return hr;
}

// Also false when the lookup itself fails, so false does not prove that the table is missing.
bool StaticDRAVInfoDatabase::Impl::table_exists(std::u16string_view table) {
  RecordSet rs;
  HRESULT hr = exec(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                    {std::u16string(table)}, &rs);
  return hr == S_OK && !rs.IsEOF();
}

}  // namespace drav::core
