// The translation of a query filter into one SELECT of a SQLite table:
// sub-fields become the column list, the where clause goes through the
// where-clause translator (never into SQL as written), and the postfix
// clause is read as ORDER BY and a list of fields.
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/where.h"
#include "orvane/geodatabase/where_sqlite.h"
#include "query_text.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

namespace where = orvane::gdb::where;

// Dates in date order whichever of the two stored forms they hold (as the
// where clauses compare them).
std::string order_column(const TableSchema& s, int field) {
  const std::string& column = s.quoted_columns[static_cast<std::size_t>(field)];
  return s.fields[static_cast<std::size_t>(field)].type == halvexFieldTypeDate
             ? "replace(substr(" + column + ", 1, 19), 'T', ' ')"
             : column;
}

}  // namespace

std::string Query::select_sql(const TableSchema& schema) const {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) sql += ", ";
    sql += schema.quoted_columns[static_cast<std::size_t>(fields[i])];
  }
  sql += " FROM " + schema.quoted_name;
  if (!condition.empty()) sql += " WHERE (" + condition + ")";
  if (!order_by.empty()) sql += " " + order_by;
  return sql;
}

Query build_query(const Connection& c, const TableSchema& s, IQueryFilter* filter) {
  Query q;
  auto [sub, clause, postfix] = filter_texts(filter);
  q.fields = sub_field_list(s, sub.view());
  if (!trim_blanks(clause.view()).empty()) {
    where::Options options;
    where::Source source;
    source.names.push_back(com::to_utf8(s.name));
    source.fields = where_fields(s);
    options.sources.push_back(std::move(source));
    options.wildcards = c.kind() == LocalKind::personal ? where::Wildcards::access() : where::Wildcards::standard();
    options.dates_in_either_form = true;
    where::Result r = where::translate(clause.view(), options);
    if (!r.ok())
      fail(ORV_E_WHERE_CLAUSE, "The where clause \"" + clause.utf8() + "\" cannot be used: " + r.error->describe());
    q.condition = std::move(r.sql);
    q.parameters = std::move(r.parameters);
  }
  q.order_by = order_by_sql(s, postfix.view(), [&s](int field) { return order_column(s, field); });
  apply_spatial_filter(c, s, filter, q);
  return q;
}

void bind_query(sqlite3* db, sqlite3_stmt* s, const Query& q, int first) {
  int rc = where::bind(s, q.parameters, first);
  if (rc != SQLITE_OK) throw_sqlite(db, rc, "Cannot bind the where clause's values");
}

}  // namespace orvane::geodatabase::detail
