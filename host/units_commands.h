// `dravhost convert` and `dravhost round` (units_commands.cpp).
#pragma once

namespace dravhost {

// The usage lines of both commands.
inline constexpr const char* kUnitsUsage =
    "       dravhost convert <value>... --factor <factor>\n"
    "       dravhost convert <value>... --definitions <file> (--id <conversion> | --from <units> --to <units>)\n"
    "       dravhost round <value>... --definitions <file> [--rule <id>] [--delimiter <text>]\n";

// Runs argv[1] ("convert" or "round") with the arguments after it: 0 when
// every value was converted or rounded, 1 otherwise (the reason on
// standard error, or beside the value that could not be rounded).
int run_units_command(int argc, char** argv);

}  // namespace dravhost
