// Date literals of where clauses, read into the form in which the
// geodatabase stores dates: ISO-8601 text "YYYY-MM-DD HH:MM:SS", whose text
// order is date order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::gdb::where::detail {

// 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM' or 'YYYY-MM-DD HH:MM:SS' ('T' may stand
// for the blank). Blanks around the text are ignored.
std::optional<std::string> parse_iso_date(std::string_view text);

// The text between the '#' of a date literal: 'MM-DD-YYYY' or 'MM/DD/YYYY'
// (the order personal geodatabases write), or the ISO order 'YYYY-MM-DD' or
// 'YYYY/MM/DD', each optionally followed by 'HH:MM' or 'HH:MM:SS'.
std::optional<std::string> parse_hash_date(std::string_view text);

// TO_DATE(text, format) with the format elements YYYY, MM, DD, HH24, MI and
// SS and punctuation or blanks between them. On failure `why` says what is
// wrong with the format or the text.
std::optional<std::string> parse_to_date(std::string_view text, std::string_view format,
                                         std::string& why);

}  // namespace orvane::gdb::where::detail
