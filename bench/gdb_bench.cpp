// Geodatabase benchmark: rows of 8 columns (4 texts, 4 dates), 10,000,
// 100,000 and 1,000,000 of them, written through the buffered insert cursor
// inside one edit session and one edit operation, and read back through a
// full non-recycling search cursor that reads every value; each against
// plain SQLite in the same run: prepared INSERTs of 16 rows each (as the
// insert cursor batches them) in one transaction (texts and the stored date
// texts bound as UTF-8), and a prepared SELECT loop that reads every
// column's text.
//
// A like baseline: both databases have the same file layout and journal
// mode, and the plain connection is opened in the same threading mode as
// the geodatabase's own (no mutex, one connection per thread), so the
// baseline pays no locking that ours does not. Every benchmark repeats five
// times; the searches run first, then the inserts, and in each group the
// repetitions of all its benchmarks run interleaved in random order, so that
// a slow phase of the machine falls on both sides; the ratios printed are
// those of the medians.
//
// No repetition leaves work behind that runs into another's time: a save of
// a large write leaves the copy of its log into the database file to a
// thread of the workspace's own, which goes on after the save has returned
// (the plain commit copies its log before it returns). The insert cursor
// therefore writes into a workspace file of its own, which each repetition
// opens and closes (closing waits for the copy), and the tables the searches
// read are made, and their log copied, before anything is timed. Each side
// writes into a file of its own and reads from another. The insert is timed
// twice: until the save returns, as a client waits for it, and until the
// workspace has also copied the log, which the plain commit's time holds;
// timed in pairs, the latter runs until both sides' files are closed (the
// plain one the only connection to its file, whose close copies its log).
//
// The search and the inserts are also timed against their plain loops in
// pairs of one search or insert each (paired.h), which the machine's changes
// of speed cannot come between.
//
// The search cursor also runs without reading values, which shows what the
// rows themselves cost; each value read as a VARIANT adds a BSTR (or a
// converted date) that the plain loop does not make.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orvane/com/com.h"
#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "ratio_reporter.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace gdb = orvane::geodatabase;

// The sizes timed; a brief run (brief.h) takes one small one.
const std::vector<int>& sizes() {
  static const std::vector<int> all =
      drav::bench::brief() ? std::vector<int>{1000} : std::vector<int>{10000, 100000, 1000000};
  return all;
}
const int kMaxRows = sizes().back();
constexpr int kBatch = 16;  // rows to a plain INSERT, as the insert cursor batches them
const char* const kColumns[8] = {"CREATOR", "EDITOR", "NAME", "DESCRIPTION",
                                 "CREATION_DATE", "LAST_MOD", "VERSIONDATE", "CHECKED"};

struct Data {
  std::vector<Variant> values;       // kMaxRows * 8, as the geodatabase takes them
  std::vector<std::string> texts;    // the same as UTF-8 (dates in the stored DATETIME form)
};

Data& data() {
  static Data d = [] {
    Data out;
    out.values.reserve(std::size_t(kMaxRows) * 8);
    out.texts.reserve(std::size_t(kMaxRows) * 8);
    for (int r = 0; r < kMaxRows; ++r) {
      for (int c = 0; c < 4; ++c) {
        std::string s = std::string(kColumns[c]) + " value " + std::to_string(r);
        out.values.emplace_back(Bstr(s));
        out.texts.push_back(s);
      }
      for (int c = 0; c < 4; ++c) {
        int day = 1 + (r + c) % 28, month = 1 + (r / 28 + c) % 12, second = r % 60;
        SYSTEMTIME st{2026, static_cast<WORD>(month), 0, static_cast<WORD>(day), 10, 20, static_cast<WORD>(second), 0};
        DATE when = 0;
        SystemTimeToVariantTime(&st, &when);
        out.values.push_back(Variant::date(when));
        char buf[32];
        std::snprintf(buf, sizeof buf, "2026-%02d-%02dT10:20:%02d.000Z", month, day, second);
        out.texts.push_back(buf);
      }
    }
    return out;
  }();
  return d;
}

std::string& folder() {
  static std::string dir = [] {
    // Under TMPDIR when it is set: the files take about a gigabyte.
    std::string tmpl = (std::filesystem::temp_directory_path() / "gdbbench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return dir;
}

// Opens the workspace `name`.gdb in the benchmark's folder, made when missing.
ComPtr<IWorkspace> open_workspace(const char* name) {
  ComPtr<IWorkspaceFactory> f;
  gdb::create_workspace_factory(gdb::LocalKind::file, f.put());
  const std::string path = folder() + "/" + name + ".gdb";
  if (!std::filesystem::exists(path)) {
    ComPtr<IWorkspaceName> made;
    f->Create(Bstr(folder()), Bstr(name), nullptr, 0, made.put());
  }
  ComPtr<IWorkspace> out;
  HRESULT hr = f->OpenFromFile(Bstr(path), 0, out.put());
  if (FAILED(hr)) std::fprintf(stderr, "OpenFromFile %s failed: 0x%08X\n", path.c_str(), static_cast<unsigned>(hr));
  return out;
}

// The workspace the searches read, open for the whole run.
ComPtr<IWorkspace>& read_workspace() {
  static ComPtr<IWorkspace> ws = open_workspace("read");
  return ws;
}

ComPtr<ITable> make_table(IWorkspace* ws, const char* name) {
  ComPtr<IFieldsEdit> fields;
  gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  for (int c = 0; c < 8; ++c) {
    ComPtr<IFieldEdit> f;
    gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
    f->put_Name(Bstr(kColumns[c]));
    f->put_Type(c < 4 ? halvexFieldTypeString : halvexFieldTypeDate);
    if (c < 4) f->put_Length(64);
    fields->AddField(f.get());
  }
  ComPtr<ITable> t;
  HRESULT hr = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateTable(Bstr(name), fields.get(), nullptr, nullptr,
                                                                           Bstr(""), t.put());
  if (FAILED(hr)) std::fprintf(stderr, "CreateTable failed: 0x%08X\n", static_cast<unsigned>(hr));
  return t;
}

void drop_table(ITable* t) {
  ComPtr<IDataset> d(ComPtr<ITable>(t).as<IDataset>());
  d->Delete();
}

// Fills `t` with `rows` rows through the insert cursor in one edit session
// and operation.
void insert_rows(IWorkspace* ws, ITable* t, int rows) {
  auto edit = ComPtr<IWorkspace>(ws).as<IWorkspaceEdit>();
  edit->StartEditing(VARIANT_FALSE);
  edit->StartEditOperation();
  ComPtr<ICursor> cursor;
  t->Insert(VARIANT_TRUE, cursor.put());
  ComPtr<IRowBuffer> buffer;
  t->CreateRowBuffer(buffer.put());
  const auto& values = data().values;
  Variant oid;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 8; ++c) buffer->put_Value(c + 1, *values[std::size_t(r) * 8 + c].get());
    cursor->InsertRow(buffer.get(), oid.put());
  }
  cursor->Flush();
  edit->StopEditOperation();
  edit->StopEditing(VARIANT_TRUE);
}

// ---------------------------------------------------------------- plain SQLite

sqlite3* plain_open(const char* file) {
  sqlite3* out = nullptr;
  sqlite3_open_v2((folder() + "/" + file).c_str(), &out,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(out, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  return out;
}

// The file the plain searches read, and the one the plain inserts write.
sqlite3* plain_read_db() {
  static sqlite3* db = plain_open("plain_read.sqlite");
  return db;
}

sqlite3* plain_write_db() {
  static sqlite3* db = plain_open("plain_write.sqlite");
  return db;
}

void plain_create(sqlite3* db, const char* name) {
  std::string sql = std::string("CREATE TABLE ") + name +
                    " (OBJECTID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL CHECK (OBJECTID <= 2147483647)";
  for (int c = 0; c < 8; ++c) sql += std::string(", ") + kColumns[c] + (c < 4 ? " TEXT(64)" : " DATETIME");
  sql += ")";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

void plain_drop(sqlite3* db, const char* name) {
  sqlite3_exec(db, (std::string("DROP TABLE ") + name).c_str(), nullptr, nullptr, nullptr);
}

// `rows` rows in one transaction, 16 to an INSERT (the last few one by one).
void plain_insert(sqlite3* db, const char* name, int rows) {
  auto prepare = [&](int count) {
    std::string sql = std::string("INSERT INTO ") + name + " (";
    for (int c = 0; c < 8; ++c) sql += std::string(c ? ", " : "") + kColumns[c];
    sql += ") VALUES ";
    for (int r = 0; r < count; ++r) sql += r ? ", (?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return s;
  };
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* many = prepare(kBatch);
  sqlite3_stmt* one = prepare(1);
  const auto& texts = data().texts;
  for (int r = 0; r < rows;) {
    const int count = rows - r >= kBatch ? kBatch : 1;
    sqlite3_stmt* s = count == kBatch ? many : one;
    for (int k = 0; k < count; ++k, ++r)
      for (int c = 0; c < 8; ++c) {
        const std::string& t = texts[std::size_t(r) * 8 + c];
        sqlite3_bind_text(s, k * 8 + c + 1, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      }
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(many);
  sqlite3_finalize(one);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- benchmarks

// Counts the rows an insert wrote into WRITE_TARGET (opened again when the
// insert closed its workspace), drops the table and closes the workspace,
// which waits for a copy of the log still under way.
void check_and_drop(benchmark::State& state, ComPtr<IWorkspace>& ws, ComPtr<ITable>& t, int rows) {
  if (!ws) {
    ws = open_workspace("write");
    ws.as<IFeatureWorkspace>()->OpenTable(Bstr("WRITE_TARGET"), t.put());
  }
  LONG n = 0;
  t->RowCount(nullptr, &n);
  if (n != rows) state.SkipWithError("not every row arrived");
  drop_table(t.get());
  t.reset();
  ws.reset();
}

// The insert until the save returns; with `with_log_copy`, until the
// workspace is closed again, which waits for a copy of the log still under
// way (the plain commit copies its log before it returns). The count and
// the drop are untimed.
void insert(benchmark::State& state, bool with_log_copy) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ComPtr<IWorkspace> ws = open_workspace("write");
    ComPtr<ITable> t = make_table(ws.get(), "WRITE_TARGET");
    state.ResumeTiming();
    insert_rows(ws.get(), t.get(), rows);
    if (with_log_copy) {
      t.reset();
      ws.reset();
    }
    state.PauseTiming();
    check_and_drop(state, ws, t, rows);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_InsertCursor(benchmark::State& state) { insert(state, false); }
void BM_InsertCursorWithLogCopy(benchmark::State& state) { insert(state, true); }

// The buffered insert against the INSERT loop timed in pairs (paired.h),
// until the save returns or, with `with_log_copy`, until the workspace is
// closed again; making and dropping the tables, and closing the workspace
// when it is not timed, happen outside the pair's times.
void insert_in_pairs(benchmark::State& state, bool with_log_copy) {
  const int rows = static_cast<int>(state.range(0));
  drav::bench::PairedTimer timer;
  const std::string closed_file = folder() + "/plain_closed.sqlite";
  for (auto _ : state) {
    // Until closed, each side writes into a new file: the plain one is made
    // anew, and so is the workspace. (Into a file whose earlier table was
    // dropped, the rows would take the freed pages, which every savepoint
    // of an edit session keeps a copy of, as it must for any page that
    // existed before it; the plain side has no such pages.)
    if (with_log_copy) std::filesystem::remove_all(folder() + "/write.gdb");
    ComPtr<IWorkspace> ws = open_workspace("write");
    ComPtr<ITable> t = make_table(ws.get(), "WRITE_TARGET");
    // Closing waits for a copy of the log still under way: timed with the
    // insert, or untimed before the baseline may start.
    auto close = [&] {
      t.reset();
      ws.reset();
    };
    if (with_log_copy) {
      // The plain side until its connection, the file's only one, is
      // closed, which copies its log into the file as ours does.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(closed_file + suffix);
      sqlite3* db = plain_open("plain_closed.sqlite");
      plain_create(db, "WRITE_TARGET");
      timer.run([&] { insert_rows(ws.get(), t.get(), rows), close(); },
                [&] { plain_insert(db, "WRITE_TARGET", rows), sqlite3_close(db); });
    } else {
      plain_create(plain_write_db(), "WRITE_TARGET");
      timer.run([&] { insert_rows(ws.get(), t.get(), rows); },
                [&] { plain_insert(plain_write_db(), "WRITE_TARGET", rows); }, close);
      plain_drop(plain_write_db(), "WRITE_TARGET");
    }
    check_and_drop(state, ws, t, rows);
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_InsertInPairs(benchmark::State& state) { insert_in_pairs(state, false); }
void BM_InsertWithLogCopyInPairs(benchmark::State& state) { insert_in_pairs(state, true); }

void BM_PlainInsert(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    plain_create(plain_write_db(), "WRITE_TARGET");
    state.ResumeTiming();
    plain_insert(plain_write_db(), "WRITE_TARGET", rows);
    state.PauseTiming();
    plain_drop(plain_write_db(), "WRITE_TARGET");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

std::string source_name(int rows) { return "READ_SOURCE_" + std::to_string(rows); }

// The tables the searches read, on both sides, made before anything is
// timed; the workspace that wrote them is closed after, so that their log
// is in the database file before the first search.
void make_read_sources() {
  {
    ComPtr<IWorkspace> ws = open_workspace("read");
    for (int n : sizes()) insert_rows(ws.get(), make_table(ws.get(), source_name(n).c_str()).get(), n);
  }
  for (int n : sizes()) {
    plain_create(plain_read_db(), source_name(n).c_str());
    plain_insert(plain_read_db(), source_name(n).c_str(), n);
  }
}

// The table of `rows` rows that the searches read.
ITable* read_source(int rows) {
  static std::map<int, ComPtr<ITable>> tables;
  ComPtr<ITable>& t = tables[rows];
  if (!t) read_workspace().as<IFeatureWorkspace>()->OpenTable(Bstr(source_name(rows)), t.put());
  return t.get();
}

// A full search of `t` reading every value as a VARIANT; adds to `seen`.
void search_every_value(ITable* t, IQueryFilter* filter, std::size_t& seen) {
  ComPtr<ICursor> cursor;
  t->Search(filter, VARIANT_FALSE, cursor.put());
  ComPtr<IRow> row;
  VARIANT v;
  VariantInit(&v);
  while (cursor->NextRow(row.put()) == S_OK) {
    for (LONG c = 1; c <= 8; ++c) {
      row->get_Value(c, &v);
      seen += v.vt;
      VariantClear(&v);
    }
  }
}

ComPtr<IQueryFilter> empty_filter() {
  ComPtr<IQueryFilter> filter;
  gdb::create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, filter.put_void());
  return filter;
}

void BM_SearchCursor(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ITable* t = read_source(rows);
  ComPtr<IQueryFilter> filter = empty_filter();
  std::size_t seen = 0;
  for (auto _ : state) search_every_value(t, filter.get(), seen);
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SearchRowsOnly(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ITable* t = read_source(rows);
  for (auto _ : state) {
    ComPtr<ICursor> cursor;
    t->Search(nullptr, VARIANT_FALSE, cursor.put());
    ComPtr<IRow> row;
    while (cursor->NextRow(row.put()) == S_OK) {
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

// The prepared SELECT loop over the plain table of `rows` rows, reading
// every column's text; adds to `seen`.
void plain_select(int rows, std::size_t& seen) {
  static std::map<int, std::string> statements;
  std::string& sql = statements[rows];
  if (sql.empty()) {
    sql = "SELECT OBJECTID";
    for (int c = 0; c < 8; ++c) sql += std::string(", ") + kColumns[c];
    sql += " FROM " + source_name(rows);
  }
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(plain_read_db(), sql.c_str(), -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    seen += static_cast<std::size_t>(sqlite3_column_int64(s, 0));
    for (int c = 1; c <= 8; ++c) {
      const unsigned char* text = sqlite3_column_text(s, c);
      seen += static_cast<std::size_t>(sqlite3_column_bytes(s, c)) + (text ? text[0] : 0);
    }
  }
  sqlite3_finalize(s);
}

void BM_PlainSelect(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::size_t seen = 0;
  for (auto _ : state) plain_select(rows, seen);
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * rows);
}

// The search reading every value against the prepared SELECT loop, timed
// in pairs of one whole search each (paired.h): the two benchmarks above
// run seconds apart, and the machine's speed can change in between.
void BM_SearchInPairs(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ITable* t = read_source(rows);
  ComPtr<IQueryFilter> filter = empty_filter();
  drav::bench::PairedTimer timer;
  std::size_t seen = 0;
  for (auto _ : state) timer.run([&] { search_every_value(t, filter.get(), seen); }, [&] { plain_select(rows, seen); });
  benchmark::DoNotOptimize(seen);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

// A repetition is a whole insert or search; of 10,000 rows ten of them, so
// that a repetition lasts some tens of milliseconds as the larger ones do,
// and a moment's stall of the machine weighs no more in it.
int iterations(int rows) { return drav::bench::brief() ? 1 : rows < 100000 ? 10 : 1; }

// A repetition timed in pairs holds an even number of them, so that ours
// runs first in half of them and second in the other half (a pair's order
// turns from one to the next): what one side leaves behind, such as the
// disk's writeback after an insert, falls on both alike.
int paired_iterations(int rows) { return std::max(2, iterations(rows)); }

int iterations(const std::string& benchmark, int rows) {
  return benchmark.ends_with("InPairs") ? paired_iterations(rows) : iterations(rows);
}

void register_benchmarks() {
  const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
      {"BM_InsertCursor", BM_InsertCursor}, {"BM_InsertCursorWithLogCopy", BM_InsertCursorWithLogCopy},
      {"BM_PlainInsert", BM_PlainInsert},   {"BM_SearchCursor", BM_SearchCursor},
      {"BM_SearchRowsOnly", BM_SearchRowsOnly}, {"BM_PlainSelect", BM_PlainSelect},
      {"BM_SearchInPairs", BM_SearchInPairs},   {"BM_InsertInPairs", BM_InsertInPairs},
      {"BM_InsertWithLogCopyInPairs", BM_InsertWithLogCopyInPairs}};
  for (const auto& [name, fn] : all)
    for (int n : sizes())
      benchmark::RegisterBenchmark(name, fn)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations(name, n))
          ->Repetitions(drav::bench::repetitions())
          ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  drav::bench::initialize_interleaved(argc, argv);
  register_benchmarks();
  data();  // built before anything is timed
  make_read_sources();
  std::vector<drav::bench::Ratio> reads, writes;
  static std::vector<std::string> names;  // the ratios point into these
  names.reserve(sizes().size() * 24);
  for (int n : sizes()) {
    auto name = [&](const char* bm) -> const char* {
      names.push_back(drav::bench::median_name(std::string(bm) + "/" + std::to_string(n), iterations(bm, n),
                                               drav::bench::repetitions(), ""));
      return names.back().c_str();
    };
    auto label = [&](const char* what) -> const char* {
      names.push_back(std::string(what) + ", " + std::to_string(n) + " rows (medians):");
      return names.back().c_str();
    };
    writes.push_back(
        {name("BM_InsertCursor"), name("BM_PlainInsert"), label("buffered insert cursor / 16-row INSERTs"), 1.3});
    writes.push_back({name("BM_InsertInPairs"), nullptr, label("the same, timed in pairs"), 1.3});
    writes.push_back({name("BM_InsertCursorWithLogCopy"), name("BM_PlainInsert"),
                      label("buffered insert and copy of the log / the same INSERTs"), 1.3});
    writes.push_back({name("BM_InsertWithLogCopyInPairs"), nullptr, label("until closed, both, timed in pairs"), 1.1});
    reads.push_back({name("BM_SearchCursor"), name("BM_PlainSelect"),
                     label("search reading every value / prepared SELECT loop"), 1.3});
    reads.push_back({name("BM_SearchInPairs"), nullptr, label("the same, timed in pairs"), 1.3});
    reads.push_back(
        {name("BM_SearchRowsOnly"), name("BM_PlainSelect"), label("search, rows only / prepared SELECT loop")});
  }
  // The searches first, then the inserts, each group interleaved in itself:
  // the disk's writeback of what an insert wrote slows the whole machine for
  // a while after it, which would fall on some searches and not on others.
  // A filter given on the command line runs as one group.
  drav::bench::RatioReporter read_reporter(reads), write_reporter(writes);
  const std::string filter = benchmark::GetBenchmarkFilter();
  int status = 0;
  drav::bench::print_load("before");
  if (filter.empty() || filter == "." || filter == "all") {
    ::sync();  // what making the tables wrote is on the disk before the first search
    benchmark::RunSpecifiedBenchmarks(&read_reporter, "Search|PlainSelect");
    benchmark::RunSpecifiedBenchmarks(&write_reporter, "Insert");
    status = read_reporter.status() | write_reporter.status();
  } else {
    reads.insert(reads.end(), writes.begin(), writes.end());
    drav::bench::RatioReporter reporter(reads);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    status = reporter.status();
  }
  drav::bench::print_load("after");
  benchmark::Shutdown();
  read_workspace().reset();
  sqlite3_close(plain_read_db());
  sqlite3_close(plain_write_db());
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  return status;
}
