// Where-clause rewriting against SQLite's own parser: 100,000 generated
// clauses of 5 to 20 tokens are parsed and normalised for a table ROADS, and
// the rewritten clauses are prepared by SQLite as
// "SELECT * FROM ROADS WHERE <clause>" on an in-memory table with those
// columns. Prints clauses per second of both and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "drav/core/sql_where_normalizer.h"
#include "orvane/com/ptr.h"

namespace {

constexpr int kClauses = 100000;

// Clauses of 5 to 20 tokens over a few columns: comparisons, LIKE, IN,
// BETWEEN, IS NULL, arithmetic, functions, AND/OR/NOT and parentheses.
std::vector<std::u16string> make_clauses() {
  std::mt19937 random(20261227);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* columns[] = {"NAME", "WIDTH", "LANES", "CODE", "KIND", "LENGTH"};
  const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
  auto predicate = [&](std::string& out, int& tokens) {
    const std::string c = columns[pick(6)];
    switch (pick(6)) {
      case 0: out += c + " " + ops[pick(6)] + " " + std::to_string(pick(1000)); tokens += 3; break;
      case 1: out += c + " LIKE 'M*" + std::to_string(pick(99)) + "?'"; tokens += 3; break;
      case 2: out += c + " IN (1, 2.5, 'a''b')"; tokens += 9; break;
      case 3: out += c + " BETWEEN 1 AND 20"; tokens += 5; break;
      case 4: out += c + " IS NOT NULL"; tokens += 4; break;
      default: out += "UPPER(" + c + ") = 'X' + 'Y'"; tokens += 8; break;
    }
  };
  std::vector<std::u16string> clauses;
  clauses.reserve(kClauses);
  while (static_cast<int>(clauses.size()) < kClauses) {
    std::string text;
    int tokens = 0;
    const int target = 5 + pick(16);
    bool open = false;
    predicate(text, tokens);
    while (tokens + 3 <= target) {
      text += pick(2) ? " AND " : " OR ";
      ++tokens;
      if (!open && pick(4) == 0) {
        text += "(";
        open = true;
        ++tokens;
      }
      if (pick(5) == 0) {
        text += "NOT ";
        ++tokens;
      }
      predicate(text, tokens);
    }
    if (open) {
      text += ")";
      ++tokens;
    }
    if (tokens < 5 || tokens > 20) continue;
    clauses.push_back(orvane::com::to_u16(text));
  }
  return clauses;
}

const std::vector<std::u16string>& clauses() {
  static const std::vector<std::u16string> all = make_clauses();
  return all;
}

// The clauses rewritten (plain dialect) and as SELECT statements.
const std::vector<std::string>& statements() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    out.reserve(kClauses);
    std::u16string rewritten;
    for (const auto& c : clauses()) {
      if (drav::core::rewrite_where_clause(c, u"", drav::core::SqlDialect::plain, u"ROADS", rewritten) != S_OK) {
        std::fprintf(stderr, "refused: %s\n", orvane::com::to_utf8(c).c_str());
        std::abort();
      }
      out.push_back("SELECT * FROM ROADS WHERE " + orvane::com::to_utf8(rewritten));
    }
    return out;
  }();
  return all;
}

double g_rewrite_per_second = 0;
double g_prepare_per_second = 0;

void BM_RewriteWhereClauses(benchmark::State& state) {
  const auto& input = clauses();
  std::u16string out;
  std::size_t done = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const auto& c : input) {
      const HRESULT hr = drav::core::rewrite_where_clause(c, u"", drav::core::SqlDialect::plain, u"ROADS", out);
      benchmark::DoNotOptimize(hr);
      benchmark::DoNotOptimize(out.data());
    }
    done += input.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_rewrite_per_second = done / seconds;
  state.SetItemsProcessed(static_cast<int64_t>(done));
}

void BM_SqlitePrepare(benchmark::State& state) {
  const auto& input = statements();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE TABLE ROADS (OBJECTID INTEGER PRIMARY KEY, NAME TEXT, WIDTH REAL, LANES INTEGER, CODE TEXT, "
               "KIND INTEGER, LENGTH REAL)",
               nullptr, nullptr, nullptr);
  std::size_t done = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const auto& sql : input) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
      }
      sqlite3_finalize(statement);
    }
    done += input.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_prepare_per_second = done / seconds;
  state.SetItemsProcessed(static_cast<int64_t>(done));
  sqlite3_close(db);
}

BENCHMARK(BM_RewriteWhereClauses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SqlitePrepare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  statements();  // build the input outside the timings
  benchmark::RunSpecifiedBenchmarks();
  if (g_rewrite_per_second > 0 && g_prepare_per_second > 0) {
    std::printf("where clauses parsed and normalised: %.0f per second\n", g_rewrite_per_second);
    std::printf("sqlite3_prepare_v2 of the rewritten clauses: %.0f per second\n", g_prepare_per_second);
    std::printf("ratio (rewrite / SQLite prepare): %.2f (above 1: faster than SQLite's prepare)\n",
                g_rewrite_per_second / g_prepare_per_second);
  }
  benchmark::Shutdown();
  return 0;
}
