// `dravhost mapping ...` and `dravhost registry ...`: model keys of a
// product library's data model versions, resolved against a production
// database, and the production database's registry of supported versions
// and maintained instances (see mapping_commands.cpp).
#pragma once

namespace dravhost {

// argv[1] is "mapping" or "registry".
int mapping_command(int argc, char** argv);

}  // namespace dravhost
