// The catalog's name rules and the split of paths.
#include <gtest/gtest.h>

#include <orvane/com/ptr.h>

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
