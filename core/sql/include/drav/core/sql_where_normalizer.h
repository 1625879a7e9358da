// The where-clause normaliser: turns the where clause of a SQL statement into
// the where clause sent to the database that holds a target table.
//
// A rewrite
//   1. joins the where clause and an extra condition as "(%s) AND (%s)"
//      (either alone when the other is empty or only white space);
//   2. picks the dialect of the target's database from its dataset category
//      text: "Personal ..." the personal dialect, "KDX ..." the KDX dialect,
//      anything else the plain one;
//   3. rewrites date literals written as lower-case date followed by a
//      quoted date (date '2005-01-02', date #2005-01-02#) into the dialect's
//      form; text inside string literals and quoted names is left alone;
//   4. lets the where-clause parser write the whole condition for the target
//      (qualified columns, the dialect's wildcards, date delimiters and name
//      quotes).
//
//   dialect   date literal                  dates read/written  LIKE      names
//   personal  #MM-DD-YYYY HH:MM:SS#         # #                 * ?       [..]
//   KDX       'YYYY-MM-DD HH:MM:SS'         ' '                 * -> %, ? -> _   ".."
//   plain     date 'YYYY-MM-DD HH:MM:SS'    ' '                 * -> %, ? -> _   ".."
//
// Results: S_OK and the rewritten text (the empty text for a clause without
// any token); E_FAIL when the parser refuses the clause (no partial text);
// E_POINTER for a null target or one that is no dataset.
#pragma once

#include <string>
#include <string_view>

#include "orvane/com/types.h"

struct ITable;
struct IDataset;

namespace drav::core {

enum class SqlDialect { personal, kdx, plain };

// "Personal " first, then "KDX ", case-sensitive, at the start of the text.
SqlDialect sql_dialect_from_category(std::u16string_view category);

// The category text of a dataset: "<kind> Geodatabase <Feature Class|Table>"
// for the local workspaces of this platform (the kind from the workspace's
// factory, else from its path: *.mdb personal, *.gdb file); empty when it
// cannot be told.
std::u16string dataset_category(IDataset* dataset);

// The rewrite for a table name and dialect, without a table object. On
// E_FAIL, `error` (when given) receives the parser's message.
HRESULT rewrite_where_clause(std::u16string_view where_clause, std::u16string_view extra_condition,
                             SqlDialect dialect, std::u16string_view table_name, std::u16string& out,
                             std::string* error = nullptr);

// The rewrite for a target table: its unqualified name and the dialect of
// its dataset category.
HRESULT normalize_where_clause(std::u16string_view where_clause, ITable* target,
                               std::u16string_view extra_condition, std::u16string& out);

// Only the date pre-pass (step 3), for tests.
std::u16string rewrite_date_literals(std::u16string_view clause, SqlDialect dialect);

}  // namespace drav::core
