// Writes the tree of a where clause as SQLite or PostgreSQL SQL (Options::dialect): names resolved through the
// caller's resolvers and quoted, literals bound, dates as ISO text, LIKE
// patterns in SQLite's wildcards.
#pragma once

#include <string>
#include <vector>

#include "ast.h"
#include "orvane/geodatabase/where.h"

namespace orvane::gdb::where::detail {

// Throws Failure for unknown or ambiguous names, values of the wrong kind and
// invalid dates.
void write(const Node& clause, const Options& options, std::string& sql,
           std::vector<Value>& parameters);

}  // namespace orvane::gdb::where::detail
