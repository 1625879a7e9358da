// Stored values read straight from the database file's table pages (see
// stored_pages.h).
#include "stored_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "below_api.h"
#include "database_descriptors.h"
#include "sqlite.h"
#include "wal_index.h"

namespace orvane::geodatabase::detail {
namespace {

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

}  // namespace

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
// that the writes then take them from. (Taking them from SQLite's own
// mapping of the file instead gained nothing over SQLite's reads in the
// check-out benchmark, and was dropped.)
class ValuePages {
 public:
  // `runs`: the runs of pages to map through the descriptor, where they are
  // free; else the value maps its own.
  explicit ValuePages(PageRuns* runs) : shared_runs_(runs) {}

  // Finds the value of column `column` (of the record) of row `rowid` of
  // the table with root page `root` as of the schema `cookie`, of `size`
  // bytes; false where it is not to be taken from the file. `path` is the
  // database file's.
  bool find(sqlite3* db, const std::string& path, std::int64_t root, std::uint32_t cookie, int column,
            std::int64_t rowid, ULONG size) {
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ) return false;  // changes of its own
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK || !file_ ||
        !file_->pMethods)
      return false;
    if (!log_in_database_file(file_)) return false;
    sqlite3_int64 bytes = 0;
    if (file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK || bytes < 512) return false;
    BYTE header[100];
    if (g_descriptor_reads.load(std::memory_order_relaxed)) fd_ = database_descriptor(file_, path.c_str());
    if (fd_ < 0 || !read_fully(fd_, header, sizeof header, 0)) return false;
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
    return true;
  }

  // The value's bytes from `end` on are not to be written: no page of
  // theirs is read ahead.
  void write_until(std::size_t end) { end_ = std::min<std::size_t>(end, size_); }

  // Whether the pages are mapped through SQLite's descriptor.
  bool by_descriptor() const { return fd_ >= 0; }

  ~ValuePages() {
    if (runs_) runs_->end();
  }
  ValuePages(const ValuePages&) = delete;
  ValuePages& operator=(const ValuePages&) = delete;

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
    // The chain followed to the first page wanted: no page passed goes into
    // the parts.
    if (done < n && !seek((x - local_) / per_page, true)) return done;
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
  // Page `number` of the file, read into a buffer that the next call
  // reuses.
  const BYTE* page_at(std::uint64_t number) {
    if (number < 1 || number > pages_) return nullptr;
    if (!page_buffer_) page_buffer_ = std::make_unique_for_overwrite<BYTE[]>(page_);
    return read_fully(fd_, page_buffer_.get(), page_, (number - 1) * page_) ? page_buffer_.get() : nullptr;
  }

  // Overflow page `number`, the `index`th of the value: in the runs of
  // pages held, or else in the next run, read ahead as far as the pages to
  // be written go. Null where the file has no such page or it cannot be
  // read.
  const BYTE* overflow_page(std::uint64_t number, std::size_t index) {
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
  int fd_ = -1;  // SQLite's descriptor of the file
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


namespace {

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
std::optional<ValuePlace> place_in_records(sqlite3* db, const std::string& table, const std::string& column,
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
    if (sqlite3_stricmp(columns.text(1).c_str(), column.c_str()) == 0)
      place.column = static_cast<int>(columns.int64(0));
  }
  if (place.column < 0) return std::nullopt;
  return place;
}

}  // namespace

std::optional<std::uint32_t> readable_schema_cookie(sqlite3* db) {
  if (!below_api_allowed() || !shares_log_index(db)) return std::nullopt;
  return schema_cookie(db);
}

std::optional<ValuePlace> value_place(sqlite3* db, const std::string& table, const std::string& column,
                                      std::uint32_t cookie) {
  if (!below_api_allowed()) return std::nullopt;
  return place_in_records(db, table, column, cookie);
}

std::shared_ptr<PageRuns> make_page_runs() { return std::make_shared<PageRuns>(); }

ValueFromFile::ValueFromFile(PageRuns* runs) : pages_(std::make_unique<ValuePages>(runs)) {}
ValueFromFile::~ValueFromFile() = default;

bool ValueFromFile::find(sqlite3* db, const std::string& path, const ValuePlace& place, ULONG size) {
  return below_api_allowed() && pages_->find(db, path, place.root, place.cookie, place.column, place.rowid, size);
}
void ValueFromFile::write_until(std::size_t end) { pages_->write_until(end); }
bool ValueFromFile::by_descriptor() const { return pages_->by_descriptor(); }
std::size_t ValueFromFile::add(std::size_t at, std::size_t n, std::vector<iovec>& parts) {
  return pages_->add(at, n, parts);
}

long long bytes_mapped_by_descriptor() { return g_mapped.load(std::memory_order_relaxed); }
void read_with_descriptors(bool on) { g_descriptor_reads.store(on, std::memory_order_relaxed); }
void fail_mappings_after(long long runs) {
  g_maps_left.store(runs, std::memory_order_relaxed);
  g_maps_fail.store(runs >= 0, std::memory_order_relaxed);
}

}  // namespace orvane::geodatabase::detail
