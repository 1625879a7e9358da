// Readers of stored values (ITableBlobs): a table's BLOB values read in
// pieces as streams, or written into files.
//
// A stored value of some size is read with the database file mapped into
// memory: SQLite then copies the value's pages out of the mapping instead of
// reading each page with a system call of its own. The mapping is made by a
// reader's first read through SQLite (a value written into a file straight
// from the file's pages needs none) and lasts as long as the connection's
// last such reader, so that reading a gigabyte value by value never leaves
// more than one value's pages mapped (and counted as the process's memory).
// A read of a mapping that fails cannot be reported: the process gets a
// signal (SIGBUS) instead of an error. The file is therefore
// mapped only where it lies on a local disk file system of a known kind;
// on a network or user-space file system (a shared folder that may drop
// out), the pages are read with plain reads, whose failures are errors.
//
// A reader that writes a value into a file (IBlobFileWriter) writes it
// straight from the database file's pages where it can (stored_pages.h),
// else through a small buffer that stays in the processor's cache.
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blob_streams.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

constexpr ULONG kFilePiece = 256u << 10;  // bytes per write into a file through a buffer
// Bytes per write into a file from the database file's pages, at most. A
// file system that caches files in large pages makes them as large as one
// write allows, and each is cleared when it is made: writes of 1 MiB took
// longer than writes of 256 KiB, most of it clearing, and varied far more
// from run to run. The writes end on the target's page boundaries, so that
// no page of it is taken up by two writes.
constexpr ULONG kMappedPiece = 256u << 10;
constexpr ULONG kTargetPage = 4096;

using com::ComObject;
using com::SupportErrorInfo;

std::atomic<long long> g_from_file{0};      // bytes written from the database file's pages
std::atomic<long long> g_by_descriptor{0};  // of them, mapped through SQLite's descriptor

// The connection's mmap_size; -1 for a library built without mapping, or
// where it cannot be read (never throws: readers end in destructors).
std::int64_t mmap_size(sqlite3* db) {
  sqlite3_stmt* get = nullptr;
  std::int64_t size = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &get, nullptr) == SQLITE_OK && sqlite3_step(get) == SQLITE_ROW)
    size = sqlite3_column_int64(get, 0);
  sqlite3_finalize(get);
  return size;
}

// The mapping of each connection with large-value readers open: the
// connection's setting before the first, and the one the first made.
struct ConnectionMapping {
  int readers = 0;
  std::int64_t old = 0;
  std::int64_t raised = -1;  // -1: not raised
};
std::mutex g_mappings_lock;
std::unordered_map<sqlite3*, ConnectionMapping> g_mappings;

// Whether the file at `path` may be mapped into memory (see above).
bool maps_safely(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && local_disk_file_system(static_cast<long>(fs.f_type));
}

// Maps the database file of `db`, which lies on a local disk (see
// maps_safely), into memory while it lives (see above).
class MappedReads {
 public:
  // Values of fewer bytes are read as they are.
  static constexpr ULONG kFromBytes = 256u << 10;

  explicit MappedReads(sqlite3* db) : db_(db) {
    std::lock_guard lock(g_mappings_lock);
    ConnectionMapping& m = g_mappings[db];
    if (m.readers++ > 0) return;
    m.old = mmap_size(db);
    // SQLite maps at most its own limit, and no more than the file.
    if (m.old >= 0 && m.old < kMapBytes && sqlite3_exec(db, kRaise, nullptr, nullptr, nullptr) == SQLITE_OK)
      m.raised = mmap_size(db);
  }
  ~MappedReads() {
    std::lock_guard lock(g_mappings_lock);
    const auto it = g_mappings.find(db_);
    if (--it->second.readers > 0) return;
    // A setting the client changed meanwhile is the client's.
    if (it->second.raised >= 0 && mmap_size(db_) == it->second.raised)
      sqlite3_exec(db_, ("PRAGMA mmap_size = " + std::to_string(it->second.old)).c_str(), nullptr, nullptr, nullptr);
    g_mappings.erase(it);
  }
  MappedReads(const MappedReads&) = delete;
  MappedReads& operator=(const MappedReads&) = delete;

 private:
  static constexpr std::int64_t kMapBytes = 0x7fff0000;
  static constexpr const char* kRaise = "PRAGMA mmap_size = 2147418112";
  sqlite3* db_;
};

// Writes the parts into `fd` at its position; false (errno set) where the
// file takes fewer bytes.
bool write_parts(int fd, std::vector<iovec>& parts) {
  std::size_t first = 0;
  while (first < parts.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, parts.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    // A write that took some of the parts goes on where it ended.
    for (auto left = static_cast<std::size_t>(n); left > 0;) {
      iovec& p = parts[first];
      const std::size_t used = std::min(left, p.iov_len);
      p.iov_base = static_cast<BYTE*>(p.iov_base) + used;
      p.iov_len -= used;
      left -= used;
      if (p.iov_len == 0) ++first;
    }
    while (first < parts.size() && parts[first].iov_len == 0) ++first;
  }
  return true;
}

class BlobReader final : public ComObject<BlobReader, ISequentialStream, IBlobFileWriter,
                                          SupportErrorInfo<ISequentialStream, IBlobFileWriter>> {
 public:
  // `local`: the database file lies on a local disk; `runs`: those of the
  // table's readers.
  BlobReader(ComPtr<TableObj> table, bool local, std::shared_ptr<PageRuns> runs, BlobHandle blob, ULONG size,
             std::optional<ValuePlace> place)
      : table_(std::move(table)),
        local_(local),
        runs_(std::move(runs)),
        blob_(std::move(blob)),
        size_(size),
        place_(place) {}

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    return guarded(ISequentialStream::iid, [&] {
      if (pcbRead) *pcbRead = 0;
      if (!pv && cb) fail(STG_E_INVALIDPOINTER, "Input buffer is NULL");
      const ULONG n = std::min(cb, size_ - pos_);
      read(pv, n);
      pos_ += n;
      if (pcbRead) *pcbRead = n;
      return S_OK;
    });
  }

  // IBlobFileWriter
  HRESULT WriteToFile(int fd, ULONG count, ULONG* written) override {
    return guarded(IBlobFileWriter::iid, [&] {
      if (written) *written = 0;
      const ULONG n = std::min(count, size_ - pos_);
      ULONG done = 0;
      auto wrote = [&](ULONG m) {
        pos_ += m;
        done += m;
        if (written) *written = done;
      };
      std::vector<iovec> parts;
      auto write_out = [&] {
        if (write_parts(fd, parts)) return;
        // A page of the file's that could not be read again once the
        // cache dropped it.
        if (errno == EFAULT) fail(STG_E_READFAULT, "Cannot read the pages of a stored value in the database file");
        fail(STG_E_WRITEFAULT, std::string("Cannot write a stored value into a file: ") + std::strerror(errno));
      };
      if (n && place_ && local_) {
        sqlite3* db = table_->connection().db();
        // Nothing else uses the connection meanwhile.
        std::unique_ptr<sqlite3_mutex, decltype(&sqlite3_mutex_leave)> lock(sqlite3_db_mutex(db), &sqlite3_mutex_leave);
        sqlite3_mutex_enter(lock.get());
        ValueFromFile value(runs_.get());
        if (value.find(db, table_->connection().database_file(), *place_, size_)) {
          value.write_until(pos_ + n);
          const off_t start = ::lseek(fd, 0, SEEK_CUR);  // -1 where the target has no position
          while (done < n) {
            parts.clear();
            ULONG piece = std::min(kMappedPiece, n - done);
            if (start >= 0 && piece == kMappedPiece) piece -= static_cast<ULONG>((start + done + piece) % kTargetPage);
            const std::size_t m = value.add(pos_, piece, parts);
            if (m == 0) break;
            write_out();
            g_from_file.fetch_add(static_cast<long long>(m), std::memory_order_relaxed);
            if (value.by_descriptor()) g_by_descriptor.fetch_add(static_cast<long long>(m), std::memory_order_relaxed);
            wrote(static_cast<ULONG>(m));
          }
        }
      }
      // The rest (all of it, unless the mapping has it) through a buffer.
      if (done < n && !buffer_) buffer_ = std::make_unique_for_overwrite<BYTE[]>(kFilePiece);
      while (done < n) {
        const ULONG m = std::min(kFilePiece, n - done);
        read(buffer_.get(), m);
        parts.assign(1, iovec{buffer_.get(), m});
        write_out();
        wrote(m);
      }
      return S_OK;
    });
  }
  HRESULT Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    return com::report_error(STG_E_ACCESSDENIED, "A stored value is read here, not written", kErrorSource,
                             ISequentialStream::iid);
  }

 private:
  ~BlobReader() override = default;

  // Maps the database file for SQLite's reads of a large value, from the
  // first read on; false where it is not to be mapped.
  bool map() {
    if (!local_ || size_ < MappedReads::kFromBytes) return false;
    if (!mapped_) mapped_ = std::make_unique<MappedReads>(table_->connection().db());
    return true;
  }

  // The next `n` bytes from the reader's position.
  void read(void* into, ULONG n) {
    if (n == 0) return;
    map();
    const int rc = sqlite3_blob_read(blob_.get(), into, static_cast<int>(n), static_cast<int>(pos_));
    if (rc == SQLITE_ABORT) fail(ORV_E_ROW_NOT_FOUND, "The row was changed or deleted while its value was read");
    if (rc != SQLITE_OK) throw_sqlite(table_->connection().db(), rc, "Cannot read a stored value");
  }

  ComPtr<TableObj> table_;  // keeps the connection open
  bool local_;
  std::shared_ptr<PageRuns> runs_;
  std::unique_ptr<MappedReads> mapped_;  // ends after the blob is closed
  BlobHandle blob_;                      // null for an empty or NULL value
  ULONG size_;
  ULONG pos_ = 0;
  std::optional<ValuePlace> place_;
  std::unique_ptr<BYTE[]> buffer_;  // of the writes into files
};

// What is found once for the readers of a table's values (one after
// another, as a file's chunks are): the statement that finds a row, whether
// the database file lies on a local disk, where a column's values lie in
// the file as of a schema, and the reads ahead of the pages.
class TableBlobs final : public ComObject<TableBlobs, ITableBlobs, SupportErrorInfo<ITableBlobs>> {
 public:
  explicit TableBlobs(ComPtr<TableObj> table) : table_(std::move(table)) {}

  HRESULT OpenBlob(LONG oid, LONG field, ISequentialStream** reader, ULONG* size) override {
    return guarded(ITableBlobs::iid, [&] {
      ORV_REQUIRE_POINTER(reader, "ISequentialStream");
      *reader = nullptr;
      ORV_REQUIRE_POINTER(size, "size");
      *size = 0;
      SchemaPtr s = table_->schema();
      const std::string table = com::to_utf8(s->name);
      if (field < 0 || static_cast<std::size_t>(field) >= s->fields.size())
        fail(ORV_E_FIELD_NOT_FOUND, "\"" + table + "\" has no field " + std::to_string(field));
      const FieldDef& f = s->fields[static_cast<std::size_t>(field)];
      if (f.type != halvexFieldTypeBlob)
        fail(ORV_E_VALUE_TYPE, "The field \"" + com::to_utf8(f.name) + "\" of \"" + table + "\" holds no BLOBs");
      if (s->oid < 0) fail(ORV_E_ROW_NOT_FOUND, "\"" + table + "\" has no object IDs");
      sqlite3* db = table_->connection().db();
      // The object ID need not be SQLite's row ID; the length of a BLOB is
      // read from its header, without its bytes.
      if (!find_ || find_schema_ != s || find_field_ != field) {
        find_ = Statement(db, "SELECT rowid, length(" + s->quoted_columns[static_cast<std::size_t>(field)] + ") FROM " +
                                  s->quoted_name + " WHERE " + s->quoted_columns[static_cast<std::size_t>(s->oid)] +
                                  " = ?1");
        find_schema_ = s;
        find_field_ = field;
      }
      // Reset however the step ends: a statement left stepped keeps its
      // read transaction.
      std::unique_ptr<Statement, void (*)(Statement*)> reset(&find_, [](Statement* st) { st->reset(); });
      find_.bind(1, static_cast<std::int64_t>(oid));
      if (!find_.step())
        fail(ORV_E_ROW_NOT_FOUND, "\"" + table + "\" has no row with object ID " + std::to_string(oid));
      const std::int64_t rowid = sqlite3_column_int64(find_.get(), 0);
      const std::int64_t length = sqlite3_column_int64(find_.get(), 1);
      const bool null = sqlite3_column_type(find_.get(), 1) == SQLITE_NULL;
      reset.reset();
      const bool large = !null && length >= MappedReads::kFromBytes;
      if (large && !local_) local_ = maps_safely(table_->connection().database_file());
      BlobHandle blob;
      if (!null && length > 0) {
        sqlite3_blob* b = nullptr;
        const int rc = sqlite3_blob_open(db, "main", table.c_str(), com::to_utf8(f.name).c_str(), rowid, 0, &b);
        blob.reset(b);
        if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot open a stored value of \"" + table + "\"");
      }
      const ULONG bytes = blob ? static_cast<ULONG>(sqlite3_blob_bytes(blob.get())) : 0;
      const bool local = large && *local_;
      std::optional<ValuePlace> place;
      if (const std::optional<std::uint32_t> cookie = local ? readable_schema_cookie(db) : std::nullopt) {
        // Looked up again once the schema has changed.
        auto found = places_.find(field);
        if (found == places_.end() || found->second.first != *cookie)
          found =
              places_.insert_or_assign(field, std::pair(*cookie, value_place(db, table, com::to_utf8(f.name), *cookie)))
                  .first;
        place = found->second.second;
        if (place) place->rowid = rowid;
      }
      if (place && !runs_) runs_ = make_page_runs();
      *reader = com::make_object<BlobReader>(table_, local, runs_, std::move(blob), bytes, place).detach();
      *size = bytes;
      return S_OK;
    });
  }

 private:
  ~TableBlobs() override = default;
  ComPtr<TableObj> table_;
  Statement find_;  // of the row and its value's length
  SchemaPtr find_schema_;
  LONG find_field_ = -1;
  std::optional<bool> local_;
  // By field: the schema cookie and the place there, where there is one.
  std::unordered_map<LONG, std::pair<std::uint32_t, std::optional<ValuePlace>>> places_;
  std::shared_ptr<PageRuns> runs_;
};

}  // namespace

long long bytes_written_from_file() { return g_from_file.load(std::memory_order_relaxed); }
long long bytes_written_by_descriptor() { return g_by_descriptor.load(std::memory_order_relaxed); }

bool local_disk_file_system(long type) {
  // Kinds not in <linux/magic.h>: ZFS, JFS, bcachefs.
  constexpr long kZfs = 0x2fc12fc1, kJfs = 0x3153464a, kBcachefs = 0xca451a4e;
  switch (type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case kZfs:
    case kJfs:
    case kBcachefs: return true;
    default:  // NFS, SMB and CIFS, FUSE, Ceph, 9P, ... and whatever is not known
      return false;
  }
}

HRESULT table_blobs(TableObj* table, void** out) {
  *out = nullptr;
  *out = static_cast<ITableBlobs*>(com::make_object<TableBlobs>(ComPtr<TableObj>(table)).detach());
  return S_OK;
}

}  // namespace orvane::geodatabase::detail
