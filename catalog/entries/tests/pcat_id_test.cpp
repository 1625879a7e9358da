// The catalog identity: paths, levels, shared UIDs and its refusals.
#include <gtest/gtest.h>

#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "catalog_fixture.h"

namespace drav::catalog::testing {
namespace {

ComPtr<IUID> uid(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "{0000BBBB-0000-0000-0000-%012d}", n);
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(text), id));
  return id;
}

// The ID of a chain of names from the solution down.
ComPtr<IPCatID> chain(const std::vector<const char16_t*>& names) {
  ComPtr<IPCatID> id;
  int n = 0;
  for (const char16_t* name : names) {
    ComPtr<IPCatID> child;
    EXPECT_HR_OK(create_child_pcat_id(Bstr(name), uid(++n).get(), id.get(), child.put()));
    id = child;
  }
  return id;
}

std::string path_of(IPCatID* id) {
  Bstr path;
  EXPECT_HR_OK(id->get_Path(path.put()));
  return path.utf8();
}

TEST(PCatID, PathsAndLevels) {
  struct Case {
    std::vector<const char16_t*> names;
    const char* path;
    pcatEntryLevel level;
  } cases[] = {
      {{u"S"}, "S", pcatELSolution},
      {{u"S", u"C", u"R"}, "S::C::R", pcatELSeries},
      {{u"S", u"", u"R"}, "S", pcatELSeries},  // an empty name ends the path
      {{u"", u"C"}, "::C", pcatELClass},
      {{u"S", u"C", u"R", u"P", u"I", u"A"}, "S::C::R::P::I::A", pcatELAOI},
  };
  for (const Case& c : cases) {
    ComPtr<IPCatID> id = chain(c.names);
    ASSERT_TRUE(id);
    EXPECT_EQ(path_of(id.get()), c.path);
    pcatEntryLevel level = pcatELOther;
    EXPECT_HR_OK(id->get_EntryLevel(&level));
    EXPECT_EQ(level, c.level) << c.path;
  }
}

TEST(PCatID, DeeperPairsStayEmptyAndUIDsAreShared) {
  ComPtr<IUID> solution = uid(1);
  ComPtr<IPCatID> top;
  ASSERT_HR_OK(create_child_pcat_id(Bstr(u"S"), solution.get(), nullptr, top.put()));
  ComPtr<IPCatID> series;
  ASSERT_HR_OK(create_child_pcat_id(Bstr(u"C"), uid(2).get(), top.get(), series.put()));
  ComPtr<IPCatID> id;
  ASSERT_HR_OK(create_child_pcat_id(Bstr(u"R"), uid(3).get(), series.get(), id.put()));
  ComPtr<IUID> first, second;
  ASSERT_HR_OK(id->get_SolutionID(first.put()));
  ASSERT_HR_OK(id->get_SolutionID(second.put()));
  EXPECT_EQ(first.get(), solution.get()) << "the UID given, not a copy";
  EXPECT_EQ(second.get(), solution.get());
  using IdGetter = HRESULT (IPCatID::*)(IUID**);
  using NameGetter = HRESULT (IPCatID::*)(BSTR*);
  for (auto [ids, names] : {std::pair<IdGetter, NameGetter>{&IPCatID::get_ProductID, &IPCatID::get_ProductName},
                            {&IPCatID::get_InstanceID, &IPCatID::get_InstanceName},
                            {&IPCatID::get_AOIID, &IPCatID::get_AOIName}}) {
    ComPtr<IUID> none;
    Bstr name(u"x");
    EXPECT_HR(S_OK, (id.get()->*ids)(none.put()));
    EXPECT_HR(S_OK, (id.get()->*names)(name.put()));
    EXPECT_FALSE(none);
    EXPECT_TRUE(name.is_null());
  }
  Bstr series_name;
  ASSERT_HR_OK(id->get_SeriesName(series_name.put()));
  EXPECT_EQ(series_name.utf8(), "R");
}

TEST(PCatID, Refusals) {
  ComPtr<IPCatID> aoi = chain({u"S", u"C", u"R", u"P", u"I", u"A"});
  ComPtr<IPCatID> id;
  EXPECT_ERROR_INFO(E_INVALIDARG, create_child_pcat_id(Bstr(u"X"), uid(9).get(), aoi.get(), id.put()),
                    u"Cannot create child PCatID from the input PCatID because it is of EntryLevel AOI.",
                    u"OndrelCOM.PCatID", IPCatID::iid);
  EXPECT_FALSE(id) << "nothing is handed out";
  EXPECT_ERROR_INFO(E_POINTER, create_child_pcat_id(nullptr, uid(9).get(), nullptr, id.put()), u"Input Name is NULL");
  EXPECT_ERROR_INFO(E_POINTER, create_child_pcat_id(Bstr(u"X"), nullptr, nullptr, id.put()),
                    u"Input Child ID is NULL");
  EXPECT_ERROR_INFO(E_POINTER, create_child_pcat_id_from_entry(nullptr, nullptr, id.put()),
                    u"Input PCat Entry is NULL");
  // An entry without a name (never loaded).
  ComPtr<CTestEntry<1>> nameless = orvane::com::make_object<CTestEntry<1>>();
  ComPtr<IUID> some = uid(5);
  ComPtr<ICDBObjectAdmin> admin;
  ASSERT_HR_OK(nameless->QueryInterface(ICDBObjectAdmin::iid, admin.put_void()));
  admin->put_ID(some.get());
  EXPECT_ERROR_INFO(E_POINTER, create_child_pcat_id_from_entry(nameless.get(), nullptr, id.put()),
                    u"Input Name is NULL");

  ComPtr<IPCatID> s = chain({u"S"});
  EXPECT_ERROR_INFO(E_POINTER, s->get_SolutionID(nullptr), u"Output IUID is NULL");
  EXPECT_ERROR_INFO(E_POINTER, s->get_ClassName(nullptr), u"Output String is NULL");
  EXPECT_ERROR_INFO(E_POINTER, s->get_Path(nullptr), u"Output String is NULL");
  EXPECT_ERROR_INFO(E_POINTER, s->get_EntryLevel(nullptr), u"Input Pointer is NULL");
}

// A grant reaches the entry it names, everything below it and the entries
// above it; whole "::" levels only, letter case as stored.
TEST(PermissionPath, AGrantReachesItsEntryWhatIsBelowAndTheWayThere) {
  struct Case {
    const char16_t* granted;
    const char16_t* entry;
    bool reaches;
  } cases[] = {
      {u"S", u"S", true},              // the entry itself
      {u"S", u"S::C::R::P", true},     // everything below a solution
      {u"S::C", u"S::C::R", true},     // below a class
      {u"S::C::R", u"S", true},        // the way to a series: its solution
      {u"S::C::R::P", u"S::C", true},  // and its class
      {u"S::C", u"S::CD", false},      // "S::C" is not a level of "S::CD"
      {u"S::CD::X", u"S::C", false},
      {u"S::C", u"S::D::R", false},   // another class of the solution
      {u"XS::C::Y", u"S::C", false},  // nor found inside another level
      {u"T::S::C::R", u"S", false},
      {u"S::C:x", u"S::C", false},  // a single colon is part of a name
      {u"topo", u"Topo", false},    // letter case as stored
      {u"", u"S", false},
      {u"S", u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grant_reaches(c.granted, c.entry), c.reaches)
        << orvane::com::to_utf8(c.granted) << " / " << orvane::com::to_utf8(c.entry);
}

}  // namespace
}  // namespace drav::catalog::testing
