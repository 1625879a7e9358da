// BLOB values moved in pieces (see orvane/geodatabase/blob_streams.h): the
// part of the insert cursor that writes blob sources into their rows
// (blob_writes.cpp), the table's ITableBlobs (blob_reads.cpp), and what
// they share; file blobs are in file_blobs.cpp.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "orvane/com/ptr.h"
#include "orvane/geodatabase/blob_streams.h"
#include "schema.h"
#include "stored_pages.h"

namespace orvane::geodatabase::detail {

class Connection;
class TableObj;

// Bytes a value is moved by per step, between a source and its row or a
// file blob and a file.
inline constexpr ULONG kBlobPiece = 1u << 20;

// An open incremental BLOB handle of SQLite's.
struct BlobCloser {
  void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

// A value of a buffered or written row that is written from its source
// once the row is in the table: `column` counts the row's columns without
// the OID, from 0.
struct PendingSource {
  std::size_t column = 0;
  com::ComPtr<IBlobSource> source;
  ULONG size = 0;
};

// The blob source behind a BLOB field's value (a file blob), if any.
bool blob_source_of(const VARIANT& value, PendingSource& out);

// Room in the page cache for the values of `sources` while it lives. Made
// before the row's INSERT, whose zero-filled placeholders would otherwise
// be written out to the log and read back when their bytes come.
class SourcesRoom {
 public:
  SourcesRoom(sqlite3* db, const std::vector<PendingSource>& sources);
  ~SourcesRoom();
  SourcesRoom(const SourcesRoom&) = delete;
  SourcesRoom& operator=(const SourcesRoom&) = delete;

 private:
  sqlite3* db_;
  std::int64_t old_ = 0;
  bool raised_ = false;
};

// Binds a placeholder of each source's size (zeros, not held in memory) to
// the INSERT's parameters; `first` is the parameter of column 0.
void bind_blob_sources(sqlite3* db, sqlite3_stmt* statement, int first, const std::vector<PendingSource>& sources);

// Copies each source's bytes into the row `rowid` just inserted, in pieces.
// Run inside the write that inserted the row, with a SourcesRoom made
// before it.
void write_blob_sources(Connection& c, const TableSchema& schema, std::int64_t rowid,
                        const std::vector<PendingSource>& sources);

// Whether a file system of this kind (statfs's f_type) is a local disk's,
// whose files large-value reads may map into memory.
bool local_disk_file_system(long type);

// Bytes of stored values that readers wrote into files straight from the
// database file's pages (not through SQLite's reads) so far in this
// process, and of them those mapped through SQLite's descriptor of the
// file rather than read from SQLite's own mapping (for tests).
long long bytes_written_from_file();
long long bytes_written_by_descriptor();
// The table's ITableBlobs (a separate object that keeps the table alive).
HRESULT table_blobs(TableObj* table, void** out);

}  // namespace orvane::geodatabase::detail
