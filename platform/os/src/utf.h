// UTF-8 <-> UTF-16 conversion for the OS services (the library does not link
// the COM runtime, which has its own). Malformed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orvane::os::detail {

std::u16string to_u16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
inline std::string to_utf8(const char16_t* s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }

// ASCII case folding, the rule for registry and profile names.
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool iequals(std::string_view a, std::string_view b);
bool iless(std::string_view a, std::string_view b);

}  // namespace orvane::os::detail
