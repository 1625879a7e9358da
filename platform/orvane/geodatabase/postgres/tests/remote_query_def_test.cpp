// Query definitions of remote workspaces: the cases every backend shares,
// and the privileges of the tables they read.
#include "query_def_cases.h"
#include "remote_fixture.h"

namespace {

using pgtest::Bstr;
using pgtest::RemoteUsers;
using pgtest::RemoteWorkspace;

TEST_F(RemoteWorkspace, QueryDefinitionsReadOneOrMoreTables) {
  gdbtest::query_definitions_read_one_or_more_tables(ws_.get());
}

TEST_F(RemoteWorkspace, QueryDefinitionsRefuseBadListsAndClauses) {
  gdbtest::query_definitions_refuse_bad_lists_and_clauses(ws_.get());
}

// ITEMS belongs to the first user and nothing is granted on it, so the same query definition must
// work for the owner and be refused for the other user.
TEST_F(RemoteUsers, AQueryDefinitionReadsWhatTheUserMayRead) {
  std::string owner_file, outsider_file;
  std::string owner = user(true, &owner_file);
  user(false, &outsider_file);
  auto mine = open(owner_file);
  gdbtest::make_query_tables(mine.get());
  // The name carries its owner because a bare ITEMS would mean a table of whichever user is
  // connected.
  std::string items = owner + ".ITEMS";
  EXPECT_EQ(gdbtest::run_query(mine.get(), items.c_str(), "NAME", "SIZE = 3").rows, std::vector<std::string>{"c"});
  auto outsider = open(outsider_file);
  // The where clause is left empty, so the refusal can only come from the missing privilege and
  // not from the clause.
  EXPECT_HR(E_ACCESSDENIED, gdbtest::run_query(outsider.get(), items.c_str(), "NAME", "").hr);
}

}  // namespace
