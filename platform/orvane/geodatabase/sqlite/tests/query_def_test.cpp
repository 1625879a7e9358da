// Query definitions of the local workspaces (the cases every backend shares).
#include "query_def_cases.h"

namespace gdbtest {
namespace {

class QueryDefs : public Workspaces {};

TEST_F(QueryDefs, ReadOneOrMoreTables) { query_definitions_read_one_or_more_tables(create().get()); }

TEST_F(QueryDefs, RefuseBadListsAndClauses) { query_definitions_refuse_bad_lists_and_clauses(create().get()); }

// File geodatabases write LIKE with % and _, personal ones with * and ?.
TEST_F(QueryDefs, UseTheWildcardsOfTheWorkspaceKind) {
  auto personal = create("p");
  auto file = create("f", gdb::LocalKind::file);
  make_query_tables(personal.get());
  make_query_tables(file.get());
  EXPECT_EQ(run_query(personal.get(), "LINKS", "ITEM", "NOTE LIKE 'it*'").rows, std::vector<std::string>{"c"});
  EXPECT_EQ(run_query(file.get(), "LINKS", "ITEM", "NOTE LIKE 'it%'").rows, std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace gdbtest
