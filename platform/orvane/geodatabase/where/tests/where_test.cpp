// Translation of where clauses into SQLite SQL and PostgreSQL SQL: accepted
// clauses with their SQL and bound values, refused clauses with their
// messages and positions.
#include <gtest/gtest.h>

#include "output_check.h"
#include "schema.h"

namespace where_test {
namespace {

using Values = std::vector<Value>;
// NULL among the expected values: it is bound as a parameter like other literals and not written
// into the SQL.
const Value null_value = std::monostate{};

// One clause with the exact SQL and the values expected for it. The values stand in the order of
// their ? marks, and wildcards picks how the clause's LIKE patterns are read.
struct Accepted {
  const char* clause;
  const char* sql;
  Values params;
  Wildcards wildcards = Wildcards::standard();
};

// GoogleTest finds this overload through the namespace of Accepted and shows a failing case by its
// clause; without it the struct would be printed as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.clause; }

class AcceptedClause : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedClause, TranslatesToBoundSql) {
  const Accepted& c = GetParam();
  const Result r = translate(std::string_view(c.clause), roads(c.wildcards));
  // Fatal, because the checks below have no meaning for a refused clause; describe() is reached
  // only on failure.
  ASSERT_TRUE(r.ok()) << r.error->describe();
  EXPECT_EQ(r.sql, c.sql);
  EXPECT_EQ(r.parameters, c.params);
  EXPECT_EQ(check_output(r.sql), "");
}

const Wildcards access = Wildcards::access();

// 9223372036854775808 is one more than an int64 holds and is bound as a double, and a minus sign
// before a number joins it, so WIDTH - -1 binds -1. A double minus on a column is written -(-...),
// since -- would start a comment. Parentheses are kept where precedence needs them: (NAME = 'a')
// loses its pair, WIDTH / (2 / 4) keeps it. In the access cases '100%_*' turns into 100\%\_%: the
// ordinary % and _ are escaped and the * becomes %. Sub-select tables get the aliases $1 and $2,
// which keep an inner ROADS apart from the outer one.
INSTANTIATE_TEST_SUITE_P(
    Clauses, AcceptedClause,
    testing::Values(
        // names: any letter case, qualified, quoted; stored names written
        Accepted{
            "NAME = 'Main' AND WIDTH > 3", R"("ROADS"."NAME" = ? AND "ROADS"."Width" > ?)", {"Main", std::int64_t{3}}},
        Accepted{"roads.name <> 'x'", R"("ROADS"."NAME" <> ?)", {"x"}},
        Accepted{"[MY FIELD] = 3", R"("ROADS"."MY FIELD" = ?)", {std::int64_t{3}}},
        Accepted{"\"my field\" != 3", R"("ROADS"."MY FIELD" <> ?)", {std::int64_t{3}}},
        Accepted{"Roads.[Width] >= 1", R"("ROADS"."Width" >= ?)", {std::int64_t{1}}},
        // literals
        Accepted{"NAME = 'O''Brien'", R"("ROADS"."NAME" = ?)", {"O'Brien"}},
        Accepted{"NAME = ''", R"("ROADS"."NAME" = ?)", {""}},
        Accepted{"NAME = 'a; DROP TABLE ROADS -- '", R"("ROADS"."NAME" = ?)", {"a; DROP TABLE ROADS -- "}},
        Accepted{"LEN = 1e5 OR LEN = .5 OR LEN = 1.5E-3",
                 R"("ROADS"."LEN" = ? OR "ROADS"."LEN" = ? OR "ROADS"."LEN" = ?)",
                 {1e5, 0.5, 1.5e-3}},
        Accepted{"WIDTH = 9223372036854775808", R"("ROADS"."Width" = ?)", {9223372036854775808.0}},
        Accepted{"WIDTH = -9223372036854775807", R"("ROADS"."Width" = ?)", {std::int64_t{-9223372036854775807}}},
        Accepted{"NAME = NULL", R"("ROADS"."NAME" = ?)", {null_value}},
        // operators, precedence and grouping
        Accepted{"NOT (WIDTH = 1 OR FLAG <> 2)",
                 R"(NOT ("ROADS"."Width" = ? OR "ROADS"."FLAG" <> ?))",
                 {std::int64_t{1}, std::int64_t{2}}},
        Accepted{"NAME = 'a' OR NAME = 'b' AND WIDTH = 1",
                 R"("ROADS"."NAME" = ? OR "ROADS"."NAME" = ? AND "ROADS"."Width" = ?)",
                 {"a", "b", std::int64_t{1}}},
        Accepted{"(NAME = 'a' OR NAME = 'b') AND WIDTH = 1",
                 R"(("ROADS"."NAME" = ? OR "ROADS"."NAME" = ?) AND "ROADS"."Width" = ?)",
                 {"a", "b", std::int64_t{1}}},
        Accepted{"(NAME = 'a') OR WIDTH = 2", R"("ROADS"."NAME" = ? OR "ROADS"."Width" = ?)", {"a", std::int64_t{2}}},
        Accepted{
            "WIDTH + LEN * 2 > 10", R"("ROADS"."Width" + "ROADS"."LEN" * ? > ?)", {std::int64_t{2}, std::int64_t{10}}},
        Accepted{"(WIDTH + LEN) * 2 > 10",
                 R"(("ROADS"."Width" + "ROADS"."LEN") * ? > ?)",
                 {std::int64_t{2}, std::int64_t{10}}},
        Accepted{"WIDTH - (LEN - 1) = 0",
                 R"("ROADS"."Width" - ("ROADS"."LEN" - ?) = ?)",
                 {std::int64_t{1}, std::int64_t{0}}},
        Accepted{"WIDTH / 2 / 4 = WIDTH / (2 / 4)",
                 R"("ROADS"."Width" / ? / ? = "ROADS"."Width" / (? / ?))",
                 {std::int64_t{2}, std::int64_t{4}, std::int64_t{2}, std::int64_t{4}}},
        Accepted{"- WIDTH < -2.25", R"(-"ROADS"."Width" < ?)", {-2.25}},
        Accepted{"- -WIDTH = +1", R"(-(-"ROADS"."Width") = ?)", {std::int64_t{1}}},
        Accepted{"-(WIDTH + 1) = 1", R"(-("ROADS"."Width" + ?) = ?)", {std::int64_t{1}, std::int64_t{1}}},
        Accepted{"WIDTH - -1 = 0", R"("ROADS"."Width" - ? = ?)", {std::int64_t{-1}, std::int64_t{0}}},
        Accepted{"name = 'a' and not width = 1 or flag is not null",
                 R"("ROADS"."NAME" = ? AND NOT "ROADS"."Width" = ? OR "ROADS"."FLAG" IS NOT NULL)",
                 {"a", std::int64_t{1}}},
        Accepted{"FLAG", R"("ROADS"."FLAG")", {}},
        Accepted{"NOT FLAG AND SHAPE IS NULL", R"(NOT "ROADS"."FLAG" AND "ROADS"."SHAPE" IS NULL)", {}},
        Accepted{"WIDTH BETWEEN 1 AND 5", R"("ROADS"."Width" BETWEEN ? AND ?)", {std::int64_t{1}, std::int64_t{5}}},
        Accepted{"WIDTH NOT BETWEEN 1 AND 5 AND FLAG = 0",
                 R"("ROADS"."Width" NOT BETWEEN ? AND ? AND "ROADS"."FLAG" = ?)",
                 {std::int64_t{1}, std::int64_t{5}, std::int64_t{0}}},
        // functions
        Accepted{"UPPER(NAME) IN (1, 2.5, 'a')", R"(UPPER("ROADS"."NAME") IN (?, ?, ?))", {std::int64_t{1}, 2.5, "a"}},
        Accepted{"lower(name) = 'x'", R"(LOWER("ROADS"."NAME") = ?)", {"x"}},
        // IN lists
        Accepted{"GFID IN ('{A}', '{B}')", R"("ROADS"."GFID" IN (?, ?))", {"{A}", "{B}"}},
        Accepted{"GFID NOT IN ('{A}')", R"("ROADS"."GFID" NOT IN (?))", {"{A}"}},
        Accepted{"GFID IN ()", R"("ROADS"."GFID" IN ())", {}},
        Accepted{"WIDTH IN (LEN, 2)", R"("ROADS"."Width" IN ("ROADS"."LEN", ?))", {std::int64_t{2}}},
        // LIKE with the wildcards of the database kind
        Accepted{"NAME LIKE 'M%'", R"("ROADS"."NAME" LIKE ?)", {"M%"}},
        Accepted{"NAME LIKE 'M*'", R"("ROADS"."NAME" LIKE ?)", {"M*"}},
        Accepted{"NAME LIKE 'M*'", R"("ROADS"."NAME" LIKE ?)", {"M%"}, access},
        Accepted{"NAME NOT LIKE '?b*'", R"("ROADS"."NAME" NOT LIKE ?)", {"_b%"}, access},
        Accepted{"NAME LIKE '100%_*'", R"("ROADS"."NAME" LIKE ? ESCAPE ?)", {"100\\%\\_%", "\\"}, access},
        Accepted{"NAME LIKE 'a!_b%' ESCAPE '!'", R"("ROADS"."NAME" LIKE ? ESCAPE ?)", {"a\\_b%", "\\"}},
        Accepted{"NAME LIKE 'a!*b*' escape '!'", R"("ROADS"."NAME" LIKE ?)", {"a*b%"}, access},
        Accepted{"NAME LIKE UPPER(NAME)", R"("ROADS"."NAME" LIKE UPPER("ROADS"."NAME"))", {}},
        // date literals against a date field
        Accepted{"D > #01-02-2005 00:00:00#", R"("ROADS"."D" > ?)", {"2005-01-02 00:00:00"}},
        Accepted{"D > #1/2/2005 13:45#", R"("ROADS"."D" > ?)", {"2005-01-02 13:45:00"}},
        Accepted{"D > #12/31/2008 23:59:59#", R"("ROADS"."D" > ?)", {"2008-12-31 23:59:59"}},
        Accepted{"D > date '2005-01-02'", R"("ROADS"."D" > ?)", {"2005-01-02 00:00:00"}},
        Accepted{"D > DATE '2005-01-02 13:45:07'", R"("ROADS"."D" > ?)", {"2005-01-02 13:45:07"}},
        Accepted{"D > date #2005-01-02#", R"("ROADS"."D" > ?)", {"2005-01-02 00:00:00"}},
        Accepted{"LAST_MOD > TO_DATE('2008-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')",
                 R"("ROADS"."LAST_MOD" > ?)",
                 {"2008-12-31 23:59:59"}},
        Accepted{"D = to_date('31.12.2008', 'dd.mm.yyyy')", R"("ROADS"."D" = ?)", {"2008-12-31 00:00:00"}},
        Accepted{"LAST_MOD > '2008-12-31 23:59:59'", R"("ROADS"."LAST_MOD" > ?)", {"2008-12-31 23:59:59"}},
        Accepted{"'2008-12-31T23:59' < LAST_MOD", R"(? < "ROADS"."LAST_MOD")", {"2008-12-31 23:59:00"}},
        Accepted{"D BETWEEN '2005-01-01' AND #02-01-2005#",
                 R"("ROADS"."D" BETWEEN ? AND ?)",
                 {"2005-01-01 00:00:00", "2005-02-01 00:00:00"}},
        Accepted{"D IN ('2005-01-02', #01-03-2005#)",
                 R"("ROADS"."D" IN (?, ?))",
                 {"2005-01-02 00:00:00", "2005-01-03 00:00:00"}},
        Accepted{"NAME = '2005-1-2'", R"("ROADS"."NAME" = ?)", {"2005-1-2"}},
        Accepted{"D > date '2005-01-02' AND LAST_MOD < date '2005-02-03'",
                 R"("ROADS"."D" > ? AND "ROADS"."LAST_MOD" < ?)",
                 {"2005-01-02 00:00:00", "2005-02-03 00:00:00"}},
        // sub-selects
        Accepted{
            "EXISTS (SELECT * FROM rivers WHERE rivers.ROAD_ID = OBJECTID) AND NAME = 'x'",
            R"(EXISTS (SELECT * FROM "Rivers" AS "$1" WHERE "$1"."ROAD_ID" = "ROADS"."OBJECTID") AND "ROADS"."NAME" = ?)",
            {"x"}},
        Accepted{"EXISTS (SELECT * FROM RIVERS WHERE NAME = ROADS.NAME)",
                 R"(EXISTS (SELECT * FROM "Rivers" AS "$1" WHERE "$1"."NAME" = "ROADS"."NAME"))",
                 {}},
        Accepted{"OBJECTID IN (SELECT ROAD_ID FROM RIVERS WHERE NAME LIKE 'A%')",
                 R"("ROADS"."OBJECTID" IN (SELECT "$1"."ROAD_ID" FROM "Rivers" AS "$1" WHERE "$1"."NAME" LIKE ?))",
                 {"A%"}},
        Accepted{"NOT EXISTS (SELECT * FROM ROADS WHERE ROADS.WIDTH > WIDTH - 1)",
                 R"(NOT EXISTS (SELECT * FROM "ROADS" AS "$1" WHERE "$1"."Width" > "$1"."Width" - ?))",
                 {std::int64_t{1}}},
        Accepted{
            "OBJECTID NOT IN (SELECT ROAD_ID FROM RIVERS WHERE ID IN (SELECT OBJECTID FROM ROADS))",
            R"("ROADS"."OBJECTID" NOT IN (SELECT "$1"."ROAD_ID" FROM "Rivers" AS "$1" WHERE "$1"."ID" IN (SELECT "$2"."OBJECTID" FROM "ROADS" AS "$2")))",
            {}},
        Accepted{
            "EXISTS (SELECT ID, SHAPE FROM RIVERS, ROADS WHERE ROAD_ID = OBJECTID AND D > #01-01-2000#)",
            R"(EXISTS (SELECT "$1"."ID", "$2"."SHAPE" FROM "Rivers" AS "$1", "ROADS" AS "$2" WHERE "$1"."ROAD_ID" = "$2"."OBJECTID" AND "$2"."D" > ?))",
            {"2000-01-01 00:00:00"}}));

// The PostgreSQL form: `$n` numbered from the first parameter the caller
// gives, numbers typed, flag columns as truth values, and lists of
// literals that are empty or longer than the limit as one array parameter.
struct PostgresForm {
  const char* clause;
  const char* sql;
  Values params;
  // Number of the first placeholder: with 3, the first value is $3 and the next $4, which leaves
  // $1 and $2 for the caller's own statement.
  std::size_t first_parameter = 1;
  // A list of literals longer than this becomes one array; 0 forces the array even for a single
  // item.
  std::size_t max_list_parameters = 1000;
};

void PrintTo(const PostgresForm& c, std::ostream* os) { *os << c.clause; }

class PostgresClause : public testing::TestWithParam<PostgresForm> {};

TEST_P(PostgresClause, TranslatesToNumberedParameters) {
  const PostgresForm& c = GetParam();
  // Everything but the three settings below stays as roads() gives it, so a case varies only the
  // dialect, the numbering and the list limit.
  Options o = roads();
  o.dialect = Dialect::postgres;
  o.first_parameter = c.first_parameter;
  o.max_list_parameters = c.max_list_parameters;
  const Result r = translate(std::string_view(c.clause), o);
  ASSERT_TRUE(r.ok()) << r.error->describe();
  EXPECT_EQ(r.sql, c.sql);
  EXPECT_EQ(r.parameters, c.params);
}

// Numbers carry a cast, as in $2::bigint or $4::double precision, while texts and dates carry
// none. A FLAG standing alone is compared with 0, because PostgreSQL takes no integer as a
// condition. WIDTH NOT IN (3, NULL) has two items against a limit of 1, so it becomes <> ALL over
// the single text {3,NULL}, where NULL is unquoted to stay a null; a quote or backslash in a text
// item is escaped inside its double quotes. WIDTH IN (LEN, 2, 3) stays inline even at limit 0,
// since a column cannot be put into a bound value.
INSTANTIATE_TEST_SUITE_P(
    Clauses, PostgresClause,
    testing::Values(
        PostgresForm{"NAME = 'Main' AND WIDTH > 3",
                     R"("ROADS"."NAME" = $1 AND "ROADS"."Width" > $2::bigint)",
                     {"Main", std::int64_t{3}}},
        PostgresForm{"NAME = 'Main' OR LEN < 1.5",
                     R"("ROADS"."NAME" = $3 OR "ROADS"."LEN" < $4::double precision)",
                     {"Main", 1.5},
                     3},
        PostgresForm{"(NAME = 'a' OR NAME = 'b') AND WIDTH = 1",
                     R"(("ROADS"."NAME" = $1 OR "ROADS"."NAME" = $2) AND "ROADS"."Width" = $3::bigint)",
                     {"a", "b", std::int64_t{1}}},
        PostgresForm{"FLAG AND NOT FLAG", R"(("ROADS"."FLAG" <> 0) AND NOT ("ROADS"."FLAG" <> 0))", {}},
        PostgresForm{"D BETWEEN '2005-1-2' AND #1/2/2005 13:45#",
                     R"("ROADS"."D" BETWEEN $1 AND $2)",
                     {"2005-01-02 00:00:00", "2005-01-02 13:45:00"}},
        // lists: short ones inline, empty and long ones one array
        PostgresForm{
            "WIDTH IN (1, 2)", R"("ROADS"."Width" IN ($1::bigint, $2::bigint))", {std::int64_t{1}, std::int64_t{2}}},
        PostgresForm{"NAME NOT IN ('a', NULL)", R"("ROADS"."NAME" NOT IN ($1, $2))", {"a", null_value}},
        PostgresForm{"GFID IN ()", R"("ROADS"."GFID" = ANY ($1))", {"{}"}},
        PostgresForm{"GFID NOT IN ()", R"("ROADS"."GFID" <> ALL ($1))", {"{}"}},
        PostgresForm{"WIDTH NOT IN (3, NULL)", R"("ROADS"."Width" <> ALL ($2))", {"{3,NULL}"}, 2, 1},
        PostgresForm{"NAME IN ('a\"b\\c', 'x')", R"("ROADS"."NAME" = ANY ($1))", {R"({"a\"b\\c","x"})"}, 1, 1},
        PostgresForm{"D IN ('2005-01-02', #01-03-2005#)",
                     R"("ROADS"."D" = ANY ($1))",
                     {R"({"2005-01-02 00:00:00","2005-01-03 00:00:00"})"},
                     1,
                     0},
        PostgresForm{"WIDTH IN (LEN, 2, 3)",
                     R"("ROADS"."Width" IN ("ROADS"."LEN", $1::bigint, $2::bigint))",
                     {std::int64_t{2}, std::int64_t{3}},
                     1,
                     0},
        PostgresForm{
            "OBJECTID NOT IN (SELECT ROAD_ID FROM RIVERS WHERE NAME LIKE 'A%')",
            R"("ROADS"."OBJECTID" NOT IN (SELECT "$1"."ROAD_ID" FROM "Rivers" AS "$1" WHERE "$1"."NAME" LIKE $5))",
            {"A%"},
            5}));

struct Refused {
  const char* clause;
  // Counted from 0: in NAME = 'x'; the semicolon is at 10. An error at the end gives the length of
  // the clause, 14 for NAME = 'a' AND.
  std::size_t position;
  const char* message;
  Wildcards wildcards = Wildcards::standard();
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.clause; }

class RefusedClause : public testing::TestWithParam<Refused> {};

TEST_P(RefusedClause, FailsWithPositionAndMessage) {
  const Refused& c = GetParam();
  const Result r = translate(std::string_view(c.clause), roads(c.wildcards));
  // On an unexpected success the SQL is printed, and the test stops before it reads an error that
  // is not there.
  ASSERT_FALSE(r.ok()) << r.sql;
  EXPECT_EQ(r.error->message, c.message);
  EXPECT_EQ(r.error->position, c.position);
}

// The position names the part at fault: in D IN ('2005-01-02', '02-01-2005') it is 20, the second
// item, because the first is a valid date. DATE = 1 is refused as an unknown field, since DATE
// introduces a literal only before a quoted or # text. 1e999 is well formed but beyond a double.
// NAME LIKE UPPER(NAME) passes with standard wildcards and is refused with the access ones: there
// the pattern has to be rewritten during translation, which needs its text. The byte 0xFF never
// occurs in UTF-8, so it is refused even inside quotes.
INSTANTIATE_TEST_SUITE_P(
    Clauses, RefusedClause,
    testing::Values(
        Refused{"NAME = 'x'; DROP TABLE ROADS", 10, "';' is not allowed: a where clause is one condition"},
        Refused{"NAME = 'x' -- rest", 11, "comments are not allowed in a where clause"},
        Refused{"NAME = 'x' /* rest */", 11, "comments are not allowed in a where clause"},
        Refused{"NAME = ?", 7, "unexpected character '?'"}, Refused{"NAME = :x", 7, "unexpected character ':'"},
        Refused{"NAME || 'a' = 'b'", 5, "unexpected character '|'"},
        Refused{"NAME = 'abc", 7, "unterminated string literal"}, Refused{"\"NAME = 1", 0, "unterminated quoted name"},
        Refused{"[NAME = 1", 0, "unterminated quoted name"}, Refused{"[] = 1", 0, "empty quoted name"},
        Refused{"D > #01-02-2005", 4, "unterminated date literal"}, Refused{"12abc = 1", 0, "malformed number '12abc'"},
        Refused{"WIDTH = 0x1F", 8, "malformed number '0x1F'"}, Refused{"LEN = 1.2.3", 6, "malformed number '1.2.3'"},
        Refused{"LEN = 1e999", 6, "number out of range '1e999'"}, Refused{"F(NAME) = 1", 0, "unknown function 'F'"},
        Refused{"dbo.F(NAME) = 1", 0, "unknown function 'dbo.F'"},
        Refused{"UPPER(NAME, 1) = 'A'", 10, "UPPER takes one argument"}, Refused{"NOPE = 1", 0, "unknown field 'NOPE'"},
        Refused{"X.NAME = 1", 0, "unknown table 'X'"}, Refused{"ROADS.NOPE = 1", 0, "unknown field 'ROADS.NOPE'"},
        Refused{"DATE = 1", 0, "unknown field 'DATE'"},
        Refused{"NAME = 'a' NAME", 11, "unexpected 'NAME' after the end of the condition"},
        Refused{"NAME = 'a')", 10, "unexpected ')' after the end of the condition"},
        Refused{"NAME = 'a' UNION SELECT * FROM ROADS", 11, "unexpected 'UNION' after the end of the condition"},
        Refused{"SELECT * FROM ROADS", 0, "expected a value, found SELECT"},
        Refused{"NAME = 'a' AND", 14, "expected a value, found the end of the clause"},
        Refused{"(NAME = 'a'", 11, "expected ')', found the end of the clause"},
        Refused{"WIDTH = 1 = 2", 10, "comparisons cannot be chained"},
        Refused{"NAME NOT = 'a'", 5, "expected BETWEEN, IN or LIKE after NOT"},
        Refused{"WIDTH BETWEEN 1 OR 2", 16, "expected AND of BETWEEN, found OR"},
        Refused{"(NAME = 'a') + 1 = 2", 1, "a condition cannot be used as a value"},
        Refused{"* = 1", 0, "'*' may only stand for the columns of a sub-select"},
        Refused{"ROADS.* = 1", 6, "'T.*' is not a column"},
        Refused{"WIDTH IN (1, 2", 14, "expected ',' or ')' in the IN list, found the end of the clause"},
        Refused{"WIDTH IN (SELECT * FROM RIVERS)", 10, "the sub-select of IN must select exactly one column"},
        Refused{"WIDTH = (SELECT ID FROM RIVERS)", 9, "a sub-select may only follow EXISTS or IN"},
        Refused{"EXISTS (SELECT * FROM NOWHERE)", 22, "unknown table 'NOWHERE'"},
        Refused{"EXISTS (SELECT * WHERE 1 = 1)", 17, "expected FROM, found WHERE"},
        Refused{"EXISTS (SELECT * FROM RIVERS WHERE NOPE = 1)", 35, "unknown field 'NOPE'"},
        Refused{"SHAPE = 1", 0, "field 'SHAPE' of type geometry can only be tested with IS NULL"},
        Refused{"D > #13-45-2005#", 4, "invalid date literal #13-45-2005#"},
        Refused{"D > #02-30-2005#", 4, "invalid date literal #02-30-2005#"},
        Refused{"D = date 'soon'", 4, "invalid date literal 'soon'"},
        Refused{"D = 'soon'", 4, "'soon' is not a date (expected 'YYYY-MM-DD HH:MM:SS')"},
        Refused{"D IN ('2005-01-02', '02-01-2005')", 20, "'02-01-2005' is not a date (expected 'YYYY-MM-DD HH:MM:SS')"},
        Refused{"D > TO_DATE('02-JAN-2005', 'DD-MON-YYYY')", 4,
                "invalid TO_DATE: unsupported element in the TO_DATE format 'DD-MON-YYYY'"},
        Refused{"D > TO_DATE('2005-01-02', 'YYYY-MM-DD HH24')", 4,
                "invalid TO_DATE: the text does not match the format"},
        Refused{"D > TO_DATE(NAME, 'YYYY')", 12, "expected the date text of TO_DATE in quotes, found 'NAME'"},
        Refused{"NAME LIKE 'a' ESCAPE 'ab'", 21, "ESCAPE needs exactly one character"},
        Refused{"NAME LIKE 'a!' ESCAPE '!'", 22, "the ESCAPE character ends the pattern"},
        Refused{"NAME LIKE UPPER(NAME)", 10, "the pattern of LIKE must be a quoted text here", Wildcards::access()},
        Refused{"NAME = '\xff'", 8, "the clause is not valid UTF-8 text"}));

TEST(WhereClause, BlankClauseMeansNoCondition) {
  // Spaces, tabs and line breaks count as nothing. The result is a success with empty SQL, so a
  // caller has to leave out its WHERE instead of adding an empty condition.
  for (const char* blank : {"", "   ", "\t\n"}) {
    const Result r = translate(std::string_view(blank), roads());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.sql, "");
    EXPECT_TRUE(r.parameters.empty());
  }
}

TEST(WhereClause, Utf16InputReportsUtf16Positions) {
  // 'Ä' is one UTF-16 unit and two UTF-8 bytes; '😀' two units and four bytes.
  Result r = translate(std::u16string_view(u"NAME = 'Ä😀'; x"), roads());
  ASSERT_FALSE(r.ok());
  // The quote opens at 7, Ä is unit 8, the emoji units 9 and 10 and the closing quote 11, so the
  // semicolon is at 12; counted in UTF-8 bytes it would be 15.
  EXPECT_EQ(r.error->position, 12u);
  r = translate(std::u16string_view(u"NAME = 'Ä😀'"), roads());
  ASSERT_TRUE(r.ok()) << r.error->describe();
  // Bound text comes out as UTF-8 although the clause was UTF-16.
  EXPECT_EQ(r.parameters, (Values{std::string("Ä😀")}));
  // 0xD800 opens a surrogate pair that nothing completes. The view is built from a pointer and
  // ends before the closing 0, so the lone unit at index 2 is its last one.
  const char16_t lone[] = {u'N', u'=', 0xD800, 0};
  r = translate(std::u16string_view(lone), roads());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->position, 2u);
  EXPECT_EQ(r.error->message, "the clause is not valid UTF-16 text");
}

// Parentheses, NOT and the minus sign each nest one level per use, and 5000 levels must end in an
// error rather than in an exhausted call stack.
TEST(WhereClause, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(5000, '(');
  deep += "WIDTH = 1";
  // The closing parentheses match, so depth is the only reason to refuse the clause.
  deep += std::string(5000, ')');
  Result r = translate(std::string_view(deep), roads());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "the clause is nested too deeply");
  std::string nots;
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  r = translate(std::string_view(nots + "FLAG"), roads());
  EXPECT_FALSE(r.ok());
  std::string minus(5000, '-');  // "--" would be a comment: space them
  std::string spaced;
  for (char c : minus) (spaced += c) += ' ';
  r = translate(std::string_view("WIDTH = " + spaced + "1"), roads());
  EXPECT_FALSE(r.ok());
}

// A chain of OR is one level deep however long it is, so it must not run into the nesting limit
// that refuses 5000 parentheses.
TEST(WhereClause, LongOrChainsStayFlat) {
  // One term per id joined by OR, as the file store writes them.
  std::string clause;
  for (int i = 0; i < 20000; ++i) clause += (i ? " OR GFID = '{" : "GFID = '{") + std::to_string(i) + "}'";
  const Result r = translate(std::string_view(clause), roads());
  ASSERT_TRUE(r.ok()) << r.error->describe();
  // Each term keeps its own value, as the chain is not gathered into an array the way a long IN
  // list is; 20000 is still below the 32766 a statement can take.
  EXPECT_EQ(r.parameters.size(), 20000u);
}

TEST(WhereClause, InListsBindOneValueEachUpToTheLimitThenOneJsonArray) {
  Options o = roads();
  o.max_list_parameters = 3;
  Result r = translate(std::string_view("WIDTH IN (1, 2, 3)"), o);
  // Three items are not more than the limit of 3, so they stay separate.
  EXPECT_EQ(r.sql, R"("ROADS"."Width" IN (?, ?, ?))");
  r = translate(std::string_view("NAME NOT IN ('a\"\\', 2, -2.5, NULL, 1.0)"), o);
  // Five items turn into one parameter that json_each unpacks into rows, so NOT IN reads them as a
  // sub-select.
  EXPECT_EQ(r.sql, R"("ROADS"."NAME" NOT IN (SELECT value FROM json_each(?)))");
  // The quote and the backslash are escaped for JSON, NULL becomes null, and 1.0 keeps its
  // fraction so that it stays a real number when unpacked.
  EXPECT_EQ(r.parameters, (Values{std::string(R"(["a\"\\",2,-2.5,null,1.0])")}));
  r = translate(std::string_view("D IN ('2005-01-02', #01-03-2005#, date '2005-01-04', '2005-01-05')"), o);
  // The dates must be in their stored form before they enter the array, because the unpacked
  // elements are compared as plain text.
  EXPECT_EQ(r.parameters,
            (Values{std::string(
                R"(["2005-01-02 00:00:00","2005-01-03 00:00:00","2005-01-04 00:00:00","2005-01-05 00:00:00"])")}));
  // A list that holds a column stays inline whatever its length.
  r = translate(std::string_view("WIDTH IN (1, 2, 3, LEN)"), o);
  EXPECT_EQ(r.sql, R"("ROADS"."Width" IN (?, ?, ?, "ROADS"."LEN"))");
}

// A comparison of an upper-cased text column with a text gets the NOCASE
// comparison beside it that Options::nocase_narrowing gives (one text, or a
// list); nothing else does, and nothing without the option or in the
// PostgreSQL dialect.
TEST(WhereClause, UpperComparisonsAreNarrowedUnderNocaseAsTheCallerSays) {
  Options o = roads();
  // Records each question as column:text, so the test can also show which comparisons never ask.
  std::vector<std::string> asked;
  // The answer picks the form: one text gives = ? COLLATE NOCASE, several give COLLATE NOCASE IN,
  // and an empty list leaves the comparison as it was. asked is captured by reference and outlives
  // the calls made with o.
  o.nocase_narrowing = [&](std::string_view column, std::string_view text) {
    asked.push_back(std::string(column) + ":" + std::string(text));
    if (text == "many") return std::vector<std::string>{"many", "mány"};
    if (text == "none") return std::vector<std::string>{};
    return std::vector<std::string>{std::string(text)};
  };
  // The narrowing stands beside the original comparison and does not replace it, so its texts are
  // bound again after the first value: Sheet, Sheet. Both sit in one pair of parentheses, so that
  // NOT negates the pair and not just the first half. The operands may come in either order, and
  // UPPER('Sheet') hands over Sheet as written. The cases with <>, LOWER, column against column,
  // an integer field and a date field come out unchanged.
  const struct {
    const char* clause;
    const char* sql;
    Values params;
  } cases[] = {
      {"UPPER(NAME) = UPPER('Sheet') AND GFID = '{A}'",
       R"((UPPER("ROADS"."NAME") = UPPER(?) AND "ROADS"."NAME" = ? COLLATE NOCASE) AND "ROADS"."GFID" = ?)",
       {"Sheet", "Sheet", "{A}"}},
      {"'SHEET' = UPPER(NAME)",
       R"((? = UPPER("ROADS"."NAME") AND "ROADS"."NAME" = ? COLLATE NOCASE))",
       {"SHEET", "SHEET"}},
      {"NOT UPPER(GFID) = 'many'",
       R"(NOT (UPPER("ROADS"."GFID") = ? AND "ROADS"."GFID" COLLATE NOCASE IN (?, ?)))",
       {"many", "many", "mány"}},
      {"UPPER(NAME) = 'none'", R"(UPPER("ROADS"."NAME") = ?)", {"none"}},
      {"UPPER(NAME) <> 'x'", R"(UPPER("ROADS"."NAME") <> ?)", {"x"}},
      {"LOWER(NAME) = 'x'", R"(LOWER("ROADS"."NAME") = ?)", {"x"}},
      {"UPPER(NAME) = NAME", R"(UPPER("ROADS"."NAME") = "ROADS"."NAME")", {}},
      {"UPPER(WIDTH) = '3'", R"(UPPER("ROADS"."Width") = ?)", {"3"}},
      {"UPPER(D) = '2005'", R"(UPPER("ROADS"."D") = ?)", {"2005"}},
  };
  for (const auto& c : cases) {
    const Result r = translate(std::string_view(c.clause), o);
    ASSERT_TRUE(r.ok()) << c.clause << ": " << r.error->describe();
    EXPECT_EQ(r.sql, c.sql) << c.clause;
    EXPECT_EQ(r.parameters, c.params) << c.clause;
    EXPECT_EQ(check_output(r.sql), "") << c.clause;
  }
  // Just the first four cases ask; 'none' is asked and adds nothing, and the five after it never
  // reach the callback. The check comes before the dialect changes, so it covers the SQLite runs
  // alone.
  EXPECT_EQ(asked, (std::vector<std::string>{"NAME:Sheet", "NAME:SHEET", "GFID:many", "NAME:none"}));
  o.dialect = Dialect::postgres;
  // NOCASE is a collation of SQLite, so here the callback, though still set, adds nothing.
  EXPECT_EQ(translate(std::string_view("UPPER(NAME) = UPPER('Sheet')"), o).sql, R"(UPPER("ROADS"."NAME") = UPPER($1))");
}

TEST(WhereClause, ClauseNeedingMoreParametersThanAStatementTakesIsRefused) {
  // The column LEN keeps the list inline, so it cannot shrink into one array and each of the 33000
  // numbers needs its own parameter.
  std::string clause = "WIDTH IN (LEN";
  for (int i = 0; i < 33000; ++i) clause += ", " + std::to_string(i);
  clause += ")";
  const Result r = translate(std::string_view(clause), roads());
  ASSERT_FALSE(r.ok());
  // The failure comes from the translation, with both counts in the message, and not later from
  // preparing the statement.
  EXPECT_EQ(r.error->message, "the clause needs 33000 bound values, more than a statement can take (32766)");
}

TEST(WhereClause, FiveThousandGfidsTranslateIntoOneArray) {
  std::string clause = "GFID IN (";
  for (int i = 0; i < 5000; ++i)
    clause += (i ? ", '{" : "'{") + std::string("0000000") + std::to_string(i) + "-O''B}'";
  clause += ")";
  // No limit is set here; the list is long enough for the options of roads() to make it an array.
  const Result r = translate(std::string_view(clause), roads());
  ASSERT_TRUE(r.ok()) << r.error->describe();
  ASSERT_EQ(r.parameters.size(), 1u);
  // The last item is in the array, so the list was not cut short, and its doubled quote is single
  // again, since JSON has no need to double it.
  EXPECT_NE(std::get<std::string>(r.parameters[0]).find("\"{00000004999-O'B}\""), std::string::npos);
}

TEST(WhereClause, AmbiguousAndOuterNamesInQueriesOfSeveralTables) {
  Options o;
  // The first table answers to ROADS and to R, but its columns are written with R, the name it
  // must have in the surrounding query.
  o.sources.push_back(Source{{"ROADS", "R"}, "R", roads_fields()});
  o.sources.push_back(Source{{"RIVERS"}, "RIVERS", rivers_fields()});
  Result r = translate(std::string_view("NAME = 'a'"), o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "ambiguous field 'NAME'");
  // Qualifying NAME settles which table is meant, in any letter case. WIDTH and ROAD_ID need no
  // qualifier because each exists in just one of the tables.
  r = translate(std::string_view("r.NAME = rivers.NAME AND WIDTH = ROAD_ID"), o);
  ASSERT_TRUE(r.ok()) << r.error->describe();
  EXPECT_EQ(r.sql, R"("R"."NAME" = "RIVERS"."NAME" AND "R"."Width" = "RIVERS"."ROAD_ID")");
  // These options hold only the sources of the query, and a sub-select is refused even though its
  // table ROADS is one of them.
  r = translate(std::string_view("EXISTS (SELECT * FROM ROADS)"), o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "sub-selects are not supported here");

  // Unqualified columns (no sql_name) cannot be referred to from a sub-select.
  Options plain = roads();
  plain.sources[0].sql_name.clear();
  r = translate(std::string_view("WIDTH = 1"), plain);
  EXPECT_EQ(r.sql, R"("Width" = ?)");
  // A bare OBJECTID inside the sub-select would be looked up among the columns of RIVERS first,
  // and with no table name there is no way to point outward, so the clause is refused.
  r = translate(std::string_view("EXISTS (SELECT * FROM RIVERS WHERE ROAD_ID = OBJECTID)"), plain);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "field 'OBJECTID' of the outer table cannot be used inside a sub-select");
}

TEST(WhereClause, StoredNamesAreQuotedWithDoubledQuotes) {
  Options o;
  // Both the table name and the column name contain a double quote, which must be doubled to keep
  // the quoted name from ending early.
  o.sources.push_back(Source{{"T"}, "we\"ird", fields({{"a\"b", FieldType::String}})});
  const Result r = translate(std::string_view("[a\"b] = 'x'"), o);
  ASSERT_TRUE(r.ok()) << r.error->describe();
  EXPECT_EQ(r.sql, R"("we""ird"."a""b" = ?)");
  EXPECT_EQ(check_output(r.sql), "");
}

TEST(WhereClause, ResolverExceptionsBecomeErrors) {
  Options o;
  // The resolver is the caller's code and runs inside translate. The lambda needs its written
  // return type, since a body that only throws would be deduced as void.
  o.sources.push_back(Source{{"T"}, "T", [](std::string_view) -> Field { throw std::runtime_error("gone"); }});
  const Result r = translate(std::string_view("A = 1"), o);
  ASSERT_FALSE(r.ok());
  // The exception does not leave translate; its text follows a fixed opening in the message.
  EXPECT_EQ(r.error->message, "the clause could not be translated: gone");
}

}  // namespace
}  // namespace where_test
