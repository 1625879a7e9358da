// Entry types and their manager on both backends: creation, the listings
// of a class version (by level), what is written, the setters, entry types
// whose class version does not resolve, and the clean-up of a deleted
// class's versions with their entry types and masking rules.
#include <gtest/gtest.h>

#include <algorithm>

#include <orvane/com/testing.h>

#include "versions_fixture.h"

namespace drav::catalog::testing {
namespace {

// Exercises the entry type manager together with the class versions its types belong to, and in
// the last test the masking rules too. An entry type stores only the key of its version, so most
// checks turn on whether that key still leads to a version when the type is listed. Versions,
// types and rules are stored by separate managers: a test has to store each one whose rows it
// wants to see by SQL or through a second catalog.
DRAV_ON_BOTH_BACKENDS(EntryTypeTest, VersionsFixture);

// The level is a plain LONG so that tests can pass numbers outside the named levels, such as 42 or
// -1. A failed creation is recorded but does not stop the test, and the returned pointer may then
// be null. The type is pending until the manager's Store.
ComPtr<IPCatEntryType> create_type(IPCatEntryTypeManager* types, const char16_t* name, LONG level,
                                   IPCatClassVersion* version) {
  ComPtr<IPCatEntryType> made;
  EXPECT_HR_OK(
      types->CreateEntryType(Bstr(name), Bstr(u"about it"), static_cast<pcatEntryLevel>(level), version, made.put()));
  return made;
}

// The types of one version at one level, whatever number the level is.
TEST_P(EntryTypeTest, ListingsByVersionAndLevel) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> v1 = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> v2 = new_version(topo.get(), {2, 0, 0, 0});
  create_type(c_.types.get(), u"Sheet", pcatELSeries, v1.get());
  create_type(c_.types.get(), u"Sheet", pcatELSeries, v1.get());  // names need not be unique
  create_type(c_.types.get(), u"Plan", pcatELProduct, v1.get());
  create_type(c_.types.get(), u"Odd", 42, v1.get());
  create_type(c_.types.get(), u"Minus", -1, v1.get());
  create_type(c_.types.get(), u"Elsewhere", pcatELSeries, v2.get());
  // The types are stored before their versions, which works because a type's row needs only the
  // version's key. Both must be in the tables before the other catalog resolves one through the
  // other.
  ASSERT_HR_OK(c_.types->Store());

  // Read back by another catalog, from the rows.
  Catalog& them = other_catalog();
  ComPtr<IPCatClassVersion> their_v1;
  ASSERT_HR(S_OK, c_.versions->Store());
  ASSERT_HR(S_OK, them.versions->GetClassVersion(uid_of(gfid_of(v1.get())).get(), their_v1.put()));
  // The list is in GFID order, not in name order. No case expects two different names, so the
  // comparison holds whichever "Sheet" comes first.
  struct Case {
    LONG level;
    std::vector<std::string> names;
  } cases[] = {{pcatELSeries, {"Sheet", "Sheet"}},
               {pcatELProduct, {"Plan"}},
               {42, {"Odd"}},
               {-1, {"Minus"}},
               {pcatELOther, {}},
               {pcatELAOI, {}}};
  for (const Case& c : cases) {
    ComPtr<IPCatEntryTypeCollection> list;
    // A level without types gives success and an empty list, as the last two cases show, so
    // callers need not treat it apart.
    ASSERT_HR_OK(
        them.types->GetRelatedEntryTypesByLevel(their_v1.get(), static_cast<pcatEntryLevel>(c.level), list.put()));
    EXPECT_EQ(names_in(list.get()), c.names) << "level " << c.level;
  }
  ComPtr<IPCatEntryTypeCollection> related, all;
  ASSERT_HR_OK(them.types->GetRelatedEntryTypes(their_v1.get(), related.put()));
  // Left unsorted on purpose, since the order of the list is what the next check is about.
  std::vector<std::string> gfids = gfids_in(related.get());
  EXPECT_TRUE(std::is_sorted(gfids.begin(), gfids.end()));
  // Five types belong to the first version: two named Sheet, then Plan, Odd and Minus. Elsewhere
  // belongs to the second version and makes six in the full list.
  EXPECT_EQ(gfids.size(), 5u);
  ASSERT_HR_OK(them.types->GetAll(all.put()));
  EXPECT_EQ(gfids_in(all.get()).size(), 6u);
}

// One entry type whose class version does not resolve (none set, a
// deleted version, a key no version has) is left out of the listings of
// every version instead of failing them.
TEST_P(EntryTypeTest, TypesWithoutAResolvableVersionDoNotFailTheListings) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> kept = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> dropped = new_version(topo.get(), {2, 0, 0, 0});
  create_type(c_.types.get(), u"Good", pcatELSeries, kept.get());
  create_type(c_.types.get(), u"Loose", pcatELSeries, nullptr);
  // Orphan has to be stored while its version still exists; deleting the version afterwards is
  // what leaves its key without a target.
  create_type(c_.types.get(), u"Orphan", pcatELSeries, dropped.get());
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.types->Store());
  ASSERT_HR_OK(c_.versions->DeleteClassVersion(dropped.get()));
  ASSERT_HR_OK(c_.versions->Store());
  // Level 3 is the stored number of pcatELSeries, so Stray matches the level asked for below and
  // only its unknown version can keep it out of the list.
  sql_exec(
      "INSERT INTO PCAT_ENTRYTYPE (GFID, NAME, ENTRYLEVEL, CLASSVERSIONID) VALUES "
      "('{0000AAAA-0000-0000-0000-000000000001}', 'Stray', 3, '{0000BBBB-0000-0000-0000-000000000001}')");
  EXPECT_EQ(column("PCAT_ENTRYTYPE", "CLASSVERSIONID")[0], "<null>") << "no version: a null CLASSVERSIONID";

  // A second catalog has to resolve the versions from the stored keys, whereas the first one was
  // handed the version objects themselves.
  Catalog& them = other_catalog();
  ComPtr<IPCatClassVersion> their_kept;
  ASSERT_HR(S_OK, them.versions->GetClassVersion(uid_of(gfid_of(kept.get())).get(), their_kept.put()));
  ComPtr<IPCatEntryTypeCollection> related, at_series;
  ASSERT_HR(S_OK, them.types->GetRelatedEntryTypes(their_kept.get(), related.put()));
  EXPECT_EQ(names_in(related.get()), std::vector<std::string>{"Good"});
  ASSERT_HR(S_OK, their_kept->GetEntryTypesByLevel(pcatELSeries, at_series.put()));
  EXPECT_EQ(names_in(at_series.get()), std::vector<std::string>{"Good"});
  ComPtr<IPCatEntryType> stray;
  // Being left out of the listings does not make an entry type unreachable: its own key still
  // finds it, and its version reads as S_OK with a null pointer.
  ASSERT_HR(S_OK, them.types->GetEntryType(uid_of("{0000AAAA-0000-0000-0000-000000000001}").get(), stray.put()));
  ComPtr<IPCatClassVersion> none;
  EXPECT_HR(S_OK, stray->get_ClassVersion(none.put()));
  EXPECT_FALSE(none);
}

// The setters keep what they are given and mark a stored entry type
// changed; the next store writes it.
TEST_P(EntryTypeTest, SettersAndTheRowsTheyWrite) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  ComPtr<IPCatEntryType> type = create_type(c_.types.get(), u"Sheet", pcatELSeries, v.get());
  Bstr alias, description;
  ASSERT_HR_OK(type->get_Alias(alias.put()));
  ASSERT_HR_OK(type->get_Description(description.put()));
  EXPECT_EQ(alias.utf8(), "Sheet") << "an empty alias reads as the name";
  EXPECT_EQ(description.utf8(), "about it");
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.types->Store());
  // The level is stored as its number, 3 for pcatELSeries, and the version as its GFID.
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "NAME, ENTRYLEVEL, CLASSVERSIONID")[0],
            (std::vector<std::string>{"Sheet", "3", gfid_of(v.get())}));

  EXPECT_ERROR_INFO(E_POINTER, type->put_Name(nullptr), u"Input BSTR is NULL", VIPROGID_PCatEntryType,
                    IPCatEntryType::iid);
  Bstr name;
  ASSERT_HR_OK(type->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "Sheet") << "a refused name changes nothing";
  // The setter accepts an empty name, though it refuses a null one; CreateEntryType is stricter
  // and refuses both.
  ASSERT_HR_OK(type->put_Name(Bstr(u"")));
  ASSERT_HR_OK(type->put_EntryLevel(static_cast<pcatEntryLevel>(-1)));
  ASSERT_HR_OK(type->put_ClassVersion(nullptr));
  ASSERT_HR_OK(type->TestFunc());
  // Only the entry type has changed since the last store, so storing its manager is enough.
  ASSERT_HR_OK(c_.types->Store());
  // Empty and absent stay distinct in the row: the cleared name is empty text, the cleared version
  // a null.
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "NAME, ENTRYLEVEL, CLASSVERSIONID")[0],
            (std::vector<std::string>{"", "-1", "<null>"}));
  ComPtr<IPCatClassVersion> none;
  EXPECT_HR(S_OK, type->get_ClassVersion(none.put()));
  EXPECT_FALSE(none);

  EXPECT_ERROR_INFO(E_POINTER, type->get_EntryLevel(nullptr), u"Output EntryLevel is NULL");
  EXPECT_ERROR_INFO(E_POINTER, type->get_ClassVersion(nullptr), u"Output IPCatClassVersion is NULL");
}

TEST_P(EntryTypeTest, CreationAndDeletion) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  ComPtr<IPCatEntryType> refused;
  // The error names the entry type and ICDBNamedObject as its source although the manager was
  // called, so callers cannot tell from the source which object they used. A null and an empty
  // name share one text and differ in the code: E_POINTER for null, E_INVALIDARG for empty.
  EXPECT_ERROR_INFO(E_POINTER, c_.types->CreateEntryType(nullptr, Bstr(u""), pcatELSeries, v.get(), refused.put()),
                    u"Input Name string is NULL", VIPROGID_PCatEntryType, ICDBNamedObject::iid);
  EXPECT_ERROR_INFO(E_INVALIDARG, c_.types->CreateEntryType(Bstr(u""), Bstr(u""), pcatELSeries, v.get(), refused.put()),
                    u"Input Name string is NULL", VIPROGID_PCatEntryType, ICDBNamedObject::iid);
  EXPECT_FALSE(refused);
  ComPtr<IPCatEntryTypeCollection> all;
  ASSERT_HR_OK(c_.types->GetAll(all.put()));
  // Reading the whole list shows that a failed creation leaves no object behind in the cache,
  // where the next Store could write it.
  EXPECT_TRUE(gfids_in(all.get()).empty()) << "a refused entry type is not registered";

  ComPtr<IPCatEntryType> kept = create_type(c_.types.get(), u"Kept", pcatELSeries, v.get());
  ComPtr<IPCatEntryType> doomed = create_type(c_.types.get(), u"Doomed", pcatELSeries, v.get());
  // Deleted before the first Store, so it has no row to remove and must not gain one.
  ComPtr<IPCatEntryType> never = create_type(c_.types.get(), u"Never", pcatELSeries, v.get());
  ASSERT_HR_OK(c_.types->DeleteEntryType(never.get()));
  ASSERT_HR_OK(c_.types->Store());
  ASSERT_HR_OK(c_.types->DeleteEntryType(doomed.get()));
  ComPtr<IPCatEntryType> found;
  // The row of this type is still in the table; the pending deletion alone makes the look-up
  // answer S_FALSE.
  EXPECT_HR(S_FALSE, c_.types->GetEntryType(uid_of(gfid_of(doomed.get())).get(), found.put()));
  EXPECT_FALSE(found);
  ComPtr<IUID> empty;
  ASSERT_HR_OK(drav::cdb::new_uid(empty));
  // A UID object without a value is a key that matches nothing, so the answer is "not found"; only
  // a null UID pointer is an argument error.
  EXPECT_HR(S_FALSE, c_.types->GetEntryType(empty.get(), found.put())) << "a UID without a value";
  ASSERT_HR_OK(c_.types->Store());
  std::vector<std::string> names;
  for (auto& row : sql_rows("PCAT_ENTRYTYPE", "NAME")) names.push_back(row[0]);
  EXPECT_EQ(names, std::vector<std::string>{"Kept"});

  // Both arguments are null and the input is the one reported, so it is tested first.
  EXPECT_ERROR_INFO(E_POINTER, c_.types->GetRelatedEntryTypes(nullptr, nullptr), u"Input IPCatClassVersion is NULL",
                    VIPROGID_PCatEntryTypeManager, IPCatEntryTypeManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, c_.types->GetRelatedEntryTypesByLevel(v.get(), pcatELSeries, nullptr),
                    u"Output IPCatEntryTypeCollection is NULL");
  // The description is null as well, but the error names the output pointer.
  EXPECT_ERROR_INFO(E_POINTER, c_.types->CreateEntryType(Bstr(u"X"), nullptr, pcatELSeries, v.get(), nullptr),
                    u"Output IPCatEntryType is NULL");
}

// A name that is no text a terminal shows as typed is refused where an
// entry type is made and where it is renamed, with what is wrong where;
// nothing is registered, the stored name stays.
TEST_P(EntryTypeTest, NamesHoldingControlCharactersAreRefused) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  ComPtr<IPCatEntryType> kept = create_type(c_.types.get(), u"Sheet", pcatELSeries, v.get());
  ASSERT_HR_OK(c_.versions->Store());
  ASSERT_HR_OK(c_.types->Store());
  // Each unfit name comes with the exact text of its refusal, which also labels a failure so that
  // the case can be told from the others.
  for (const UnfitName& c : unfit_names()) {
    SCOPED_TRACE(Bstr(c.refusal).utf8());
    ComPtr<IPCatEntryType> refused;
    EXPECT_ERROR_INFO(E_INVALIDARG,
                      c_.types->CreateEntryType(Bstr(c.name), Bstr(u""), pcatELSeries, v.get(), refused.put()),
                      c.refusal, VIPROGID_PCatEntryType, ICDBNamedObject::iid);
    EXPECT_FALSE(refused);
    // The rename gives the same code and text as the creation, but reports IPCatEntryType as the
    // interface, not ICDBNamedObject.
    EXPECT_ERROR_INFO(E_INVALIDARG, kept->put_Name(Bstr(c.name)), c.refusal, VIPROGID_PCatEntryType,
                      IPCatEntryType::iid);
  }
  Bstr name;
  ASSERT_HR_OK(kept->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "Sheet");
  ComPtr<IPCatEntryTypeCollection> all;
  ASSERT_HR_OK(c_.types->GetAll(all.put()));
  EXPECT_EQ(gfids_in(all.get()), std::vector<std::string>{gfid_of(kept.get())});
  // Stored after all the refusals, so that a refused name still held as a pending change, or a
  // refused type left in the cache, would show up in the table.
  ASSERT_HR_OK(c_.types->Store());
  EXPECT_EQ(sql_rows("PCAT_ENTRYTYPE", "NAME"), (std::vector<std::vector<std::string>>{{"Sheet"}}));
}

// What the class manager does when a class is deleted, through the type
// library's interfaces: every version of the class goes with its entry
// types and its masking rules, each manager stored at once; the versions,
// types and rules of other classes stay.
TEST_P(EntryTypeTest, DeletingAClassTakesItsVersionsTypesAndRules) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO"), sea = add_class(u"SEA");
  ComPtr<IPCatClassVersion> keep = new_version(sea.get(), {1, 0, 0, 0});
  create_type(c_.types.get(), u"SeaType", pcatELSeries, keep.get());
  // Each version of TOPO gets one type and one rule; SEA has a version and a type but no rule,
  // which is why the rule table must end up empty.
  for (ULONG major = 1; major <= 2; ++major) {
    ComPtr<IPCatClassVersion> v = new_version(topo.get(), {major, 0, 0, 0});
    create_type(c_.types.get(), u"TopoType", pcatELSeries, v.get());
    ComPtr<IMTMaskingRule> rule;
    ASSERT_HR_OK(c_.rules->CreateMaskingRule(Bstr(u"TopoRule"), Bstr(u""), Bstr(u"in"), Bstr(u"out"), 1.0,
                                             static_cast<halvexUnits>(0), Bstr(u""), VARIANT_FALSE, Bstr(u""), v.get(),
                                             rule.put()));
  }
  // All three managers are stored first, so the deletions below have real rows to remove and do
  // not just drop pending objects.
  for (IComponent* m : {static_cast<IComponent*>(c_.versions.get()), static_cast<IComponent*>(c_.types.get()),
                        static_cast<IComponent*>(c_.rules.get())})
    ASSERT_HR_OK(m->Store());

  ComPtr<IPCatClassVersionCollection> versions;
  ASSERT_HR_OK(c_.versions->GetRelatedClassVersions(topo.get(), versions.put()));
  LONG count = 0;
  ASSERT_HR_OK(versions->get_Count(&count));
  ASSERT_EQ(count, 2);
  // The list was taken before the deletions and must not shrink with them: after the first version
  // is deleted, index 1 still has to give the second. The inner loops over types and rules rely on
  // the same.
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatClassVersion> v;
    ASSERT_HR_OK(versions->Item(i, v.put()));
    ComPtr<IPCatEntryTypeCollection> types;
    // The version is still alive here. Its types and rules are found through it, so they have to
    // be collected and deleted before the version itself.
    ASSERT_HR_OK(v->get_RelatedEntryTypes(types.put()));
    LONG n = 0;
    ASSERT_HR_OK(types->get_Count(&n));
    for (LONG k = 0; k < n; ++k) {
      ComPtr<IPCatEntryType> type;
      ASSERT_HR_OK(types->Item(k, type.put()));
      ASSERT_HR_OK(v->DeleteEntryType(type.get()));
    }
    ComPtr<IMTMaskingRuleCollection> rules;
    // Entry types are listed and deleted through the version, masking rules directly through their
    // manager.
    ASSERT_HR_OK(c_.rules->GetRelatedMaskingRules(v.get(), rules.put()));
    ASSERT_HR_OK(rules->get_Count(&n));
    for (LONG k = 0; k < n; ++k) {
      ComPtr<IMTMaskingRule> rule;
      ASSERT_HR_OK(rules->Item(k, rule.put()));
      ASSERT_HR_OK(c_.rules->DeleteMaskingRule(rule.get()));
    }
    ASSERT_HR_OK(c_.versions->DeleteClassVersion(v.get()));
  }
  // Types and rules are stored ahead of the versions, the reverse of the dependency: if a store
  // failed midway, the rows left would not name a version that is already gone.
  for (IComponent* m : {static_cast<IComponent*>(c_.types.get()), static_cast<IComponent*>(c_.rules.get()),
                        static_cast<IComponent*>(c_.versions.get())})
    ASSERT_HR_OK(m->Store());

  EXPECT_EQ(column("PCAT_CLASSVERSION", "GFID"), std::vector<std::string>{gfid_of(keep.get())});
  std::vector<std::string> names;
  for (auto& row : sql_rows("PCAT_ENTRYTYPE", "NAME")) names.push_back(row[0]);
  // Both types of TOPO are gone and the type of the other class is still there, so the clean-up
  // followed the versions and did not empty the table.
  EXPECT_EQ(names, std::vector<std::string>{"SeaType"});
  EXPECT_TRUE(sql_rows("MT_MASKINGRULE", "NAME").empty());
}

}  // namespace
}  // namespace drav::catalog::testing
