// Stored values read straight from the database file's table pages.
//
// A value written into a file is taken from the database file's pages
// where that file holds it: mapped many at a time through SQLite's own
// descriptor of the file (database_descriptors.h); a vectored write then
// takes each page's part of the value (SQLite's own reads would copy each
// page into a buffer of the pager first). This needs the pages of the value: its row's cell is looked up
// from the table's root page and its overflow pages are followed from
// there, as SQLite lays them out (its file format, not its API: taken only
// where below_api_allowed()). The database file holds what the reader's
// snapshot (its connection's read transaction) sees only where no page of
// that snapshot lies in the write-ahead log, which is so when every frame
// of the log has been copied into the file: the log's index says so
// (wal_index.h), and while the read transaction lasts no later frame is
// copied into the file (a checkpoint stops at the frames the readers'
// snapshots still read from the log, and the log does not start over under
// a reader). Anything else (the gate closed, pages in the log, the
// connection's own changes, no descriptor noted for the file, a layout that
// does not add up, a failed read) leaves the value to SQLite's reads.
#pragma once

#include <sqlite3.h>
#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvane/com/types.h"

namespace orvane::geodatabase::detail {

// Where a reader's value may be found in the database file: the table's
// root page and the column in its records, as of a schema cookie, and the
// row.
struct ValuePlace {
  std::int64_t root = 0;
  int column = -1;
  std::uint32_t cookie = 0;
  std::int64_t rowid = 0;
};

// The schema cookie of the connection's open read transaction where its
// values may be read from the file (the gate open, the log's index in
// shared memory); none otherwise.
std::optional<std::uint32_t> readable_schema_cookie(sqlite3* db);

// Where the values of `column` of `table` lie in the records, as the open
// read transaction sees the schema (of `cookie`); none where the table has
// columns that records do not hold as they are declared. The row is left 0.
std::optional<ValuePlace> value_place(sqlite3* db, const std::string& table, const std::string& column,
                                      std::uint32_t cookie);

// The runs of pages mapped ahead, shared by the readers of a table's
// values one after another (a thread of its own maps them).
class PageRuns;
std::shared_ptr<PageRuns> make_page_runs();

class ValuePages;

// The pages of one value, while it is written into a file.
class ValueFromFile {
 public:
  // `runs`: those to map the pages through, where they are free; else the
  // value maps its own.
  explicit ValueFromFile(PageRuns* runs);
  ~ValueFromFile();
  ValueFromFile(const ValueFromFile&) = delete;
  ValueFromFile& operator=(const ValueFromFile&) = delete;

  // Finds the value at `place` of `size` bytes; false where it is not to be
  // taken from the file. `path` is the database file's. Called with the
  // connection's mutex held, in a read transaction.
  bool find(sqlite3* db, const std::string& path, const ValuePlace& place, ULONG size);
  // The value's bytes from `end` on are not to be written: no page of
  // theirs is read ahead.
  void write_until(std::size_t end);
  // Whether the pages are mapped through SQLite's descriptor.
  bool by_descriptor() const;
  // Adds the value's bytes [at, at + n) to `parts`, which stay valid until
  // the next call; fewer where its pages are not as they should be or
  // cannot be read (0 where none are: the rest is then SQLite's to read).
  std::size_t add(std::size_t at, std::size_t n, std::vector<iovec>& parts);

 private:
  std::unique_ptr<ValuePages> pages_;
};

// Bytes of the database file's pages that readers mapped through the
// descriptor to write values from (for tests).
long long bytes_mapped_by_descriptor();

// Whether readers may map the pages through SQLite's descriptor (else
// SQLite reads them); on unless a test turns it off.
void read_with_descriptors(bool on);

// Lets `runs` more runs of pages be mapped through the descriptor, then
// fails every later one, as a page that cannot be read does; a negative
// count ends the failures (for tests).
void fail_mappings_after(long long runs);

}  // namespace orvane::geodatabase::detail
