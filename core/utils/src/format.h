// The wide printf of utils::wide_string: a UTF-16 pattern whose text
// arguments are UTF-16 (the wide convention), numbers formatted by the C
// library's snprintf one conversion at a time.
#pragma once

#include <cstdarg>
#include <string>

namespace utils::detail {

// A null pattern gives the empty text.
std::u16string format_wide(const char16_t* pattern, va_list args);

}  // namespace utils::detail
