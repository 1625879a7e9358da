// Table-layer benchmark on a personal geodatabase, each against plain SQLite
// in the same run:
//   - Store of 100,000 new named objects in one commit (Sync into the row
//     buffer, buffered insert, flush, read-back of every new row by its
//     object ID, the stamp) against a prepared INSERT loop of the same eight
//     columns in one transaction;
//   - a full load of those 100,000 rows into a manager's cache (one object,
//     one UID and one cache entry per row) against a prepared SELECT loop
//     that builds plain structs of the same texts;
//   - for comparison, the platform's insert and search cursors alone on the
//     same rows (the geodatabase's share of the two above);
//   - Refresh with nothing pending and nothing changed elsewhere, for 1,000
//     and for 100,000 cached objects: it reads the manager's tool-version
//     record and no row of its table, so the two take the same time.
// Every benchmark repeats five times, the repetitions of all of them run
// interleaved in random order (a slow phase of the shared machine falls on
// both sides), and the ratios printed are those of the medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "drav/cdb/testing/manager_fixture.h"
#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "ratio_reporter.h"
#include "orvane/com/boundary.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace {

using namespace drav::cdb;
using namespace drav::cdb::testing;
namespace gdb = orvane::geodatabase;

// 100,000; fewer in a brief run (brief.h).
const int kObjects = drav::bench::sized(100000, 2000);

std::string& folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/cdbbench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// One library per name, with the layer's tables and an environment.
struct Library {
  std::string path;
  ComPtr<IWorkspace> workspace;
  ComPtr<TestEnvironment> environment;
};

Library make_library(const std::string& name) {
  Library lib;
  ComPtr<IWorkspaceFactory> factory;
  gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
  ComPtr<IWorkspaceName> wsname;
  factory->Create(Bstr(folder()), Bstr(name), nullptr, 0, wsname.put());
  Bstr p;
  wsname->get_PathName(p.put());
  lib.path = p.utf8();
  factory->OpenFromFile(p, 0, lib.workspace.put());
  create_layer_tables(lib.workspace.get());
  lib.environment = make_environment(lib.workspace.get());
  ComPtr<IUID> tool;
  uid_of_guid(CLSID_SampleItemManager, tool);
  lib.environment->registry()->UpdateToolVersion(tool.get(), tagCDBVersionData{9, 3, 0, 1398});
  return lib;
}

ComPtr<CSampleItemManager> manager(const Library& lib) {
  ComPtr<CSampleItemManager> m = orvane::com::make_object<CSampleItemManager>();
  m->Initialize(lib.environment.get());
  return m;
}

void fill(CSampleItemManager* m, int count) {
  for (int i = 0; i < count; ++i) {
    ComPtr<ICDBNamedObject> item;
    m->CreateItem(Bstr("object " + std::to_string(i)), Bstr("description of object " + std::to_string(i)),
                  item.put());
  }
}

// ---------------------------------------------------------------- Store

void BM_Store(benchmark::State& state) {
  static Library lib = make_library("store.mdb");
  for (auto _ : state) {
    state.PauseTiming();
    ComPtr<ITable> t;
    lib.environment->OpenTable(Bstr(u"CKB_SAMPLE"), t.put());
    t->DeleteSearchedRows(nullptr);
    ComPtr<CSampleItemManager> m = manager(lib);
    fill(m.get(), kObjects);
    state.ResumeTiming();
    if (FAILED(m->Store())) state.SkipWithError("Store failed");
    state.PauseTiming();
    m = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

sqlite3* plain_db() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((folder() + "/plain.sqlite").c_str(), &d);
    sqlite3_exec(d, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(d,
                 "CREATE TABLE CKB_SAMPLE (OBJECTID INTEGER PRIMARY KEY AUTOINCREMENT, GFID TEXT, CREATOR TEXT, "
                 "CREATION_DATE DATETIME, EDITOR TEXT, LAST_MOD DATETIME, NAME TEXT, ALIAS TEXT, DESCRIPTION TEXT)",
                 nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// The rows the plain loops write and read, with GUID texts made up front.
struct PlainRow {
  std::string gfid, creator, created, editor, last_mod, name, alias, description;
};
const std::vector<PlainRow>& plain_rows() {
  static std::vector<PlainRow> rows = [] {
    std::vector<PlainRow> out;
    for (int i = 0; i < kObjects; ++i) {
      ComPtr<IUID> id;
      new_uid(id);
      id->Generate();
      Variant v;
      id->get_Value(v.put());
      out.push_back({orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal)), "user", "2026-12-27 10:30:00", "user",
                     "2026-12-27 10:30:00", "object " + std::to_string(i), "",
                     "description of object " + std::to_string(i)});
    }
    return out;
  }();
  return rows;
}

void BM_PlainInsert(benchmark::State& state) {
  sqlite3* db = plain_db();
  const auto& rows = plain_rows();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3_exec(db, "DELETE FROM CKB_SAMPLE", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO CKB_SAMPLE (GFID, CREATOR, CREATION_DATE, EDITOR, LAST_MOD, NAME, ALIAS, "
                       "DESCRIPTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &s, nullptr);
    for (const PlainRow& r : rows) {
      const std::string* cols[] = {&r.gfid, &r.creator, &r.created, &r.editor,
                                   &r.last_mod, &r.name, &r.alias, &r.description};
      for (int c = 0; c < 8; ++c)
        sqlite3_bind_text(s, c + 1, cols[c]->data(), static_cast<int>(cols[c]->size()), nullptr);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The library's CKB_SAMPLE table and the indices of its eight columns, in
// the order of the plain rows.
ComPtr<ITable> sample_table(const Library& lib, LONG (&index)[8]) {
  ComPtr<ITable> t;
  lib.environment->OpenTable(Bstr(u"CKB_SAMPLE"), t.put());
  const char16_t* names[] = {u"GFID", u"CREATOR", u"CREATION_DATE", u"EDITOR",
                             u"LAST_MOD", u"NAME", u"ALIAS", u"DESCRIPTION"};
  for (int c = 0; c < 8; ++c) t->FindField(Bstr(names[c]), &index[c]);
  return t;
}

// The same rows through the platform's own insert cursor (row buffer, eight
// put_Value, InsertRow, one flush, in one edit session): how much of the
// Store is the geodatabase's.
void BM_PlatformInsert(benchmark::State& state) {
  static Library lib = make_library("platform.mdb");
  const auto& rows = plain_rows();
  LONG index[8];
  ComPtr<ITable> t = sample_table(lib, index);
  ComPtr<IWorkspaceEdit> edit = orvane::com::query<IWorkspaceEdit>(lib.workspace.get());
  for (auto _ : state) {
    state.PauseTiming();
    t->DeleteSearchedRows(nullptr);
    std::vector<std::array<Bstr, 8>> texts;
    texts.reserve(rows.size());
    for (const PlainRow& r : rows)
      texts.push_back({Bstr(r.gfid), Bstr(r.creator), Bstr("12/27/2026 10:30:00 AM"), Bstr(r.editor),
                       Bstr("12/27/2026 10:30:00 AM"), Bstr(r.name), Bstr(r.alias), Bstr(r.description)});
    state.ResumeTiming();
    edit->StartEditing(VARIANT_FALSE);
    edit->StartEditOperation();
    ComPtr<ICursor> cursor;
    t->Insert(VARIANT_TRUE, cursor.put());
    for (const auto& row : texts) {
      ComPtr<IRowBuffer> buffer;
      t->CreateRowBuffer(buffer.put());
      for (int c = 0; c < 8; ++c) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = row[c].get();
        buffer->put_Value(index[c], v);
      }
      Variant oid;
      cursor->InsertRow(buffer.get(), oid.put());
    }
    cursor->Flush();
    edit->StopEditOperation();
    edit->StopEditing(VARIANT_TRUE);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// ---------------------------------------------------------------- full load

Library& loaded_library() {
  static Library lib = [] {
    Library l = make_library("load.mdb");
    ComPtr<CSampleItemManager> m = manager(l);
    fill(m.get(), kObjects);
    m->Store();
    return l;
  }();
  return lib;
}

void BM_Load(benchmark::State& state) {
  Library& lib = loaded_library();
  for (auto _ : state) {
    ComPtr<CSampleItemManager> m = manager(lib);
    if (FAILED(m->LoadAll()) || m->core().inspect().cache.size() != static_cast<std::size_t>(kObjects))
      state.SkipWithError("load failed");
    state.PauseTiming();
    m = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The stored rows through the platform's search cursor into plain structs
// (eight get_Value each): how much of the load is the geodatabase's.
void BM_PlatformSearch(benchmark::State& state) {
  Library& lib = loaded_library();
  LONG index[8];
  ComPtr<ITable> t = sample_table(lib, index);
  for (auto _ : state) {
    std::vector<std::array<Variant, 8>> out;
    ComPtr<ICursor> cursor;
    t->Search(nullptr, VARIANT_FALSE, cursor.put());
    for (;;) {
      ComPtr<IRow> row;
      if (cursor->NextRow(row.put()) != S_OK) break;
      std::array<Variant, 8>& values = out.emplace_back();
      for (int c = 0; c < 8; ++c) row->get_Value(index[c], values[c].put());
    }
    if (out.size() != static_cast<std::size_t>(kObjects)) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_PlainSelect(benchmark::State& state) {
  static bool filled = [] {
    benchmark::State* none = nullptr;
    (void)none;
    sqlite3* db = plain_db();
    sqlite3_exec(db, "DELETE FROM CKB_SAMPLE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CKB_SAMPLE (GFID, CREATOR, CREATION_DATE, EDITOR, LAST_MOD, NAME, ALIAS, "
                           "DESCRIPTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &s, nullptr);
    for (const PlainRow& r : plain_rows()) {
      const std::string* cols[] = {&r.gfid, &r.creator, &r.created, &r.editor,
                                   &r.last_mod, &r.name, &r.alias, &r.description};
      for (int c = 0; c < 8; ++c)
        sqlite3_bind_text(s, c + 1, cols[c]->data(), static_cast<int>(cols[c]->size()), nullptr);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return true;
  }();
  benchmark::DoNotOptimize(filled);
  sqlite3* db = plain_db();
  for (auto _ : state) {
    std::vector<PlainRow> out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT GFID, CREATOR, CREATION_DATE, EDITOR, LAST_MOD, NAME, ALIAS, DESCRIPTION "
                           "FROM CKB_SAMPLE", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      out.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7)});
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// ---------------------------------------------------------------- refresh

void BM_Refresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static std::map<int, Library> libs;
  auto it = libs.find(n);
  if (it == libs.end()) {
    Library l = make_library("refresh" + std::to_string(n) + ".mdb");
    ComPtr<CSampleItemManager> filler = manager(l);
    fill(filler.get(), n);
    filler->Store();
    it = libs.emplace(n, std::move(l)).first;
  }
  ComPtr<CSampleItemManager> m = manager(it->second);
  m->LoadAll();
  m->Refresh(VARIANT_FALSE);  // the first refresh may reload what the filler stamped
  for (auto _ : state)
    if (FAILED(m->Refresh(VARIANT_FALSE))) state.SkipWithError("Refresh failed");
  state.counters["cached"] = static_cast<double>(m->core().inspect().cache.size());
}

// One iteration per repetition (each is a whole commit or load).
void whole(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(drav::bench::repetitions())->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Store)->Apply(whole);
BENCHMARK(BM_PlainInsert)->Apply(whole);
BENCHMARK(BM_PlatformInsert)->Apply(whole);
BENCHMARK(BM_Load)->Apply(whole);
BENCHMARK(BM_PlatformSearch)->Apply(whole);
BENCHMARK(BM_PlainSelect)->Apply(whole);
BENCHMARK(BM_Refresh)
    ->Arg(1000)
    ->Arg(kObjects)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(drav::bench::pairs(200))
    ->Repetitions(drav::bench::repetitions())
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  // A fixed server clock: stamps of the same form on every run.
  static DATE clock = [] {
    SYSTEMTIME st{2026, 12, 0, 27, 10, 30, 0, 0};
    DATE d = 0;
    SystemTimeToVariantTime(&st, &d);
    return d;
  }();
  gdb::set_server_clock([] { return clock; });
  drav::bench::initialize_interleaved(argc, argv);
  plain_rows();  // built before anything is timed
  using drav::bench::median_name;
  const int reps = drav::bench::repetitions(), refreshes = drav::bench::pairs(200);
  auto whole_name = [&](const char* name) { return median_name(name, 1, reps, ""); };
  const std::string store = whole_name("BM_Store"), insert = whole_name("BM_PlainInsert"), load = whole_name("BM_Load"),
                    select = whole_name("BM_PlainSelect"), platform_insert = whole_name("BM_PlatformInsert"),
                    platform_search = whole_name("BM_PlatformSearch"),
                    refresh_many = median_name("BM_Refresh/" + std::to_string(kObjects), refreshes, reps, ""),
                    refresh_few = median_name("BM_Refresh/1000", refreshes, reps, "");
  drav::bench::RatioReporter reporter({
      {store.c_str(), insert.c_str(), "Store of 100,000 new objects / prepared INSERT loop", 2.0},
      {load.c_str(), select.c_str(), "full load of 100,000 objects / prepared SELECT loop", 2.0},
      // Not goals of this layer: the geodatabase's share of the two above.
      {platform_insert.c_str(), insert.c_str(), "(platform insert cursor alone / prepared INSERT loop)", 99.0},
      {platform_search.c_str(), select.c_str(), "(platform search cursor alone / prepared SELECT loop)", 99.0},
      {refresh_many.c_str(), refresh_few.c_str(), "Refresh, nothing changed: 100,000 / 1,000 cached objects", 1.5},
  });
  drav::bench::print_load("before");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  drav::bench::print_load("after");
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return reporter.status();
}
