// Query definitions of remote workspaces: the plan read by the
// backend-neutral code, run as one statement on the server with its values
// bound; shapes read as WKB.
#include "query_def.h"
#include "orvane/geodatabase/where_postgres.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {

// Hands out a query definition built around a callback: each call of it plans the statement
// against the datasets as they are then, runs it and returns a cursor over the decoded rows.
HRESULT RemoteWorkspaceObj::CreateQueryDef(IQueryDef** queryDef) {
  return guarded(IFeatureWorkspace::iid, [&] {
    out_null(queryDef);
    // The callback holds a counted reference, so the workspace and its session stay alive as long
    // as the query definition does.
    ComPtr<RemoteWorkspaceObj> self(this);
    auto q = com::make_object<QueryDefObj>(
        [self](std::u16string_view tables, std::u16string_view sub_fields, std::u16string_view where_clause) {
          Connection& c = *self->session().db;
          QueryDialect dialect;
          dialect.dialect = gdb::where::Dialect::postgres;
          QueryPlan plan = plan_query(
              tables, sub_fields, where_clause,
              [&](std::u16string_view name) {
                auto d = self->find(name);
                if (!d)
                  fail(ORV_E_DATASET_NOT_FOUND, "The workspace has no dataset named \"" + com::to_utf8(name) + "\"");
                return load_schema(c, *d);
              },
              dialect);
          Result r = c.exec(plan_select_sql(plan, select_expression), gdb::where::parameter_texts(plan.parameters));
          std::vector<std::vector<com::Variant>> rows(static_cast<std::size_t>(r.rows()));
          for (int i = 0; i < r.rows(); ++i) {
            auto& row = rows[static_cast<std::size_t>(i)];
            row.resize(plan.columns.size());
            // Result column k is decoded by field k of the plan, so the select list and
            // plan.result must keep one order.
            for (std::size_t k = 0; k < row.size(); ++k) {
              int col = static_cast<int>(k);
              // NULL has to be asked for first, because PQgetvalue gives an empty string for it,
              // just as for an empty text.
              if (r.is_null(i, col))
                row[k] = com::Variant::null();
              else
                value_from_text(plan.result->fields[k], PQgetvalue(r.get(), i, col), PQgetlength(r.get(), i, col),
                                row[k].put());
            }
          }
          // The rows are fully decoded here, so the cursor does not need the server's result,
          // which ends with this call.
          return make_query_cursor(plan.result, static_cast<IWorkspace*>(self.get()), std::move(rows));
        });
    return q->QueryInterface(IQueryDef::iid, reinterpret_cast<void**>(queryDef));
  });
}

}  // namespace orvane::geodatabase::detail::pg
