// `dravhost datums` and `dravhost location` (coords_commands.cpp).
#pragma once

namespace dravhost {

// The datums of the coordinate tool with their ellipsoids, one a line.
int datums_command();
// Converts one location; argv[1] is "location". 0 when converted, 1 when
// the tool refused it or the result lies off the globe, 2 for a bad
// command line (a longitude or latitude out of range among them).
int location_command(int argc, char** argv);

}  // namespace dravhost
