// UTF-8 <-> UTF-16 conversion, shared by the OS services and the COM
// runtime above them. Malformed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace orvane::os {

std::u16string to_u16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace orvane::os
