// The class table: the IDL's declarations and the groups' creators agree.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <orvane/com/guid.h>

#include "object_map.h"

namespace {

using drav::framework::component_group_names;
using drav::framework::component_groups;
using drav::framework::object_map;

// Falls back to the GUID's text for a class not in kOndrelClasses, so the trace can still name an
// entry before the test has found its declaration.
std::string name_of(const CLSID& clsid) {
  for (const OndrelClass& c : kOndrelClasses)
    if (*c.clsid == clsid) return std::string(c.name);
  return orvane::com::guid_to_string(clsid);
}

// Classes of a built group's fragment that no group builds yet.
const std::set<std::string> kNotBuiltYet = {
    // utils.idl
    "TopoOpHelper", "VBTrapperHelper", "StorableArray", "Stopwatch", "TestingUtils", "MapArray",
    "UninitializedDisplayHelper", "DummyMapSurround", "EnumElement", "SelectionData",
    // extraction.idl
    "PNPublisher"};

TEST(ClassTable, EveryCreatorServesOneClassThatHasAClassObject) {
  std::map<std::string, std::string> served;  // class -> group
  // The two lists are parallel: names[g] is the group whose creators are groups[g]. A size
  // mismatch ends the test here, before the loop indexes one list by the other's length.
  auto names = component_group_names();
  auto groups = component_groups();
  ASSERT_EQ(names.size(), groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const orvane::com::ClassEntry& e : groups[g]) {
      const std::string name = name_of(e.clsid);
      SCOPED_TRACE(name + " of group " + names[g]);
      const OndrelClass* decl = nullptr;
      for (const OndrelClass& c : kOndrelClasses)
        if (*c.clsid == e.clsid) decl = &c;
      // Fatal for the whole test, because the next check dereferences decl.
      ASSERT_NE(decl, nullptr) << "not a class of the type library";
      EXPECT_TRUE(decl->factory) << "the IDL gives it no class object";
      EXPECT_NE(e.create, nullptr);
      // emplace leaves an existing entry alone, so on a duplicate it->second is still the group
      // that served the class first, and the message can name both.
      auto [it, fresh] = served.emplace(name, names[g]);
      EXPECT_TRUE(fresh) << "also served by group " << it->second;
    }
  }
}

TEST(ClassTable, EveryClassOfABuiltGroupHasACreator) {
  std::set<std::string> fragments;
  for (const char* g : component_group_names()) fragments.insert(std::string(g) + ".idl");
  // Guards the filter below: if group names stopped matching the IDL file names, every entry would
  // be skipped and the test would pass without checking anything.
  EXPECT_TRUE(fragments.count("core.idl"));
  std::set<std::string> unbuilt;
  for (const drav::framework::ObjectMapEntry& e : object_map()) {
    if (!e.decl->factory || !fragments.count(std::string(e.decl->idl_file))) continue;
    const std::string name(e.decl->name);
    if (kNotBuiltYet.count(name)) {
      // Once built, the class leaves the list.
      EXPECT_EQ(e.create, nullptr) << name << " is built now; take it off the list";
      continue;
    }
    // Gathered rather than reported one by one, so a single failure lists every class without a
    // creator.
    if (!e.create) unbuilt.insert(name);
  }
  EXPECT_TRUE(unbuilt.empty()) << "no creator for " << ::testing::PrintToString(unbuilt);
}

// The creatable mark is what the type library tells clients; the class
// object is what the library serves. Four classes differ on purpose.
TEST(ClassTable, CreatableMarkAgreesWithTheClassObjectButForFour) {
  std::set<std::string> differ;
  for (const OndrelClass& c : kOndrelClasses)
    if (c.creatable != c.factory) differ.insert(std::string(c.name));
  // Whole sets are compared, so the test fails when a fifth class differs and also when one of
  // these four comes to agree.
  EXPECT_EQ(differ, (std::set<std::string>{"CKBFileDataManager", "PCatClassVersionDatasetRelationshipManager",
                                           "PNClassVersionQuery", "PNClassVersionQueryCollection"}));
}

TEST(ClassTable, EveryClassOnceAndOwnersOfSharedProgIdsLast) {
  auto map = object_map();
  ASSERT_EQ(map.size(), 169u);
  std::set<std::string> seen;
  std::map<std::string_view, std::size_t> last;  // ProgID -> position of the last class registering it
  for (std::size_t i = 0; i < map.size(); ++i) {
    EXPECT_TRUE(seen.insert(std::string(map[i].decl->name)).second);
    // Later positions overwrite earlier ones. If classes at 3 and 7 share a ProgID, 7 remains, and
    // an owner at 3 fails below.
    last[map[i].decl->progid] = i;
    last[map[i].decl->version_independent_progid] = i;
  }
  // Needs a pass of its own, since last is final only after every class has been seen.
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (!map[i].decl->owns_progid) continue;
    EXPECT_EQ(last[map[i].decl->progid], i) << map[i].decl->name;
  }
}

}  // namespace
