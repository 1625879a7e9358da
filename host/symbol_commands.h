// `dravhost symbol` (symbol_commands.cpp).
#pragma once

namespace dravhost {

// Writes the utility facade's preview of a default symbol as a PNG file;
// argv[1] is "symbol". 0 when written, 1 when the facade refused or the
// file could not be written, 2 for a bad command line.
int symbol_command(int argc, char** argv);

}  // namespace dravhost
