// `dravhost datums` and `dravhost location` (coords_commands.cpp).
#pragma once

namespace dravhost {

inline constexpr const char* kLocationUsage =
    "       dravhost datums\n"
    "       dravhost location [--from DATUM] [--to DATUM] (--point LON LAT | --dms TEXT | --utm TEXT | --mgrs TEXT)\n";

// The datums of the coordinate tool with their ellipsoids, one a line.
int datums_command();
// Converts one location; `argv` holds the arguments after "location".
// 0 when converted, 1 when the tool refused it, 2 for a bad command line.
int location_command(int argc, char** argv);

}  // namespace dravhost
