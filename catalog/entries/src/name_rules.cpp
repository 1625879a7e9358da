// The catalog's name rules and path split.
#include "drav/catalog/name_rules.h"

#include <drav/core/string_table.h>
#include <drav/core/unfit_text.h>
#include <orvane/com/ptr.h>

namespace drav::catalog {

namespace {
// Says which characters a name may not hold at each catalog level, tests and repairs names by
// those rules, and splits a path into its names. The separator :: is barred from names because
// parse_path cuts at it, so a name holding it would come back as two.
constexpr std::u16string_view kClassCharacters = u"~`!@#$%^&()-+={}[];,.\\/:*?'\"<>| ";
// A single colon is allowed here, unlike in a class name; the double one is caught by the
// separator test.
constexpr std::u16string_view kEntryCharacters = u"*?'\"%";
constexpr std::u16string_view kFileCharacters = u"\\/:*?\"<>|";
constexpr std::u16string_view kSeparator = u"::";

std::u16string replaced(std::u16string_view name, std::u16string_view characters) {
  std::u16string out(name);
  for (char16_t& c : out)
    if (characters.find(c) != std::u16string_view::npos) c = u'_';
  return out;
}
}  // namespace

std::string name_refusal(std::u16string_view name) {
  // Unfit text gets its own, more exact message; other refusals share the general one.
  if (auto unfit = drav::core::unfit_text_refusal(name, "name")) return *unfit;
  return orvane::com::to_utf8(drav::strings::load_string(332));
}

std::u16string_view invalid_name_characters(int level) {
  switch (level) {
    case pcatELClass: return kClassCharacters;
    case pcatELSolution:
    case pcatELSeries:
    case pcatELProduct:
    case pcatELInstance:
    case pcatELAOI: return kEntryCharacters;
    // Other levels have no barred characters of their own, but is_name_valid still applies its
    // other two tests.
    default: return {};
  }
}

std::u16string_view invalid_file_name_characters() { return kFileCharacters; }

bool is_name_valid(int level, std::u16string_view name) {
  return name.find_first_of(invalid_name_characters(level)) == std::u16string_view::npos &&
         name.find(kSeparator) == std::u16string_view::npos &&
         drav::core::unfit_character_at(name) == std::u16string_view::npos;
}

std::u16string fix_name(int level, std::u16string_view name) {
  std::u16string out = replaced(name, invalid_name_characters(level));
  // Each round replaces one unfit character and searches again from the start, until none is left.
  for (std::size_t at = drav::core::unfit_character_at(out); at != std::u16string::npos;
       at = drav::core::unfit_character_at(out))
    out[at] = u'_';
  // Two underscores for two colons keep the length, so the search can go on right behind them:
  // A:::B becomes A__:B.
  for (std::size_t at = out.find(kSeparator); at != std::u16string::npos; at = out.find(kSeparator, at + 2))
    out.replace(at, 2, u"__");
  return out;
}

// No separator step is needed, as the colon itself is in the set.
std::u16string fix_file_name(std::u16string_view name) { return replaced(name, kFileCharacters); }

ParsedPath parse_path(std::u16string_view path) {
  ParsedPath parsed;
  std::u16string_view rest = path;
  for (int k = 0; k < 6; ++k) {
    const std::size_t at = rest.find(kSeparator);
    // The last name, and the one place where a level is set: S::C ends here with k at 1, giving
    // level 2, the class.
    if (at == std::u16string_view::npos) {
      parsed.names[static_cast<std::size_t>(k)] = std::u16string(rest);
      parsed.level = static_cast<pcatEntryLevel>(k + 1);
      return parsed;
    }
    const std::u16string_view name = rest.substr(0, at);
    rest.remove_prefix(at + kSeparator.size());
    // An empty name stops the split without a level. The names before it stay, and empty_solution
    // marks the case where the path began with the separator.
    if (name.empty()) {
      parsed.empty_solution = k == 0;
      return parsed;
    }
    parsed.names[static_cast<std::size_t>(k)] = std::u16string(name);
  }
  return parsed;  // more than six names: the rest is ignored, no level
}

}  // namespace drav::catalog
