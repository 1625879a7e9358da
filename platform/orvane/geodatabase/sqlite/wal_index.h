// Reads of the write-ahead log's index by offset.
//
// The index lives in the shared memory SQLite maps beside the log (its first
// region begins with two copies of the index's header, 48 bytes each, that
// a writer updates one after the other, then the checkpoint's record). Its
// layout is SQLite's file format, not its API: these reads are taken only
// where below_api_allowed(), and every answer that cannot be had says "no",
// which sends the caller down the documented path.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace orvane::geodatabase::detail {

// Whether the index of the log of `file`, a connection's open database
// file whose connection has mapped the index already, says that every
// frame of the log is in the database file.
bool log_in_database_file(sqlite3_file* file);

// Whether the checkpoint that begins now, as recorded in `index` (the first
// region of the index, mapped), goes to the log's last frame.
bool checkpoint_reaches_log_end(const volatile std::uint32_t* index);

}  // namespace orvane::geodatabase::detail
