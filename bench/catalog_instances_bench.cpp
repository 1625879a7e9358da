// Catalog entries on a product library, as a client reaches it
// (product_library.h), timed in pairs (paired.h):
//   - 10,000 instances created under one product and stored, until the
//     library is closed, against a plain SQLite loop writing as many rows
//     into a table made by the instance table's own statements (its columns,
//     constraints and indexes), 16 rows to an INSERT, in one transaction on
//     a write-ahead log, until its connection is closed (goal: within 2
//     times);
//   - 1,000 lookups of products by path ("S::TOPO::Se::P<n>", depth 4) in a
//     library just opened that holds 100,000 products, against the same
//     number in one that holds 1,000: cold, the catalog's first lookups
//     (goal: within 1.2 times), and warm, looked up again (keep 1.0).
// Opening the libraries is outside the times. Each store starts from a copy
// of a library made once (its file closed), so that every one finds the
// same tables.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "product_library.h"
#include "ratio_reporter.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace {

using namespace drav::bench;
namespace fs = std::filesystem;

constexpr const char* kProduct = "S::TOPO::Se::P";
constexpr const char* kInstanceTable = "PCAT_TOPO_INSTANCE";
constexpr int kBatch = 16;

int instances() { return sized(10000, 200); }

void remove_database(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
}

// ---------------------------------------------------------------- create and store

const std::string& template_library() {
  static std::string path = [] {
    std::string made = create_library("instances-template");
    if (!made.empty() && !add_catalog_path(made, {"S", "TOPO", "Se", "P"})) made.clear();
    return made;
  }();
  return path;
}

std::string fresh_copy(const std::string& name) {
  const std::string path = Components::get().folder() + "/" + name + ".mdb";
  remove_database(path);
  std::error_code ec;
  fs::copy_file(template_library(), path, ec);
  return ec ? std::string() : path;
}

// The plain side: the instance table's statements, and for each column its
// name and declared type, read from the template library.
struct PlainTable {
  std::vector<std::string> statements;
  std::vector<std::pair<std::string, std::string>> columns;  // not OBJECTID
};

const PlainTable& plain_table() {
  static PlainTable t = [] {
    PlainTable out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(template_library().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                         "ORDER BY type = 'table' DESC",
                         -1, &s, nullptr);
      sqlite3_bind_text(s, 1, kInstanceTable, -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW)
        out.statements.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      sqlite3_finalize(s);
      sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(") + kInstanceTable + ")").c_str(), -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        const unsigned char* type = sqlite3_column_text(s, 2);
        if (name != "OBJECTID") out.columns.emplace_back(name, type ? reinterpret_cast<const char*>(type) : "");
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
  }();
  return t;
}

// A value of each column for row `r` as UTF-8 text (null where empty): the
// texts and numbers a new instance holds, prepared before the time starts.
struct PlainRows {
  std::vector<std::string> values;  // rows * columns
  std::vector<char> kinds;          // per column: 't' text, 'i' integer, 'r' real, 'n' null
};

const PlainRows& plain_rows() {
  static PlainRows rows = [] {
    PlainRows out;
    const auto& columns = plain_table().columns;
    for (const auto& [name, type] : columns) {
      std::string t;
      for (char c : type) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.kinds.push_back(t.find("INT") != std::string::npos                                             ? 'i'
                          : t.find("DOUBLE") != std::string::npos || t.find("REAL") != std::string::npos ? 'r'
                          : t.find("BLOB") != std::string::npos || t.find("GEOM") != std::string::npos   ? 'n'
                                                                                                         : 't');
    }
    for (int r = 0; r < instances(); ++r)
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string& name = columns[c].first;
        char buf[64];
        if (out.kinds[c] == 'i' || out.kinds[c] == 'r')
          out.values.emplace_back(name == "ACTIVE" ? "1" : "0");
        else if (name == "NAME")
          out.values.push_back("instance " + std::to_string(r));
        else if (name.ends_with("ID")) {
          std::snprintf(buf, sizeof buf, "{%08X-1234-4000-8000-%012zX}", r, c);
          out.values.emplace_back(buf);
        } else if (name.find("DATE") != std::string::npos || name == "LAST_MOD")
          out.values.emplace_back("2026-05-01T10:20:30.000Z");
        else if (name == "CREATOR" || name == "EDITOR")
          out.values.emplace_back("bench");
        else
          out.values.emplace_back("");
      }
    return out;
  }();
  return rows;
}

// A new plain database with the instance table, open; untimed.
sqlite3* plain_create(const std::string& path) {
  remove_database(path);
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  for (const std::string& sql : plain_table().statements) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  return db;
}

// The rows in one transaction, 16 to an INSERT, until `db` is closed.
bool plain_store(sqlite3* db, int n) {
  const auto& columns = plain_table().columns;
  const PlainRows& rows = plain_rows();
  const std::size_t width = columns.size();
  auto prepare = [&](int count) {
    std::string sql = std::string("INSERT INTO ") + kInstanceTable + " (";
    for (std::size_t c = 0; c < width; ++c) sql += (c ? ", " : "") + columns[c].first;
    sql += ") VALUES ";
    for (int r = 0; r < count; ++r) {
      sql += r ? ", (" : "(";
      for (std::size_t c = 0; c < width; ++c) sql += c ? ", ?" : "?";
      sql += ")";
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return s;
  };
  sqlite3_stmt* many = prepare(kBatch);
  sqlite3_stmt* one = prepare(1);
  bool ok = many && one && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (int r = 0; r < n && ok;) {
    const int count = n - r >= kBatch ? kBatch : 1;
    sqlite3_stmt* s = count == kBatch ? many : one;
    for (int k = 0; k < count; ++k, ++r)
      for (std::size_t c = 0; c < width; ++c) {
        const int at = static_cast<int>(k * width + c + 1);
        const std::string& v = rows.values[static_cast<std::size_t>(r) * width + c];
        switch (rows.kinds[c]) {
          case 'i': sqlite3_bind_int64(s, at, std::stoll(v)); break;
          case 'r': sqlite3_bind_double(s, at, std::stod(v)); break;
          case 'n': sqlite3_bind_null(s, at); break;
          default: sqlite3_bind_text(s, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
      }
    ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  sqlite3_finalize(many);
  sqlite3_finalize(one);
  ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  return sqlite3_close(db) == SQLITE_OK && ok;
}

HRESULT ours_store(OpenLibrary& lib, IPCatProduct* product, const std::vector<Bstr>& names) {
  const Bstr empty(u"");
  for (const Bstr& name : names) {
    ComPtr<IPCatInstance> instance;
    if (HRESULT hr =
            product->CreatePCatInstance(name, empty, VARIANT_TRUE, 0.0, nullptr, nullptr, nullptr, instance.put());
        FAILED(hr))
      return hr;
  }
  if (HRESULT hr = lib.store(); FAILED(hr)) return hr;
  return lib.close();
}

void BM_InstancesStoredInPairs(benchmark::State& state) {
  static const std::vector<Bstr> names = [] {
    std::vector<Bstr> out;
    for (int i = 0; i < instances(); ++i) out.emplace_back("instance " + std::to_string(i));
    return out;
  }();
  if (plain_table().statements.empty()) return state.SkipWithError("the instance table cannot be read");
  plain_rows();
  const std::string plain_path = Components::get().folder() + "/plain-instances.sqlite";
  PairedTimer timer;
  for (auto _ : state) {
    const std::string path = fresh_copy("instances");
    OpenLibrary lib(path);
    ComPtr<IPCatProduct> product = lib.entry_as<IPCatProduct>(kProduct);
    sqlite3* db = plain_create(plain_path);
    if (!lib.ok() || !product || !db) return state.SkipWithError("a side cannot be opened");
    HRESULT ours_hr = E_FAIL;
    bool plain_ok = false;
    timer.run(
        [&] {
          ours_hr = ours_store(lib, product.get(), names);
          product = nullptr;
        },
        [&] { plain_ok = plain_store(db, instances()); });
    if (FAILED(ours_hr) || !plain_ok) return state.SkipWithError("a store failed");
    if (!closed(path)) return state.SkipWithError("the library was not closed");
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * instances());
}

// ---------------------------------------------------------------- lookups by path

int large_count() { return sized(100000, 2000); }
int lookups() { return sized(1000, 100); }

std::string product_name(int i) { return "P" + std::to_string(i); }

// A library holding `n` products under S::TOPO::Se, made once.
const std::string& products_library(int n) {
  static std::map<int, std::string> made;
  std::string& path = made[n];
  if (!path.empty()) return path;
  path = create_library("products-" + std::to_string(n));
  if (path.empty() || !add_catalog_path(path, {"S", "TOPO", "Se"})) return path = {};
  OpenLibrary lib(path);
  ComPtr<IPCatSeries> series = lib.entry_as<IPCatSeries>("S::TOPO::Se");
  if (!lib.ok() || !series) return path = {};
  const Bstr empty(u"");
  for (int i = 0; i < n; ++i) {
    ComPtr<IPCatProduct> p;
    if (FAILED(series->CreateProduct(Bstr(product_name(i)), empty, VARIANT_TRUE, empty, empty, empty, nullptr, nullptr,
                                     p.put())))
      return path = {};
  }
  series = nullptr;
  if (FAILED(lib.store()) || FAILED(lib.close())) path.clear();
  return path;
}

// The paths looked up: spread over the library's products.
std::vector<Bstr> paths_in(int n) {
  std::vector<Bstr> out;
  const int step = n / lookups();
  for (int i = 0; i < lookups(); ++i) out.emplace_back(std::string("S::TOPO::Se::") + product_name(i * step));
  return out;
}

void look_up(const OpenLibrary& lib, const std::vector<Bstr>& paths, std::size_t& found) {
  for (const Bstr& path : paths) {
    ComPtr<IPCatEntry> e;
    if (lib.catalog()->GetPCatEntryByPath(path, e.put()) == S_OK && e) ++found;
  }
}

// Cold: each pair in libraries just opened; warm: in libraries whose
// catalog has looked the same paths up before.
void lookups_in_pairs(benchmark::State& state, bool warm) {
  const std::string& large = products_library(large_count());
  const std::string& small = products_library(lookups());
  if (large.empty() || small.empty()) return state.SkipWithError("the libraries cannot be made");
  const std::vector<Bstr> in_large = paths_in(large_count()), in_small = paths_in(lookups());
  PairedTimer timer;
  std::size_t found = 0, wanted = 0;
  std::unique_ptr<OpenLibrary> large_lib, small_lib;
  for (auto _ : state) {
    if (!warm || !large_lib) {
      large_lib = std::make_unique<OpenLibrary>(large);
      small_lib = std::make_unique<OpenLibrary>(small);
      if (!large_lib->ok() || !small_lib->ok()) return state.SkipWithError("a library cannot be opened");
      if (warm) {
        std::size_t seen = 0;
        look_up(*large_lib, in_large, seen);
        look_up(*small_lib, in_small, seen);
      }
    }
    timer.run([&] { look_up(*large_lib, in_large, found); }, [&] { look_up(*small_lib, in_small, found); });
    wanted += in_large.size() + in_small.size();
  }
  if (found != wanted) return state.SkipWithError("a path was not found");
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * lookups());
}

void BM_ColdLookupsInPairs(benchmark::State& state) { lookups_in_pairs(state, false); }
void BM_WarmLookupsInPairs(benchmark::State& state) { lookups_in_pairs(state, true); }

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  if (!Components::get().ok() || template_library().empty()) return 1;
  initialize_interleaved(argc, argv);
  const int reps = repetitions(), store_pairs = pairs(2), cold_pairs = pairs(2), warm_pairs = pairs(20);
  auto add = [&](const char* name, void (*fn)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(reps)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    return median_name(name, iterations, reps);
  };
  const std::string store = add("BM_InstancesStoredInPairs", BM_InstancesStoredInPairs, store_pairs),
                    cold = add("BM_ColdLookupsInPairs", BM_ColdLookupsInPairs, cold_pairs),
                    warm = add("BM_WarmLookupsInPairs", BM_WarmLookupsInPairs, warm_pairs);
  const std::string n = std::to_string(instances()), k = std::to_string(lookups()), big = std::to_string(large_count());
  const std::string l1 = n + " instances stored until closed / 16-row INSERTs, one transaction (medians):",
                    l2 = k + " cold path lookups among " + big + " / among " + k + " (medians):",
                    l3 = "the same, warm (medians):";
  RatioReporter reporter({{store.c_str(), nullptr, l1.c_str(), 2.0},
                          {cold.c_str(), nullptr, l2.c_str(), 1.2},
                          {warm.c_str(), nullptr, l3.c_str(), 1.0}});
  print_load("before");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_load("after");
  benchmark::Shutdown();
  return reporter.status();
}
