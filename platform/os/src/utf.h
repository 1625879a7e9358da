// Text helpers of the OS services: UTF conversion (public in
// orvane/os/text.h) and the ASCII case folding of registry and profile names.
#pragma once

#include <string>
#include <string_view>

#include "orvane/os/text.h"

namespace orvane::os::detail {

using orvane::os::to_u16;
using orvane::os::to_utf8;
inline std::string to_utf8(const char16_t* s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }

// ASCII case folding, the rule for registry and profile names.
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool iequals(std::string_view a, std::string_view b);
bool iless(std::string_view a, std::string_view b);

}  // namespace orvane::os::detail
