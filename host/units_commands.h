// `dravhost convert` and `dravhost round` (units_commands.cpp).
#pragma once

namespace dravhost {

// Runs argv[1] ("convert" or "round") with the arguments after it: 0 when
// every value was converted or rounded, 1 otherwise (the reason on
// standard error, or beside the value that could not be rounded).
int run_units_command(int argc, char** argv);

}  // namespace dravhost
