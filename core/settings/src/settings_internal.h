// Helpers shared by the files of the settings store.
#pragma once

#include <source_location>
#include <string_view>

#include "drav/core/StaticDRAVInfoDatabase.h"

namespace drav::core::settings_detail {

// Writes one entry to the information database's fallback log, naming the
// settings tree as the source file.
inline void log(StaticDRAVInfoDatabase* db, std::u16string_view message,
                const std::source_location& where = std::source_location::current()) {
  if (db) db->LogError(message, u"PropertyTree.cpp", static_cast<int>(where.line()));
}

}  // namespace drav::core::settings_detail
