// Class versions and their manager on both backends: creation, look-ups,
// listings per class, comparison, deletion, the rows written, other
// writers' rows, a load that fails part way, and the entry-type operations
// a class version hands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <orvane/com/testing.h>

#include "versions_fixture.h"

namespace drav::catalog::testing {
namespace {

namespace gdbt = orvane::geodatabase::testing;

// Drives a catalog's class version manager through its COM interfaces and checks it from two
// sides: the objects and lists it hands back, and the rows that SQL finds in the table. Objects
// live in the manager's cache from their creation and reach the table with Store, so a test stores
// before it reads by SQL or through a second catalog. That second catalog builds its objects from
// the rows, which tells what was written from what the first manager merely holds.
DRAV_ON_BOTH_BACKENDS(ClassVersionTest, VersionsFixture);

// Two of the four versions share both class and numbers, so only the GFID tells them apart; the
// other two cover a second class and no class at all.
TEST_P(ClassVersionTest, CreatedVersionsAreFoundListedAndStored) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO"), sea = add_class(u"SEA");
  ComPtr<IPCatClassVersion> v1 = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> v2 = new_version(topo.get(), {1, 0, 0, 0});  // the same numbers twice is allowed
  ComPtr<IPCatClassVersion> other = new_version(sea.get(), {2, 0, 0, 0});
  ComPtr<IPCatClassVersion> loose = new_version(nullptr, {3, 0, 0, 0});

  // Nothing has been stored yet: the look-up and both listings up to the Store below must already
  // include objects that exist only in the cache.
  ComPtr<IPCatClassVersion> found;
  EXPECT_HR(S_OK, c_.versions->GetClassVersion(ComPtr<IUID>(uid_of(gfid_of(v2.get()))).get(), found.put()));
  EXPECT_EQ(found.get(), v2.get()) << "one object per row";
  ComPtr<IPCatClassVersionCollection> all, related;
  ASSERT_HR_OK(c_.versions->GetAll(all.put()));
  std::vector<std::string> expected = {gfid_of(v1.get()), gfid_of(v2.get()), gfid_of(other.get()),
                                       gfid_of(loose.get())};
  // GFIDs are generated, so the order of creation says nothing about the order of the list; the
  // expected keys are sorted to match it.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gfids_in(all.get()), expected) << "in GFID order";
  ASSERT_HR_OK(c_.versions->GetRelatedClassVersions(topo.get(), related.put()));
  std::vector<std::string> of_topo = {gfid_of(v1.get()), gfid_of(v2.get())};
  std::sort(of_topo.begin(), of_topo.end());
  EXPECT_EQ(gfids_in(related.get()), of_topo) << "the version of another class and the one of none are left out";

  ASSERT_HR_OK(c_.versions->Store());
  const auto rows = sql_rows("PCAT_CLASSVERSION", "GFID, CLASSID, MAJOR, VERSIONDATE, VERSIONCOMMENT, CREATOR");
  ASSERT_EQ(rows.size(), 4u);
  // Keyed by GFID, the checks do not depend on the order in which the rows come back. The inner
  // index follows the select list: 0 is GFID, 1 CLASSID, 2 MAJOR, 3 VERSIONDATE, 4 VERSIONCOMMENT
  // and 5 CREATOR.
  std::map<std::string, std::vector<std::string>> by_gfid;
  for (const auto& r : rows) by_gfid[r[0]] = r;
  EXPECT_EQ(by_gfid[gfid_of(v1.get())][1], gfid_of(topo.get()));
  EXPECT_EQ(by_gfid[gfid_of(other.get())][2], "2");
  EXPECT_EQ(by_gfid[gfid_of(v1.get())][3], "12/29/2026");
  EXPECT_EQ(by_gfid[gfid_of(v1.get())][4], "comment");
  // Only the presence of a creator is checked, not its value.
  EXPECT_NE(by_gfid[gfid_of(v1.get())][5], "<null>");
  EXPECT_EQ(by_gfid[gfid_of(loose.get())][1], "<null>") << "no class: a null CLASSID";

  // Another catalog reads the rows and resolves the classes it knows.
  Catalog& them = other_catalog();
  ComPtr<IPCatClassVersionCollection> theirs;
  ASSERT_HR_OK(them.versions->GetRelatedClassVersions(topo.get(), theirs.put()));
  EXPECT_EQ(gfids_in(theirs.get()), of_topo);
  ComPtr<IPCatClassVersion> read;
  ASSERT_HR(S_OK, them.versions->GetClassVersion(ComPtr<IUID>(uid_of(gfid_of(other.get()))).get(), read.put()));
  tagCDBVersionData number{};
  ASSERT_HR_OK(read->get_Version(&number));
  // The versions of TOPO have major 1, so a 2 shows that the row of the right version was read.
  EXPECT_EQ(number.Major, 2u);
  Bstr comment;
  ASSERT_HR_OK(read->get_Comment(comment.put()));
  EXPECT_EQ(comment.utf8(), "comment");
}

// Versions compare as numbers within one class; versions of different
// classes always differ; two versions without a class are always equal.
TEST_P(ClassVersionTest, CompareToTable) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO"), sea = add_class(u"SEA");
  // The result is seen from mine: cdbVOCOlder means that mine is older than theirs. In the first
  // case minor 2 is below 10, so mine is older, while as text "1.2" would sort after "1.10". In
  // the unsigned case 4000000000 read as a signed 32-bit number would be -294967296 and wrongly
  // older than 2147483647.
  struct Case {
    const char* what;
    IPCatClass* mine;
    tagCDBVersionData my_number;
    IPCatClass* theirs;
    tagCDBVersionData their_number;
    cdbVOCompare expected;
  } cases[] = {
      {"1.2 before 1.10: numbers, not texts", topo.get(), {1, 2, 0, 0}, topo.get(), {1, 10, 0, 0}, cdbVOCOlder},
      {"a later revision is newer", topo.get(), {1, 0, 0, 7}, topo.get(), {1, 0, 0, 6}, cdbVOCNewer},
      {"unsigned parts", topo.get(), {4000000000u, 0, 0, 0}, topo.get(), {2147483647u, 0, 0, 0}, cdbVOCNewer},
      {"equal numbers of one class", topo.get(), {2, 1, 0, 0}, topo.get(), {2, 1, 0, 0}, cdbVOCEqual},
      {"equal numbers of two classes", topo.get(), {2, 1, 0, 0}, sea.get(), {2, 1, 0, 0}, cdbVOCDifferent},
      {"no class on both sides", nullptr, {1, 0, 0, 0}, nullptr, {9, 0, 0, 0}, cdbVOCEqual},
      {"a class on one side only", topo.get(), {1, 0, 0, 0}, nullptr, {1, 0, 0, 0}, cdbVOCDifferent},
  };
  // The classes decide before the numbers do: 2.1 against 2.1 is different across two classes, and
  // 1 against 9 is equal when neither side has a class.
  for (const Case& c : cases) {
    ComPtr<IPCatClassVersion> mine = new_version(c.mine, c.my_number);
    ComPtr<IPCatClassVersion> theirs = new_version(c.theirs, c.their_number);
    cdbVOCompare result = cdbVOCEqual;
    EXPECT_HR(S_OK, mine->CompareTo(theirs.get(), &result)) << c.what;
    EXPECT_EQ(result, c.expected) << c.what;
  }
  ComPtr<IPCatClassVersion> v = new_version(topo.get(), {1, 0, 0, 0});
  cdbVOCompare result = cdbVOCEqual;
  EXPECT_HR(S_OK, v->CompareTo(v.get(), &result));
  EXPECT_EQ(result, cdbVOCEqual) << "itself";
  // A null version to compare with is a valid question with the answer "different"; only a null
  // output pointer is an error.
  EXPECT_HR(S_OK, v->CompareTo(nullptr, &result));
  EXPECT_EQ(result, cdbVOCDifferent) << "none";
  EXPECT_ERROR_INFO(E_POINTER, v->CompareTo(v.get(), nullptr), u"Output Enum is NULL", VIPROGID_PCatClassVersion,
                    IPCatClassVersion::iid);
}

// Deletion hides a version at once; Cancel brings it back; Store removes
// the row; a version created and deleted before a store never reaches it.
TEST_P(ClassVersionTest, DeletionIsPendingUntilStore) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> kept = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> doomed = new_version(topo.get(), {2, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->Store());
  // Created after the first Store, so it has no row yet. Both its creation and its deletion are
  // pending when Cancel runs, and the last Store must still write nothing for it.
  ComPtr<IPCatClassVersion> never = new_version(topo.get(), {3, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->DeleteClassVersion(never.get()));

  ASSERT_HR_OK(c_.versions->DeleteClassVersion(doomed.get()));
  ComPtr<IPCatClassVersion> found;
  // A version with a pending deletion is reported as not found, S_FALSE with a null pointer, and
  // not as a failure, although its row is still in the table.
  EXPECT_HR(S_FALSE, c_.versions->GetClassVersion(ComPtr<IUID>(uid_of(gfid_of(doomed.get()))).get(), found.put()));
  EXPECT_FALSE(found);
  ComPtr<IPCatClassVersionCollection> related;
  ASSERT_HR_OK(c_.versions->GetRelatedClassVersions(topo.get(), related.put()));
  EXPECT_EQ(gfids_in(related.get()), std::vector<std::string>{gfid_of(kept.get())});
  ASSERT_HR_OK(c_.versions->Cancel());
  EXPECT_HR(S_OK, c_.versions->GetClassVersion(ComPtr<IUID>(uid_of(gfid_of(doomed.get()))).get(), found.put()));

  // Cancel undid the first deletion, so the version has to be deleted again before Store can
  // remove its row.
  ASSERT_HR_OK(c_.versions->DeleteClassVersion(doomed.get()));
  ASSERT_HR_OK(c_.versions->Store());
  EXPECT_EQ(column("PCAT_CLASSVERSION", "GFID"), std::vector<std::string>{gfid_of(kept.get())});
}

// A version whose class the class manager does not hand out (a deleted
// class, a malformed CLASSID written by another program) has no class and
// is left out of every class's versions, without failing the listing.
TEST_P(ClassVersionTest, VersionsWithoutAResolvableClass) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> mine = new_version(topo.get(), {1, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->Store());
  // The rows go in behind the managers' backs. The first CLASSID is a well-formed key that no
  // class has, the second is no key at all, the kind of text for which uid_of_column_value gives
  // no id.
  sql_exec(
      "INSERT INTO PCAT_CLASSVERSION (GFID, MAJOR, MINOR, EDITION, REVISION, CLASSID) VALUES "
      "('{0000AAAA-0000-0000-0000-000000000001}', 1, 0, 0, 0, '{0000BBBB-0000-0000-0000-000000000001}'), "
      "('{0000AAAA-0000-0000-0000-000000000002}', 1, 0, 0, 0, 'not a key')");

  Catalog& them = other_catalog();
  ComPtr<IPCatClassVersionCollection> all, related;
  ASSERT_HR_OK(them.versions->GetAll(all.put()));
  // The three are the version stored above and the two inserted rows: a version without a class
  // still counts as a version.
  EXPECT_EQ(gfids_in(all.get()).size(), 3u) << "a malformed CLASSID fails no load";
  ASSERT_HR_OK(them.versions->GetRelatedClassVersions(topo.get(), related.put()));
  EXPECT_EQ(gfids_in(related.get()), std::vector<std::string>{gfid_of(mine.get())});
  for (const char* gfid : {"{0000AAAA-0000-0000-0000-000000000001}", "{0000AAAA-0000-0000-0000-000000000002}"}) {
    ComPtr<IPCatClassVersion> version;
    ASSERT_HR(S_OK, them.versions->GetClassVersion(uid_of(gfid).get(), version.put()));
    ComPtr<IPCatClass> of_class;
    // An unresolved class is no error for the getter: S_OK with a null class, so callers must test
    // the pointer.
    EXPECT_HR(S_OK, version->get_Class(of_class.put())) << gfid;
    EXPECT_FALSE(of_class) << gfid;
  }
}

// Rows another writer adds or deletes reach the cache at the next refresh
// with a changed stamp, also when that refresh ends this manager's own
// Store; a re-read row that names the same class keeps the resolved class.
TEST_P(ClassVersionTest, OtherWritersAdditionsAndDeletionsReachTheCache) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> kept = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> gone = new_version(topo.get(), {2, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->Store());
  ComPtr<IPCatClass> resolved;
  // The class is resolved once before the counter is read, so the difference taken at the end
  // holds only the look-ups made from here on.
  ASSERT_HR_OK(kept->get_Class(resolved.put()));
  const int lookups = c_.classes->lookups;

  Catalog& them = other_catalog();
  // A refresh takes in foreign changes only when the stamp has changed; the steps in time set the
  // stores of the two catalogs apart.
  advance(10);
  ComPtr<IPCatClassVersion> theirs;
  ASSERT_HR_OK(them.versions->GetClassVersion(ComPtr<IUID>(uid_of(gfid_of(gone.get()))).get(), theirs.put()));
  ASSERT_HR_OK(them.versions->DeleteClassVersion(theirs.get()));
  ComPtr<IPCatClassVersion> added = new_version(topo.get(), {3, 0, 0, 0}, &them);
  ASSERT_HR_OK(them.versions->Store());

  advance(10);
  // At this point the first manager still holds the deleted version and does not know the added
  // one. Its own Store writes the new version and ends with the refresh that puts both right, so
  // no separate refresh is called.
  ComPtr<IPCatClassVersion> own = new_version(topo.get(), {4, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->Store());
  ComPtr<IPCatClassVersionCollection> related;
  ASSERT_HR_OK(c_.versions->GetRelatedClassVersions(topo.get(), related.put()));
  std::vector<std::string> expected = {gfid_of(kept.get()), gfid_of(added.get()), gfid_of(own.get())};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gfids_in(related.get()), expected);
  ComPtr<IPCatClass> again;
  ASSERT_HR_OK(kept->get_Class(again.put()));
  EXPECT_EQ(again.get(), resolved.get());
  // Of the three versions listed, the kept one retains the class it resolved before and the
  // manager's own new one was given its class object at creation. That leaves one look-up, for the
  // added row.
  EXPECT_EQ(c_.classes->lookups, lookups + 1) << "only the version the other writer added looked its class up";
}

// A load that fails part way is reported, and the next call reads the
// whole table (no half-read object is trusted).
TEST_P(ClassVersionTest, AFailedLoadIsReportedAndReadAgain) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  for (ULONG major = 1; major <= 3; ++major) new_version(topo.get(), {major, 0, 0, 0});
  ASSERT_HR_OK(c_.versions->Store());

  // The plan is shared with the faulty backend, so the fault can be armed after the catalog is set
  // up and strikes the load, not the setup.
  auto plan = std::make_shared<gdbt::FaultPlan>();
  Catalog& them = other_catalog(faulty(plan));
  // The fault comes at the third fetch, when part of the table has already been read, and does not
  // repeat on the second call.
  plan->fail(gdbt::Call::fetch, E_FAIL, 3);
  ComPtr<IPCatClassVersionCollection> all;
  EXPECT_HR(E_FAIL, them.versions->GetAll(all.put()));
  EXPECT_FALSE(all);
  ASSERT_HR_OK(them.versions->GetAll(all.put()));
  // Three entries show that the second call neither settled for the rows read before the fault nor
  // listed one of them twice.
  EXPECT_EQ(gfids_in(all.get()).size(), 3u);
}

// The entry-type operations of a class version reach the catalog's entry
// type manager with the version itself.
TEST_P(ClassVersionTest, EntryTypeOperationsOfAVersion) {
  ComPtr<IPCatClass> topo = add_class(u"TOPO");
  ComPtr<IPCatClassVersion> v1 = new_version(topo.get(), {1, 0, 0, 0});
  ComPtr<IPCatClassVersion> v2 = new_version(topo.get(), {2, 0, 0, 0});
  ComPtr<IPCatEntryType> sheet, atlas, other;
  ASSERT_HR_OK(v1->CreateEntryType(Bstr(u"Sheet"), Bstr(u""), pcatELSeries, sheet.put()));
  ASSERT_HR_OK(v1->CreateEntryType(Bstr(u"Atlas"), Bstr(u""), pcatELProduct, atlas.put()));
  ASSERT_HR_OK(v2->CreateEntryType(Bstr(u"Other"), Bstr(u""), pcatELSeries, other.put()));
  ComPtr<IPCatEntryTypeCollection> related, at_series;
  ASSERT_HR_OK(v1->get_RelatedEntryTypes(related.put()));
  // The list is not ordered by name, so the names are sorted before they are compared.
  std::vector<std::string> names = names_in(related.get());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Atlas", "Sheet"}));
  ASSERT_HR_OK(v1->GetEntryTypesByLevel(pcatELSeries, at_series.put()));
  EXPECT_EQ(names_in(at_series.get()), std::vector<std::string>{"Sheet"});
  ComPtr<IPCatEntryType> found;
  // The listings of a version are limited to its own types, but the look-up by id is not: v1 finds
  // a type that belongs to v2.
  EXPECT_HR(S_OK, v1->GetEntryTypeById(ComPtr<IUID>(uid_of(gfid_of(other.get()))).get(), found.put()))
      << "any entry type the manager knows";
  EXPECT_EQ(found.get(), other.get());
  // No Store follows: as with versions, the deletion hides the entry type from the next listing at
  // once.
  ASSERT_HR_OK(v1->DeleteEntryType(sheet.get()));
  ASSERT_HR_OK(v1->get_RelatedEntryTypes(related.put()));
  EXPECT_EQ(names_in(related.get()), std::vector<std::string>{"Atlas"});

  // Without an entry type manager the operations fail plainly.
  c_.catalog->entry_types = nullptr;
  // The same call succeeded just before, so the version asks the catalog for the manager at the
  // time of the call and does not keep one from earlier.
  EXPECT_HR(E_POINTER, v1->get_RelatedEntryTypes(related.put()));
}

TEST_P(ClassVersionTest, ArgumentErrors) {
  ComPtr<IPCatClassVersion> v = new_version(add_class(u"TOPO").get(), {1, 0, 0, 0});
  const std::u16string_view source = VIPROGID_PCatClassVersionManager;
  // With both arguments null the error names the one tested first: the input class here, but the
  // output pointer in GetClassVersion below. Reordering those checks changes the error that
  // callers see.
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->GetRelatedClassVersions(nullptr, nullptr), u"Input IPCatClass is NULL",
                    source, IPCatClassVersionManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->GetAll(nullptr), u"Output IPCatClassVersionCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->GetClassVersion(nullptr, nullptr), u"Output IPCatClassVersion is NULL");
  ComPtr<IPCatClassVersion> out;
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->GetClassVersion(nullptr, out.put()), u"Input IUID is NULL");
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->DeleteClassVersion(nullptr), u"Input ICDBObject is NULL");
  EXPECT_ERROR_INFO(E_POINTER, c_.versions->Initialize(nullptr), u"Output IProductEnvironment is NULL");
  EXPECT_ERROR_INFO(E_POINTER, v->get_Class(nullptr), u"Output Class is NULL", VIPROGID_PCatClassVersion,
                    IPCatClassVersion::iid);
  ComPtr<IPCatClassVersionCollection> all;
  ASSERT_HR_OK(c_.versions->GetAll(all.put()));
  // The list holds one version, so 0 is the only valid index; 1 is the first past the end and -1
  // the first below the start.
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(1, out.put()), u"Input index out of bounds");
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(-1, out.put()), u"Input index out of bounds");
}

// Each manager's identity (the catalog environment finds them by it), and
// its table opening with the first operation that reads it.
TEST_P(ClassVersionTest, IdentityAndTableOpening) {
  auto read_versions = [&] {
    ComPtr<IPCatClassVersionCollection> all;
    return c_.versions->GetAll(all.put());
  };
  auto read_types = [&] {
    ComPtr<IPCatEntryTypeCollection> all;
    return c_.types->GetAll(all.put());
  };
  auto read_rules = [&] {
    ComPtr<IMTMaskingRuleCollection> all;
    return c_.rules->GetAll(all.put());
  };
  // The managers share ICDBManager for name, id and editability, but each GetAll takes its own
  // collection type. The std::function hides that difference so that one loop can serve all three.
  struct Case {
    ICDBManager* manager;
    const char* name;
    const char* id;
    std::function<HRESULT()> read;
  } cases[] = {
      {c_.versions.get(), "PCatClassVersionManager", "{8A5C52C4-F04B-4826-9183-08BB9A49533A}", read_versions},
      {c_.types.get(), "PCatEntryTypeManager", "{415DA968-3379-4D75-9336-8AD81FD80477}", read_types},
      {c_.rules.get(), "MTMaskingRuleManager", "{DF63DCBF-7234-4B8E-80FC-45B3BE6ED11D}", read_rules},
  };
  for (const Case& c : cases) {
    Bstr name, id;
    ASSERT_HR_OK(c.manager->get_Name(name.put()));
    ASSERT_HR_OK(c.manager->get_ID(id.put()));
    EXPECT_EQ(name.utf8(), c.name);
    EXPECT_EQ(id.utf8(), c.id) << c.name;
    // Starts as the opposite of the expected answer, so a getter that wrote nothing would fail the
    // check. Name and id were read just before, and the table is still unopened after them.
    VARIANT_BOOL editable = VARIANT_TRUE;
    ASSERT_HR_OK(c.manager->get_IsEditable(&editable));
    EXPECT_EQ(editable, VARIANT_FALSE) << c.name << ": no table before the first read";
    ASSERT_HR_OK(c.read());
    ASSERT_HR_OK(c.manager->get_IsEditable(&editable));
    // No rows were added in this test: the read opens the table, and an empty table is editable as
    // well.
    EXPECT_EQ(editable, VARIANT_TRUE) << c.name;
  }
}

}  // namespace
}  // namespace drav::catalog::testing
