// `dravhost gp list` and `dravhost gp run`: see gp_command.cpp.
#pragma once

namespace dravhost {

// argv[1] is "gp"; gives the exit status.
int gp_command(int argc, char** argv);

}  // namespace dravhost
