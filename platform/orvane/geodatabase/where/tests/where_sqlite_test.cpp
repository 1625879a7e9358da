// Translated where clauses run on SQLite: they select the rows they mean,
// long IN lists included, dates compare as dates, LIKE follows the wildcards
// of the database kind, and both ways of binding IN lists agree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <set>

#include "orvane/geodatabase/where_sqlite.h"
#include "clause_cases.h"
#include "schema.h"

namespace where_test {
namespace {

// Each test gets its own in-memory database, filled in SetUp and dropped when TearDown closes it,
// so a table that one test adds, such as BIG, never reaches another. The tests hand a clause to
// select, which translates it, binds the values, runs the statement and returns the matching
// OBJECTIDs.
class WhereOnSqlite : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // D runs from midnight on 1 January to 13:45 on 2 January 2005 and LAST_MOD straddles the turn
    // of 2008, so a bound that is slightly off picks other rows. The NULLs in both columns must
    // fall out of any comparison.
    exec(R"(CREATE TABLE "ROADS" (OBJECTID INTEGER PRIMARY KEY, NAME TEXT, Width INTEGER, LEN REAL,
            D TEXT, LAST_MOD TEXT, GFID TEXT, FLAG INTEGER, "MY FIELD" TEXT, SHAPE BLOB);
            CREATE TABLE "Rivers" (ID INTEGER PRIMARY KEY, NAME TEXT, ROAD_ID INTEGER);
            INSERT INTO ROADS VALUES
              (1, 'Main', 3, 1.5, '2005-01-01 00:00:00', '2008-12-31 23:59:59', '{1}', 1, 'x', NULL),
              (2, 'O''Brien', 5, 2.5, '2005-01-02 00:00:00', '2009-01-01 00:00:00', '{2}', 0, NULL, x'00'),
              (3, '100%', 7, NULL, '2005-01-02 13:45:00', NULL, '{3}', NULL, 'y', NULL),
              (4, 'Mill', NULL, 4.0, NULL, '2007-06-30 12:00:00', '{4}', 1, NULL, NULL);
            INSERT INTO Rivers VALUES (10, 'Main', 1), (11, 'Avon', 3);)");
  }
  void TearDown() override { sqlite3_close(db_); }

  void exec(const char* sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }

  // Object IDs of the rows the clause selects.
  std::set<long long> select(std::string_view clause, const Options& options) {
    const Result r = translate(clause, options);
    EXPECT_TRUE(r.ok()) << clause << ": " << (r.error ? r.error->describe() : "");
    // ASSERT needs a void function, so a refused clause is reported by the EXPECT above and then
    // ends here with an empty set.
    if (!r.ok()) return {};
    std::string sql = R"(SELECT "ROADS"."OBJECTID" FROM "ROADS")";
    // A blank clause translates to empty SQL and then selects every row; WHERE with nothing in its
    // parentheses would be a syntax error.
    if (!r.sql.empty()) sql += " WHERE (" + r.sql + ")";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
    EXPECT_EQ(bind(st, r.parameters), SQLITE_OK);
    std::set<long long> ids;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) ids.insert(sqlite3_column_int64(st, 0));
    // The loop also stops on a run-time error, which SQLITE_DONE tells apart from the normal end
    // of the rows.
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return ids;
  }
  std::set<long long> select(std::string_view clause) { return select(clause, roads()); }

  sqlite3* db_ = nullptr;
};

using Ids = std::set<long long>;

TEST_F(WhereOnSqlite, ClausesSelectTheRowsTheyMean) {
  for (const auto& c : roads_clause_cases()) EXPECT_EQ(select(c.clause), c.ids) << c.clause;
}

TEST_F(WhereOnSqlite, EveryDateFormComparesAsADate) {
  // D is stored as 'YYYY-MM-DD HH:MM:SS' text, so literals must be bound in that same shape for
  // text order to be date order. Row 2 lies exactly on the bound, row 3 later that day, row 1 a
  // day before, and row 4 has no date.
  const char* forms[] = {
      "D >= #01-02-2005 00:00:00#",
      "D >= #1/2/2005#",
      "D >= date '2005-01-02'",
      "D >= DATE '2005-01-02 00:00:00'",
      "D >= date #2005-01-02#",
      "D >= TO_DATE('2005-01-02 00:00:00', 'YYYY-MM-DD HH24:MI:SS')",
      "D >= '2005-01-02'",
      "'2005-01-02T00:00:00' <= D",
  };
  for (const char* f : forms) EXPECT_EQ(select(f), (Ids{2, 3})) << f;
  // A date without a time means midnight, so row 3, at 13:45 on that day, is not equal to it.
  EXPECT_EQ(select("D = #01-02-2005#"), (Ids{2}));
  EXPECT_EQ(select("D BETWEEN '2005-01-02' AND #01-02-2005 13:45:00#"), (Ids{2, 3}));
  EXPECT_EQ(select("LAST_MOD > '2008-12-31 23:59:58' AND LAST_MOD < #1/1/2009 00:00:01#"), (Ids{1, 2}));
  // '2005-1-1' finds the stored '2005-01-01 00:00:00' only once month and day are padded and the
  // time is added.
  EXPECT_EQ(select("D IN ('2005-1-1', #01-02-2005 13:45:00#)"), (Ids{1, 3}));
}

TEST_F(WhereOnSqlite, LikeFollowsTheWildcardsOfTheDatabaseKind) {
  const Options access = roads(Wildcards::access());
  EXPECT_EQ(select("NAME LIKE 'M*'", access), (Ids{1, 4}));
  EXPECT_EQ(select("NAME LIKE 'M?in'", access), (Ids{1}));
  EXPECT_EQ(select("NAME LIKE '*%'", access), (Ids{3}));   // % is an ordinary character there
  EXPECT_EQ(select("NAME LIKE 'M%'", access), (Ids{}));
  EXPECT_EQ(select("NAME LIKE 'M%'"), (Ids{1, 4}));
  EXPECT_EQ(select("NAME LIKE 'M*'"), (Ids{}));            // * is an ordinary character here
  EXPECT_EQ(select("NAME LIKE '%!%' ESCAPE '!'"), (Ids{3}));
  EXPECT_EQ(select("NAME NOT LIKE '_ain'"), (Ids{2, 3, 4}));
}

// Long IN lists, bound either one value each or as one JSON array: same rows.
TEST_F(WhereOnSqlite, LongInListsSelectTheSameRowsEitherWay) {
  exec("CREATE TABLE BIG (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, N INTEGER, R REAL)");
  // Row 3 holds {00000003}, 3 and 1.5, and so on for each i, so the expected counts follow by
  // arithmetic.
  exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
       "INSERT INTO BIG SELECT i, printf('{%08d}', i), i, i * 0.5 FROM c");
  Options o;
  o.sources.push_back(Source{{"BIG"}, "BIG",
                             fields({{"OBJECTID", FieldType::OID}, {"GFID", FieldType::Guid},
                                     {"N", FieldType::Integer}, {"R", FieldType::Double}})});
  // max_list is the longest list bound one value each; a longer one becomes a JSON array. The
  // lambda changes the shared options, so each call sets the limit anew.
  auto count = [&](const std::string& clause, std::size_t max_list) {
    o.max_list_parameters = max_list;
    const Result r = translate(std::string_view(clause), o);
    EXPECT_TRUE(r.ok()) << (r.error ? r.error->describe() : "");
    const std::string sql = "SELECT count(*) FROM BIG WHERE " + r.sql;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    EXPECT_EQ(bind(st, r.parameters), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const long long n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
  };
  // 50000 values exceed the 32766 parameters a statement can take, so that size runs only as an
  // array.
  for (const int items : {5000, 50000}) {
    std::string gfids = "GFID IN (";
    std::string numbers = "N NOT IN (";
    for (int i = 0; i < items; ++i) {
      char buf[32];
      // At 50000 items the last id is 99999, still within the table's 100000 rows, so each listed
      // value matches exactly one row.
      std::snprintf(buf, sizeof buf, "%s'{%08d}'", i ? ", " : "", 2 * i + 1);  // odd ids only
      gfids += buf;
      numbers += (i ? ", " : "") + std::to_string(2 * i + 1);
    }
    gfids += ")";
    numbers += ")";
    // Processor time, so that a machine busy with other work does not fail
    // the bound.
    const std::clock_t start = std::clock();
    EXPECT_EQ(count(gfids, 1000), items) << items;  // one JSON array
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 2.0);
    EXPECT_EQ(count(numbers, 1000), 100000 - items) << items;
    if (items <= 30000) {  // one parameter each while the statement can take them
      // A list exactly as long as the limit is still bound one value each.
      EXPECT_EQ(count(gfids, items), items);
      EXPECT_EQ(count(numbers, items), 100000 - items);
    }
  }
  // Reals, NULL and the text affinity of a column agree between both forms.
  for (const char* clause : {"R IN (0.5, 1.0, 2, NULL)", "N NOT IN (1, NULL)", "GFID IN (1, '{00000002}')",
                             "N IN ('3', 4.0)"}) {
    EXPECT_EQ(count(clause, 0), count(clause, 100)) << clause;
  }
  // R is 0.5, 1.0 and 2 in rows 1, 2 and 4; the NULL matches nothing.
  EXPECT_EQ(count("R IN (0.5, 1.0, 2, NULL)", 0), 3);
  // NOT IN a list with NULL is never true: for N = 1 it is false, for the other rows unknown.
  EXPECT_EQ(count("N NOT IN (1, NULL)", 0), 0);
}

}  // namespace
}  // namespace where_test
