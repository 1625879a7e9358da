// Large BLOB values in pieces: file blobs written through insert cursors
// (buffered and not, inside and outside an edit session), a file that
// shrank before its row was written, and reading stored values in pieces
// (large ones through a mapping of the file that ends with the connection's
// last such reader, on local disk file systems only), and readers writing
// values into files (from the file's pages where the database file has them).
#include <fcntl.h>
#include <linux/magic.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "blob_streams.h"
#include "database_descriptors.h"
#include "wal_writes.h"
#include "below_api_expect.h"
#include "fixture.h"
#include "orvane/geodatabase/blob_streams.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace gdbtest {
namespace {

// Whether readers read pages with SQLite's descriptor, back on when it ends.
struct DescriptorReads {
  void set(bool on) { gdb::detail::read_with_descriptors(on); }
  ~DescriptorReads() { gdb::detail::read_with_descriptors(true); }
};

class BlobStreams : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create("blobs");
    t_ = create_table(ws_.get(), "CHUNKS", {{"SEQ", halvexFieldTypeInteger}, {"DATA", halvexFieldTypeBlob}});
    data_ = field_index(t_.get(), "DATA");
  }
  void TearDown() override {
    t_.reset();
    ws_.reset();
    Workspaces::TearDown();
  }
  // A file of `size` bytes that no two offsets of a piece confuse.
  std::string make_file(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    std::ofstream(path(name), std::ios::binary) << bytes;
    return bytes;
  }
  ComPtr<IMemoryBlobStream> file_blob(const std::string& name, std::int64_t offset, ULONG size) {
    const int fd = ::open(path(name).c_str(), O_RDONLY);
    ComPtr<IMemoryBlobStream> blob;
    EXPECT_HR_OK(gdb::create_file_blob(fd, offset, size, blob.put()));
    ::close(fd);  // the blob keeps its own descriptor
    return blob;
  }
  // The stored value of a row, read through ITableBlobs in pieces of `piece`.
  std::string read_back(LONG oid, ULONG piece = 65536) {
    ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
    EXPECT_TRUE(blobs);
    if (!blobs) return {};
    ComPtr<ISequentialStream> reader;
    ULONG size = 0;
    EXPECT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &size));
    if (!reader) return {};
    std::string out, buffer(piece, '\0');
    for (ULONG got = 0; reader->Read(buffer.data(), piece, &got) == S_OK && got;) out.append(buffer.data(), got);
    EXPECT_EQ(out.size(), size);
    return out;
  }
  // The stored value as a search gives it (a memory blob stream).
  std::string searched(LONG oid) {
    ComPtr<IRow> row;
    EXPECT_HR_OK(t_->GetRow(oid, row.put()));
    if (!row) return {};
    Variant v;
    row->get_Value(data_, v.put());
    if (v.vt() != VT_UNKNOWN) return "<" + std::to_string(v.vt()) + ">";
    ComPtr<IMemoryBlobStream> blob;
    v->punkVal->QueryInterface(IMemoryBlobStream::iid, blob.put_void());
    BYTE* bytes = nullptr;
    ULONG n = 0;
    blob->ExportToMemory(&bytes, &n);
    std::string out(reinterpret_cast<char*>(bytes), n);
    CoTaskMemFree(bytes);
    return out;
  }

  ComPtr<IWorkspace> ws_;
  ComPtr<ITable> t_;
  LONG data_ = -1;
};

TEST_F(BlobStreams, FileBlobsAreStoredWithTheirRangeOfTheFile) {
  // Ranges across several pieces, with odd ends; and an empty one.
  const std::size_t size = (5u << 20) / 2 + 3;
  const std::string bytes = make_file("src.bin", size);
  struct Case {
    bool buffered, in_session;
    std::int64_t offset;
    ULONG length;
  };
  const Case cases[] = {{true, false, 0, static_cast<ULONG>(size)},
                        {false, false, 17, static_cast<ULONG>(size - 20)},
                        {true, true, 1u << 20, 5},
                        {false, true, 3, 0}};
  ComPtr<IWorkspaceEdit> edit(ws_.as<IWorkspaceEdit>());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffered << c.in_session << " " << c.offset << " " << c.length);
    if (c.in_session) {
      ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
      ASSERT_HR_OK(edit->StartEditOperation());
    }
    ComPtr<ICursor> cursor;
    ASSERT_HR_OK(t_->Insert(c.buffered ? VARIANT_TRUE : VARIANT_FALSE, cursor.put()));
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
    ASSERT_HR_OK(
        buffer->put_Value(data_, Variant(static_cast<IUnknown*>(file_blob("src.bin", c.offset, c.length).get()))));
    Variant oid;
    ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
    ASSERT_HR_OK(cursor->Flush());
    if (c.in_session) {
      ASSERT_HR_OK(edit->StopEditOperation());
      ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
    }
    const std::string expected = bytes.substr(static_cast<std::size_t>(c.offset), c.length);
    EXPECT_TRUE(read_back(oid->lVal) == expected);
    EXPECT_TRUE(read_back(oid->lVal, 1000) == expected);
    EXPECT_TRUE(searched(oid->lVal) == expected);
  }
  // Other code takes a file blob's bytes as those of any memory blob stream.
  ComPtr<IMemoryBlobStream> blob = file_blob("src.bin", 2, 4);
  BYTE* out = nullptr;
  ULONG n = 0;
  ASSERT_HR_OK(blob->ExportToMemory(&out, &n));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), bytes.substr(2, 4));
  CoTaskMemFree(out);
  const BYTE one = 1;
  EXPECT_HR(STG_E_ACCESSDENIED, blob->ImportFromMemory(&one, 1));
}

TEST_F(BlobStreams, AFileThatShrankBeforeTheRowIsWrittenFailsTheWriteWhole) {
  make_file("src.bin", 3000);
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  for (int i = 0; i < 2; ++i) {
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
    buffer->put_Value(field_index(t_.get(), "SEQ"), *Variant(LONG(i)).get());
    buffer->put_Value(data_, *Variant(static_cast<IUnknown*>(file_blob("src.bin", i * 1500, 1500).get())).get());
    ASSERT_HR_OK(cursor->InsertRow(buffer.get(), nullptr));
  }
  ASSERT_EQ(::truncate(path("src.bin").c_str(), 2000), 0);
  EXPECT_HR(E_FAIL, cursor->Flush());
  // Neither row is there: not the first one, and no second one of zeros.
  EXPECT_EQ(count(t_.get()), 0);

  // Without buffering, the row goes with its bytes.
  ComPtr<ICursor> direct;
  ASSERT_HR_OK(t_->Insert(VARIANT_FALSE, direct.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  buffer->put_Value(data_, *Variant(static_cast<IUnknown*>(file_blob("src.bin", 1500, 1500).get())).get());
  EXPECT_HR(E_FAIL, direct->InsertRow(buffer.get(), nullptr));
  EXPECT_EQ(count(t_.get()), 0);
}

TEST_F(BlobStreams, ALargeValueGoesToTheLogOnceAndInFewWrites) {
  // Larger than the page cache: its zero-filled placeholder must not be
  // written out before its bytes come (then read back and written again).
  const std::size_t size = 12u << 20;
  const std::string bytes = make_file("big.bin", size);
  const auto before = gdb::detail::gathered_wal_counts();
  ComPtr<ICursor> cursor;
  ASSERT_HR_OK(t_->Insert(VARIANT_TRUE, cursor.put()));
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(t_->CreateRowBuffer(buffer.put()));
  ASSERT_HR_OK(buffer->put_Value(data_, Variant(static_cast<IUnknown*>(file_blob("big.bin", 0, size).get()))));
  Variant oid;
  ASSERT_HR_OK(cursor->InsertRow(buffer.get(), oid.put()));
  ASSERT_HR_OK(cursor->Flush());
  const auto after = gdb::detail::gathered_wal_counts();
  const long long pages = static_cast<long long>(size / 4096);
  if (below_api()) {
    EXPECT_GE(after.gathered - before.gathered, 2 * pages);        // a header and a page each
    EXPECT_LT(after.gathered - before.gathered, 2 * pages + 400);  // and no page twice
    EXPECT_LT((after.written - before.written) * 20, after.gathered - before.gathered);
  } else {
    expect_nothing_gathered(before, after);
  }
  EXPECT_TRUE(read_back(oid->lVal) == bytes);
}

// How many times the process maps `file` itself.
int mappings_of(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.size() > file.size() && line.compare(line.size() - file.size() - 1, std::string::npos, " " + file) == 0)
      ++n;
  return n;
}

TEST_F(BlobStreams, LargeValuesAreReadThroughAMappingOfTheFileThatEndsWithTheReader) {
  // 5 MiB: the commit copies its pages from the log into the file.
  const std::size_t size = 5u << 20;
  const std::string bytes = make_file("big.bin", size);
  const LONG big = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("big.bin", 0, size).get()))}});
  const LONG small = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("big.bin", 0, 100).get()))}});
  Bstr db;
  ASSERT_HR_OK(ws_->get_PathName(db.put()));
  const std::string file = db.utf8();
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ASSERT_TRUE(blobs);
  for (const LONG oid : {big, small}) {
    SCOPED_TRACE(oid);
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
    std::string out(n, '\0');
    for (ULONG at = 0, got = 0; at < n; at += got) {
      ASSERT_HR_OK(reader->Read(out.data() + at, std::min<ULONG>(n - at, 1u << 20), &got));
      ASSERT_GT(got, 0u);
    }
    EXPECT_TRUE(out == bytes.substr(0, n));
    EXPECT_EQ(mappings_of(file), oid == big ? 1 : 0);
    reader = nullptr;
    EXPECT_EQ(mappings_of(file), 0);
  }
  // Reads go on as before once the mapping is gone.
  EXPECT_TRUE(read_back(big) == bytes);
  EXPECT_TRUE(searched(small) == bytes.substr(0, 100));
}

TEST_F(BlobStreams, TheMappingLastsWhileAnyLargeReaderOfTheConnectionIsOpen) {
  const std::size_t size = 5u << 20;  // its commit copies it into the file, as above
  const std::string bytes = make_file("big.bin", size);
  const LONG a = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("big.bin", 0, size).get()))}});
  const LONG b = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("big.bin", 1, size - 1).get()))}});
  Bstr db;
  ASSERT_HR_OK(ws_->get_PathName(db.put()));
  const std::string file = db.utf8();
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ASSERT_TRUE(blobs);
  ComPtr<ISequentialStream> first, second;
  ULONG n = 0;
  ASSERT_HR_OK(blobs->OpenBlob(a, data_, first.put(), &n));
  ASSERT_HR_OK(blobs->OpenBlob(b, data_, second.put(), &n));
  // Mapped once they read.
  EXPECT_EQ(mappings_of(file), 0);
  std::string out(n, '\0');
  const ULONG start = 300000;
  ULONG got = 0;
  ASSERT_HR_OK(first->Read(out.data(), start, &got));
  ASSERT_HR_OK(second->Read(out.data(), start, &got));
  ASSERT_EQ(mappings_of(file), 1);
  first = nullptr;  // the first to end leaves the mapping to the second
  EXPECT_EQ(mappings_of(file), 1);
  for (ULONG at = start; at < n; at += got) {
    ASSERT_HR_OK(second->Read(out.data() + at, n - at, &got));
    ASSERT_GT(got, 0u);
  }
  EXPECT_TRUE(out == bytes.substr(1));
  second = nullptr;
  EXPECT_EQ(mappings_of(file), 0);
  EXPECT_TRUE(read_back(a) == bytes);  // and a reader after them maps again
}

// What `path` holds.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file open for writing, closed at the end of the scope.
struct OutFile {
  explicit OutFile(const std::string& p) : path(p), fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
  ~OutFile() {
    if (fd >= 0) ::close(fd);
  }
  std::string path;
  int fd;
};

TEST_F(BlobStreams, ReadersWriteIntoFilesWhatTheirReadsWouldGive) {
  // Values read through the mapping (5 MiB and 3 bytes; 256 KiB, the least
  // that is) and without (one byte less; 100 bytes), in steps of writes and
  // reads that begin and end inside pages, across the pieces of the writes,
  // and past the end of the value.
  const ULONG big = (5u << 20) + 3;
  const std::string bytes = make_file("src.bin", big);
  struct Step {
    bool write;
    ULONG count;
  };
  const std::vector<std::vector<Step>> plans = {
      {{true, big}},
      {{false, 1}, {true, 4091}, {true, 4092}, {true, 4093}, {false, 5000}, {true, 300000}, {true, big}},
      {{true, (256u << 10) + 1}, {false, 3}, {true, 7}, {true, big}, {true, 5}},
  };
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ASSERT_TRUE(blobs);
  DescriptorReads reads;
  for (const ULONG size : {big, 256u << 10, (256u << 10) - 1, 100u}) {
    const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
    // The pages mapped through SQLite's descriptor of the file, and read by SQLite.
    for (std::size_t p = 0; p < 2 * plans.size(); ++p) {
      const bool by_descriptor = p < plans.size();
      reads.set(by_descriptor);
      SCOPED_TRACE(testing::Message() << size << " bytes, plan " << p % plans.size() << ", descriptor "
                                      << by_descriptor);
      const long long from_file = gdb::detail::bytes_written_from_file();
      const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
      ComPtr<ISequentialStream> reader;
      ULONG n = 0;
      ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
      ComPtr<IBlobFileWriter> writer(reader);
      ASSERT_TRUE(writer);
      OutFile out(path("out.bin"));
      std::string written, read;
      ULONG at = 0;
      for (const Step& step : plans[p % plans.size()]) {
        const ULONG expect = std::min(step.count, size - at);
        ULONG got = 12345;
        if (step.write) {
          ASSERT_HR_OK(writer->WriteToFile(out.fd, step.count, &got));
          written += bytes.substr(at, expect);
        } else {
          std::string piece(step.count, '\0');
          ASSERT_HR_OK(reader->Read(piece.data(), step.count, &got));
          EXPECT_TRUE(piece.substr(0, got) == bytes.substr(at, expect));
        }
        EXPECT_EQ(got, expect);
        at += expect;
      }
      EXPECT_EQ(at, size);
      EXPECT_TRUE(file_bytes(out.path) == written);
      // The commit of the largest value copied the log into the database
      // file (no later one did): it comes from the file's pages, where they
      // may be mapped through the descriptor.
      if (size == big) {
        const long long from_pages = if_below_api(by_descriptor ? static_cast<long long>(written.size()) : 0);
        EXPECT_EQ(gdb::detail::bytes_written_from_file() - from_file, from_pages);
        EXPECT_EQ(gdb::detail::bytes_written_by_descriptor() - from_descriptor, from_pages);
      }
    }
  }
  // A file that takes no bytes fails the write.
  ComPtr<ISequentialStream> reader;
  ULONG n = 0;
  ASSERT_HR_OK(blobs->OpenBlob(1, data_, reader.put(), &n));
  const int read_only = ::open(path("src.bin").c_str(), O_RDONLY);
  ULONG got = 1;
  EXPECT_HR(STG_E_WRITEFAULT, ComPtr<IBlobFileWriter>(reader)->WriteToFile(read_only, 10, &got));
  EXPECT_EQ(got, 0u);
  ::close(read_only);
}

TEST_F(BlobStreams, ReadersWriteIntoFilesThePagesOfTheirSnapshotAlsoFromTheLog) {
  // 5 MiB: its commit copies it into the database file. Then another
  // connection changes bytes in its middle, which stay in the log, while a
  // reader's snapshot (its connection's read transaction) is open.
  const ULONG size = 5u << 20;
  std::string bytes = make_file("src.bin", size);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ComPtr<ISequentialStream> before;
  ULONG n = 0;
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, before.put(), &n));

  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.utf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT max(rowid) FROM CHUNKS", -1, &row, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  const sqlite3_int64 rowid = sqlite3_column_int64(row, 0);
  sqlite3_finalize(row);
  sqlite3_blob* blob = nullptr;
  ASSERT_EQ(sqlite3_blob_open(other, "main", "CHUNKS", "DATA", rowid, 1, &blob), SQLITE_OK);
  const std::string change(20000, 'x');
  const int at = (2 << 20) + 17;
  ASSERT_EQ(sqlite3_blob_write(blob, change.data(), static_cast<int>(change.size()), at), SQLITE_OK);
  ASSERT_EQ(sqlite3_blob_close(blob), SQLITE_OK);
  // A checkpoint leaves the pages the first reader still reads from the
  // database file as they were.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string old = bytes;
  bytes.replace(static_cast<std::size_t>(at), change.size(), change);

  auto write_all = [&](const ComPtr<ISequentialStream>& reader) {
    OutFile out(path("out.bin"));
    ULONG got = 0;
    EXPECT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
    EXPECT_EQ(got, size);
    return file_bytes(out.path);
  };
  // Frames of the log not in the file: SQLite reads them all.
  const long long from_file = gdb::detail::bytes_written_from_file();
  EXPECT_TRUE(write_all(before) == old);
  // The connection's next snapshot has the changed pages in the log.
  before = nullptr;
  ComPtr<ISequentialStream> after;
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, after.put(), &n));
  EXPECT_TRUE(write_all(after) == bytes);
  after = nullptr;
  EXPECT_EQ(gdb::detail::bytes_written_from_file(), from_file);
  // Once the log is in the file, all of it comes from there.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, after.put(), &n));
  const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
  EXPECT_TRUE(write_all(after) == bytes);
  EXPECT_EQ(gdb::detail::bytes_written_from_file() - from_file, if_below_api(size));
  EXPECT_EQ(gdb::detail::bytes_written_by_descriptor() - from_descriptor, if_below_api(size));
  // A change committed while the reader is open is not in its snapshot.
  ASSERT_EQ(sqlite3_blob_open(other, "main", "CHUNKS", "DATA", rowid, 1, &blob), SQLITE_OK);
  ASSERT_EQ(sqlite3_blob_write(blob, "abc", 3, 100), SQLITE_OK);
  ASSERT_EQ(sqlite3_blob_close(blob), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr), SQLITE_OK);
  after = nullptr;
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, after.put(), &n));
  bytes.replace(100, 3, "abc");
  EXPECT_TRUE(write_all(after) == bytes);
  sqlite3_close(other);
}

TEST_F(BlobStreams, ReadersWriteIntoFilesValuesWhosePagesTheCacheLost) {
  const ULONG size = (4u << 20) + 5;
  const std::string bytes = make_file("src.bin", size);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  for (const ULONG from : {0u, 3u << 20}) {
    SCOPED_TRACE(from);
    const int db = ::open(db_path.utf8().c_str(), O_RDONLY);
    ASSERT_GE(db, 0);
    ::fdatasync(db);
    ASSERT_EQ(::posix_fadvise(db, 0, 0, POSIX_FADV_DONTNEED), 0);
    ::close(db);
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
    std::string skipped(from, '\0');
    ULONG got = 0;
    ASSERT_HR_OK(reader->Read(skipped.data(), from, &got));
    const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
    OutFile out(path("out.bin"));
    ASSERT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
    EXPECT_EQ(got, size - from);
    EXPECT_EQ(gdb::detail::bytes_written_by_descriptor() - from_descriptor, if_below_api(size - from));
    EXPECT_TRUE(file_bytes(out.path) == bytes.substr(from));
  }
}

TEST_F(BlobStreams, ReadersWriteIntoFilesWhereverTheFilesStand) {
  // Wherever the target's position is (its writes end on its page
  // boundaries), and into a target without one.
  const ULONG size = (5u << 20) + 333;
  const std::string bytes = make_file("src.bin", size);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  struct Target {
    const char* name;
    std::size_t before;  // bytes in the file before the value
    bool pipe;
  };
  for (const Target& target : {Target{"a file from its start", 0, false}, Target{"a file after 3 bytes", 3, false},
                               Target{"a file after 4093 bytes", 4093, false}, Target{"a pipe", 0, true}}) {
    SCOPED_TRACE(target.name);
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
    const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
    const std::string before(target.before, 'p');
    std::string written;
    ULONG got = 0;
    if (target.pipe) {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      std::thread drain([&] {
        char piece[65536];
        for (ssize_t k; (k = ::read(ends[0], piece, sizeof piece)) > 0;)
          written.append(piece, static_cast<std::size_t>(k));
      });
      EXPECT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(ends[1], size, &got));
      ::close(ends[1]);
      drain.join();
      ::close(ends[0]);
    } else {
      OutFile out(path("out.bin"));
      ASSERT_EQ(::write(out.fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
      EXPECT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
      written = file_bytes(out.path);
    }
    EXPECT_EQ(got, size);
    EXPECT_TRUE(written == before + bytes);
    EXPECT_EQ(gdb::detail::bytes_written_by_descriptor() - from_descriptor, if_below_api(size));
  }
  // The runs mapped through the descriptor are taken down at the latest
  // with the table's readers, and SQLite's own mapping was never needed.
  blobs = nullptr;
  EXPECT_EQ(mappings_of(db_path.utf8()), 0);
}

TEST_F(BlobStreams, ReadersFindTheirValuesInTheFileAgainOnceTheSchemaChanged) {
  // A table made after another moves to other pages once the first is
  // dropped and the file vacuumed; the table's readers then look for its
  // values again, rather than where they were.
  ComPtr<ITable> filler = create_table(ws_.get(), "FILLER", {{"DATA", halvexFieldTypeBlob}});
  ComPtr<ITable> moved = create_table(ws_.get(), "MOVED", {{"DATA", halvexFieldTypeBlob}});
  const ULONG size = (5u << 20) + 17;
  const std::string bytes = make_file("src.bin", size);
  insert(filler.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, 300000).get()))}});
  filler = nullptr;
  const LONG oid =
      insert(moved.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  const LONG data = field_index(moved.get(), "DATA");
  ComPtr<ITableBlobs> blobs(moved.as<ITableBlobs>());
  ASSERT_TRUE(blobs);
  auto write_all = [&] {
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    EXPECT_HR_OK(blobs->OpenBlob(oid, data, reader.put(), &n));
    const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
    OutFile out(path("out.bin"));
    ULONG got = 0;
    EXPECT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
    EXPECT_EQ(got, size);
    EXPECT_TRUE(file_bytes(out.path) == bytes);
    return gdb::detail::bytes_written_by_descriptor() - from_descriptor;
  };
  EXPECT_EQ(write_all(), if_below_api(size));

  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.utf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  auto root = [&] {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(other, "SELECT rootpage FROM sqlite_schema WHERE name = 'MOVED'", -1, &st, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const sqlite3_int64 page = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return page;
  };
  const sqlite3_int64 before = root();
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE FILLER", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_NE(root(), before);
  sqlite3_close(other);
  EXPECT_EQ(write_all(), if_below_api(size));
}

TEST_F(BlobStreams, AReaderOfARowChangedSinceFailsItsWritesAsItsReads) {
  // The row is changed through the reader's own connection, and another
  // connection then tries to copy the log into the database file.
  const ULONG size = 5u << 20;
  make_file("a.bin", size);
  make_file("b.bin", size + 7);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("a.bin", 0, size).get()))}});
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ComPtr<ISequentialStream> reader;
  ULONG n = 0;
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
  ComPtr<IRow> row;
  ASSERT_HR_OK(t_->GetRow(oid, row.put()));
  ASSERT_HR_OK(row->put_Value(data_, Variant(static_cast<IUnknown*>(file_blob("b.bin", 7, size).get()))));
  ASSERT_HR_OK(row->Store());
  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.utf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM CHUNKS", nullptr, nullptr, nullptr), SQLITE_OK);
  int log = -1, copied = -1;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(copied, 0);  // the reader's snapshot keeps the new row in the log
  OutFile out(path("out.bin"));
  ULONG got = 1;
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
  EXPECT_EQ(got, 0u);
  std::string piece(100, '\0');
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, reader->Read(piece.data(), 100, &got));
}

TEST_F(BlobStreams, ReadersWriteIntoFilesWhatTheirReadsWouldGiveAtRandom) {
  // Random mixes of reads and writes of random lengths over two values,
  // among enough rows for the table to have interior pages, and with pages
  // that a deleted value left free, so that their pages do not follow each
  // other in the file.
  const ULONG size = (3u << 20) + 1234;
  const std::string bytes = make_file("src.bin", size);
  for (int i = 0; i < 40; ++i)
    insert(t_.get(), {{"SEQ", Variant(LONG(i))},
                      {"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", i, 1500 + 700 * (i % 3)).get()))}});
  const LONG gone =
      insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, 900000).get()))}});
  insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, 700000).get()))}});
  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.utf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, ("DELETE FROM CHUNKS WHERE rowid = " + std::to_string(gone)).c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  const LONG whole = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  const LONG part =
      insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 4095, size - 9000).get()))}});
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  const long long from_file = gdb::detail::bytes_written_from_file();
  long long by_descriptor = 0;
  std::mt19937 random(14);
  DescriptorReads reads;
  for (int round = 0; round < 40; ++round) {
    const bool first = round % 2 == 0;
    const bool descriptor = round % 4 < 2;
    reads.set(descriptor);
    const std::string value = first ? bytes : bytes.substr(4095, size - 9000);
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    ASSERT_HR_OK(blobs->OpenBlob(first ? whole : part, data_, reader.put(), &n));
    OutFile out(path("out.bin"));
    std::string written;
    ULONG at = 0;
    while (at < n) {
      const ULONG count = std::uniform_int_distribution<ULONG>(1, random() % 4 == 0 ? 9000 : 700000)(random);
      const ULONG expect = std::min(count, n - at);
      ULONG got = 0;
      if (random() % 3 != 0) {
        ASSERT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, count, &got));
        written += value.substr(at, expect);
        if (descriptor) by_descriptor += expect;
      } else {
        std::string piece(count, '\0');
        ASSERT_HR_OK(reader->Read(piece.data(), count, &got));
        ASSERT_TRUE(piece.substr(0, got) == value.substr(at, expect)) << round;
      }
      ASSERT_EQ(got, expect);
      at += got;
    }
    ASSERT_TRUE(file_bytes(out.path) == written) << round;
  }
  // Every byte written with the descriptor came from the file's pages; the
  // others from SQLite's reads.
  EXPECT_EQ(gdb::detail::bytes_written_from_file() - from_file, if_below_api(by_descriptor));
}

TEST_F(BlobStreams, DatabaseFilesOfTheWorkspacesVfsHaveTheDescriptorItOpened) {
  const std::string db_path = path("noted.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            gdb::detail::gathered_wal_vfs()),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE T (X)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_file* file = nullptr;
  ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
  const int fd = gdb::detail::database_descriptor(file, db_path.c_str());
  if (!below_api()) {  // opened by the default VFS, whose open() nothing watches
    EXPECT_EQ(fd, -1);
    sqlite3_close(db);
    return;
  }
  ASSERT_GE(fd, 0);
  char header[16] = {};
  ASSERT_EQ(::pread(fd, header, sizeof header, 0), 16);
  EXPECT_STREQ(header, "SQLite format 3");
  // Not for another path, nor for the log, nor for files of other VFSs.
  make_file("other.sqlite", 100);
  EXPECT_EQ(gdb::detail::database_descriptor(file, path("other.sqlite").c_str()), -1);
  sqlite3_file* log = nullptr;
  ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log), SQLITE_OK);
  ASSERT_TRUE(log);
  EXPECT_EQ(gdb::detail::database_descriptor(log, (db_path + "-wal").c_str()), -1);
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path("plain.sqlite").c_str(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "CREATE TABLE T (X)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_file* plain_file = nullptr;
  ASSERT_EQ(sqlite3_file_control(plain, "main", SQLITE_FCNTL_FILE_POINTER, &plain_file), SQLITE_OK);
  EXPECT_EQ(gdb::detail::database_descriptor(plain_file, path("plain.sqlite").c_str()), -1);
  sqlite3_close(plain);
  // The path leads to another file once the database file was replaced.
  std::filesystem::rename(path("other.sqlite"), db_path);
  EXPECT_EQ(gdb::detail::database_descriptor(file, db_path.c_str()), -1);
  sqlite3_close(db);
}

TEST_F(BlobStreams, ADatabaseFilesDescriptorIsForgottenWhenTheFileCloses) {
  // Once closed, the descriptor's number goes to the next file opened, here
  // another connection's of the same file: what was noted for the closed
  // file must not lead a reader to it.
  const std::string db_path = path("closed.sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            gdb::detail::gathered_wal_vfs()),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T (X)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_file* file = nullptr;
  ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
  const int fd = gdb::detail::database_descriptor(file, db_path.c_str());
  EXPECT_EQ(fd >= 0, below_api());
  sqlite3_close(db);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM T", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(gdb::detail::database_descriptor(file, db_path.c_str()), -1);  // (the key only: never read)
  sqlite3_close(other);
}

TEST(BlobStreamsMapping, OnlyLocalDiskFileSystemsAreMapped) {
  // A read of a mapping that fails ends the process: files on network and
  // user-space file systems, which may drop out, are read without one.
  const struct {
    long type;
    bool mapped;
  } cases[] = {
      {EXT4_SUPER_MAGIC, true},  {XFS_SUPER_MAGIC, true},        {BTRFS_SUPER_MAGIC, true}, {TMPFS_MAGIC, true},
      {NFS_SUPER_MAGIC, false},  {SMB_SUPER_MAGIC, false},       {CIFS_SUPER_MAGIC, false}, {SMB2_SUPER_MAGIC, false},
      {FUSE_SUPER_MAGIC, false}, {0x00c36400, false} /* Ceph */, {V9FS_MAGIC, false},       {0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orvane::geodatabase::detail::local_disk_file_system(c.type), c.mapped) << std::hex << c.type;
}

TEST_F(BlobStreams, ReadersReportWhatTheyCannotRead) {
  ComPtr<IMemoryBlobStream> blob;
  orvane::system::create_memory_blob_stream(blob.put());
  const BYTE bytes[] = {9, 8, 7};
  blob->ImportFromMemory(bytes, sizeof bytes);
  const LONG with = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(blob.get()))}});
  const LONG null = insert(t_.get(), {{"SEQ", Variant(LONG(1))}});
  EXPECT_EQ(read_back(with), std::string("\x09\x08\x07"));
  EXPECT_EQ(read_back(null), "");  // NULL reads as empty

  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ComPtr<ISequentialStream> reader;
  ULONG size = 0;
  EXPECT_HR(ORV_E_ROW_NOT_FOUND, blobs->OpenBlob(999, data_, reader.put(), &size));
  EXPECT_HR(ORV_E_VALUE_TYPE, blobs->OpenBlob(with, field_index(t_.get(), "SEQ"), reader.put(), &size));
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, blobs->OpenBlob(with, 99, reader.put(), &size));
  EXPECT_HR(E_POINTER, blobs->OpenBlob(with, data_, nullptr, &size));
  ASSERT_HR_OK(blobs->OpenBlob(with, data_, reader.put(), &size));
  ULONG written = 1;
  EXPECT_HR(STG_E_ACCESSDENIED, reader->Write(bytes, 1, &written));
  EXPECT_EQ(written, 0u);
}

TEST_F(BlobStreams, ReadersOfValuesWhosePagesAreScatteredMapLittleMoreThanTheValue) {
  // Every other row of many deleted: the value after them takes the pages
  // they left free, which follow each other only a few at a time, then the
  // pages after the file's end.
  Bstr db_path;
  ASSERT_HR_OK(ws_->get_PathName(db_path.put()));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.utf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                         "INSERT INTO CHUNKS(SEQ, DATA) SELECT i, randomblob(12000) FROM n; "
                         "DELETE FROM CHUNKS WHERE SEQ % 2 = 0; PRAGMA wal_checkpoint(TRUNCATE)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const ULONG size = 10u << 20;
  const std::string bytes = make_file("src.bin", size);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  ComPtr<ISequentialStream> reader;
  ULONG n = 0;
  ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
  const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
  const long long mapped = gdb::detail::bytes_mapped_by_descriptor();
  OutFile out(path("out.bin"));
  ULONG got = 0;
  ASSERT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
  EXPECT_EQ(got, size);
  EXPECT_TRUE(file_bytes(out.path) == bytes);
  EXPECT_EQ(gdb::detail::bytes_written_by_descriptor() - from_descriptor, if_below_api(size));
  // Runs mapped ahead that the chain left are dropped, not mapped again
  // and again.
  EXPECT_LT(gdb::detail::bytes_mapped_by_descriptor() - mapped, 2 * static_cast<long long>(size));
}

TEST_F(BlobStreams, ReadersWhoseRunsOfPagesCannotBeMappedWriteTheRestFromSQLitesReads) {
  const ULONG size = (5u << 20) + 77;  // the commit copies its pages from the log into the file
  const std::string bytes = make_file("src.bin", size);
  const LONG oid = insert(t_.get(), {{"DATA", Variant(static_cast<IUnknown*>(file_blob("src.bin", 0, size).get()))}});
  ComPtr<ITableBlobs> blobs(t_.as<ITableBlobs>());
  struct Failures {
    ~Failures() { gdb::detail::fail_mappings_after(-1); }
  } failures;
  // Runs mapped before the mappings fail; -1: none fails.
  for (const long long runs : {0LL, 1LL, 3LL, -1LL}) {
    SCOPED_TRACE(runs);
    gdb::detail::fail_mappings_after(runs);
    ComPtr<ISequentialStream> reader;
    ULONG n = 0;
    ASSERT_HR_OK(blobs->OpenBlob(oid, data_, reader.put(), &n));
    const long long from_descriptor = gdb::detail::bytes_written_by_descriptor();
    OutFile out(path("out.bin"));
    ULONG got = 0;
    ASSERT_HR_OK(ComPtr<IBlobFileWriter>(reader)->WriteToFile(out.fd, size, &got));
    EXPECT_EQ(got, size);
    EXPECT_TRUE(file_bytes(out.path) == bytes);
    const long long by_descriptor = gdb::detail::bytes_written_by_descriptor() - from_descriptor;
    if (runs < 0)
      EXPECT_EQ(by_descriptor, if_below_api(size));
    else
      EXPECT_LT(by_descriptor, static_cast<long long>(size));
  }
}

}  // namespace
}  // namespace gdbtest
