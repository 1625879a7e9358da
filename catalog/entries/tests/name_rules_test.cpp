// The catalog's name rules and the split of paths.
#include <gtest/gtest.h>

#include <orvane/com/ptr.h>
#include <orvane/os/locale.h>

#include "drav/catalog/entry_support.h"
#include "drav/catalog/name_rules.h"

namespace drav::catalog {
namespace {

std::string utf8(std::u16string_view text) { return orvane::com::to_utf8(text); }

TEST(NameRules, ValidityByLevel) {
  struct Case {
    int level;
    const char16_t* name;
    bool valid;
  } cases[] = {
      {pcatELClass, u"Maps 2", false},   {pcatELSeries, u"Maps 2", true},   {pcatELProduct, u"A:B", true},
      {pcatELProduct, u"A::B", false},   {pcatELOther, u"A::B", false},     {pcatELOther, u"50%", true},
      {pcatELSolution, u"50%", false},   {pcatELInstance, u"O'Neil", false}, {pcatELClass, u"A:B", false},
      {pcatELAOI, u"", true},            {pcatELClass, u"", true},           {7, u"a*b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_name_valid(c.level, c.name), c.valid) << c.level << " " << utf8(c.name);
  EXPECT_EQ(invalid_name_characters(pcatELClass).size(), 32u);
  EXPECT_EQ(invalid_name_characters(pcatELSeries).size(), 5u);
  // Every one of the class level's characters is refused there and replaced.
  for (char16_t c : invalid_name_characters(pcatELClass)) {
    const std::u16string name = std::u16string(u"a") + c + u"b";
    EXPECT_FALSE(is_name_valid(pcatELClass, name)) << utf8(name);
    EXPECT_EQ(utf8(fix_name(pcatELClass, name)), "a_b");
  }
}

// Name keys upper-case as the letter-case functions do, ASCII or not.
TEST(NameRules, UpperKeys) {
  struct Case {
    const char16_t* key;
    const char16_t* upper;  // null: as orvane::os::to_upper gives it
  } cases[] = {
      {u"", u""},
      {u"instance 7_{0A1B2C3D-0000-4000-8000-00000000000F}", u"INSTANCE 7_{0A1B2C3D-0000-4000-8000-00000000000F}"},
      {u"az AZ 09 @[`{~", u"AZ AZ 09 @[`{~"},
      {u"stra\u00dfe \u00e4a", nullptr},
      {u"\u0131nstance", nullptr},
      {u"a\u00e9b", nullptr},
  };
  for (const Case& c : cases) {
    const std::u16string expected = c.upper ? std::u16string(c.upper) : orvane::os::to_upper(c.key);
    EXPECT_EQ(upper_key(c.key), expected) << utf8(c.key);
    EXPECT_EQ(upper_key(c.key), orvane::os::to_upper(c.key)) << utf8(c.key);
  }
  // A name under a parent, made as one key: the key upper_key makes.
  for (const char16_t* parent : {u"", u"{0a1b2c3d-0000-4000-8000-00000000000f}", u"x\u00e9"})
    for (const Case& c : cases)
      EXPECT_EQ(upper_name_key(c.key, parent), upper_key(name_key(c.key, parent)))
          << utf8(c.key) << " under " << utf8(parent);
}

TEST(NameRules, Repairs) {
  struct Case {
    int level;
    const char16_t* name;
    const char* fixed;
  } cases[] = {
      {pcatELClass, u"Roads & Rivers (1:50).draft", "Roads___Rivers__1_50__draft"},
      {pcatELInstance, u"Sheet::1 50%", "Sheet__1 50_"},
      {pcatELProduct, u"A:::B", "A__:B"},
      {pcatELOther, u"50%::x", "50%__x"},
  };
  for (const Case& c : cases) {
    const std::u16string fixed = fix_name(c.level, c.name);
    EXPECT_EQ(utf8(fixed), c.fixed);
    EXPECT_TRUE(is_name_valid(c.level, fixed)) << c.fixed;
  }
  EXPECT_EQ(utf8(fix_file_name(u"a/b:c?.mxd")), "a_b_c_.mxd");
  EXPECT_EQ(utf8(fix_file_name(u"x\\y<z>|\"*")), "x_y_z____");
}

// What is no text a terminal shows or a row keeps as typed is refused at
// every level, repaired in place, and its refusal names it and where it is.
TEST(NameRules, ControlCharactersAndBrokenSurrogatesAtEveryLevel) {
  using namespace std::string_literals;
  struct Case {
    std::u16string name;
    const char* fixed;    // by fix_name, at every level but the class (whose list takes "[" too)
    const char* refusal;  // what name_refusal says; null for a valid name
  } cases[] = {
      {u"a\u0001b", "a_b", "Input name holds a control character (U+0001) at position 2."},
      {u"Sheet\n12", "Sheet_12", "Input name holds a control character (U+000A) at position 6."},
      {u"\u001b]0;x\u0007", "_]0;x_", "Input name holds a control character (U+001B) at position 1."},
      {u"tab\t", "tab_", "Input name holds a control character (U+0009) at position 4."},
      {u"del\u007f", "del_", "Input name holds a control character (U+007F) at position 4."},
      {u"nel\u0085", "nel_", "Input name holds a control character (U+0085) at position 4."},
      {u"\U0001F5FA\u0000"s, "\U0001F5FA_", "Input name holds a control character (U+0000) at position 2."},
      {u"half\xD800", "half_", "Input name holds half of a UTF-16 surrogate pair (U+D800) at position 5."},
      {u"\xDC00x", "_x", "Input name holds half of a UTF-16 surrogate pair (U+DC00) at position 1."},
      {u"map\U0001F5FA", "map\U0001F5FA", nullptr},
      {u"Straße\u00a0", "Straße\u00a0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed);
    for (int level = pcatELOther; level <= 7; ++level) {
      EXPECT_EQ(is_name_valid(level, c.name), !c.refusal) << level;
      const std::u16string fixed = fix_name(level, c.name);
      EXPECT_EQ(fixed.size(), c.name.size());
      EXPECT_TRUE(is_name_valid(level, fixed)) << level;
      if (level != pcatELClass) {
        EXPECT_EQ(utf8(fixed), c.fixed) << level;
      }
    }
    if (c.refusal) {
      EXPECT_EQ(name_refusal(c.name), std::string(c.refusal) + " Please remove it and try again.");
    }
  }
  // The characters of a level's list keep the catalog's own text.
  EXPECT_EQ(name_refusal(u"50%"),
            "Input name contains invalid characters. Please remove the characters and try again.");
}

TEST(NameRules, PathsSplitIntoLevels) {
  struct Case {
    const char16_t* path;
    std::optional<pcatEntryLevel> level;
    std::vector<std::string> names;  // the names written, from the solution down
  } cases[] = {
      {u"Topo", pcatELSolution, {"Topo"}},
      {u"Topo::Maps::Series A::Sheet 12", pcatELProduct, {"Topo", "Maps", "Series A", "Sheet 12"}},
      {u"Topo::Sheet:1", pcatELClass, {"Topo", "Sheet:1"}},
      {u"::Maps", std::nullopt, {}},
      {u"Topo::::Maps", std::nullopt, {"Topo"}},
      {u"Topo::Maps::", pcatELSeries, {"Topo", "Maps", ""}},
      {u"S::C::R::P::I::A", pcatELAOI, {"S", "C", "R", "P", "I", "A"}},
      {u"S::C::R::P::I::A::X", std::nullopt, {"S", "C", "R", "P", "I", "A"}},
  };
  for (const Case& c : cases) {
    const ParsedPath parsed = parse_path(c.path);
    EXPECT_EQ(parsed.level, c.level) << utf8(c.path);
    std::vector<std::string> names;
    for (const auto& n : parsed.names)
      if (n) names.push_back(utf8(*n));
    EXPECT_EQ(names, c.names) << utf8(c.path);
  }
  EXPECT_TRUE(parse_path(u"::Maps").empty_solution);
  EXPECT_FALSE(parse_path(u"Topo::::Maps").empty_solution);
}

}  // namespace
}  // namespace drav::catalog
