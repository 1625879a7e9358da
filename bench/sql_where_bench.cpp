// Where-clause rewriting against SQLite's own parser: 100,000 generated
// clauses of 5 to 20 tokens over a mix of comparisons, LIKE, IN lists,
// BETWEEN, IS NULL, functions, date literals, quoted names and sub-selects
// are parsed and normalised for a table ROADS; the baseline is
// sqlite3_prepare_v2 of the same clauses (as SQLite reads them: the KDX
// dialect's rewriting, whose date literals are plain quoted texts) under a
// one-column select, "SELECT OBJECTID FROM ROADS WHERE <clause>", on an
// in-memory table with those columns.
//
// A second pair sets the clauses that hold a date literal against the same
// clauses with each date literal replaced by a number: what the date
// pre-pass costs; a third benchmark times that pair in alternation, a few
// hundred clauses at a time (paired.h).
//
// Every benchmark repeats five times, the repetitions run interleaved in
// random order, and the ratios printed are those of the medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brief.h"
#include "drav/core/sql_where_normalizer.h"
#include "orvane/com/ptr.h"
#include "interleaved.h"
#include "paired.h"
#include "ratio_reporter.h"

namespace {

// 100,000; fewer in a brief run (brief.h).
const int kClauses = drav::bench::sized(100000, 5000);

struct Clause {
  std::u16string text;        // as a client writes it
  std::u16string without;     // the same with every date literal replaced by a number
  bool has_date = false;
};

// Clauses of 5 to 20 tokens over a few columns: comparisons, LIKE, IN lists,
// BETWEEN, IS NULL, arithmetic, functions, date literals, quoted names,
// sub-selects, AND/OR/NOT and parentheses.
std::vector<Clause> make_clauses() {
  std::mt19937 random(20261227);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* columns[] = {"NAME", "WIDTH", "LANES", "CODE", "KIND", "LENGTH"};
  const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
  auto predicate = [&](std::string& out, std::string& plain, int& tokens, bool& dated) {
    const std::string c = columns[pick(6)];
    std::string p;
    switch (pick(9)) {
      case 0: p = c + " " + ops[pick(6)] + " " + std::to_string(pick(1000)); tokens += 3; break;
      case 1: p = c + " LIKE 'M*" + std::to_string(pick(99)) + "?'"; tokens += 3; break;
      case 2: p = c + " IN (1, 2.5, 'a''b')"; tokens += 9; break;
      case 3: p = c + " BETWEEN 1 AND 20"; tokens += 5; break;
      case 4: p = c + " IS NOT NULL"; tokens += 4; break;
      case 5: p = "UPPER(" + c + ") = 'X' + 'Y'"; tokens += 8; break;
      case 6: {
        const std::string day = std::to_string(10 + pick(18));
        out += "BUILT " + std::string(ops[pick(6)]) + " date '2005-01-" + day + "'";
        plain += "BUILT > 200501" + day;
        tokens += 4;
        dated = true;
        return;
      }
      case 7: p = "\"" + c + "\" " + ops[pick(6)] + " " + std::to_string(pick(1000)); tokens += 3; break;
      default: p = "EXISTS (SELECT CODE FROM ROADS WHERE LANES > " + std::to_string(pick(9)) + ")"; tokens += 10; break;
    }
    out += p;
    plain += p;
  };
  std::vector<Clause> clauses;
  clauses.reserve(kClauses);
  while (static_cast<int>(clauses.size()) < kClauses) {
    std::string text, plain;
    int tokens = 0;
    bool dated = false;
    const int target = 5 + pick(16);
    bool open = false;
    predicate(text, plain, tokens, dated);
    while (tokens + 3 <= target) {
      const char* joint = pick(2) ? " AND " : " OR ";
      text += joint;
      plain += joint;
      ++tokens;
      if (!open && pick(4) == 0) {
        text += "(";
        plain += "(";
        open = true;
        ++tokens;
      }
      if (pick(5) == 0) {
        text += "NOT ";
        plain += "NOT ";
        ++tokens;
      }
      predicate(text, plain, tokens, dated);
    }
    if (open) {
      text += ")";
      plain += ")";
      ++tokens;
    }
    if (tokens < 5 || tokens > 20) continue;
    clauses.push_back({orvane::com::to_u16(text), orvane::com::to_u16(plain), dated});
  }
  return clauses;
}

const std::vector<Clause>& clauses() {
  static const std::vector<Clause> all = make_clauses();
  return all;
}

std::vector<std::u16string> pick_texts(bool dated_only, bool without_dates) {
  std::vector<std::u16string> out;
  for (const Clause& c : clauses())
    if (!dated_only || c.has_date) out.push_back(without_dates ? c.without : c.text);
  return out;
}

const std::vector<std::u16string>& all_texts() {
  static const auto v = pick_texts(false, false);
  return v;
}
const std::vector<std::u16string>& dated_texts() {
  static const auto v = pick_texts(true, false);
  return v;
}
const std::vector<std::u16string>& undated_twins() {
  static const auto v = pick_texts(true, true);
  return v;
}

// The clauses as SQLite reads them, each under a one-column select.
const std::vector<std::string>& statements() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    out.reserve(kClauses);
    std::u16string rewritten;
    for (const auto& c : all_texts()) {
      if (drav::core::rewrite_where_clause(c, u"", drav::core::SqlDialect::kdx, u"ROADS", rewritten) != S_OK) {
        std::fprintf(stderr, "refused: %s\n", orvane::com::to_utf8(c).c_str());
        std::abort();
      }
      out.push_back("SELECT OBJECTID FROM ROADS WHERE " + orvane::com::to_utf8(rewritten));
    }
    return out;
  }();
  return all;
}

// One clause as the benchmarks rewrite it (plain dialect, table ROADS);
// false when it was refused.
bool rewrite(const std::u16string& clause, std::u16string& out) {
  const bool accepted =
      drav::core::rewrite_where_clause(clause, u"", drav::core::SqlDialect::plain, u"ROADS", out) == S_OK;
  benchmark::DoNotOptimize(out.data());
  return accepted;
}

void rewrite_all(benchmark::State& state, const std::vector<std::u16string>& input) {
  std::u16string out;
  for (auto _ : state) {
    for (const auto& c : input) {
      if (!rewrite(c, out)) {
        state.SkipWithError("a clause was refused");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_RewriteWhereClauses(benchmark::State& state) { rewrite_all(state, all_texts()); }
void BM_RewriteWithDateLiterals(benchmark::State& state) { rewrite_all(state, dated_texts()); }
void BM_RewriteSameWithoutDates(benchmark::State& state) { rewrite_all(state, undated_twins()); }

// The clauses with date literals against their twins without, timed in
// pairs of a few hundred clauses each (paired.h): the line the goal is read
// from, as the two benchmarks above run seconds apart.
void BM_DateLiteralsInPairs(benchmark::State& state) {
  const auto& dated = dated_texts();
  const auto& twins = undated_twins();
  constexpr std::size_t kPair = 256;
  drav::bench::PairedTimer timer;
  std::u16string out;
  bool refused = false;
  auto rewrite_range = [&](const std::vector<std::u16string>& input, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) refused |= !rewrite(input[i], out);
  };
  for (auto _ : state) {
    for (std::size_t from = 0; from < dated.size(); from += kPair) {
      const std::size_t to = std::min(from + kPair, dated.size());
      timer.run([&] { rewrite_range(dated, from, to); }, [&] { rewrite_range(twins, from, to); });
    }
  }
  if (refused) state.SkipWithError("a clause was refused");
  timer.report(state);
}

void BM_SqlitePrepare(benchmark::State& state) {
  const auto& input = statements();
  sqlite3* db = nullptr;
  sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE ROADS (OBJECTID INTEGER PRIMARY KEY, NAME TEXT, WIDTH REAL, LANES INTEGER, CODE TEXT, "
               "KIND INTEGER, LENGTH REAL, BUILT DATETIME)",
               nullptr, nullptr, nullptr);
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
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  sqlite3_close(db);
}

// Five passes over the clauses in each repetition, so that a repetition
// lasts some hundreds of milliseconds and a moment's stall of the machine
// weighs no more in it.
void settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_RewriteWhereClauses)->Apply(settings);
BENCHMARK(BM_SqlitePrepare)->Apply(settings);
BENCHMARK(BM_RewriteWithDateLiterals)->Apply(settings);
BENCHMARK(BM_RewriteSameWithoutDates)->Apply(settings);
BENCHMARK(BM_DateLiteralsInPairs)->Apply(settings);

}  // namespace

int main(int argc, char** argv) {
  drav::bench::initialize_interleaved(argc, argv);
  statements();  // the input is built outside the timings
  dated_texts();
  undated_twins();
  std::printf("%zu clauses, %zu of them with a date literal\n", all_texts().size(), dated_texts().size());
  drav::bench::RatioReporter reporter({
      {"BM_RewriteWhereClauses/iterations:5/repeats:5_median", "BM_SqlitePrepare/iterations:5/repeats:5_median",
       "parse and normalise / sqlite3_prepare_v2 of the clause (medians):"},
      {"BM_RewriteWithDateLiterals/iterations:5/repeats:5_median",
       "BM_RewriteSameWithoutDates/iterations:5/repeats:5_median",
       "clauses with date literals / the same without (medians):"},
      {"BM_DateLiteralsInPairs/iterations:5/repeats:5_median", nullptr,
       "the same, timed in pairs (median):"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
