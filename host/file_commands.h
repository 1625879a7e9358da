// `dravhost file ...`: check files into a product library, list them with
// their versions, check them out and in, restore a version and clean up
// (see file_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "file".
int file_command(int argc, char** argv);

}  // namespace dravhost
