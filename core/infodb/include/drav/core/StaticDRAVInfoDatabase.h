// The information database of the current user, shared by the whole process.
//
// One SQLite file, "DRAVInfo.mdb", in the per-user folder
// <application data>/HALVEX/DRAV/ (orvane::os::app_data_folder()). It holds
// the exception handler's rows (ERRORS, MESSAGES), the settings store's
// tables (PROPERTYFOLDERS, PROPERTIES, IMPORTEDPROPERTIES) and the VERSION
// row. Next to it lives the fallback log "DRAVInfo.log" (UTF-16LE text, no
// byte-order mark), to which the database and its users write the failures
// they cannot report elsewhere; entries are always appended.
//
// Attaching. `GetInstance` raises a process-wide reference count; the call
// that raises it from 0 to 1 builds the instance: it opens the file, checks
// the stored release against the install file's "RELEASEVERSION" (dotted
// numbers: 10.0 is newer than 9.2), upgrades an old schema, or creates the
// folder, the file and the six tables with the root folder "_ROOT_" (ID 1)
// and the VERSION row. Every `GetInstance` - also one that returned null - is
// matched by exactly one `ReleaseInstance`; the call that brings the count
// back to 0 closes the file and the log. When building fails, the failure is
// written to the log, `GetInstance` returns null, and later calls return null
// without retrying until the count is back at 0. A file that exists but is
// not a readable SQLite database is never deleted or overwritten.
//
// Statements. SQL text comes from the code, never from data: every value
// from a caller, a file or a user is bound as a parameter. Positional
// parameters are `?` (and `?NNN`); named parameters are `@name`, `:name` or
// `$name`. One statement per call. Every parameter of the statement must
// receive a value and every value must be used, otherwise the call fails
// with E_INVALIDARG before anything runs. Each statement commits by itself unless a
// transaction (BeginTransaction) is open.
//
// Text. Texts are UTF-16 and read back exactly as bound (the database is
// UTF-16; embedded U+0000 and unpaired surrogates survive). Dates are stored
// as ISO-8601 text "YYYY-MM-DD HH:MM:SS"; use `ToStoredDateTime` on a date
// text before binding it to a date column.
//
// Result codes of a failing statement (the text is in `LastError()`):
//   DB_E_ERRORSINCOMMAND   syntax error, unknown column, ...
//   DB_E_NOTABLE           the statement names a table that does not exist
//   DB_E_INTEGRITYVIOLATION a constraint failed
//   E_INVALIDARG           parameters and values do not match, or more than
//                          one statement in the text
//   E_UNEXPECTED           the instance has no open connection
//   E_ACCESSDENIED         the file is read-only
//   STG_E_MEDIUMFULL       the disk is full
//   HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)  the file is damaged
//   E_FAIL                 anything else (for example a lock held too long by
//                          another process; each call waits up to 5 seconds)
//
// Threading: every member may be called from any thread; calls on one
// instance are serialised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/com/types.h"

// OLE DB codes that a failing statement gives (see above).
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = DRAV_HR(0x80040E14);
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION = DRAV_HR(0x80040E2F);
inline constexpr HRESULT DB_E_NOTABLE = DRAV_HR(0x80040E37);

namespace drav::core {

// A value bound to a parameter or read from a column. std::monostate is SQL
// NULL; integers are 64-bit; blobs are bytes.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::u16string, std::vector<std::uint8_t>>;

// A named parameter: `name` with or without its prefix ("@PropertyValue" or
// "PropertyValue" both bind @PropertyValue).
struct SqlParameter {
  std::u16string name;
  SqlValue value;
};

// The rows a statement returned, read completely when the statement ran
// (so no statement stays open). Forward-only use as an ADO recordset:
//
//   RecordSet rs;
//   if (SUCCEEDED(db->ExecuteSQL(u"SELECT ...", {id}, &rs)) && !rs.IsEOF())
//     auto name = rs.Text(0);
//
// Field access at EOF or with an index out of range reads as NULL.
class RecordSet {
 public:
  bool IsEOF() const noexcept { return pos_ >= rows_.size(); }
  void MoveNext() noexcept {
    if (pos_ < rows_.size()) ++pos_;
  }
  void MoveFirst() noexcept { pos_ = 0; }
  std::size_t RecordCount() const noexcept { return rows_.size(); }
  std::size_t FieldCount() const noexcept { return names_.size(); }
  // The column's name as the statement gives it; empty out of range.
  std::u16string FieldName(std::size_t index) const;

  // The field of the current row.
  const SqlValue& Field(std::size_t index) const noexcept;
  bool IsNull(std::size_t index) const noexcept;
  // Text: a text field as it is, a number as its decimal text; nullopt for
  // NULL and for a blob.
  std::optional<std::u16string> Text(std::size_t index) const;
  // Integer: an integer field, a real cut towards zero (when in range), a
  // text that is a whole decimal number; nullopt otherwise.
  std::optional<std::int64_t> Integer(std::size_t index) const;
  // Blob: a blob field; a text field as its UTF-16LE bytes; nullopt otherwise.
  std::optional<std::vector<std::uint8_t>> Blob(std::size_t index) const;
  // As a VARIANT ([out] semantics): NULL is VT_NULL, an integer VT_I4 when
  // it fits else VT_I8, a real VT_R8, a text VT_BSTR, a blob a
  // VT_ARRAY | VT_UI1 SAFEARRAY with lower bound 0.
  HRESULT FieldAsVariant(std::size_t index, VARIANT* out) const;

  void Clear() noexcept;

 private:
  friend class StaticDRAVInfoDatabase;
  std::vector<std::u16string> names_;
  std::vector<std::vector<SqlValue>> rows_;
  std::size_t pos_ = 0;
};

class StaticDRAVInfoDatabase {
 public:
  // ---------------------------------------------------------------- process-wide

  // Raises the count and returns the instance (null when it could not be
  // built). `created` is set false first, then true only when this call
  // built the instance.
  static StaticDRAVInfoDatabase* GetInstance(bool* created = nullptr);
  // Lowers the count; at 0 destroys the instance and returns true.
  static bool ReleaseInstance();
  // Why the last build of the instance failed: its HRESULT (E_ACCESSDENIED
  // for a file or folder that cannot be read or written, ERROR_FILE_CORRUPT
  // as HRESULT for a damaged file, else E_FAIL) and, in `text`, which file
  // and why. S_OK with an empty text after a build that succeeded.
  static HRESULT LastCreationFailure(std::u16string* text);

  // ---------------------------------------------------------------- transactions

  // Starts a transaction that holds the write lock from its first moment
  // (waiting up to the busy timeout while another process writes), so that
  // a lookup and the insert it decides on see one state. Calls nest: an
  // inner one is a savepoint that its Rollback undoes alone. The instance's
  // lock is held by the calling thread until the matching Commit or Rollback.
  // Prefer InfoDatabaseTransaction below.
  HRESULT BeginTransaction();
  // Ends the innermost transaction. A failed outermost commit rolls back.
  HRESULT CommitTransaction();
  void RollbackTransaction() noexcept;

  // ---------------------------------------------------------------- statements

  // Runs one statement without parameters. When `records` is given it
  // receives the rows (empty for a statement that returns none).
  HRESULT ExecuteSQL(std::u16string_view sql, RecordSet* records = nullptr);
  // With positional parameters, bound in order.
  HRESULT ExecuteSQL(std::u16string_view sql, const std::vector<SqlValue>& parameters,
                     RecordSet* records = nullptr);
  // With positional and named parameters (a statement may mix both).
  HRESULT ExecuteSQL(std::u16string_view sql, const std::vector<SqlValue>& positional,
                     const std::vector<SqlParameter>& named, RecordSet* records = nullptr);

  // Runs a statement with one named value parameter `name` (for example
  // "@PropertyValue") and, optionally, positional parameters. The value:
  // VT_BSTR binds as text, VT_ARRAY | VT_UI1 as a blob of its first `size`
  // bytes (a `size` larger than the array fails), VT_EMPTY / VT_NULL as NULL,
  // other types after conversion (integers, reals, VT_BOOL as -1 / 0).
  // True when the statement ran.
  bool ExecuteSQLWithBlob(std::u16string_view sql, std::u16string_view name, ULONG size, const VARIANT& value,
                          const std::vector<SqlValue>& parameters = {});

  // The number of rows of "ERRORS", "MESSAGES", "VERSION", "Properties" or
  // "PropertyFolders" (names compared without regard to case). Another name
  // gives E_INVALIDARG; a failing count its HRESULT. *count is 0 on failure.
  HRESULT GetRecordCount(std::u16string_view table, LONG* count);
  // True when the database has a table of that name (any letter case).
  bool TableExists(std::u16string_view table);

  // The text of the last failing call of this instance (statement, bind or
  // connection), with SQLite's own message; empty when none failed.
  std::u16string LastError() const;
  // True while the instance holds an open connection.
  bool IsConnected() const;

  // Copies the database into "DRAVInfo.Compacted.mdb" (VACUUM INTO) and
  // renames the copy over the database. E_INVALIDARG while the connection is
  // open (nothing is done); E_FAIL when the copy fails (the copy is deleted,
  // the database stays as it was); S_OK otherwise.
  HRESULT CompactDatabase();

  // ---------------------------------------------------------------- fallback log

  // Appends one entry to "DRAVInfo.log":
  //   An error occured on \t<yyyy>.<mm>.<dd>:<hh>:<mi>\t"<message>"\t[<file>, <line>]\r\n
  // (fields right-aligned in their widths, as printf's %4d / %2d). The file
  // is opened on the first entry and kept open; a folder or file that cannot
  // be opened loses the entry, and the next entry tries again. Never fails.
  void LogError(std::u16string_view message, std::u16string_view file, int line) noexcept;
  // The same, naming the calling source file (without folder) and line.
  void LogError(std::u16string_view message,
                const std::source_location& where = std::source_location::current()) noexcept;

  // ---------------------------------------------------------------- install folder, paths, dates

  // The product's install folder: the REG_SZ value "InstallDir" of
  // HKEY_LOCAL_MACHINE "SOFTWARE\DRAV", as stored (UTF-8; callers append
  // "Bin/..." with orvane::os::combine). False, with `folder` emptied, when
  // the key or the value is missing or not text.
  static bool GetInstallDir(std::string& folder);
  // <app data>/HALVEX/DRAV, <that>/DRAVInfo.mdb, <that>/DRAVInfo.log.
  static std::string GetDatabaseFolder();
  static std::string GetDatabasePath();
  static std::string GetLogPath();

  // The local time as "M/D/YYYY h:m:s" (no leading zeros), the text that the
  // exception handler and the settings store write.
  static std::u16string LocalTimeText();
  // The stored form "YYYY-MM-DD HH:MM:SS" of a date text: month-first
  // "M/D/YYYY[ h:m[:s][ AM|PM]]", "YYYY-MM-DD[ HH:MM[:SS]]" (also with 'T')
  // or "YYYY/MM/DD[ HH:MM[:SS]]". A text that is not a valid date in one of
  // these forms comes back unchanged, so nothing is lost.
  static std::u16string ToStoredDateTime(std::u16string_view text);

  StaticDRAVInfoDatabase(const StaticDRAVInfoDatabase&) = delete;
  StaticDRAVInfoDatabase& operator=(const StaticDRAVInfoDatabase&) = delete;

 private:
  struct Impl;
  StaticDRAVInfoDatabase();
  ~StaticDRAVInfoDatabase();
  std::unique_ptr<Impl> impl_;
};

// One transaction as a scope: begun by the constructor, rolled back by the
// destructor unless Commit ran.
//
//   InfoDatabaseTransaction tx(db);
//   if (FAILED(tx.status())) return tx.status();
//   ... statements ...
//   return tx.Commit();
class InfoDatabaseTransaction {
 public:
  explicit InfoDatabaseTransaction(StaticDRAVInfoDatabase* db)
      : db_(db), status_(db ? db->BeginTransaction() : E_UNEXPECTED) {}
  ~InfoDatabaseTransaction() {
    if (SUCCEEDED(status_) && !ended_) db_->RollbackTransaction();
  }
  HRESULT status() const { return status_; }
  HRESULT Commit() {
    if (FAILED(status_) || ended_) return FAILED(status_) ? status_ : E_UNEXPECTED;
    ended_ = true;
    return db_->CommitTransaction();
  }
  InfoDatabaseTransaction(const InfoDatabaseTransaction&) = delete;
  InfoDatabaseTransaction& operator=(const InfoDatabaseTransaction&) = delete;

 private:
  StaticDRAVInfoDatabase* db_;
  HRESULT status_;
  bool ended_ = false;
};

}  // namespace drav::core
