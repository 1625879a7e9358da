// Text as XML element content: markup characters escaped, and the code
// points that XML 1.0 does not allow (most C0 controls, U+FFFE, U+FFFF,
// unpaired surrogates) replaced by U+FFFD, so that any text leaves the
// document well-formed.
#pragma once

#include <string>
#include <string_view>

namespace drav::core {

std::u16string xml_element_text(std::u16string_view text);
// Only the replacement of disallowed code points (for a writer that escapes
// on its own).
std::u16string xml_allowed_text(std::u16string_view text);

}  // namespace drav::core
