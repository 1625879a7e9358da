// Text helpers of the where-clause translator: UTF-8 validation, UTF-16 to
// UTF-8 conversion with a map back to UTF-16 positions, code-point decoding
// and letter-case-blind comparison of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::gdb::where::detail {

// Offset of the first invalid byte of `text`, or npos when it is valid UTF-8.
std::size_t find_invalid_utf8(std::string_view text);

// Converts UTF-16 to UTF-8. `positions` receives, for every byte offset of the
// result (and one past its end), the UTF-16 offset it came from. Returns the
// UTF-16 offset of the first unpaired surrogate, or npos.
std::size_t utf16_to_utf8(std::u16string_view text, std::string& out,
                          std::vector<std::size_t>& positions);

// Decodes the code point at `i` of valid UTF-8 and advances `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i);

void append_utf8(std::string& out, char32_t cp);

// ASCII letter case only, as SQLite compares names.
bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace orvane::gdb::where::detail
