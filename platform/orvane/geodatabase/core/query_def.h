// Query definitions: a table list, a sub-field list and a where clause over
// tables of one workspace. What every backend does the same way is here:
// the query definition object, reading the two lists against the tables'
// descriptions, the where clause through the where-clause translator (its
// values bound, never pasted), the SELECT written from the tables' quoted
// names, and the read-only cursor over the rows the backend read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects.h"
#include "orvane/geodatabase/where.h"

namespace orvane::geodatabase::detail {

// One table of the list: "name" or "name alias" (also "name AS alias").
struct QueryTable {
  std::u16string written;
  std::u16string alias;  // empty: none
  SchemaPtr schema;
};

// A query definition read against its workspace.
struct QueryPlan {
  std::vector<QueryTable> tables;
  struct Column {
    std::size_t table;
    int field;
  };
  std::vector<Column> columns;  // the select list, in order
  // The cursor's fields: each column's field, named as the list names it
  // (the table's qualifier in front when the list wrote one, or when "*"
  // stands for the fields of several tables).
  SchemaPtr result;
  std::string condition;  // without WHERE, or empty
  std::vector<gdb::where::Value> parameters;
};

struct QueryDialect {
  gdb::where::Dialect dialect = gdb::where::Dialect::sqlite;
  gdb::where::Wildcards wildcards = gdb::where::Wildcards::standard();
  bool dates_in_either_form = false;
};

// The description of a table by the name the list gives (throws
// ORV_E_DATASET_NOT_FOUND).
using SchemaLookup = std::function<SchemaPtr(std::u16string_view name)>;

// Throws E_INVALIDARG for an empty or malformed table list, ORV_E_SUBFIELDS
// for a sub-field no table has (or more than one has, unqualified) and
// ORV_E_WHERE_CLAUSE for a clause the translator refuses.
QueryPlan plan_query(std::u16string_view tables, std::u16string_view sub_fields, std::u16string_view where_clause,
                     const SchemaLookup& lookup, const QueryDialect& dialect);

// Table i is written "<quoted name> AS q<i+1>" in FROM; `column` writes the
// select-list expression of a column qualified that way ("q1"."NAME").
using ColumnExpression = std::function<std::string(const FieldDef& field, const std::string& qualified_column)>;
std::string plan_select_sql(const QueryPlan& plan, const ColumnExpression& column);

// Runs a query definition's text on the backend: the cursor over its rows.
using QueryEvaluator = std::function<ComPtr<ICursor>(std::u16string_view tables, std::u16string_view sub_fields,
                                                     std::u16string_view where)>;

class QueryDefObj final : public ComObject<QueryDefObj, IQueryDef, SupportErrorInfo<IQueryDef>> {
 public:
  explicit QueryDefObj(QueryEvaluator evaluate) : evaluate_(std::move(evaluate)) {}
  HRESULT get_Tables(BSTR* tables) override;
  HRESULT put_Tables(BSTR tables) override;
  HRESULT get_SubFields(BSTR* subFields) override;
  HRESULT put_SubFields(BSTR subFields) override;
  HRESULT get_WhereClause(BSTR* whereClause) override;
  HRESULT put_WhereClause(BSTR whereClause) override;
  HRESULT Evaluate(ICursor** cursor) override;

 private:
  ~QueryDefObj() override = default;
  QueryEvaluator evaluate_;
  std::u16string tables_, sub_fields_ = u"*", where_;
};

// The read-only cursor of a query definition over rows read in full, and
// hands the rows out one by one (each a row of its own, without an object
// ID or a table). Writes through it are ORV_E_CURSOR_KIND; Store and Delete
// of its rows ORV_E_NOT_SUPPORTED.
ComPtr<ICursor> make_query_cursor(SchemaPtr result, IWorkspace* workspace, std::vector<std::vector<com::Variant>> rows);

}  // namespace orvane::geodatabase::detail
