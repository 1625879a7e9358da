// Where-clause translator of the geodatabase: turns the where clause of a
// query filter or query definition into SQLite SQL.
//
// Callers of the geodatabase write where clauses in the dialect of the
// database kind they believe they talk to: string literals with doubled
// quotes, long IN lists, date literals in four forms, LIKE patterns with the
// kind's wildcards, sub-selects. None of that text may reach SQLite as it
// stands. The translator parses the clause with its own grammar, resolves
// every name through the caller's resolvers and writes new SQL in which
//   - every identifier is quoted ("..."), with the stored name of the column
//     or table, never the text the caller wrote;
//   - every literal is a bound parameter (plain `?`, in order of appearance);
//   - date literals become ISO-8601 texts "YYYY-MM-DD HH:MM:SS", whose text
//     comparison with stored dates is date order (see dates_in_either_form);
//   - LIKE patterns use SQLite's % and _ (with ESCAPE where needed).
// Anything the grammar does not know (statement separators, comments,
// unknown functions, fields or tables, unterminated literals, trailing text)
// is refused with a position and a message; the caller turns that into a
// failing HRESULT. The translator knows nothing of COM.
//
// Accepted language (keywords in any letter case):
//   condition  := condition OR condition | condition AND condition
//               | NOT condition | '(' condition ')' | predicate
//   predicate  := expr cmp expr                       cmp: = <> != < <= > >=
//               | expr [NOT] BETWEEN expr AND expr
//               | expr [NOT] IN '(' [expr {',' expr}] ')'
//               | expr [NOT] IN '(' select ')'        (one column)
//               | expr [NOT] LIKE expr [ESCAPE 'c']
//               | expr IS [NOT] NULL
//               | EXISTS '(' select ')'
//               | expr                                (a flag column)
//   select     := SELECT ('*' | expr {',' expr}) FROM table {',' table}
//                 [WHERE condition]
//   expr       := expr ('+'|'-'|'*'|'/') expr | ('-'|'+') expr | '(' expr ')'
//               | literal | column | UPPER '(' expr ')' | LOWER '(' expr ')'
//               | TO_DATE '(' 'text' ',' 'format' ')'
//   literal    := 'text' (quotes doubled inside) | 12 | 1.5 | 1.5e3 | .5 | NULL
//               | #MM-DD-YYYY[ HH:MM[:SS]]#  (also / separators, or YYYY-MM-DD)
//               | DATE 'YYYY-MM-DD[ HH:MM[:SS]]' | DATE #...#
//   column     := name {'.' name}      name: word, "quoted" or [bracketed]
// A quoted text compared with a date field (=, <>, <, BETWEEN, IN, ...) is
// read as an ISO date ('YYYY-MM-DD', 'YYYY-MM-DD HH:MM:SS', 'T' accepted in
// place of the blank) and refused when it is none. Fields of type geometry,
// blob and raster may only be tested with IS [NOT] NULL. An empty IN list
// matches no row (NOT IN () every row), so a caller that builds "X IN ("
// from an empty set gets an empty result rather than an error.
//
// Long IN lists: a list of literals longer than Options::max_list_parameters
// is bound as ONE parameter, a JSON array, and written as
//   "C" IN (SELECT value FROM json_each(?))
// so that no statement comes near SQLite's limit on host parameters (32766)
// however long the list is, and SQLite still builds one ephemeral index for
// the lookup. Shorter lists bind one parameter per item. A clause that would
// still need more than 32766 parameters is refused.
//
// Sub-selects: tables named in FROM are resolved through Options::tables and
// always get an alias of the form "$<n>" in the output, so a sub-select over
// the outer table itself stays unambiguous. An unqualified name inside a
// sub-select is looked up in the sub-select's tables first, then outward, as
// SQL does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::gdb::where {

// Field types, numbered as the geodatabase numbers them.
enum class FieldType : int {
  SmallInteger = 0,
  Integer = 1,
  Single = 2,
  Double = 3,
  String = 4,
  Date = 5,
  OID = 6,
  Geometry = 7,
  Blob = 8,
  Raster = 9,
  Guid = 10,
  GlobalId = 11,
  Xml = 12,
};

// What a field resolver answers for a name. The resolver must match names
// without regard to letter case; `column` is the name as stored.
struct Field {
  bool exists = false;
  std::string column;
  FieldType type = FieldType::String;
};
using FieldResolver = std::function<Field(std::string_view name)>;

// What a table resolver answers for a table named in a sub-select's FROM.
struct Table {
  bool exists = false;
  std::string stored_name;
  FieldResolver fields;
};
using TableResolver = std::function<Table(std::string_view name)>;

// One table the clause reads (a query filter has one, a query definition may
// have several).
struct Source {
  // Names by which the clause may qualify columns (T.F), matched ignoring
  // case: the table's name, its alias, its qualified name.
  std::vector<std::string> names;
  // Qualifier written in front of its columns in the SQL: the table name or
  // alias the caller's FROM uses. Empty writes columns unqualified (allowed
  // only while no sub-select refers to this table's columns).
  std::string sql_name;
  FieldResolver fields;
};

// LIKE wildcards of a database kind.
struct Wildcards {
  char32_t many = U'%';
  char32_t one = U'_';
  static constexpr Wildcards standard() { return {U'%', U'_'}; }
  // Personal geodatabases write * and ?; % and _ are ordinary characters there.
  static constexpr Wildcards access() { return {U'*', U'?'}; }
};

// The SQL written: SQLite's (`?` parameters, long lists through json_each)
// or PostgreSQL's (`$n` parameters numbered from Options::first_parameter,
// numbers cast to bigint or double precision so that an expression of
// literals alone has a type, long lists as one array parameter written
// `= ANY ($n)` / `<> ALL ($n)`, whose element type the server takes from
// the left side).
enum class Dialect { sqlite, postgres };

struct Options {
  std::vector<Source> sources;
  TableResolver tables;  // empty: sub-selects are refused
  Wildcards wildcards;
  std::size_t max_list_parameters = 1000;
  Dialect dialect = Dialect::sqlite;
  std::size_t first_parameter = 1;  // PostgreSQL: the number of the clause's first `$n`
  // SQLite: a date column is written as its first 19 characters with a
  // blank for the 'T' (replace(substr(col, 1, 19), 'T', ' ')), so that
  // "YYYY-MM-DDTHH:MM:SS..." texts and the earlier "YYYY-MM-DD HH:MM:SS"
  // compare alike with the date literals.
  bool dates_in_either_form = false;
  // SQLite: for a comparison of the upper-cased text of a column (its name
  // as stored) with a text, UPPER(C) = UPPER('text') or UPPER(C) = 'text'
  // (in either order), texts such that every value the comparison finds is
  // equal to one of them under SQLite's NOCASE collation; none when there
  // are too many or the column holds other values than texts. Given some,
  // "C" = ? COLLATE NOCASE (or "C" COLLATE NOCASE IN (...)) is written
  // beside the comparison, which keeps it (the result is the same) and lets
  // an index of the column under NOCASE find the rows. Empty: nothing added.
  std::function<std::vector<std::string>(std::string_view column, std::string_view text)> nocase_narrowing;
};

// A bound value: NULL, integer, real or text (UTF-8).
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Error {
  std::size_t position = 0;  // in code units of the input as given (UTF-8 or UTF-16)
  std::string message;
  // "<message> (at position <n>)"
  std::string describe() const;
};

struct Result {
  // The condition, without the keyword WHERE; empty when the clause is empty
  // or blank (no condition: every row). Wrap it in parentheses when combining.
  std::string sql;
  std::vector<Value> parameters;  // for the `?` of `sql`, in order
  std::optional<Error> error;     // set when the clause was refused
  bool ok() const { return !error.has_value(); }
};

Result translate(std::string_view clause_utf8, const Options& options);
Result translate(std::u16string_view clause_utf16, const Options& options);

// SQLite's default limit on the host parameters of one statement.
inline constexpr std::size_t max_statement_parameters = 32766;

}  // namespace orvane::gdb::where
