// `dravhost file ...`: check files into a product library, list them with
// their versions, check them out and in, restore a version and clean up
// (see file_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr char kFileUsage[] =
    "       dravhost file add LIBRARY PATH\n"
    "       dravhost file list LIBRARY\n"
    "       dravhost file get|checkout LIBRARY ID FOLDER\n"
    "       dravhost file checkin LIBRARY ID [VERSION]\n"
    "       dravhost file restore LIBRARY ID VERSION\n"
    "       dravhost file cleanup LIBRARY\n";

// argv[1] is "file".
int file_command(int argc, char** argv);

}  // namespace dravhost
