// Query definitions of the local workspaces: the plan read by the
// backend-neutral code, run as one SQLite statement with its values bound.
#include "query_def.h"
#include "orvane/geodatabase/where_sqlite.h"
#include "values.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {

// Hands out a query definition whose callback does the work when it is called: it plans the query
// against the connection's schemas, binds the plan's values, reads the rows and returns a cursor
// over them. The callback holds a reference to the workspace, so the connection it uses outlives
// the caller's own reference.
HRESULT WorkspaceObj::CreateQueryDef(IQueryDef** queryDef) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(queryDef);
    ComPtr<WorkspaceObj> self(this);
    auto q = com::make_object<QueryDefObj>([self](std::u16string_view tables, std::u16string_view sub_fields,
                                                  std::u16string_view where_clause) {
      Connection& c = self->connection();
      QueryDialect dialect;
      dialect.wildcards =
          c.kind() == LocalKind::personal ? gdb::where::Wildcards::access() : gdb::where::Wildcards::standard();
      dialect.dates_in_either_form = true;
      QueryPlan plan = plan_query(
          tables, sub_fields, where_clause, [&c](std::u16string_view name) { return c.schema(name); }, dialect);
      Statement st(c.db(), plan_select_sql(plan, [](const FieldDef&, const std::string& column) { return column; }));
      if (int rc = gdb::where::bind(st.get(), plan.parameters, 1); rc != SQLITE_OK)
        throw_sqlite(c.db(), rc, "Cannot bind the where clause's values");
      std::vector<std::vector<com::Variant>> rows;
      // Every row is read before the cursor is made, so the cursor does not depend on the
      // statement, which ends with this call; the whole result is in memory at once.
      while (st.step()) {
        std::vector<com::Variant> row(plan.columns.size());
        // Result column k is decoded as field k of plan.result, so the SELECT list and those
        // fields must keep the same order.
        for (std::size_t k = 0; k < row.size(); ++k)
          decode_value(plan.result->fields[k], raw_column(st.get(), static_cast<int>(k)), row[k].put());
        rows.push_back(std::move(row));
      }
      return make_query_cursor(plan.result, static_cast<IWorkspace*>(self.get()), std::move(rows));
    });
    return q->QueryInterface(IQueryDef::iid, reinterpret_cast<void**>(queryDef));
  });
}

}  // namespace orvane::geodatabase::detail
