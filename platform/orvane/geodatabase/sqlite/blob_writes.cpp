// Blob sources written into the rows of an insert cursor. A source is
// written after its row: the INSERT binds a zero-filled value of the
// source's size, which SQLite does not hold in memory, and the bytes then go
// into the row through SQLite's incremental BLOB I/O. From before the INSERT
// until the value is written, the page cache is given room for all of it,
// so that no page of it is written out as zeros and then read back and
// written again with its bytes.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "blob_streams.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

// Buffers that files are read into start on a page boundary. The kernel
// copies a file's cached pages into memory a third as fast where the
// buffer lies a few bytes past a page boundary (up to 31) as elsewhere, and
// a buffer from the heap may lie anywhere.
constexpr std::align_val_t kBufferAlignment{4096};
struct AlignedDelete {
  void operator()(BYTE* p) const { ::operator delete[](p, kBufferAlignment); }
};
using AlignedBuffer = std::unique_ptr<BYTE[], AlignedDelete>;
AlignedBuffer aligned_buffer(std::size_t n) {
  return AlignedBuffer(static_cast<BYTE*>(::operator new[](n, kBufferAlignment)));
}

}  // namespace

SourcesRoom::SourcesRoom(sqlite3* db, const std::vector<PendingSource>& sources) : db_(db) {
  std::int64_t largest = 0;
  for (const PendingSource& p : sources) largest = std::max<std::int64_t>(largest, p.size);
  if (largest == 0) return;
  Statement get(db, "PRAGMA cache_size");
  get.step();
  old_ = sqlite3_column_int64(get.get(), 0);
  get.finalize();
  Statement size(db, "PRAGMA page_size");
  size.step();
  const std::int64_t page = std::max<std::int64_t>(512, sqlite3_column_int64(size.get(), 0));
  size.finalize();
  // Negative sizes are KiB, positive ones pages.
  const std::int64_t old_kib = old_ < 0 ? -old_ : old_ * page / 1024;
  const std::int64_t wanted_kib = largest / 1024 + 4096;
  if (wanted_kib <= old_kib) return;
  exec(db, "PRAGMA cache_size = " + std::to_string(-wanted_kib));
  raised_ = true;
}

SourcesRoom::~SourcesRoom() {
  if (raised_) sqlite3_exec(db_, ("PRAGMA cache_size = " + std::to_string(old_)).c_str(), nullptr, nullptr, nullptr);
}

bool blob_source_of(const VARIANT& value, PendingSource& out) {
  if (value.vt != VT_UNKNOWN || !value.punkVal) return false;
  com::ComPtr<IBlobSource> source;
  if (FAILED(value.punkVal->QueryInterface(IBlobSource::iid, source.put_void())) || !source) return false;
  ULONG size = 0;
  check_call(source->get_Size(&size));
  if (size > static_cast<ULONG>(std::numeric_limits<int>::max()))
    fail(ORV_E_VALUE_TYPE, "A BLOB of " + std::to_string(size) + " bytes is larger than a stored value may be");
  out.source = std::move(source);
  out.size = size;
  return true;
}

void bind_blob_sources(sqlite3* db, sqlite3_stmt* statement, int first, const std::vector<PendingSource>& sources) {
  for (const PendingSource& p : sources) {
    const int rc = sqlite3_bind_zeroblob64(statement, first + static_cast<int>(p.column), p.size);
    if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind a value");
  }
}

void write_blob_sources(Connection& c, const TableSchema& schema, std::int64_t rowid,
                        const std::vector<PendingSource>& sources) {
  if (sources.empty()) return;
  sqlite3* db = c.db();
  ULONG largest = 0;
  for (const PendingSource& p : sources) largest = std::max(largest, p.size);
  if (largest == 0) return;
  const std::string table = com::to_utf8(schema.name);
  const AlignedBuffer piece = aligned_buffer(std::min(largest, kBlobPiece));  // file blobs read into it
  for (const PendingSource& p : sources) {
    if (p.size == 0) continue;
    // Column p.column counts the fields without the OID.
    std::size_t field = p.column;
    if (schema.oid >= 0 && field >= static_cast<std::size_t>(schema.oid)) ++field;
    sqlite3_blob* b = nullptr;
    const int rc =
        sqlite3_blob_open(db, "main", table.c_str(), com::to_utf8(schema.fields[field].name).c_str(), rowid, 1, &b);
    BlobHandle blob(b);
    if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot write a value into \"" + table + "\"");
    for (ULONG at = 0; at < p.size;) {
      const ULONG n = std::min(kBlobPiece, p.size - at);
      check_call(p.source->ReadAt(at, piece.get(), n));
      const int w = sqlite3_blob_write(blob.get(), piece.get(), static_cast<int>(n), static_cast<int>(at));
      if (w != SQLITE_OK) throw_sqlite(db, w, "Cannot write a value into \"" + table + "\"");
      at += n;
    }
    const int closed = sqlite3_blob_close(blob.release());
    if (closed != SQLITE_OK) throw_sqlite(db, closed, "Cannot write a value into \"" + table + "\"");
  }
}

}  // namespace orvane::geodatabase::detail
