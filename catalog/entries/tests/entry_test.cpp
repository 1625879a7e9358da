// The entry base and the entry collections on both backends: name keys,
// Visible and ACTIVE, parents, catalog IDs, child managers, comparison,
// visibility and related files.
#include <gtest/gtest.h>

#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/PCatEntryCollections.h"

#include "catalog_fixture.h"

namespace drav::catalog::testing {
namespace {

// Runs the entry tests on both backends through the managers of CatalogFixture, followed by one
// test of the collections that needs no database. The tests create entries through the managers,
// store them where rows matter, and check results against plain SQL or a second set of managers.
// Most also check the error text for a null output pointer.
DRAV_ON_BOTH_BACKENDS(CatalogEntryTest, CatalogFixture);

// The name key holds the parent's key and ignores letter case, so ALPHA meets Alpha while Map may
// stand under both t1 and t2. Nothing is stored here: the clashes come from entries still pending.
TEST_P(CatalogEntryTest, NamesAreUniqueAmongOneParentsChildren) {
  ComPtr<IPCatEntry> t1, t2, m1, dummy;
  ASSERT_HR_OK(m_.top->Create(u"Alpha", nullptr, t1.put()));
  ASSERT_HR_OK(m_.top->Create(u"Beta", nullptr, t2.put()));
  EXPECT_ERROR_INFO(E_INVALIDARG, m_.top->Create(u"ALPHA", nullptr, dummy.put()),
                    u"Input Name already exists. Please try again with a different name.", u"OndrelCOM.TestEntry",
                    IPCatEntry::iid);
  ASSERT_HR_OK(m_.middle->Create(u"Map", t1.get(), m1.put()));
  EXPECT_HR(E_INVALIDARG, m_.middle->Create(u"mAP", t1.get(), dummy.put())) << "a pending sibling holds the name";
  EXPECT_HR_OK(m_.middle->Create(u"Map", t2.get(), dummy.put())) << "another parent";
}

TEST_P(CatalogEntryTest, RowsOfOneNameUnderOneParentDoNotLoad) {
  // No top row has this ID; the clash is found from the PARENTID text alone.
  const std::string parent = "{0000CCCC-0000-0000-0000-000000000001}";
  insert_row("PCAT_TOPO_TESTMIDDLE", "Twin", parent);
  // Plain SQL gets the second row past the check made on creation. Both names have the same
  // upper-case key under this parent, so reading the table has to fail.
  insert_row("PCAT_TOPO_TESTMIDDLE", "TWIN", parent);
  std::vector<ComPtr<IPCatEntry>> all;
  EXPECT_ERROR_INFO(E_INVALIDARG, m_.middle->All(all), u"Input Name already exists. Duplicate names not allowed!");
}

// A sibling stored by another writer and never read here still holds its
// name: creation asks the table, not only the cache.
TEST_P(CatalogEntryTest, CreationChecksNamesOfRowsNotRead) {
  ComPtr<IPCatEntry> top, dummy;
  ASSERT_HR_OK(m_.top->Create(u"S", nullptr, top.put()));
  ASSERT_HR_OK(m_.top->Store());
  // The middle manager has not read its table for this name, so its cache knows nothing of the
  // row.
  insert_row("PCAT_TOPO_TESTMIDDLE", "Stored", gfid_of(top.get()));
  EXPECT_ERROR_INFO(E_INVALIDARG, m_.middle->Create(u"STORED", top.get(), dummy.put()),
                    u"Input Name already exists. Please try again with a different name.");
  EXPECT_HR_OK(m_.middle->Create(u"Other", top.get(), dummy.put()));
  EXPECT_HR_OK(m_.middle->Store());
  // One row from plain SQL and one from Store; the refused entry left none.
  EXPECT_EQ(sql_rows("PCAT_TOPO_TESTMIDDLE", "NAME").size(), 2u);
}

TEST_P(CatalogEntryTest, VisibleIsTheActiveColumn) {
  // Any value but 0 and NULL means visible. 256 is there because its low byte is 0, so a read cut
  // down to one byte would call it hidden.
  struct Case {
    const char* active;
    VARIANT_BOOL visible;
  } cases[] = {
      {"NULL", VARIANT_FALSE}, {"0", VARIANT_FALSE}, {"-1", VARIANT_TRUE}, {"1", VARIANT_TRUE}, {"256", VARIANT_TRUE}};
  int n = 0;
  // insert_row gives rising GFIDs and All returns entries in key order, which is why all[i] can be
  // checked against cases[i] below.
  for (const Case& c : cases) insert_row("PCAT_TESTTOP", "E" + std::to_string(n++), "", c.active);
  std::vector<ComPtr<IPCatEntry>> all;
  ASSERT_HR_OK(m_.top->All(all));
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that does not write the value
    // is caught.
    VARIANT_BOOL visible = 7;
    EXPECT_HR_OK(all[i]->get_Visible(&visible));
    EXPECT_EQ(visible, cases[i].visible) << cases[i].active;
  }
  // This entry's column was NULL; setting it writes -1, the value of VARIANT_TRUE.
  ASSERT_HR_OK(all[0]->put_Visible(VARIANT_TRUE));
  ASSERT_HR_OK(m_.top->Store());
  EXPECT_EQ(sql_rows("PCAT_TESTTOP", "ACTIVE")[0][0], "-1");
  EXPECT_ERROR_INFO(E_POINTER, all[0]->get_Visible(nullptr), u"Output bool is NULL");
}

TEST_P(CatalogEntryTest, ParentsIdsAndChildManagers) {
  ComPtr<IPCatEntry> s, c, r, found;
  ASSERT_HR_OK(m_.top->Create(u"S", nullptr, s.put()));
  ASSERT_HR_OK(m_.middle->Create(u"C", s.get(), c.put()));
  ASSERT_HR_OK(m_.low->Create(u"R", c.get(), r.put()));
  // A top entry has no parent, which is S_FALSE with a null result and not an error.
  EXPECT_HR(S_FALSE, s->get_ParentEntry(found.put()));
  EXPECT_FALSE(found);
  ASSERT_HR_OK(r->get_ParentEntry(found.put()));
  EXPECT_EQ(found.get(), c.get()) << "the parent's own object";
  ComPtr<IPCatID> id, again;
  ASSERT_HR_OK(r->get_PCatID(id.put()));
  ASSERT_HR_OK(r->get_PCatID(again.put()));
  EXPECT_EQ(id.get(), again.get()) << "built once";
  Bstr path;
  ASSERT_HR_OK(id->get_Path(path.put()));
  EXPECT_EQ(path.utf8(), "S::C::R");
  pcatEntryLevel level = pcatELOther;
  ASSERT_HR_OK(id->get_EntryLevel(&level));
  // R lies two steps below the solution: S is level 1, C level 2 and R level 3, the series.
  EXPECT_EQ(level, pcatELSeries);

  // Stored and read again by new managers: the parent comes from PARENTID.
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  ASSERT_HR_OK(m_.low->Store());
  const std::string low_gfid = gfid_of(r.get());
  // Lets go of the old objects, so that what follows is checked on entries the new managers load.
  s = c = r = found = nullptr;
  ComPtr<TestCatalog> catalog;
  Managers fresh = make_managers(environment(), catalog);
  ComPtr<IUID> uid;
  ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(low_gfid), uid));
  // Only R is asked for. Its parent C and the top entry S have to be found from the stored
  // PARENTID values when the parent and the path are read.
  ASSERT_HR_OK(fresh.low->GetEntryByID(uid.get(), r.put()));
  ASSERT_TRUE(r);
  ASSERT_HR_OK(r->get_ParentEntry(found.put()));
  EXPECT_EQ(name_of(found.get()), "C");
  ComPtr<IPCatID> read_id;
  ASSERT_HR_OK(r->get_PCatID(read_id.put()));
  ASSERT_HR_OK(read_id->get_Path(path.put()));
  EXPECT_EQ(path.utf8(), "S::C::R");

  // The children's manager, through the catalog environment.
  ComPtr<IPCatManager> children;
  // The cast has to name the entry's real class: found is R's parent and so comes from the middle
  // manager, level 2.
  auto* top_entry = static_cast<CTestEntry<2>*>(static_cast<IPCatEntry*>(found.get()));
  ASSERT_HR_OK(top_entry->GetChildManager(children.put()));
  EXPECT_EQ(static_cast<IPCatManager*>(children.get()), static_cast<IPCatManager*>(fresh.low.get()));
  auto* low_entry = static_cast<CTestEntry<3>*>(static_cast<IPCatEntry*>(r.get()));
  // make_managers registers no manager below the series level. The pointer still holds the low
  // manager from the call before, so the next check also shows that it is cleared.
  EXPECT_HR(S_FALSE, low_entry->GetChildManager(children.put()));
  EXPECT_FALSE(children);
  EXPECT_ERROR_INFO(E_POINTER, low_entry->GetChildManager(nullptr), u"Output IPCatChildManager is NULL");
}

TEST_P(CatalogEntryTest, CompareToTellsPlacesInTheTree) {
  // S1 > C1 > R1, S1 > C2 > R2, S2 > C3
  std::map<std::string, ComPtr<IPCatEntry>> e;
  // Parents must be made before their children, because the parent is looked up by name in e. An
  // ASSERT that fails in here leaves the lambda only, not the test.
  auto make = [&](auto& manager, const char* name, const char* parent) {
    ComPtr<IPCatEntry> entry;
    ASSERT_HR_OK(manager->Create(orvane::com::to_u16(name).c_str(), parent ? e[parent].get() : nullptr, entry.put()));
    e[name] = entry;
  };
  make(m_.top, "S1", nullptr);
  make(m_.top, "S2", nullptr);
  make(m_.middle, "C1", "S1");
  make(m_.middle, "C2", "S1");
  make(m_.middle, "C3", "S2");
  make(m_.low, "R1", "C1");
  make(m_.low, "R2", "C2");
  // Levels and the first difference decide. R1 and R2 part at the class but are both series, so
  // they are siblings; C2 and R1 part there too, on different levels, and are merely related.
  // Pairs under S1 and S2 are unrelated.
  struct Case {
    const char* mine;
    const char* theirs;
    pcatEntryCompare expected;
  } cases[] = {
      {"S1", "S1", pcatECSame},       {"S1", "C1", pcatECAncestor},   {"C1", "S1", pcatECDescendant},
      {"C1", "R1", pcatECAncestor},   {"R1", "R2", pcatECSibling},    {"C1", "C2", pcatECSibling},
      {"C2", "R1", pcatECRelated},    {"R1", "C2", pcatECRelated},    {"S1", "S2", pcatECUnrelated},
      {"C1", "C3", pcatECUnrelated},  {"S1", nullptr, pcatECUnrelated},
  };
  for (const Case& c : cases) {
    // Set to a value most cases do not expect, so that an unrelated result has to be written by
    // CompareTo and cannot be left over.
    pcatEntryCompare got = pcatECSame;
    EXPECT_HR_OK(e[c.mine]->CompareTo(c.theirs ? e[c.theirs].get() : nullptr, &got));
    EXPECT_EQ(got, c.expected) << c.mine << " to " << (c.theirs ? c.theirs : "none");
  }
  EXPECT_ERROR_INFO(E_POINTER, e["S1"]->CompareTo(e["S2"].get(), nullptr), u"Output pcatEntryCompare is NULL");
}

// An entry shows if the user is an administrator, or if it is marked Visible and a granted path
// reaches it from above or below. H is created with Visible off to tell the two conditions apart.
TEST_P(CatalogEntryTest, VisibilityForTheCurrentUser) {
  ComPtr<IPCatEntry> s, c, r, hidden;
  ASSERT_HR_OK(m_.top->Create(u"S", nullptr, s.put()));
  ASSERT_HR_OK(m_.top->Create(u"H", nullptr, hidden.put(), VARIANT_FALSE));
  ASSERT_HR_OK(m_.middle->Create(u"C", s.get(), c.put()));
  ASSERT_HR_OK(m_.low->Create(u"R", c.get(), r.put()));
  auto* granted = static_cast<TestPermissionManager*>(catalog_->permissions.get());
  struct Case {
    bool administrator;
    std::vector<std::u16string> paths;
    bool s_visible, hidden_visible;
  } cases[] = {
      {true, {}, true, true},  // an administrator sees everything
      {false, {}, false, false},
      {false, {u"S"}, true, false},     // a grant on S covers it
      {false, {u"S::C"}, true, false},  // one below it shows the way there
      {false, {u"S::C::R"}, true, false},
      {false, {u"SS::C::R", u"T::S", u"s"}, false, false},  // whole levels, letter case as stored
      {false, {u"H::C::R"}, false, false},                  // allowed, but not Visible
  };
  // The same entries and managers serve all cases, so an answer remembered from an earlier case
  // would show up as a failure.
  for (const Case& k : cases) {
    catalog_->administrator = k.administrator;
    granted->granted = k.paths;
    EXPECT_EQ(m_.top->IsEntryVisibleToCurrentUser(s.get()), k.s_visible);
    EXPECT_EQ(m_.top->IsEntryVisibleToCurrentUser(hidden.get()), k.hidden_visible);
  }
  // The test managers' look-ups count on this: they pass on a null entry when nothing was found
  // and turn the false into S_FALSE.
  EXPECT_FALSE(m_.top->IsEntryVisibleToCurrentUser(nullptr));
  VARIANT_BOOL visible = VARIANT_FALSE;
  EXPECT_ERROR_INFO(E_POINTER, r->IsVisibleForUser(nullptr, granted, &visible), u"Output pcatEntryCompare is NULL");
}

TEST_P(CatalogEntryTest, RelatedFilesOfAnEntryWithoutLinksIsEmpty) {
  ComPtr<IPCatEntry> s;
  ASSERT_HR_OK(m_.top->Create(u"S", nullptr, s.put()));
  ComPtr<ICKBFileCollection> files;
  ASSERT_HR_OK(s->get_RelatedFiles(files.put()));
  ASSERT_TRUE(files);
  // Starts at -1, so a 0 must have been written by get_Count.
  LONG count = -1;
  ASSERT_HR_OK(files->get_Count(&count));
  EXPECT_EQ(count, 0);
  EXPECT_ERROR_INFO(E_POINTER, s->get_RelatedFiles(nullptr), u"Output ICKBFileCollection is NULL");
}

// ---------------------------------------------------------------- collections

ComPtr<CTestEntry<1>> entry_with_id(int n) {
  // A bare entry with no manager, row or environment; the ID set through ICDBObjectAdmin is all
  // the collection test gives it.
  ComPtr<CTestEntry<1>> entry = orvane::com::make_object<CTestEntry<1>>();
  char text[64];
  std::snprintf(text, sizeof text, "{0000DDDD-0000-0000-0000-%012d}", n);
  ComPtr<IUID> id;
  EXPECT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(text), id));
  ComPtr<ICDBObjectAdmin> admin;
  EXPECT_HR_OK(entry->QueryInterface(ICDBObjectAdmin::iid, admin.put_void()));
  admin->put_ID(id.get());
  return entry;
}

TEST(PCatEntryCollection, IndexesAddsAndRemoves) {
  ComPtr<CPCatSolutionCollection> list = orvane::com::make_object<CPCatSolutionCollection>();
  LONG count = -1;
  ASSERT_HR_OK(list->get_Count(&count));
  EXPECT_EQ(count, 0);
  ComPtr<IPCatEntry> entry;
  // The list is empty, so 0 is already one past the end.
  for (LONG index : {0, -1})
    EXPECT_ERROR_INFO(E_INVALIDARG, list->Entry(index, entry.put()), u"Input index out of bounds",
                      u"OndrelCOM.PCatSolutionCollection", ICDBObjectCollection::iid);
  ComPtr<CTestEntry<1>> a = entry_with_id(1), b = entry_with_id(2);
  // The interface pointer is kept so that the identity check below compares pointers of the same
  // type.
  IPCatEntry* as_entry = a.get();
  ASSERT_HR_OK(list->AddEntry(as_entry));
  ASSERT_HR_OK(list->AddEntry(b.get()));
  // The collection does not drop duplicates, so two entries make a count of 3.
  ASSERT_HR_OK(list->AddEntry(as_entry));  // twice
  ASSERT_HR_OK(list->get_Count(&count));
  EXPECT_EQ(count, 3);
  ASSERT_HR_OK(list->Entry(0, entry.put()));
  EXPECT_EQ(entry.get(), as_entry) << "the entry itself";
  ComPtr<IPCatSolution> solution;
  // A test entry does not offer IPCatSolution. Item answers S_OK with a null pointer then, so
  // callers must test the pointer as well.
  EXPECT_HR(S_OK, list->Item(0, solution.put()));
  EXPECT_FALSE(solution) << "an entry of another level";
  // Takes out one occurrence, the first: a, b, a becomes b, a.
  ASSERT_HR_OK(list->RemoveEntry(as_entry));
  ASSERT_HR_OK(list->get_Count(&count));
  EXPECT_EQ(count, 2);
  ASSERT_HR_OK(list->Entry(0, entry.put()));
  EXPECT_EQ(entry.get(), static_cast<IPCatEntry*>(b.get())) << "the first of the two went";
  // Removing an entry that is not in the list succeeds and leaves the count at 2.
  ASSERT_HR_OK(list->RemoveEntry(entry_with_id(3).get()));  // not there
  ComPtr<CPCatSolutionCollection> empty = orvane::com::make_object<CPCatSolutionCollection>();
  ASSERT_HR_OK(list->AppendEntries(empty.get()));
  // Appending the list to itself doubles it from 2 to 4, so the walk must not run on into the
  // entries it is adding.
  ASSERT_HR_OK(list->AppendEntries(list.get()));
  ASSERT_HR_OK(list->get_Count(&count));
  EXPECT_EQ(count, 4);
  EXPECT_ERROR_INFO(E_POINTER, list->AddEntry(nullptr), u"Input IPCatEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, list->AppendEntries(nullptr), u"Input IPCatEntryCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, list->Entry(0, nullptr), u"Output IPCatEntry is NULL");
}

}  // namespace
}  // namespace drav::catalog::testing
