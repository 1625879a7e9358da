// Text that no stored name, login or where clause may hold because a
// terminal or a stored row would not keep it as typed: a control character
// (U+0000 to U+001F, U+007F to U+009F) or half of a UTF-16 surrogate pair
// (stored as U+FFFD). One check and one refusal text for every place that
// takes such text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace drav::core {

// The index of the first unfit unit of `text`, or npos. Control characters
// listed in `allowed` pass (a where clause takes tab, line feed and
// carriage return as white space).
std::size_t unfit_character_at(std::u16string_view text, std::u16string_view allowed = {});

// Why `text` is refused, naming the unfit character and its position
// (counted in characters from 1), as "Input <what> holds a control character
// (U+000A) at position 6. Please remove it and try again."; none when the
// text is fit.
std::optional<std::string> unfit_text_refusal(std::u16string_view text, std::string_view what,
                                              std::u16string_view allowed = {});

}  // namespace drav::core
