// Recursive-descent parser of where clauses into the tree of ast.h. It knows
// only syntax; names, types and dates are checked when the tree is written.
#pragma once

#include <string_view>

#include "ast.h"

namespace orvane::gdb::where::detail {

// Parses a non-blank clause; throws Failure on the first syntax error.
NodePtr parse(std::vector<Token> tokens);

}  // namespace orvane::gdb::where::detail
