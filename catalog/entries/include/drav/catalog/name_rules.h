// The catalog's name rules and paths, as the catalog environment's
// utilities (IPCatUtils) offer them and every level's creation checks them:
// the characters a name may not hold at a level, their repair, file-name
// repair, and the split of a "::" path into the names of its levels.
// Comparisons are exact, character by character.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <Ondrel/catalog.h>

namespace drav::catalog {

// The characters a name of the level may not hold (besides "::", which no
// level's names may hold): 32 at the class level, five at the entry
// levels, none at pcatELOther and for values outside the levels.
std::u16string_view invalid_name_characters(int level);
// The nine characters file names cannot hold.
std::u16string_view invalid_file_name_characters();

// No character of the level's list, no "::" and no unfit character
// (drav/core/unfit_text.h: no name of any level holds one). An empty name
// is valid.
bool is_name_valid(int level, std::u16string_view name);
// Every character of the level's list and every unfit one becomes "_", then
// each "::" (left to right) "__"; the length stays. The result is valid at
// the level.
std::u16string fix_name(int level, std::u16string_view name);
// Why a name that is_name_valid refuses is refused, as the refusal's text:
// the unfit character and its position (counted in characters from 1), or
// the catalog's text for invalid characters (string-table entry 332).
std::string name_refusal(std::u16string_view name);
// Every character file names cannot hold becomes "_".
std::u16string fix_file_name(std::u16string_view name);

// A path split at "::" into up to six names, from the solution down.
struct ParsedPath {
  // The level reached; none when a name below the solution is empty or the
  // path has more than six names (the names before are still given).
  std::optional<pcatEntryLevel> level;
  std::array<std::optional<std::u16string>, 6> names;  // the names written
  bool empty_solution = false;                         // the path begins with "::"
};
ParsedPath parse_path(std::u16string_view path);

}  // namespace drav::catalog
