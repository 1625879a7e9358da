// Where clauses rewritten for a target table named ROADS in the three
// dialects: the golden table, the parser's refusals and limits, and the
// date pre-pass.
#include <gtest/gtest.h>

#include <string>

#include "drav/core/sql_where_normalizer.h"
#include "drav/core/sql_where_parser.h"
#include "orvane/com/ptr.h"

namespace drav::core {
namespace {

using orvane::com::to_utf8;

// A null expectation means the rewrite must be refused. It is distinct from u"", which expects
// success with an empty result.
constexpr const char16_t* kFails = nullptr;

// One input with its exact output in the three dialects. Spacing is part of the expectation,
// including the double blanks and the leading or trailing ones around keywords and brackets, so a
// change in how the writer spaces its tokens shows up here.
struct GoldenRow {
  // The clause as a caller gives it. A bare column gets the target's name in front, so NAME
  // becomes ROADS.NAME, while R.NAME already has a qualifier and is kept. A function name such as
  // UPPER stays bare though its arguments are qualified. Columns inside a sub-select are left as
  // written, and qualification resumes after its closing bracket.
  const char16_t* where;
  // A second condition that must hold as well. If both texts are present, each is bracketed before
  // they are joined with AND, so an OR inside either one can't change the meaning of the whole. If
  // the where clause is empty or blank, this condition stands alone without brackets, and if both
  // are empty the rewrite succeeds with empty text.
  const char16_t* extra;
  // Expected output per dialect; kFails when the rewrite must fail.
  const char16_t* personal;
  // Unlike the personal form, which keeps * and ? and writes names in square brackets, this one
  // turns the wildcards of a LIKE pattern into % and _ and puts quoted names in double quotes. A
  // double quote inside a name is doubled: [A"B] becomes "A""B". A literal introduced by
  // lower-case "date " loses that word and becomes an ordinary quoted string.
  const char16_t* kdx;
  // Same as the KDX form for names and wildcards, but the date keyword is kept: date '2005-01-02'
  // becomes date '2005-01-02 00:00:00'. Upper-case DATE is not picked up by the pre-pass. The
  // grammar reads it as a date literal, so its text comes out without a time added.
  const char16_t* plain;
  // Set where the output differs from what the rewrite used to give because
  // a fault was mended; the text says which.
  const char* mended;
};

// clang-format off
const GoldenRow kGolden[] = {
  // Qualification, keywords and spacing.
  {u"NAME = 'Main' AND WIDTH > 3", u"", u"ROADS.NAME='Main' AND ROADS.WIDTH>3", u"ROADS.NAME='Main' AND ROADS.WIDTH>3", u"ROADS.NAME='Main' AND ROADS.WIDTH>3", nullptr},
  {u"a = 1 and b = 2 And c = 3", u"", u"ROADS.a=1 AND ROADS.b=2 AND ROADS.c=3", u"ROADS.a=1 AND ROADS.b=2 AND ROADS.c=3", u"ROADS.a=1 AND ROADS.b=2 AND ROADS.c=3", nullptr},
  {u"NOT (A = 1 OR B <> 2)", u"", u" NOT  ( ROADS.A=1 OR ROADS.B<>2 ) ", u" NOT  ( ROADS.A=1 OR ROADS.B<>2 ) ", u" NOT  ( ROADS.A=1 OR ROADS.B<>2 ) ", nullptr},
  {u"A + B * 2 > 10", u"", u"ROADS.A + ROADS.B * 2>10", u"ROADS.A + ROADS.B * 2>10", u"ROADS.A + ROADS.B * 2>10", nullptr},
  {u"A/B/C = 1", u"", u"ROADS.A / ROADS.B / ROADS.C=1", u"ROADS.A / ROADS.B / ROADS.C=1", u"ROADS.A / ROADS.B / ROADS.C=1", nullptr},
  {u"- A < -2.25", u"", u" -ROADS.A< -2.25", u" -ROADS.A< -2.25", u" -ROADS.A< -2.25", nullptr},
  {u"UPPER(NAME) IN (1, 2.5, 'a')", u"", u"UPPER ( ROADS.NAME )  IN ( 1,2.5,'a' ) ", u"UPPER ( ROADS.NAME )  IN ( 1,2.5,'a' ) ", u"UPPER ( ROADS.NAME )  IN ( 1,2.5,'a' ) ", nullptr},
  {u"F() = 1", u"", u"F (  ) =1", u"F (  ) =1", u"F (  ) =1", nullptr},
  {u"R.NAME = 1.5", u"", u"R.NAME=1.5", u"R.NAME=1.5", u"R.NAME=1.5", nullptr},
  {u"S.T.U.V = 2", u"", u"S.T.U.V=2", u"S.T.U.V=2", u"S.T.U.V=2", nullptr},
  {u"NAME = ''", u"", u"ROADS.NAME=''", u"ROADS.NAME=''", u"ROADS.NAME=''", nullptr},
  {u"(A = 1) OR B = 2", u"", u" ( ROADS.A=1 )  OR ROADS.B=2", u" ( ROADS.A=1 )  OR ROADS.B=2", u" ( ROADS.A=1 )  OR ROADS.B=2", nullptr},
  {u"C = (A + B)", u"", u"ROADS.C= ( ROADS.A + ROADS.B ) ", u"ROADS.C= ( ROADS.A + ROADS.B ) ", u"ROADS.C= ( ROADS.A + ROADS.B ) ", nullptr},
  {u"A BETWEEN 1 AND 2 AND B IS NOT NULL", u"", u"ROADS.A BETWEEN 1 AND 2 AND ROADS.B IS NOT NULL ", u"ROADS.A BETWEEN 1 AND 2 AND ROADS.B IS NOT NULL ", u"ROADS.A BETWEEN 1 AND 2 AND ROADS.B IS NOT NULL ", nullptr},
  {u"A NOT IN (1,2) OR B IS NULL", u"", u"ROADS.A NOT IN ( 1,2 )  OR ROADS.B IS NULL ", u"ROADS.A NOT IN ( 1,2 )  OR ROADS.B IS NULL ", u"ROADS.A NOT IN ( 1,2 )  OR ROADS.B IS NULL ", nullptr},
  // LIKE wildcards, only inside the pattern.
  {u"X NOT LIKE '?b*'", u"", u"ROADS.X NOT LIKE '?b*'", u"ROADS.X NOT LIKE '_b%'", u"ROADS.X NOT LIKE '_b%'", nullptr},
  {u"'?b*' = X", u"", u"'?b*'=ROADS.X", u"'?b*'=ROADS.X", u"'?b*'=ROADS.X", nullptr},
  {u"NAME LIKE 'M*'", u"", u"ROADS.NAME LIKE 'M*'", u"ROADS.NAME LIKE 'M%'", u"ROADS.NAME LIKE 'M%'", nullptr},
  // Quoted names keep their quotes, in the dialect's form.
  {u"[MY FIELD] = 3", u"", u"ROADS.[MY FIELD]=3", u"ROADS.\"MY FIELD\"=3", u"ROADS.\"MY FIELD\"=3", "quoted names stay quoted (was ROADS.MY FIELD=3)"},
  {u"\"MY FIELD\" = 3", u"", u"ROADS.[MY FIELD]=3", u"ROADS.\"MY FIELD\"=3", u"ROADS.\"MY FIELD\"=3", "quoted names stay quoted (was ROADS.MY FIELD=3)"},
  {u"[DATE] = 1", u"", u"ROADS.[DATE]=1", u"ROADS.\"DATE\"=1", u"ROADS.\"DATE\"=1", "quoted names stay quoted (was ROADS.DATE=1)"},
  {u"[A\"B] = 1", u"", u"ROADS.[A\"B]=1", u"ROADS.\"A\"\"B\"=1", u"ROADS.\"A\"\"B\"=1", "quoted names stay quoted"},
  // Numbers read back as the same value.
  {u"1e5 = .5", u"", u"100000=0.5", u"100000=0.5", u"100000=0.5", "exponents are read (was 1=0.5)"},
  {u"X = 123.4567", u"", u"ROADS.X=123.4567", u"ROADS.X=123.4567", u"ROADS.X=123.4567", "no digits dropped (was ROADS.X=123.457)"},
  {u"X = 12345678.9", u"", u"ROADS.X=12345678.9", u"ROADS.X=12345678.9", u"ROADS.X=12345678.9", "no digits dropped (was ROADS.X=1.23457e+07)"},
  {u"X = 1.5e3 OR X = 1E-7 OR X = 007", u"", u"ROADS.X=1500 OR ROADS.X=1e-07 OR ROADS.X=7", u"ROADS.X=1500 OR ROADS.X=1e-07 OR ROADS.X=7", u"ROADS.X=1500 OR ROADS.X=1e-07 OR ROADS.X=7", nullptr},
  {u"X = 99999999999999999999", u"", u"ROADS.X=99999999999999999999", u"ROADS.X=99999999999999999999", u"ROADS.X=99999999999999999999", "no saturation (was 9223372036854775807)"},
  {u"12abc = 0x1F", u"", kFails, kFails, kFails, "malformed numbers are refused (was 12=0)"},
  {u"X = 1.2.3", u"", kFails, kFails, kFails, "malformed numbers are refused (was ROADS.X=1.2)"},
  // Apostrophes in string literals.
  {u"NAME = 'O''Brien'", u"", u"ROADS.NAME='O''Brien'", u"ROADS.NAME='O''Brien'", u"ROADS.NAME='O''Brien'", "doubled quotes are read (was refused)"},
  {u"NAME LIKE 'O''B*'", u"", u"ROADS.NAME LIKE 'O''B*'", u"ROADS.NAME LIKE 'O''B%'", u"ROADS.NAME LIKE 'O''B%'", "doubled quotes are read (was refused)"},
  // Sub-selects: their own columns stay as written.
  {u"EXISTS (SELECT * FROM T2 WHERE T2.ID = ID) AND NAME = 'x'", u"",
   u" EXISTS (  SELECT * FROM T2 WHERE T2.ID=ID )  AND ROADS.NAME='x'",
   u" EXISTS (  SELECT * FROM T2 WHERE T2.ID=ID )  AND ROADS.NAME='x'",
   u" EXISTS (  SELECT * FROM T2 WHERE T2.ID=ID )  AND ROADS.NAME='x'",
   "columns after a sub-select are qualified again (was AND NAME='x')"},
  {u"A = 1 AND EXISTS (SELECT X, Y FROM O.T2, T3 WHERE X = 1)", u"",
   u"ROADS.A=1 AND  EXISTS (  SELECT X,Y FROM O.T2,T3 WHERE X=1 ) ",
   u"ROADS.A=1 AND  EXISTS (  SELECT X,Y FROM O.T2,T3 WHERE X=1 ) ",
   u"ROADS.A=1 AND  EXISTS (  SELECT X,Y FROM O.T2,T3 WHERE X=1 ) ", nullptr},
  // Date literals.
  {u"D BETWEEN #01-02-2005 00:00:00# AND #02-02-2005 00:00:00#", u"",
   u"ROADS.D BETWEEN #01-02-2005 00:00:00# AND #02-02-2005 00:00:00#", kFails, kFails, nullptr},
  {u"D > #01-02-2005#", u"", u"ROADS.D>#01-02-2005#", kFails, kFails, nullptr},
  {u"DATE '2005-01-02' < D", u"", u" date #2005-01-02#<ROADS.D", u" date '2005-01-02'<ROADS.D", u" date '2005-01-02'<ROADS.D", nullptr},
  {u"D > date '2005-01-02'", u"", u"ROADS.D>#01-02-2005 00:00:00#", u"ROADS.D>'2005-01-02 00:00:00'", u"ROADS.D> date '2005-01-02 00:00:00'", nullptr},
  {u"D > date #2005-01-02#", u"", u"ROADS.D>#01-02-2005 00:00:00#", u"ROADS.D>'2005-01-02 00:00:00'", u"ROADS.D> date '2005-01-02 00:00:00'", nullptr},
  {u"D > DATE '2005-01-02'", u"", u"ROADS.D> date #2005-01-02#", u"ROADS.D> date '2005-01-02'", u"ROADS.D> date '2005-01-02'", nullptr},
  {u"D = date 'soon'", u"", u"ROADS.D=#soon#", u"ROADS.D='soon'", u"ROADS.D= date 'soon'", nullptr},
  {u"D = date 'a''b''c' OR E = 'x'", u"", u"ROADS.D=#a''b''c# OR ROADS.E='x'", u"ROADS.D='a''b''c' OR ROADS.E='x'",
   u"ROADS.D= date 'a''b''c' OR ROADS.E='x'", nullptr},
  {u"D1 > date '2005-01-02' AND D2 < date '2005-02-03'", u"",
   u"ROADS.D1>#01-02-2005 00:00:00# AND ROADS.D2<#02-03-2005 00:00:00#",
   u"ROADS.D1>'2005-01-02 00:00:00' AND ROADS.D2<'2005-02-03 00:00:00'",
   u"ROADS.D1> date '2005-01-02 00:00:00' AND ROADS.D2< date '2005-02-03 00:00:00'", nullptr},
  {u"date '2005-01-02'date '2005-02-03'", u"", kFails, kFails, kFails, nullptr},
  {u"'x'date '2005-01-02'", u"", kFails, kFails, kFails, nullptr},
  {u"D > date '2005-01-02", u"", kFails, kFails, kFails, nullptr},
  {u"NAME = 'Due date #2005-01-02#'", u"", u"ROADS.NAME='Due date #2005-01-02#'", u"ROADS.NAME='Due date #2005-01-02#'",
   u"ROADS.NAME='Due date #2005-01-02#'", "literals are left alone by the date pre-pass (was 'Due #01-02-2005 00:00:00#')"},
  {u"NAME = 'a date ''2005-01-02'''", u"", u"ROADS.NAME='a date ''2005-01-02'''", u"ROADS.NAME='a date ''2005-01-02'''",
   u"ROADS.NAME='a date ''2005-01-02'''", "literals are left alone by the date pre-pass"},
  // Extra condition.
  {u"A = 1", u"B = 2", u" ( ROADS.A=1 )  AND  ( ROADS.B=2 ) ", u" ( ROADS.A=1 )  AND  ( ROADS.B=2 ) ", u" ( ROADS.A=1 )  AND  ( ROADS.B=2 ) ", nullptr},
  {u"", u"B = 2", u"ROADS.B=2", u"ROADS.B=2", u"ROADS.B=2", nullptr},
  {u"   ", u"B = 2", u"ROADS.B=2", u"ROADS.B=2", u"ROADS.B=2", "a blank where clause counts as empty (was refused)"},
  {u"", u"", u"", u"", u"", nullptr},
  {u"  \t ", u"", u"", u"", u"", nullptr},
  // What the grammar does not know.
  {u"A = B = C", u"", kFails, kFails, kFails, nullptr},
  {u"(A + B) = C", u"", kFails, kFails, kFails, nullptr},
  {u"(A) = 1", u"", kFails, kFails, kFails, nullptr},
  {u"A IN ()", u"", kFails, kFails, kFails, nullptr},
  {u"A IN (SELECT B FROM T WHERE C = 1)", u"", kFails, kFails, kFails, nullptr},
  {u"T.* = 1", u"", kFails, kFails, kFails, nullptr},
  {u"A != 1", u"", kFails, kFails, kFails, nullptr},
  {u"A = 1 || 'x'", u"", kFails, kFails, kFails, nullptr},
  {u"DATE = 1", u"", kFails, kFails, kFails, nullptr},
  {u"NAME = 'abc", u"", kFails, kFails, kFails, nullptr},
  {u"NAME = 'a\nb'", u"", kFails, kFails, kFails, nullptr},
  {u"A = 1; DROP TABLE ROADS", u"", kFails, kFails, kFails, nullptr},
  // No comments: two minus signs are two operators.
  {u"A = 1 -- x", u"", u"ROADS.A=1 -  -ROADS.x", u"ROADS.A=1 -  -ROADS.x", u"ROADS.A=1 -  -ROADS.x", nullptr},
  {u"A.B.C.D(1) = 1", u"", kFails, kFails, kFails, nullptr},
  {u"A.B.C.D.E = 1", u"", kFails, kFails, kFails, nullptr},
  {u"EXISTS (SELECT * FROM T2)", u"", kFails, kFails, kFails, nullptr},
  {u"EXISTS (SELECT * FROM T2 X WHERE A = 1)", u"", kFails, kFails, kFails, nullptr},
  {u"[] = 1", u"", kFails, kFails, kFails, nullptr},
  {u"A = 1 AND", u"", kFails, kFails, kFails, nullptr},
};
// clang-format on

std::string show(const char16_t* text) { return text ? "|" + to_utf8(std::u16string_view(text)) + "|" : "(fails)"; }

// Runs each golden row through rewrite_where_clause in the three dialects. A row may succeed in
// one dialect and fail in another: a bare #01-02-2005# is accepted for personal and refused for
// the other two.
TEST(WhereClauseGolden, AllDialects) {
  for (const GoldenRow& row : kGolden) {
    const std::pair<SqlDialect, const char16_t*> expected[] = {
        {SqlDialect::personal, row.personal}, {SqlDialect::kdx, row.kdx}, {SqlDialect::plain, row.plain}};
    for (const auto& [dialect, want] : expected) {
      // Both strings are fresh for each dialect, so nothing from an earlier rewrite can satisfy or
      // spoil the checks below.
      std::u16string out;
      std::string error;
      const HRESULT hr = rewrite_where_clause(row.where, row.extra, dialect, u"ROADS", out, &error);
      const char* name = dialect == SqlDialect::personal ? "personal" : dialect == SqlDialect::kdx ? "KDX" : "plain";
      // The checks are shared by the whole table, so the trace is what tells which dialect and
      // which inputs a failure belongs to. The bars added by show make outer blanks visible in the
      // message.
      SCOPED_TRACE(std::string(name) + " dialect, where " + show(row.where) + " extra " + show(row.extra) +
                   (row.mended ? std::string(" [mended: ") + row.mended + "]" : std::string()));
      if (!want) {
        // A refusal must give exactly E_FAIL and must leave the output empty, so a caller can't
        // pick up a half-written clause.
        EXPECT_EQ(hr, E_FAIL) << "gave " << show(out.c_str());
        EXPECT_TRUE(out.empty());
      } else {
        EXPECT_EQ(hr, S_OK) << error;
        EXPECT_EQ(show(out.c_str()), show(want));
      }
    }
  }
}

// The normal form is a fixed point: rewriting a rewritten clause again
// changes nothing, so numbers, quotes and names survive any number of trips.
TEST(WhereClauseGolden, RewritingTwiceChangesNothing) {
  for (const GoldenRow& row : kGolden) {
    for (SqlDialect dialect : {SqlDialect::personal, SqlDialect::kdx, SqlDialect::plain}) {
      // The first pass may change the text, the second may not: 1e5 becomes 100000 and then stays
      // 100000. Rows refused on the first pass have no normal form and are skipped.
      std::u16string once, twice;
      if (rewrite_where_clause(row.where, row.extra, dialect, u"ROADS", once) != S_OK) continue;
      // Wildcards already written move on ('*' is no longer in the pattern,
      // fine), and a written " date '...'" is a date literal for the
      // pre-pass again: skip those rows.
      if (once.find(u"date ") != std::u16string::npos) continue;
      // The extra condition is left empty here because the first pass has already joined it into
      // the text, and giving it again would add it a second time. The "date " test above looks at
      // the raw text, so rows with that word inside a string literal, such as 'Due date
      // #2005-01-02#', are skipped too.
      ASSERT_EQ(rewrite_where_clause(once, u"", dialect, u"ROADS", twice), S_OK) << to_utf8(once);
      EXPECT_EQ(to_utf8(twice), to_utf8(once));
    }
  }
}

// The input is an owned string, not a pointer as in GoldenRow, because several cases are built at
// run time by repeating a character. The message is compared for refused input and stays empty for
// accepted input.
struct DriverCase {
  std::u16string input;
  bool accepted;
  std::string message;
};

// Drives the parser directly to see its messages, which the golden table doesn't check. A literal
// of 8190 characters passes and one of 8191 is too long, and the length limit holds for names as
// well. 200 nested brackets pass and 300 don't, with a run of minus signs counted as nesting too.
// Blank input is a syntax error here, although rewrite_where_clause accepts it as an empty clause.
TEST(WhereClauseParser, RefusesWithTheLexerAndPoolMessages) {
  const DriverCase cases[] = {
      {u"NAME = 'abc", false, "Missing quote"},
      {u"NAME = [abc", false, "Missing quote"},
      {u"NAME = \"a\nb\" ", false, "Missing quote"},
      {u"A = 1 AND B", true, ""},
      {u"A ! 1", false, "syntax error"},
      {u"A = 12abc", false, "Invalid number"},
      {u"A = 1e999", false, "Invalid number"},
      {u"A = '" + std::u16string(8190, u'x') + u"'", true, ""},
      {u"A = '" + std::u16string(8191, u'x') + u"'", false, "String too long"},
      {u"A = 1 AND " + std::u16string(8191, u'y') + u" = 1", false, "String too long"},
      {std::u16string(300, u'(') + u"A = 1" + std::u16string(300, u')'), false, "Nesting too deep"},
      {u"A = " + std::u16string(300, u'-') + u"1", false, "Nesting too deep"},
      {std::u16string(200, u'(') + u"A = 1" + std::u16string(200, u')'), true, ""},
      {u"", false, "syntax error"},
      {u"   ", false, "syntax error"},
  };
  for (const auto& c : cases) {
    SQLWhereParserDriver driver;
    // set_input comes before the other settings because it puts settings back to their defaults.
    // Called later, it could undo them, as the next test shows with the date delimiters.
    driver.set_input(c.input);
    driver.set_target_table_name(u"ROADS");
    // Only the first 40 units are shown on failure, since some inputs run to thousands of
    // characters.
    EXPECT_EQ(driver.run(), c.accepted) << to_utf8(c.input.substr(0, 40));
    if (!c.accepted) {
      EXPECT_EQ(driver.error_message(), c.message) << to_utf8(c.input.substr(0, 40));
    }
  }
}

// One driver is used for several inputs in a row, which shows that it can run again after a
// refusal once set_input has been called.
TEST(WhereClauseParser, DateDelimitersAndTargetName) {
  SQLWhereParserDriver driver;
  // '#' read and written: a date literal; the single quote stays a string.
  driver.set_input(u"D < #2005-01-02# AND N = 'x'");
  // The first argument is the delimiter recognised when reading, the second the one used when
  // writing. With '#' for reading, 'x' in single quotes remains a plain string and is written back
  // unchanged.
  driver.set_date_delimiters(u'#', u'#');
  driver.set_target_table_name(u"ROADS");
  ASSERT_TRUE(driver.run()) << driver.error_message();
  EXPECT_EQ(to_utf8(driver.output()), "ROADS.D<#2005-01-02# AND ROADS.N='x'");

  // set_input puts the settings back: '#' is no token now.
  driver.set_input(u"D < #2005-01-02#");
  EXPECT_FALSE(driver.run());
  // The position counts from zero and points at the offending character: in "D < #..." the '#' is
  // at index 4.
  EXPECT_EQ(driver.error_position(), 4u);

  // A date text holding the writing delimiter cannot be written.
  driver.set_input(u"D < DATE 'a#b'");
  // Reads dates in single quotes and writes them between '#' signs. The text a#b would come out as
  // #a#b#, where the literal ends after the a, so the driver refuses it.
  driver.set_date_delimiters(u'\'', u'#');
  EXPECT_FALSE(driver.run());

  // Without a target name, columns are written alone; a target name that
  // is no plain word is quoted.
  driver.set_input(u"A = 1");
  // An empty target name turns qualification off, so neither a name nor a dot is put in front of
  // the column.
  driver.set_target_table_name(u"");
  ASSERT_TRUE(driver.run());
  EXPECT_EQ(to_utf8(driver.output()), "A=1");
  driver.set_input(u"A = 1");
  // The blank in the name would split it into two words, so it is written in double quotes, the
  // form used here without a dialect being chosen.
  driver.set_target_table_name(u"MY ROADS");
  ASSERT_TRUE(driver.run());
  EXPECT_EQ(to_utf8(driver.output()), "\"MY ROADS\".A=1");
}

// The category has to begin with the expected words in the expected case. A leading blank,
// lower-case "kdx" or just "Personal" is not enough, and such texts, like an empty one, get the
// plain dialect.
TEST(WhereClauseNormaliser, DialectFromCategory) {
  EXPECT_EQ(sql_dialect_from_category(u"Personal Geodatabase Table"), SqlDialect::personal);
  EXPECT_EQ(sql_dialect_from_category(u"KDX Table"), SqlDialect::kdx);
  EXPECT_EQ(sql_dialect_from_category(u" KDX Table"), SqlDialect::plain);
  EXPECT_EQ(sql_dialect_from_category(u"kdx Table"), SqlDialect::plain);
  EXPECT_EQ(sql_dialect_from_category(u"Personal"), SqlDialect::plain);
  EXPECT_EQ(sql_dialect_from_category(u""), SqlDialect::plain);
}

// In the first case the doubled quote belongs to the literal, so its text is 2005-01-02'x. That is
// no date, so the text is kept and only the keyword goes.
TEST(WhereClauseNormaliser, DatePrePassKeepsTokensApart) {
  // Rewritten literals never run into a neighbouring quote, which would
  // join two literals into one.
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"date '2005-01-02''x'", SqlDialect::kdx)), "'2005-01-02''x'");
  // Without the added blank the result would be '2005-01-02 00:00:00''2005-02-03 00:00:00', which
  // reads as one string with an apostrophe in it. Kept apart, the two literals reach the parser as
  // two tokens, and the golden table shows that it refuses the pair.
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"date '2005-01-02'date '2005-02-03'", SqlDialect::kdx)),
            "'2005-01-02 00:00:00' '2005-02-03 00:00:00'");
  // The same blank is needed when the neighbour comes first and is an ordinary string.
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"'x'date '2005-01-02'", SqlDialect::kdx)), "'x' '2005-01-02 00:00:00'");
  // Square brackets count as quoted text as well, so a name that happens to contain a date literal
  // is not altered.
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"[due date '1'] = 1", SqlDialect::personal)), "[due date '1'] = 1");
}

// The pre-pass looks at every position outside quoted text: a "date " that
// is no literal does not hide the literal right behind it, and a date text
// inside a string literal is data and stays as written.
TEST(WhereClauseNormaliser, DatePrePassFindsEveryLiteralOutsideQuotes) {
  // The first "date " is followed by another word and not by a delimiter, so it is copied as it
  // stands and the search goes on right behind it.
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"D = date date '2005-01-02'", SqlDialect::kdx)),
            "D = date '2005-01-02 00:00:00'");
  EXPECT_EQ(to_utf8(rewrite_date_literals(u"N = 'due date #2005-01-02#' AND D > date #2005-01-02#", SqlDialect::kdx)),
            "N = 'due date #2005-01-02#' AND D > '2005-01-02 00:00:00'");
  // Wherever the literals and quotes fall in the text (it is searched
  // several units at a time).
  for (std::size_t pad = 0; pad < 20; ++pad) {
    const std::string filler(pad, 'X');
    // The middle string holds "date " and doubled quotes. If the scan lost track of where that
    // string ends, it would change its contents or miss the last literal, which is outside quotes
    // and has to be rewritten.
    const std::u16string text =
        orvane::com::to_u16(filler + " > date '2005-01-02' AND N = 'date ''x''' OR [d] = date #2005-02-03#");
    EXPECT_EQ(to_utf8(rewrite_date_literals(text, SqlDialect::kdx)),
              filler + " > '2005-01-02 00:00:00' AND N = 'date ''x''' OR [d] = '2005-02-03 00:00:00'")
        << pad;
  }
}

// Date texts in the ISO form are read directly, the others by the general
// conversion: both give what the general conversion gives for the text.
TEST(WhereClauseNormaliser, DatePrePassReadsDatesAsTheGeneralConversion) {
  // The first six are valid dates in ISO form, with and without a time. Then come near misses that
  // the direct reading must not accept on its own: a 29 February outside a leap year, month 13,
  // hour 24, a year below 100, where the variant date range starts, and one-digit month and day.
  // The last is in another form altogether.
  const char16_t* const texts[] = {u"2005-01-02",          u"2005-01-02 10:20:30", u"2005-01-02 10:20",
                                   u"2024-02-29",          u"1900-02-28 23:59:59", u"9999-12-31 23:59:59",
                                   u"2023-02-29",          u"2005-13-01",          u"2005-01-02 24:00:00",
                                   u"0099-01-01",          u"2005-1-2",            u"1/2/2005 3:04:05 PM"};
  // The expected text is computed for each entry instead of being written out, because the general
  // conversion uses the user's locale and may read some of these texts differently from one
  // machine to another.
  for (const char16_t* text : texts) {
    SCOPED_TRACE(to_utf8(text));
    std::string expected = "D > date '";
    DATE date = 0;
    SYSTEMTIME st{};
    // Both steps have to succeed for the date to be written in normal form. If either fails, the
    // literal is expected to keep its own text, as 'soon' does in the golden table.
    if (SUCCEEDED(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &date)) && VariantTimeToSystemTime(date, &st)) {
      char buffer[48];
      // Normal form has a four-digit year, two digits for the other parts and a time in every
      // case, so 2005-01-02 is expected as 2005-01-02 00:00:00. The buffer would hold even six
      // five-digit numbers with their separators, 35 characters.
      std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                    st.wMinute, st.wSecond);
      expected += buffer;
    } else {
      expected += to_utf8(text);
    }
    expected += "'";
    // The plain dialect keeps the word date and the single quotes, so the prefix and closing quote
    // of the expected text are the same for each entry and only the date text varies.
    EXPECT_EQ(to_utf8(rewrite_date_literals(u"D > date '" + std::u16string(text) + u"'", SqlDialect::plain)),
              expected);
  }
}

}  // namespace
}  // namespace drav::core
