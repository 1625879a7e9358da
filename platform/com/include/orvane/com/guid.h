// GUID text helpers for C++ callers, and the injectable GUID source.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/com/types.h"

namespace orvane::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::u16string guid_to_u16(const GUID& g);
std::string guid_to_string(const GUID& g);
// Strict braced form, either letter case; nothing before or after.
std::optional<GUID> parse_guid(std::u16string_view text);
std::optional<GUID> parse_guid(std::string_view text);

// Replaces the random source of CoCreateGuid (tests make it deterministic);
// an empty function restores the default.
void set_guid_generator(std::function<GUID()> generator);

}  // namespace orvane::com
