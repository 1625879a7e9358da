// `dravhost extract ...`: extraction queries, class-version queries,
// exclusions and the where clause chosen per dataset (see
// extract_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "extract".
int extract_command(int argc, char** argv);

}  // namespace dravhost
