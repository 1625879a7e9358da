// A where clause with a list of 5,000 GUID texts, as the file store and the
// catalog write them: the geodatabase's translator (which packs the list
// into one bound array) against SQLite's prepare of the same clause under
// "SELECT OBJECTID FROM ROADS WHERE <clause>", on an in-memory table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "orvane/geodatabase/where.h"
#include "ratio_reporter.h"

namespace {

namespace where = orvane::gdb::where;

const std::string& clause() {
  static const std::string text = [] {
    std::string c = "GFID IN (";
    for (int i = 0; i < 5000; ++i) c += (i ? ", '{" : "'{") + std::string("0000000") + std::to_string(i) + "-O''B}'";
    return c + ")";
  }();
  return text;
}

void BM_TranslateGfidList(benchmark::State& state) {
  where::Options o;
  o.sources.push_back(where::Source{{"ROADS"}, "ROADS", [](std::string_view name) {
                                      if (name == "GFID") return where::Field{true, "GFID", where::FieldType::Guid};
                                      return where::Field{};
                                    }});
  for (auto _ : state) {
    where::Result r = where::translate(std::string_view(clause()), o);
    if (!r.ok()) state.SkipWithError("the clause was refused");
    benchmark::DoNotOptimize(r);
  }
}

void BM_SqlitePrepareGfidList(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE ROADS (OBJECTID INTEGER PRIMARY KEY, GFID TEXT)", nullptr, nullptr, nullptr);
  const std::string sql = "SELECT OBJECTID FROM ROADS WHERE " + clause();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
      state.SkipWithError("SQLite refused the clause");
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

BENCHMARK(BM_TranslateGfidList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SqlitePrepareGfidList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  drav::bench::RatioReporter reporter(
      {{"BM_TranslateGfidList/repeats:5_median", "BM_SqlitePrepareGfidList/repeats:5_median",
        "5,000 GUIDs in a list / SQLite's prepare", 1.5}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
