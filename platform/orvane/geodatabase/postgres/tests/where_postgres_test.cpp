// Translated where clauses run on PostgreSQL: the clauses of the SQLite
// tests select the same rows, every value bound as a `$n` parameter, flag
// columns and literal-only expressions typed, long IN lists as one array.
#include <gtest/gtest.h>

#include <set>

#include "orvane/geodatabase/where_postgres.h"
#include "clause_cases.h"
#include "pg_fixture.h"
#include "schema.h"

namespace {

using namespace where_test;
using Ids = std::set<long long>;

class WhereOnPostgres : public pgtest::PgTest {
 protected:
  void SetUp() override {
    pgtest::PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    conn_->exec(R"(CREATE TABLE "ROADS" ("OBJECTID" integer PRIMARY KEY, "NAME" text, "Width" integer,
                   "LEN" double precision, "D" timestamp, "LAST_MOD" timestamp, "GFID" text, "FLAG" smallint,
                   "MY FIELD" text, "SHAPE" bytea))");
    conn_->exec(R"(CREATE TABLE "Rivers" ("ID" integer PRIMARY KEY, "NAME" text, "ROAD_ID" integer))");
    conn_->exec(R"(INSERT INTO "ROADS" VALUES
              (1, 'Main', 3, 1.5, '2005-01-01 00:00:00', '2008-12-31 23:59:59', '{1}', 1, 'x', NULL),
              (2, 'O''Brien', 5, 2.5, '2005-01-02 00:00:00', '2009-01-01 00:00:00', '{2}', 0, NULL, '\x00'),
              (3, '100%', 7, NULL, '2005-01-02 13:45:00', NULL, '{3}', NULL, 'y', NULL),
              (4, 'Mill', NULL, 4.0, NULL, '2007-06-30 12:00:00', '{4}', 1, NULL, NULL))");
    conn_->exec(R"(INSERT INTO "Rivers" VALUES (10, 'Main', 1), (11, 'Avon', 3))");
  }

  // Object IDs of the rows the clause selects, with one parameter of the
  // statement's own before the clause's.
  Ids select(std::string_view clause, Options o) {
    o.dialect = Dialect::postgres;
    o.first_parameter = 2;
    const Result r = translate(clause, o);
    EXPECT_TRUE(r.ok()) << clause << ": " << (r.error ? r.error->describe() : "");
    if (!r.ok()) return {};
    std::string sql = R"(SELECT "ROADS"."OBJECTID" FROM "ROADS" WHERE "OBJECTID" > $1::integer)";
    if (!r.sql.empty()) sql += " AND (" + r.sql + ")";
    auto params = parameter_texts(r.parameters);
    params.insert(params.begin(), std::string("0"));
    Ids ids;
    try {
      auto res = conn_->exec(sql, params);
      for (int i = 0; i < res.rows(); ++i) ids.insert(std::stoll(res.text(i, 0)));
    } catch (const std::exception& e) {
      ADD_FAILURE() << clause << " -> " << sql << ": " << e.what();
    }
    return ids;
  }
  Ids select(std::string_view clause) { return select(clause, roads()); }
};

TEST_F(WhereOnPostgres, ClausesSelectTheRowsTheyMean) {
  for (const auto& c : roads_clause_cases()) EXPECT_EQ(select(c.clause), c.ids) << c.clause;
  // What PostgreSQL's typing and syntax add: literal-only arithmetic, a
  // quoted statement separator, LIKE escapes and dates against timestamps.
  const ClauseCase more[] = {
      {"NAME = ''';DROP TABLE ROADS;--'", {}},
      {"1 + 1 = 2 AND OBJECTID = 1", {1}},
      {"2.5 * 2 > WIDTH", {1}},
      {"NAME LIKE 'M%'", {1, 4}},
      {"NAME LIKE '%!%' ESCAPE '!'", {3}},
      {"NAME LIKE '100%'", {3}},
      {"NAME NOT LIKE '_ain'", {2, 3, 4}},
      {"D >= #1/2/2005#", {2, 3}},
      {"D >= '2005-01-02'", {2, 3}},
      {"D BETWEEN '2005-01-02' AND #01-02-2005 13:45:00#", {2, 3}},
  };
  for (const auto& c : more) EXPECT_EQ(select(c.clause), c.ids) << c.clause;
  // The table is still there after the quoted statement separator.
  EXPECT_EQ(conn_->exec(R"(SELECT count(*) FROM "ROADS")").text(0, 0), "4");
}

// A long list is one array parameter; it selects what one parameter per
// item selects, NULL items and quotes in texts included.
TEST_F(WhereOnPostgres, LongInListsSelectTheSameRowsEitherWay) {
  for (const char* clause :
       {"GFID IN ('{1}', '{3}', 'a\"b\\\\c', NULL)", "WIDTH NOT IN (3, 5)", "WIDTH NOT IN (3, NULL)",
        "LEN IN (1.5, 4, 2.5)", "D IN ('2005-1-1', #01-02-2005 13:45:00#)"}) {
    Options one_each = roads(), array = roads();
    array.max_list_parameters = 0;
    EXPECT_EQ(select(clause, array), select(clause, one_each)) << clause;
    Result r = translate(std::string_view(clause), [&] {
      Options o = array;
      o.dialect = Dialect::postgres;
      return o;
    }());
    EXPECT_EQ(r.parameters.size(), 1u) << clause;
  }
  EXPECT_EQ(select("WIDTH NOT IN (3, 5)", [] {
              Options o = roads();
              o.max_list_parameters = 0;
              return o;
            }()),
            (Ids{3}));
}

}  // namespace
