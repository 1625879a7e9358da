// BLOB values moved in pieces: file blobs, their bytes written into the rows
// of an insert cursor, and the readers of stored values (ITableBlobs).
//
// A stored value of some size is read with the database file mapped into
// memory: SQLite then copies the value's pages out of the mapping instead of
// reading each page with a system call of its own. The mapping is made by a
// reader's first read through SQLite (a value written into a file straight
// from the file's pages needs none) and lasts as long as the connection's
// last such reader, so that reading a gigabyte value by value never leaves
// more than one value's pages mapped (and counted as the process's memory). A read of a mapping that fails cannot be reported: the
// process gets a signal (SIGBUS) instead of an error. The file is therefore
// mapped only where it lies on a local disk file system of a known kind;
// on a network or user-space file system (a shared folder that may drop
// out), the pages are read with plain reads, whose failures are errors.
//
// A reader that writes a value into a file (IBlobFileWriter) writes it
// straight from the database file's pages where it can (see StoredValue),
// else through a small buffer that stays in the processor's cache.
//
// A source is written after its row: the INSERT binds a zero-filled value
// of the source's size, which SQLite does not hold in memory, and the bytes
// then go into the row through SQLite's incremental BLOB I/O. From before
// the INSERT until the value is written, the page cache is given room for
// all of it, so that no page of it is written out as zeros and then read
// back and written again with its bytes.
#include "blob_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "database_descriptors.h"
#include "failure.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

constexpr ULONG kPiece = 1u << 20;  // bytes moved per step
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

// ---------------------------------------------------------------- file blobs

class FileBlob final : public ComObject<FileBlob, IMemoryBlobStream, IBlobSource,
                                        SupportErrorInfo<IMemoryBlobStream, IBlobSource>> {
 public:
  FileBlob(int fd, std::int64_t offset, ULONG size) : fd_(fd), offset_(offset), size_(size) {}

  // IMemoryBlobStream and IBlobSource
  HRESULT get_Size(ULONG* size) override {
    if (!size) return E_POINTER;
    *size = size_;
    return S_OK;
  }

  // IBlobSource
  HRESULT ReadAt(ULONG offset, BYTE* buffer, ULONG count) override {
    return guarded(IBlobSource::iid, [&] {
      if (!buffer && count) fail(E_POINTER, "Input buffer is NULL");
      if (offset > size_ || count > size_ - offset) fail(E_INVALIDARG, "The range lies beyond the end of the file blob");
      read_range(offset, buffer, count);
      return S_OK;
    });
  }

  // IMemoryBlobStream
  HRESULT ExportToMemory(BYTE** data, ULONG* size) override {
    return guarded(IMemoryBlobStream::iid, [&] {
      if (!data || !size) fail(E_POINTER, "Output pointer is NULL");
      *data = nullptr;
      *size = 0;
      if (size_ == 0) return S_OK;
      std::unique_ptr<BYTE, decltype(&CoTaskMemFree)> copy(static_cast<BYTE*>(CoTaskMemAlloc(size_)), &CoTaskMemFree);
      if (!copy) fail(E_OUTOFMEMORY, "No memory for the bytes of a file blob");
      read_range(0, copy.get(), size_);
      *data = copy.release();
      *size = size_;
      return S_OK;
    });
  }
  HRESULT SaveToFile(BSTR path) override {
    return guarded(IMemoryBlobStream::iid, [&] {
      if (!path || !SysStringLen(path)) fail(E_INVALIDARG, "The file name is empty");
      const std::string target = com::to_utf8(com::bstr_view(path));
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(target.c_str(), "wb"), &std::fclose);
      if (!out) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
      std::vector<BYTE> piece(std::min(size_, kPiece));
      for (ULONG at = 0; at < size_;) {
        const ULONG n = std::min(kPiece, size_ - at);
        read_range(at, piece.data(), n);
        if (std::fwrite(piece.data(), 1, n, out.get()) != n) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
        at += n;
      }
      if (std::fclose(out.release()) != 0) fail(STG_E_WRITEFAULT, "Cannot write the file " + target);
      return S_OK;
    });
  }
  HRESULT LoadFromFile(BSTR) override { return read_only(); }
  HRESULT ImportFromMemory(const BYTE*, ULONG) override { return read_only(); }

 private:
  ~FileBlob() override { ::close(fd_); }

  HRESULT read_only() {
    return com::report_error(STG_E_ACCESSDENIED, "A file blob cannot be changed", kErrorSource, IMemoryBlobStream::iid);
  }

  void read_range(ULONG offset, BYTE* buffer, ULONG count) {
    ULONG done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset_ + offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(STG_E_READFAULT, std::string("Cannot read the file of a file blob: ") + std::strerror(errno));
      // The file is shorter than when the blob was made.
      if (n == 0) fail(E_FAIL, "The file of a file blob ended before its range");
      done += static_cast<ULONG>(n);
    }
  }

  int fd_;
  std::int64_t offset_;
  ULONG size_;
};

// ---------------------------------------------------------------- readers

struct BlobCloser {
  void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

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

// ---------------------------------------------------------------- values written from the file
//
// A value written into a file is taken from the database file's pages
// where that file holds it: mapped many at a time through SQLite's own
// descriptor of the file, or else from SQLite's mapping; a vectored write then
// takes each page's part of the value (SQLite's own reads would copy each
// page into a buffer of the pager first). This needs the pages of the value:
// its row's cell is looked up from the table's root page and its overflow
// pages are followed from there, as SQLite lays them out (see its file
// format). The database file holds what the reader's snapshot (its
// connection's read transaction) sees only where no page of that snapshot
// lies in the write-ahead log, which is so when every frame of the log has
// been copied into the file: the log's index says so, and while the read
// transaction lasts no later frame is copied into the file (a checkpoint
// stops at the frames the readers' snapshots still read from the log, and
// the log does not start over under a reader). Anything else (pages in the
// log, the connection's own changes, an unmapped file, a layout that does
// not add up, a failed read) leaves the value to SQLite's reads.

std::atomic<long long> g_from_file{0};      // bytes written from the database file's pages
std::atomic<long long> g_by_descriptor{0};  // of them, mapped through SQLite's descriptor
std::atomic<long long> g_mapped{0};         // bytes of the pages the runs mapped for them
std::atomic<bool> g_descriptor_reads{true};
std::atomic<bool> g_maps_fail{false};  // once g_maps_left more runs are mapped (tests)
std::atomic<long long> g_maps_left{0};

std::uint32_t big_endian32(const BYTE* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// A variable-length integer of the file format at `b`, of at most `n`
// bytes; its length, or 0 where it does not end within them.
int read_varint(const BYTE* b, std::size_t n, std::uint64_t& v) {
  v = 0;
  for (int i = 0; i < 9 && static_cast<std::size_t>(i) < n; ++i) {
    if (i == 8) {
      v = (v << 8) | b[i];
      return 9;
    }
    v = (v << 7) | (b[i] & 0x7f);
    if ((b[i] & 0x80) == 0) return i + 1;
  }
  return 0;
}

// The size of a column value of serial type `type`; -1 for the reserved types.
std::int64_t serial_size(std::uint64_t type) {
  static constexpr std::int64_t kSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
  if (type < 12) return kSizes[type];
  return static_cast<std::int64_t>((type - 12) / 2);
}

// Whether the log's index says that every frame of the log is in the
// database file (see above). `file` is the connection's database file.
bool log_copied_into_file(sqlite3_file* file) {
  const sqlite3_io_methods* m = file->pMethods;
  if (!m || m->iVersion < 2 || !m->xShmMap) return false;
  void volatile* region = nullptr;
  // The first region of the index, which the connection has mapped already.
  if (m->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
  // Two copies of the index's header (48 bytes each) that a writer updates
  // one after the other, then the checkpoint's record; native byte order.
  std::uint32_t first[12], second[12];
  const auto* words = static_cast<const volatile std::uint32_t*>(region);
  for (int i = 0; i < 12; ++i) first[i] = words[i];
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (int i = 0; i < 12; ++i) second[i] = words[12 + i];
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const std::uint32_t copied = words[24];  // frames copied into the file
  if (std::memcmp(first, second, sizeof first) != 0) return false;  // being written
  const BYTE initialised = reinterpret_cast<const BYTE*>(first)[12];
  const std::uint32_t frames = first[4];  // frames of the last commit
  return initialised && frames <= copied;
}

// Reads `n` bytes of the file `fd` at `offset`.
bool read_fully(int fd, BYTE* into, std::size_t n, std::size_t offset) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd, into + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Runs of the overflow pages of a value, mapped into memory from SQLite's
// descriptor of the database file (which lies on a local disk), many pages
// per mapping, so that the writes take the pages straight from the file's
// cache: one copy, as the kernel makes when it copies a file. A value's
// pages mostly follow each other in the file, so while the caller writes
// out the runs it holds, a thread of its own maps the runs after them and
// sets up all their pages' entries at once (reading those not in the
// cache), and takes down the mappings given back. Only a few runs are
// mapped at a time, so the pages counted as the process's memory stay few.
// Where the chain jumps (pages a delete left free and a later value took),
// a run mapped ahead is wasted: so the pages mapped ahead of the caller are
// at most those it took since the chain last jumped, and after a jump the
// runs grow from one page as the chain goes on.
// (Reading the runs into buffers instead costs a second copy, and the
// writer then takes each byte from the cache of the processor that read
// it.) Runs mapped ahead that the chain does not go on with are dropped,
// and the mapping starts again where the chain leads. A run that cannot be
// mapped gives no pages. The thread serves one value at a time, and value
// after value: the readers of a table's values share it.
class PageRuns {
 public:
  PageRuns() = default;
  ~PageRuns() {
    if (reader_.joinable()) {
      // A forked child has the object but not the thread.
      if (::getpid() != owner_) {
        reader_.detach();
        return;
      }
      {
        std::lock_guard lock(lock_);
        stop_ = true;
      }
      to_reader_.notify_one();
      reader_.join();
    }
    for (Run& run : runs_) unmap(run);
    for (std::size_t i = 0; i < unmaps_; ++i) ::munmap(to_unmap_[i].first, to_unmap_[i].second);
  }
  PageRuns(const PageRuns&) = delete;
  PageRuns& operator=(const PageRuns&) = delete;

  // Takes the runs for the pages of one value of the file `fd` of `pages`
  // pages, until end(); false where another value has them. Where a read
  // finds a page not in the cache, the `advised` pages from `advised_first`
  // are asked for at once.
  bool begin(int fd, std::size_t page, std::size_t pages, std::uint64_t advised_first, std::size_t advised) {
    if (taken_.exchange(true)) return false;
    if (::getpid() != owner_) return false;  // stays taken: the thread is not there
    std::lock_guard lock(lock_);
    fd_ = fd;
    page_ = page;
    pages_ = pages;
    advised_first_ = advised_first;
    advised_ = advised;
    asked_.store(false);
    held_from_ = next_ = reserved_ = 0;
    budget_ = 0;
    // A value's first pages are read as far ahead as one run goes, or as
    // the last value's were where its pages followed each other further.
    streak_ = std::max(streak_, kRunBytes / page);
    first_run_ = true;
    return true;
  }

  // Ends the reads of the value: those ahead are dropped, and the runs'
  // mappings are left to the thread to take down, once it has mapped the
  // next value's runs ahead (or when it ends).
  void end() {
    {
      std::unique_lock lock(lock_);
      ++generation_;
      budget_ = 0;
      to_caller_.wait(lock, [&] { return !reading_; });
      held_from_ = next_ = reserved_ = 0;
      // Nothing is allocated here (a reader's destructor ends the value):
      // where the thread has not yet taken down as many, the writer does.
      for (Run& run : runs_) {
        if (run.mapping && unmaps_ < to_unmap_.size())
          to_unmap_[unmaps_++] = {run.mapping, run.length};
        else if (run.mapping)
          ::munmap(run.mapping, run.length);
        run = Run{};
      }
    }
    taken_.store(false);
  }

  // Page `number` of the file, valid until the next release(): from a run
  // the caller holds, or else from the next run, which it then holds too,
  // read with at most `budget` pages from `number` on. Null where it cannot
  // be read, or the runs held leave no room for another.
  const BYTE* page(std::uint64_t number, std::size_t budget) {
    for (std::uint64_t s = next_; s > held_from_; --s) {
      const Run& run = runs_[(s - 1) % kRuns];
      if (number >= run.first && number < run.first + run.pages) return run.bytes + (number - run.first) * page_;
    }
    if (budget == 0 || number < 1 || number > pages_ || next_ - held_from_ + 1 >= kRuns) return nullptr;
    std::unique_lock lock(lock_);
    if (!reader_.joinable() && !start()) return nullptr;
    const bool coming = next_ < reserved_ ? runs_[next_ % kRuns].first == number : budget_ > 0 && from_ == number;
    if (!coming) {
      // Reads ahead that the chain left: the one being read ends unused,
      // and no other begins meanwhile.
      ++generation_;
      budget_ = 0;
      to_caller_.wait(lock, [&] { return !reading_; });
      reserved_ = next_;
      from_ = number;
      budget_ = std::min(budget, pages_ - static_cast<std::size_t>(number) + 1);
      if (!first_run_) streak_ = 0;
      first_run_ = false;
    }
    if (next_ == reserved_) {
      // Not mapped ahead yet (the first run, or the thread is behind):
      // mapped here, while the thread maps the runs after it.
      Run& run = reserve();
      to_reader_.notify_one();
      lock.unlock();
      const bool mapped = map(run);
      lock.lock();
      if (!mapped) {
        run.pages = 0;
        budget_ = 0;
      }
      run.ready = true;
    }
    to_caller_.wait(lock, [&] { return runs_[next_ % kRuns].ready; });
    const Run& run = runs_[next_++ % kRuns];
    streak_ += run.pages;
    if (budget_ > 0 && streak_ >= kAheadFrom) to_reader_.notify_one();  // may read further ahead now
    return run.pages ? run.bytes + (number - run.first) * page_ : nullptr;
  }

  // Gives the runs held back to the reads ahead, but for the last, where
  // the caller goes on.
  void release() {
    if (next_ - held_from_ < 2) return;
    {
      std::lock_guard lock(lock_);
      held_from_ = next_ - 1;
    }
    to_reader_.notify_one();
  }

 private:
  static constexpr std::size_t kRunBytes = 1u << 20;
  static constexpr std::size_t kRuns = 8;
  // Pages the caller takes in a row before the thread reads ahead of it:
  // the runs before are short, and the caller maps them sooner than it
  // would wake the thread.
  static constexpr std::size_t kAheadFrom = 16;

  struct Run {
    const BYTE* bytes = nullptr;  // the first page's, in the mapping
    void* mapping = nullptr;      // from a system page boundary, of `length` bytes
    std::size_t length = 0;
    std::uint64_t first = 0;
    std::size_t pages = 0;  // 0: not mapped
    bool ready = false;
  };

  // The mapping thread; false where it cannot be made (the pages are then
  // left to SQLite's reads).
  bool start() {
    try {
      reader_ = std::thread([this] { read_ahead(); });
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  void read_ahead() {
    std::unique_lock lock(lock_);
    for (;;) {
      const auto room = [&] {
        return budget_ > 0 && reserved_ - held_from_ < kRuns && streak_ >= kAheadFrom && ahead() < window();
      };
      to_reader_.wait(lock, [&] { return stop_ || unmaps_ > 0 || room(); });
      if (stop_) return;
      // Mappings are taken down once the runs the writer is to wait for are
      // mapped: mapping and unmapping each hold the process's lock on its
      // mappings, which the writer's own mapping of a first run waits for.
      if (!room()) {
        const auto mappings = to_unmap_;
        const std::size_t count = std::exchange(unmaps_, 0);
        lock.unlock();
        for (std::size_t i = 0; i < count; ++i) ::munmap(mappings[i].first, mappings[i].second);
        lock.lock();
        continue;
      }
      Run& run = reserve();
      const std::uint64_t generation = generation_;
      reading_ = true;
      lock.unlock();
      const bool read = map(run);
      lock.lock();
      reading_ = false;
      if (generation == generation_) {
        if (!read) {
          run.pages = 0;
          budget_ = 0;
        }
        run.ready = true;
      }
      to_caller_.notify_one();
    }
  }

  // The most pages to be read ahead of the caller, and those that are
  // (under lock_).
  std::size_t window() const { return std::max<std::size_t>(streak_, 1); }
  std::size_t ahead() const {
    std::size_t pages = 0;
    for (std::uint64_t s = next_; s < reserved_; ++s) pages += runs_[s % kRuns].pages;
    return pages;
  }

  // The next run to read, of the pages from from_ on (under lock_): no more
  // than the caller took since the reads last started again, with those
  // ahead of it (the thread reserves one only while there is room; the
  // caller, only when none is ahead).
  Run& reserve() {
    const std::size_t room = window() - ahead();
    Run& run = runs_[reserved_++ % kRuns];
    run.first = from_;
    run.pages = std::min({budget_, kRunBytes / page_, room});
    run.ready = false;
    from_ += run.pages;
    budget_ -= run.pages;
    return run;
  }

  // Maps the run's pages (in place of what its slot mapped before) and
  // sets up their entries, reading those not in the cache: a page that
  // cannot be read now fails the run here (its pages go to SQLite's reads).
  // One the cache drops later and then cannot read again still fails the
  // copy out of it, as in SQLite's own mapping of the file. A
  // first page found not in the cache asks for all the value's pages at
  // once, in one request rather than a read at a time (asking for them
  // when they are there costs a look at each page).
  bool map(Run& run) {
    unmap(run);
    if (g_maps_fail.load(std::memory_order_relaxed) && g_maps_left.fetch_sub(1, std::memory_order_relaxed) <= 0)
      return false;
    static const auto system_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t offset = (run.first - 1) * page_;
    const std::size_t from = offset & ~(system_page - 1);
    const std::size_t length = offset - from + run.pages * page_;
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(from));
    if (mapping == MAP_FAILED) return false;
    run.mapping = mapping;
    run.length = length;
    run.bytes = static_cast<const BYTE*>(mapping) + (offset - from);
    if (!asked_.load(std::memory_order_relaxed) && !cached(mapping, length) && !asked_.exchange(true) &&
        advised_first_ >= 1 && advised_first_ <= pages_ && advised_ > 0) {
      const std::size_t last = std::min<std::size_t>(pages_, static_cast<std::size_t>(advised_first_) + advised_ - 1);
      ::posix_fadvise(fd_, static_cast<off_t>((advised_first_ - 1) * page_),
                      static_cast<off_t>((last - advised_first_ + 1) * page_), POSIX_FADV_WILLNEED);
    }
    if (::madvise(mapping, length, MADV_POPULATE_READ) != 0 && errno != EINVAL) {  // EINVAL: before Linux 5.14
      unmap(run);
      return false;
    }
    g_mapped.fetch_add(static_cast<long long>(run.pages * page_), std::memory_order_relaxed);
    return true;
  }

  // Whether every page of the mapping is in the cache.
  static bool cached(void* mapping, std::size_t length) {
    static const auto system_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    unsigned char resident[(kRunBytes + 65536) / 4096 + 1];
    const std::size_t count = (length + system_page - 1) / system_page;
    if (count > sizeof resident || ::mincore(mapping, length, resident) != 0) return false;
    for (std::size_t i = 0; i < count; ++i)
      if ((resident[i] & 1) == 0) return false;
    return true;
  }

  static void unmap(Run& run) {
    if (run.mapping) ::munmap(run.mapping, run.length);
    run.mapping = nullptr;
    run.bytes = nullptr;
    run.length = 0;
  }

  const pid_t owner_ = ::getpid();
  std::atomic<bool> taken_{false};

  // The value's, from begin() on: the reading thread uses them only
  // between begin() and end().
  int fd_ = -1;
  std::size_t page_ = 0, pages_ = 0;
  std::uint64_t advised_first_ = 0;
  std::size_t advised_ = 0;
  std::atomic<bool> asked_{false};  // for the value's pages to be read into the cache

  std::mutex lock_;
  std::condition_variable to_reader_, to_caller_;
  std::array<Run, kRuns> runs_;
  std::array<std::pair<void*, std::size_t>, 2 * kRuns> to_unmap_{};  // mappings of values ended,
  std::size_t unmaps_ = 0;                                            // the first unmaps_ of them
  // Runs are numbered as they are read: the caller holds [held_from_,
  // next_) while it writes their pages, and [next_, reserved_) are read or
  // being read ahead of it. Only the caller changes held_from_ and next_.
  std::uint64_t held_from_ = 0, next_ = 0, reserved_ = 0;
  std::uint64_t from_ = 0;        // the first page of the next run to read ahead
  std::size_t budget_ = 0;        // pages still to read ahead
  std::size_t streak_ = 0;        // pages of the runs the caller took since the chain last jumped
  bool first_run_ = false;        // the value's first run is still to be read
  std::uint64_t generation_ = 0;  // of the reads ahead, since they last started again
  bool reading_ = false;
  bool stop_ = false;
  std::thread reader_;
};

// The pages of one value in the database file: mapped through the
// descriptor SQLite reads the file with, in runs of many pages (PageRuns)
// that the writes then take them from, or else in SQLite's own mapping of
// the file (whose pages' entries are set up as the writes fault on them).
class StoredValue {
 public:
  // `runs`: the runs of pages to map through the descriptor, where they are
  // free; else the value maps its own.
  explicit StoredValue(PageRuns* runs) : shared_runs_(runs) {}

  // Finds the value of column `column` (of the record) of row `rowid` of
  // the table with root page `root` as of the schema `cookie`, of `size`
  // bytes; false where it is not to be taken from the file. `path` is the
  // database file's; `map` maps it into memory for SQLite's reads, false
  // where it cannot.
  bool find(sqlite3* db, const std::string& path, std::int64_t root, std::uint32_t cookie, int column,
            std::int64_t rowid, ULONG size, const std::function<bool()>& map) {
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ) return false;  // changes of its own
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK || !file_ ||
        !file_->pMethods || file_->pMethods->iVersion < 3 || !file_->pMethods->xFetch || !file_->pMethods->xUnfetch)
      return false;
    if (!log_copied_into_file(file_)) return false;
    sqlite3_int64 bytes = 0;
    if (file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK || bytes < 512) return false;
    BYTE header[100];
    if (g_descriptor_reads.load(std::memory_order_relaxed)) fd_ = database_descriptor(file_, path.c_str());
    if (fd_ >= 0) {
      if (!read_fully(fd_, header, sizeof header, 0)) return false;
    } else {
      void* base = nullptr;
      if (bytes > std::numeric_limits<int>::max() || !map() ||
          file_->pMethods->xFetch(file_, 0, static_cast<int>(bytes), &base) != SQLITE_OK || !base)
        return false;
      base_ = static_cast<const BYTE*>(base);
      std::memcpy(header, base_, sizeof header);
    }
    bytes_ = static_cast<std::size_t>(bytes);
    // The header: the page size (1 stands for 65536) and the bytes each
    // page keeps for extensions.
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    // The table's root page and columns as the schema had them.
    if (big_endian32(header + 40) != cookie) return false;
    page_ = (std::size_t{header[16]} << 8) | header[17];
    if (page_ == 1) page_ = 65536;
    if (page_ < 512 || page_ > 65536 || (page_ & (page_ - 1)) != 0 || header[20] >= page_ - 480) return false;
    usable_ = page_ - header[20];
    pages_ = bytes_ / page_;
    if (!find_cell(root, rowid) || !find_column(column, size)) return false;
    size_ = size;
    end_ = size;
    // Pages mapped through the descriptor are asked for once a run finds one
    // not in the cache.
    if (base_) read_ahead();
    return true;
  }

  // The value's bytes from `end` on are not to be written: no page of
  // theirs is read ahead.
  void write_until(std::size_t end) { end_ = std::min<std::size_t>(end, size_); }

  // Whether the pages are mapped through SQLite's descriptor.
  bool by_descriptor() const { return fd_ >= 0; }

  ~StoredValue() {
    if (runs_) runs_->end();
    if (base_) file_->pMethods->xUnfetch(file_, 0, const_cast<BYTE*>(base_));
  }
  StoredValue(const StoredValue&) = delete;
  StoredValue& operator=(const StoredValue&) = delete;

  // Adds the value's bytes [at, at + n) to `parts`, which stay valid until
  // the next call; fewer where its pages are not as they should be or
  // cannot be read (0 where none are: the rest is then SQLite's to read).
  std::size_t add(std::size_t at, std::size_t n, std::vector<iovec>& parts) {
    if (runs_) runs_->release();
    std::size_t done = 0;
    std::size_t x = offset_ + at;  // in the row's payload
    if (x < local_ && n) {
      const std::size_t k = std::min(local_ - x, n);
      parts.push_back({const_cast<BYTE*>(cell_ + x), k});
      done += k;
      x += k;
    }
    const std::size_t per_page = usable_ - 4;
    // The overflow pages of the rest, from the one that holds byte x.
    auto left = [&] { return (x + n - done - local_ - 1) / per_page - (x - local_) / per_page + 1; };
    if (done < n) {
      // The chain followed to the first page wanted: no page passed goes
      // into the parts.
      if (!seek((x - local_) / per_page, true)) return done;
      if (base_) populate(next_page_, left());
    }
    while (done < n) {
      const std::size_t index = (x - local_) / per_page;
      if (!seek(index)) break;
      const BYTE* page = overflow_page(next_page_, index);
      if (!page) break;
      const std::size_t within = (x - local_) % per_page;
      const std::size_t k = std::min(per_page - within, n - done);
      parts.push_back({const_cast<BYTE*>(page + 4 + within), k});
      done += k;
      x += k;
    }
    return done;
  }

 private:
  // Page `number` of the file; read into a buffer that the next call
  // reuses where the pages are read.
  const BYTE* page_at(std::uint64_t number) {
    if (number < 1 || number > pages_) return nullptr;
    if (base_) return base_ + (number - 1) * page_;
    if (!page_buffer_) page_buffer_ = std::make_unique_for_overwrite<BYTE[]>(page_);
    return read_fully(fd_, page_buffer_.get(), page_, (number - 1) * page_) ? page_buffer_.get() : nullptr;
  }

  // Overflow page `number`, the `index`th of the value: in the mapping, or
  // in the runs of pages held, or else in the next run, read ahead as far as
  // the pages to be written go. Null where the file has no such page or it
  // cannot be read.
  const BYTE* overflow_page(std::uint64_t number, std::size_t index) {
    if (base_) return page_at(number);
    if (!runs_) {
      runs_ = shared_runs_;
      if (!runs_ || !runs_->begin(fd_, page_, pages_, first_page_, overflow_pages())) {
        runs_ = &own_runs_.emplace();
        runs_->begin(fd_, page_, pages_, first_page_, overflow_pages());
      }
    }
    const std::size_t end = offset_ + std::max<std::size_t>(end_, 1);  // in the payload
    const std::size_t last = end > local_ ? (end - 1 - local_) / (usable_ - 4) : 0;
    return runs_->page(number, last >= index ? last - index + 1 : 1);
  }

  // The leaf cell of the row, through the interior pages of the table.
  bool find_cell(std::int64_t root, std::int64_t rowid) {
    std::uint64_t number = static_cast<std::uint64_t>(root);
    for (int depth = 0; depth < 40; ++depth) {
      const BYTE* page = page_at(number);
      if (!page) return false;
      const std::size_t header = number == 1 ? 100 : 0;
      const BYTE kind = page[header];
      const std::size_t cells = (std::size_t{page[header + 3]} << 8) | page[header + 4];
      const bool leaf = kind == 0x0D;
      if (!leaf && kind != 0x05) return false;  // not a table page
      const std::size_t pointers = header + (leaf ? 8 : 12);
      if (pointers + 2 * cells > usable_) return false;
      auto cell_at = [&](std::size_t i) -> std::size_t {
        return (std::size_t{page[pointers + 2 * i]} << 8) | page[pointers + 2 * i + 1];
      };
      if (leaf) {
        for (std::size_t i = 0; i < cells; ++i) {
          const std::size_t at = cell_at(i);
          if (at >= usable_) return false;
          std::uint64_t payload = 0, key = 0;
          const int a = read_varint(page + at, usable_ - at, payload);
          if (!a) return false;
          const int b = read_varint(page + at + a, usable_ - at - a, key);
          if (!b) return false;
          if (static_cast<std::int64_t>(key) != rowid) continue;
          return take_cell(page, at + a + b, payload);
        }
        return false;
      }
      // The first cell whose key is not below the row's leads to it; the
      // right-most pointer after them all.
      std::uint64_t child = big_endian32(page + header + 8);
      for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t at = cell_at(i);
        if (at + 4 >= usable_) return false;
        std::uint64_t key = 0;
        if (!read_varint(page + at + 4, usable_ - at - 4, key)) return false;
        if (static_cast<std::int64_t>(key) >= rowid) {
          child = big_endian32(page + at);
          break;
        }
      }
      number = child;
    }
    return false;
  }

  // The payload of the cell from `at` on `page`: the part on the page, and
  // the first overflow page.
  bool take_cell(const BYTE* page, std::size_t at, std::uint64_t payload) {
    const std::size_t most = usable_ - 35, least = (usable_ - 12) * 32 / 255 - 23;
    if (payload <= most) {
      local_ = static_cast<std::size_t>(payload);
    } else {
      const std::size_t k = least + static_cast<std::size_t>((payload - least) % (usable_ - 4));
      local_ = k <= most ? k : least;
    }
    if (at + local_ + (payload > local_ ? 4 : 0) > usable_) return false;
    cell_ = page + at;
    payload_ = payload;
    first_page_ = payload > local_ ? big_endian32(cell_ + local_) : 0;
    return true;
  }

  // Where the value lies in the record: after the record's header and the
  // columns before it; it must be the BLOB of `size` bytes SQLite gave.
  bool find_column(int column, ULONG size) {
    std::uint64_t header = 0;
    int at = read_varint(cell_, local_, header);
    if (!at || header > local_) return false;
    std::uint64_t offset = header;
    for (int i = 0; i <= column; ++i) {
      std::uint64_t type = 0;
      if (static_cast<std::uint64_t>(at) >= header) return false;  // a column added later
      const int n = read_varint(cell_ + at, static_cast<std::size_t>(header) - at, type);
      if (!n) return false;
      at += n;
      const std::int64_t bytes = serial_size(type);
      if (bytes < 0) return false;
      if (i == column) {
        if (type < 12 || type % 2 != 0 || static_cast<std::uint64_t>(bytes) != size) return false;
        break;
      }
      offset += static_cast<std::uint64_t>(bytes);
    }
    if (offset + size > payload_) return false;
    offset_ = static_cast<std::size_t>(offset);
    next_page_ = first_page_;
    next_index_ = 0;
    return true;
  }

  // The number of overflow pages of the value.
  std::size_t overflow_pages() const {
    const std::size_t end = offset_ + size_;
    return end > local_ && first_page_ != 0 ? (end - local_ + usable_ - 5) / (usable_ - 4) : 0;
  }

  // Asks for the pages of the mapping the value's overflow pages mostly
  // are (those that follow its first one) to be read into the cache, if
  // they are not there: in one request now rather than a fault at a time
  // as they are written.
  void read_ahead() const { advise(first_page_, overflow_pages(), MADV_WILLNEED); }

  // Maps the `count` pages from page `first` in one call, rather than a
  // fault at a time as the chain is followed and the writes copy them
  // (reading those not in the cache). The overflow pages of a value mostly
  // follow each other; others are left to the faults.
  void populate(std::uint64_t first, std::size_t count) const {
    static std::atomic<bool> unsupported{false};  // before Linux 5.14
    if (unsupported.load(std::memory_order_relaxed)) return;
    // A failure leaves the pages to the faults.
    if (!advise(first, count, MADV_POPULATE_READ) && errno == EINVAL) unsupported.store(true, std::memory_order_relaxed);
  }

  // madvise over the `count` pages from page `first`, as far as the file
  // goes; true where there is nothing to do.
  bool advise(std::uint64_t first, std::size_t count, int advice) const {
    if (first == 0 || first > pages_ || count == 0) return true;
    const std::size_t last = std::min<std::size_t>(pages_, static_cast<std::size_t>(first) + count - 1);
    const auto system_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(base_ + (first - 1) * page_) & ~(system_page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(base_ + last * page_);
    return to <= from || ::madvise(reinterpret_cast<void*>(from), to - from, advice) == 0;
  }

  // Makes the overflow page of `index` the current one, following the
  // chain from the current one or from the first; with `let_go`, the runs
  // of the pages passed are not held.
  bool seek(std::size_t index, bool let_go = false) {
    if (index < next_index_) {
      next_page_ = first_page_;
      next_index_ = 0;
    }
    while (next_index_ < index) {
      if (let_go && runs_) runs_->release();
      const BYTE* page = overflow_page(next_page_, next_index_);
      if (!page) return false;
      next_page_ = big_endian32(page);
      ++next_index_;
    }
    return next_page_ >= 1 && next_page_ <= pages_;
  }

  sqlite3_file* file_ = nullptr;
  int fd_ = -1;                 // SQLite's descriptor of the file, or
  const BYTE* base_ = nullptr;  // the file's mapping, as fetched
  std::unique_ptr<BYTE[]> page_buffer_;  // of the pages read to find the row
  PageRuns* shared_runs_;
  std::optional<PageRuns> own_runs_;  // where the shared ones are taken
  PageRuns* runs_ = nullptr;          // of the pages mapped through the descriptor, once begun
  ULONG size_ = 0;
  std::size_t end_ = 0;  // of the bytes to be written
  std::size_t bytes_ = 0, page_ = 0, usable_ = 0, pages_ = 0;
  const BYTE* cell_ = nullptr;  // the payload's start on its leaf page
  std::uint64_t payload_ = 0;
  std::size_t local_ = 0;  // payload bytes on the leaf page
  std::uint64_t first_page_ = 0;
  std::size_t offset_ = 0;  // of the value in the payload
  std::uint64_t next_page_ = 0;  // the overflow page of next_index_
  std::size_t next_index_ = 0;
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

// Where a reader's value may be found in the database file: the table's
// root page and the column in its records, as of a schema cookie, and the
// row.
struct ValuePlace {
  std::int64_t root = 0;
  int column = -1;
  std::uint32_t cookie = 0;
  std::int64_t rowid = 0;
};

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
        StoredValue value(runs_.get());
        if (value.find(db, table_->connection().database_file(), place_->root, place_->cookie, place_->column,
                       place_->rowid, size_, [&] { return map(); })) {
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

// Whether the connection keeps its log's index in shared memory, where a
// reader may see whether the log is in the database file.
bool shares_log_index(sqlite3* db) {
  Statement mode(db, "PRAGMA journal_mode");
  if (!mode.step() || mode.text(0) != "wal") return false;
  mode.finalize();
  Statement locking(db, "PRAGMA locking_mode");
  return locking.step() && locking.text(0) == "normal";
}

// The schema cookie of the open read transaction.
std::uint32_t schema_cookie(sqlite3* db) {
  Statement cookie(db, "PRAGMA schema_version");
  return cookie.step() ? static_cast<std::uint32_t>(cookie.int64(0)) : 0;
}

// Where the values of `column` of `table` may be found in the database
// file, as the open read transaction sees the schema (of `cookie`); none
// where the table has columns that records do not hold as they are
// declared.
std::optional<ValuePlace> place_of(sqlite3* db, const std::string& table, const std::string& column,
                                   std::uint32_t cookie) {
  ValuePlace place;
  place.cookie = cookie;
  Statement root(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  root.bind(1, table);
  if (!root.step() || root.column_type(0) != SQLITE_INTEGER) return std::nullopt;
  place.root = root.int64(0);
  root.finalize();
  Statement columns(db, "SELECT cid, name, hidden FROM pragma_table_xinfo(?1)");
  columns.bind(1, table);
  while (columns.step()) {
    if (columns.int64(2) != 0) return std::nullopt;  // generated or hidden columns
    if (sqlite3_stricmp(columns.text(1).c_str(), column.c_str()) == 0) place.column = static_cast<int>(columns.int64(0));
  }
  if (place.column < 0) return std::nullopt;
  return place;
}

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
      if (!find_.step()) fail(ORV_E_ROW_NOT_FOUND, "\"" + table + "\" has no row with object ID " + std::to_string(oid));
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
      if (local && shares_log_index(db)) {
        // Looked up again once the schema has changed.
        const std::uint32_t cookie = schema_cookie(db);
        auto found = places_.find(field);
        if (found == places_.end() || found->second.first != cookie)
          found = places_.insert_or_assign(field, std::pair(cookie, place_of(db, table, com::to_utf8(f.name), cookie))).first;
        place = found->second.second;
        if (place) place->rowid = rowid;
      }
      if (place && !runs_) runs_ = std::make_shared<PageRuns>();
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
long long bytes_mapped_by_descriptor() { return g_mapped.load(std::memory_order_relaxed); }
void read_with_descriptors(bool on) { g_descriptor_reads.store(on, std::memory_order_relaxed); }
void fail_mappings_after(long long runs) {
  g_maps_left.store(runs, std::memory_order_relaxed);
  g_maps_fail.store(runs >= 0, std::memory_order_relaxed);
}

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
    case kBcachefs:
      return true;
    default:  // NFS, SMB and CIFS, FUSE, Ceph, 9P, ... and whatever is not known
      return false;
  }
}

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
  const AlignedBuffer piece = aligned_buffer(std::min(largest, kPiece));  // file blobs read into it
  for (const PendingSource& p : sources) {
    if (p.size == 0) continue;
    // Column p.column counts the fields without the OID.
    std::size_t field = p.column;
    if (schema.oid >= 0 && field >= static_cast<std::size_t>(schema.oid)) ++field;
    sqlite3_blob* b = nullptr;
    const int rc = sqlite3_blob_open(db, "main", table.c_str(), com::to_utf8(schema.fields[field].name).c_str(), rowid, 1,
                                     &b);
    BlobHandle blob(b);
    if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot write a value into \"" + table + "\"");
    for (ULONG at = 0; at < p.size;) {
      const ULONG n = std::min(kPiece, p.size - at);
      check_call(p.source->ReadAt(at, piece.get(), n));
      const int w = sqlite3_blob_write(blob.get(), piece.get(), static_cast<int>(n), static_cast<int>(at));
      if (w != SQLITE_OK) throw_sqlite(db, w, "Cannot write a value into \"" + table + "\"");
      at += n;
    }
    const int closed = sqlite3_blob_close(blob.release());
    if (closed != SQLITE_OK) throw_sqlite(db, closed, "Cannot write a value into \"" + table + "\"");
  }
}

HRESULT table_blobs(TableObj* table, void** out) {
  *out = nullptr;
  *out = static_cast<ITableBlobs*>(com::make_object<TableBlobs>(ComPtr<TableObj>(table)).detach());
  return S_OK;
}

}  // namespace orvane::geodatabase::detail

namespace orvane::geodatabase {

HRESULT create_file_blob(int fd, std::int64_t offset, ULONG size, IMemoryBlobStream** blob) {
  if (!blob) return E_POINTER;
  *blob = nullptr;
  if (offset < 0) return E_INVALIDARG;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return STG_E_READFAULT;
  try {
    *blob = static_cast<IMemoryBlobStream*>(com::make_object<detail::FileBlob>(own, offset, size).detach());
  } catch (const std::bad_alloc&) {
    ::close(own);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace orvane::geodatabase
