// The gate of the code below SQLite's documented interface (see below_api.h).
#include "below_api.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstdlib>
#include <initializer_list>

namespace orvane::geodatabase::detail {

bool below_api_allowed_for(int version, const char* setting) {
  // The end is exclusive: 3040001 passes, 3041000 does not.
  if (version < kBelowApiFirstVersion || version >= kBelowApiEndVersion) return false;
  if (!setting) return true;
  // Whole words in any case: "OFF" turns it off, "offline" does not.
  for (const char* off : {"0", "off", "false", "no"})
    if (::strcasecmp(setting, off) == 0) return false;
  return true;
}

bool below_api_allowed() {
  // Initialized on the first call; later changes to the environment have no effect.
  static const bool allowed = below_api_allowed_for(sqlite3_libversion_number(), std::getenv("DRAV_SQLITE_FAST_PATHS"));
  return allowed;
}

}  // namespace orvane::geodatabase::detail
