// Step 5 of `dravhost demo`: a SQL statement, made by its ProgID, with a
// where clause over the table of step 4, rendered twice: as the statement
// text (with the target table left open) and as the SQL for that table in
// its workspace's dialect.
#include <Ondrel.h>

#include "demo.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/os/paths.h"

namespace dravhost {

using orvane::com::Bstr;
using orvane::com::ComPtr;

Outcome render_sql_statement(DemoState& state) {
  section("5. SQL statement (OndrelCOM.DRAVSQLStatement)");
  if (state.workspace_path.empty()) skip("there is no workspace from step 4 to render it for");
  ComPtr<IDRAVSQLStatement> statement = create_by_progid<IDRAVSQLStatement>(u"OndrelCOM.DRAVSQLStatement");
  // Written as the system writes clauses: personal-geodatabase wildcards.
  const Bstr where("SCALE >= 50000 AND NAME LIKE 'N-32*'");
  need(statement->put_WhereClause(where), "put_WhereClause");
  Bstr text;
  need(statement->get_SQLString(text.put()), "get_SQLString");
  say("SQLString: %s", text.utf8().c_str());

  auto factory = create_by_clsid<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory,
                                                   "PersonalGeodatabaseWorkspaceFactory");
  ComPtr<IWorkspace> workspace;
  need(factory->OpenFromFile(Bstr(state.workspace_path), 0, workspace.put()), "opening " + state.workspace_path);
  auto features = workspace.as<IFeatureWorkspace>();
  if (!features) fail("the workspace has no IFeatureWorkspace");
  ComPtr<ITable> table;
  need(features->OpenTable(Bstr(state.table_name), table.put()), "opening table " + state.table_name);
  Bstr sql;
  need(statement->get_SQLStringNormalized(table.get(), sql.put()), "get_SQLStringNormalized");
  say("SQLStringNormalized(%s of %s): %s", state.table_name.c_str(),
      orvane::os::file_name(state.workspace_path).c_str(), sql.utf8().c_str());
  return Outcome::done;
}

}  // namespace dravhost
