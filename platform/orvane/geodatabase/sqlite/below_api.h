// Whether the code that works below SQLite's documented interface may run.
//
// A few pieces go under SQLite's API for speed: the VFS that gathers the
// log's writes (wal_writes.h), the hook on the default VFS's open() that
// notes database files' descriptors (database_descriptors.h), the reads of
// the log's index by offset (wal_index.h) and the reader of the database
// file's table pages (stored_pages.h). Each relies on what a release of
// SQLite does rather than on what it promises, so each is taken only where
// the SQLite linked is of a release they were tested with and the setting
// DRAV_SQLITE_FAST_PATHS is not "0"; else the documented path does the same
// work. The decision is made once per process, before the first use.
#pragma once

namespace orvane::geodatabase::detail {

// The releases tested: from 3.40.0 up to, not including, 3.41.0.
constexpr int kBelowApiFirstVersion = 3040000;
constexpr int kBelowApiEndVersion = 3041000;

// The decision for this process (read once, thread-safe).
bool below_api_allowed();

// The decision for a library of `version` (sqlite3_libversion_number) and
// the setting's text (null where unset): on unless the setting is "0",
// "off", "false" or "no", and only for a tested version.
bool below_api_allowed_for(int version, const char* setting);

}  // namespace orvane::geodatabase::detail
