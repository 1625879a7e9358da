// Solutions and their manager on both backends: creation and the name rules,
// look-ups and listing by visibility, the stored columns, copying,
// deletion with and without classes, the reference count of the AOI
// spatial reference with Store and Cancel, and the schema upgrade.
#include <fstream>
#include <regex>
#include <sstream>

#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "solutions_fixture.h"

namespace drav::catalog::testing {
namespace {

// These texts serve twice: as keys of the library double's reference map and as the text expected
// in AOISPATIALREFID. With their braces they are 38 characters long, the length the fixture gives
// that column.
constexpr char16_t kRefA[] = u"{0000A0A0-0000-0000-0000-000000000001}";
constexpr char16_t kRefB[] = u"{0000A0A0-0000-0000-0000-000000000002}";

// Runs each TEST_P below once per backend on the state SolutionsFixture sets up. The tests drive
// the real solution manager in solutions_, while the library, the permissions and the class
// manager are doubles whose public members a test sets beforehand and reads afterwards. Results
// are checked on two sides: through the interfaces, and through stored(), which reads the table by
// SQL without the manager.
class SolutionTest : public drav::cdb::testing::OnBothBackends<SolutionsFixture> {
 protected:
  // A class of the test class manager under a solution.
  ComPtr<TestClass> add_class(IPCatSolution* solution, const char16_t* name) {
    // The counter lives as long as the process, so classes made in different tests or backends get
    // different IDs too. The first call gives an ID ending in 000000000001, the number being
    // padded to the twelve digits of a GUID's last group.
    static int next = 0;
    char gfid[64];
    std::snprintf(gfid, sizeof gfid, "{0000C1A5-0000-0000-0000-%012d}", ++next);
    ComPtr<TestClass> klass = orvane::com::make_object<TestClass>(orvane::com::to_u16(gfid), name, solution);
    // Being in this list is what relates the class to its solution:
    // TestClassManager::GetRelatedClasses scans it and compares solution keys. No row is written
    // for the class.
    classes_->classes.push_back(klass);
    return klass;
  }
  // Names of the solutions GetAll shows at this moment, so the result follows the administrator
  // flag, the grants and pending deletions.
  std::vector<std::string> listed() {
    ComPtr<IPCatSolutionCollection> all;
    EXPECT_HR_OK(solutions_->GetAll(all.put()));
    LONG count = 0;
    all->get_Count(&count);
    std::vector<std::string> names;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatSolution> s;
      all->Item(i, s.put());
      names.push_back(name_of(s.get()));
    }
    // Sorting frees the expectations from the order in which the manager lists solutions. The
    // comparison is by character code, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(SolutionTest);

TEST_P(SolutionTest, NamesAreCheckedByTheRulesAndAgainstEveryStoredSolution) {
  create_solution(u"Topo");
  ASSERT_HR_OK(solutions_->Store());
  // This row goes in by plain SQL, so no manager has created a solution for it. The name check can
  // only know of "Stored" by reading the table.
  sql_exec(
      "INSERT INTO PCAT_SOLUTION (GFID, NAME, ALIAS, DESCRIPTION, ACTIVE, USESNETWORKSTORAGE) VALUES "
      "('{0000B0B0-0000-0000-0000-000000000001}', 'Stored', '', '', -1, 0)");
  // A second manager starts without the solutions the first one created, so both "TOPO" and
  // "stored" below have to be found among the stored rows.
  ComPtr<CPCatSolutionManager> fresh = make_solutions();
  // The catalog's entry for the solution level has to follow the exchange; otherwise look-ups
  // through the catalog would still reach the earlier manager.
  catalog_->managers[pcatELSolution] = fresh.get();
  solutions_ = fresh;
  // The cases go from characters that are refused, through a control character and an empty name,
  // to duplicates differing only in case. The position in the control character message counts
  // from one: in "Sheet\n12" five letters come first, so the line feed is at 6.
  struct Case {
    const char16_t* name;
    HRESULT hr;
    const char16_t* message;
  } cases[] = {
      {u"A::B", E_INVALIDARG, u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"50%", E_INVALIDARG, u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"it's", E_INVALIDARG, u"Input name contains invalid characters. Please remove the characters and try again."},
      {u"Sheet\n12", E_INVALIDARG,
       u"Input name holds a control character (U+000A) at position 6. Please remove it and try again."},
      {u"", E_INVALIDARG, u"Input string is NULL"},
      {u"TOPO", E_INVALIDARG, u"Input Name already exists. Please try again with a different name."},
      {u"stored", E_INVALIDARG, u"Input Name already exists. Please try again with a different name."},
  };
  for (const Case& c : cases) {
    ComPtr<IPCatSolution> made;
    SCOPED_TRACE(orvane::com::to_utf8(c.name));
    EXPECT_ERROR_INFO(c.hr, solutions_->CreateSolution(Bstr(c.name), Bstr(u""), VARIANT_TRUE, nullptr, made.put()),
                      c.message);
    // A refused creation must leave the out pointer null, so a caller can't go on with a half-made
    // solution.
    EXPECT_FALSE(made);
  }
  ComPtr<IPCatSolution> made;
  // The name is valid here, so the missing out pointer is the sole reason for the error. The
  // source and interface recorded in the error information are checked as well.
  EXPECT_ERROR_INFO(E_POINTER, solutions_->CreateSolution(Bstr(u"X"), Bstr(u""), VARIANT_TRUE, nullptr, nullptr),
                    u"Output IPCatSolution is NULL", u"OndrelCOM.PCatSolutionManager", IPCatSolutionManager::iid);
  // Storing after the refusals would write any solution that a failed call had left pending. The
  // two rows are the stored Topo and the one inserted by SQL.
  ASSERT_HR_OK(solutions_->Store());
  EXPECT_EQ(stored("PCAT_SOLUTION", "NAME").size(), 2u) << "nothing refused was written";
  EXPECT_EQ(listed(), (std::vector<std::string>{"Stored", "Topo"}));
}

TEST_P(SolutionTest, StoredColumnsReadBack) {
  library_->spatial_refs->add(kRefA);
  // The reference is passed at creation, while the storage flag and folder go through setters, so
  // both ways into the row are covered by one Store.
  ComPtr<IPCatSolution> s = create_solution(u"Topo", library_->spatial_refs->refs[kRefA].get());
  ASSERT_HR_OK(s->put_UsesNetworkStorage(VARIANT_TRUE));
  ASSERT_HR_OK(s->put_FileStoragePath(Bstr(u"/srv/library/topo")));
  create_solution(u"Plain");
  ASSERT_HR_OK(solutions_->Store());
  // VARIANT_TRUE is -1 and is stored as that number, so the flags read "-1" and "0". A reference
  // or folder that was never set is a database null, not an empty text. stored() sorts the rows,
  // which puts Plain before Topo.
  EXPECT_EQ(
      stored("PCAT_SOLUTION", "NAME, AOISPATIALREFID, USESNETWORKSTORAGE, FILESTORAGEPATH, ACTIVE"),
      (std::vector<std::vector<std::string>>{{"Plain", "<null>", "0", "<null>", "-1"},
                                             {"Topo", orvane::com::to_utf8(kRefA), "-1", "/srv/library/topo", "-1"}}));
  // The values must come from the table, so they are read through a manager that did not create
  // them.
  ComPtr<CPCatSolutionManager> fresh = make_solutions();
  ComPtr<IPCatSolution> read;
  // The odd capitals show that look-up by name ignores case.
  ASSERT_HR_OK(fresh->GetSolutionByName(Bstr(u"tOPO"), read.put()));
  VARIANT_BOOL network = VARIANT_FALSE;
  ASSERT_HR_OK(read->get_UsesNetworkStorage(&network));
  EXPECT_EQ(network, VARIANT_TRUE);
  Bstr path;
  ASSERT_HR_OK(read->get_FileStoragePath(path.put()));
  EXPECT_EQ(path.utf8(), "/srv/library/topo");
  ComPtr<ICKBSpatialRef> ref;
  ASSERT_HR(S_OK, read->get_AOISpatialRef(ref.put()));
  // The row holds only the ID of the reference. The solution turns it into an object through the
  // library's manager, which hands out the very object registered under that ID.
  EXPECT_EQ(ref.get(), static_cast<ICKBSpatialRef*>(library_->spatial_refs->refs[kRefA].get()));
  ComPtr<IPCatSolution> plain;
  ASSERT_HR_OK(fresh->GetSolutionByName(Bstr(u"Plain"), plain.put()));
  // Having no reference is a normal answer: S_OK with a null pointer. The exact code is checked
  // because S_FALSE would also pass as success.
  ASSERT_HR(S_OK, plain->get_AOISpatialRef(ref.put()));
  EXPECT_FALSE(ref);
  EXPECT_ERROR_INFO(E_POINTER, plain->get_AOISpatialRef(nullptr), u"Output ICKBSpatialRef is NULL");
}

// Only an absolute folder without "." or ".." parts may say where the
// library writes a solution's files.
TEST_P(SolutionTest, FileStoragePathIsAConfinedFolder) {
  ComPtr<IPCatSolution> s = create_solution(u"Topo");
  // Accepted are a rooted path, a share, a drive with a folder, and the empty text. Refused are
  // relative paths, "." or ".." parts with either kind of slash, and a bare drive: "C:" fails
  // where "C:\Library" passes.
  struct Case {
    const char16_t* path;
    bool taken;
  } cases[] = {{u"/srv/library", true},
               {u"\\\\server\\share\\maps", true},
               {u"C:\\Library", true},
               {u"", true},
               {u"relative/maps", false},
               {u"/srv/../etc", false},
               {u"\\\\server\\..\\x", false},
               {u"/srv/./x", false},
               {u"C:", false}};
  for (const Case& c : cases) {
    // Each round starts from a known good folder. A refused path must leave "/before" in place,
    // and an accepted one must replace it, so a setter that reports failure but still changes the
    // value is caught.
    ASSERT_HR_OK(s->put_FileStoragePath(Bstr(u"/before")));
    const HRESULT hr = s->put_FileStoragePath(Bstr(c.path));
    Bstr now;
    s->get_FileStoragePath(now.put());
    EXPECT_EQ(SUCCEEDED(hr), c.taken) << orvane::com::to_utf8(c.path);
    EXPECT_EQ(now.utf8(), c.taken ? orvane::com::to_utf8(c.path) : "/before") << orvane::com::to_utf8(c.path);
  }
}

TEST_P(SolutionTest, LookupsAndListingFollowVisibility) {
  ComPtr<IPCatSolution> open = create_solution(u"Open");
  // Visible is false for this one alone. It gets a grant below, which separates hiding by the flag
  // from hiding by missing permission.
  ComPtr<IPCatSolution> hidden = create_solution(u"Hidden", nullptr, VARIANT_FALSE);
  ComPtr<IPCatSolution> other = create_solution(u"Other");
  ComPtr<IPCatSolution> plain = create_solution(u"Plain");
  ASSERT_HR_OK(solutions_->Store());
  ComPtr<IUID> hidden_id;
  ASSERT_HR_OK(hidden->get_ID(hidden_id.put()));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Hidden", "Open", "Other", "Plain"})) << "an administrator sees all";

  // From here on both the visible flag and the grants decide what is shown. The administrator
  // above saw even the hidden solution.
  catalog_->administrator = false;
  // A grant on a solution or anywhere below it shows it; one on another
  // solution (or on a name that merely begins alike) does not.
  permissions_->granted = {u"Open::Class::Series", u"Other::Class", u"Hidden::Class::Series", u"Plai",
                           u"PlainX::Class"};
  // Open shows by a grant two levels below it and Other by one a level below. Hidden stays out
  // despite its grant, because its visible flag is off.
  EXPECT_EQ(listed(), (std::vector<std::string>{"Open", "Other"}));
  ComPtr<IPCatSolution> found;
  // A solution the user may not see gives the same S_FALSE as an ID that does not exist, and no
  // object. The single look-ups thus follow the same rule as the listing.
  EXPECT_HR(S_FALSE, solutions_->GetSolutionById(hidden_id.get(), found.put()));
  EXPECT_FALSE(found);
  EXPECT_HR(S_FALSE, solutions_->GetSolutionByName(Bstr(u"plain"), found.put()));
  EXPECT_HR(S_OK, solutions_->GetSolutionByName(Bstr(u"OPEN"), found.put()));
  // A look-up hands out the object made at creation, not a second one for the same row, so changes
  // through either pointer meet in one place.
  EXPECT_EQ(found.get(), open.get());
  EXPECT_HR(S_FALSE, solutions_->GetSolutionById(uid_of(u"{0000FFFF-0000-0000-0000-000000000001}").get(), found.put()));
  // An ID object holding no value counts as not found rather than as an error.
  ComPtr<IUID> empty;
  ASSERT_HR_OK(drav::cdb::new_uid(empty));
  EXPECT_HR(S_FALSE, solutions_->GetSolutionById(empty.get(), found.put()));

  catalog_->administrator = true;
  // No Store follows, so the row is still in the table. The listing and the look-up by name must
  // leave the solution out from the moment it is marked for deletion.
  ASSERT_HR_OK(solutions_->DeleteSolution(VARIANT_FALSE, other.get(), nullptr));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Hidden", "Open", "Plain"})) << "pending deletion";
  EXPECT_HR(S_FALSE, solutions_->GetSolutionByName(Bstr(u"Other"), found.put()));
  ComPtr<IPCatEntry> entry;
  // Solutions are the top level, so the parent is null. This general entry look-up ignores case as
  // well.
  ASSERT_HR_OK(solutions_->GetEntryByNameUnderParent(Bstr(u"open"), nullptr, entry.put()));
  EXPECT_EQ(name_of(entry.get()), "Open");
}

// Deleting a solution that has classes needs its descendants deleted too;
// with them, each class goes first, and the first failure stops it.
TEST_P(SolutionTest, DeletionWithAndWithoutClasses) {
  ComPtr<IPCatSolution> s = create_solution(u"Topo");
  ComPtr<IPCatSolution> empty = create_solution(u"Empty");
  ASSERT_HR_OK(solutions_->Store());
  add_class(s.get(), u"A");
  add_class(s.get(), u"B");
  // Without the flag for descendants the solution is refused, and the empty list below shows that
  // this is settled before any class is touched.
  EXPECT_ERROR_INFO(E_FAIL, solutions_->DeleteSolution(VARIANT_FALSE, s.get(), nullptr),
                    u"The solution has classes: delete it with its descendants, or delete its classes first");
  EXPECT_TRUE(classes_->deleted.empty());
  // A is deleted first, then B fails. The class manager's own error comes back unchanged, and the
  // list holds only A, showing how far the deletion got.
  classes_->fail_on = "B";
  EXPECT_HR(E_ACCESSDENIED, solutions_->DeleteSolution(VARIANT_TRUE, s.get(), nullptr));
  EXPECT_EQ(classes_->deleted, (std::vector<std::string>{"A"}));
  classes_->fail_on.clear();
  // The double only notes a deletion and keeps the class in its list, so A is still related to the
  // solution and is deleted again on the second try. Clearing the notes keeps the first try out of
  // the comparison.
  classes_->deleted.clear();
  ASSERT_HR_OK(solutions_->DeleteSolution(VARIANT_TRUE, s.get(), nullptr));
  EXPECT_EQ(classes_->deleted, (std::vector<std::string>{"A", "B"}));
  // A solution without classes needs no flag for descendants.
  ASSERT_HR_OK(solutions_->DeleteSolution(VARIANT_FALSE, empty.get(), nullptr));
  ASSERT_HR_OK(solutions_->Store());
  // Both deletions were pending until the Store, after which the table must be empty.
  EXPECT_TRUE(stored("PCAT_SOLUTION", "NAME").empty());
  EXPECT_ERROR_INFO(E_POINTER, solutions_->DeleteSolution(VARIANT_TRUE, nullptr, nullptr),
                    u"Output IPCatSolution is NULL");
}

// The count of the AOI spatial reference moves with the Store that writes
// the row naming it, never at creation, in a setter or at a deletion, and
// not at all for what Cancel drops.
TEST_P(SolutionTest, SpatialReferenceCountsMoveWithTheStore) {
  // Plain pointers are enough, since the library's map holds both references for the whole test.
  TestSpatialRef* a = library_->spatial_refs->add(kRefA).get();
  TestSpatialRef* b = library_->spatial_refs->add(kRefB).get();
  // One step runs act, then Store if store is set, and then compares both counts with a and b. The
  // steps build on each other, so a new one has to fit the state left by the step before it.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool store;
    LONG a, b;
  };
  ComPtr<IPCatSolution> s;
  // The stored steps in numbers, as A and B: creating with A gives 1 and 0, changing to B gives 0
  // and 1, the copy adds a second row naming B for 0 and 2, and deleting the first solution leaves
  // 0 and 1. Each step without a Store must repeat the counts before it.
  const Step steps[] = {
      {"created with A", [&] { s = create_solution(u"Topo", a); }, false, 0, 0},
      {"stored", [] {}, true, 1, 0},
      {"set to B", [&] { ASSERT_HR_OK(s->put_AOISpatialRef(b)); }, false, 1, 0},
      {"cancelled", [&] { ASSERT_HR_OK(solutions_->Cancel()); }, false, 1, 0},
      {"set to B and stored", [&] { ASSERT_HR_OK(s->put_AOISpatialRef(b)); }, true, 0, 1},
      {"copied and stored",
       [&] {
         // The pointer to the copy ends with this block, yet the next Store must write it, so the
         // manager itself has to keep new solutions alive.
         ComPtr<IPCatSolution> copy;
         ASSERT_HR_OK(s->CopySolution(Bstr(u"Copy"), copy.put()));
       },
       true, 0, 2},
      {"deleted", [&] { ASSERT_HR_OK(solutions_->DeleteSolution(VARIANT_FALSE, s.get(), nullptr)); }, false, 0, 2},
      {"deletion cancelled", [&] { ASSERT_HR_OK(solutions_->Cancel()); }, false, 0, 2},
      {"deleted and stored", [&] { ASSERT_HR_OK(solutions_->DeleteSolution(VARIANT_FALSE, s.get(), nullptr)); }, true,
       0, 1},
  };
  for (const Step& step : steps) {
    // An ASSERT that fails inside act leaves only that function, not the loop. The count checks
    // below still run and name the step.
    step.act();
    if (step.store) {
      ASSERT_HR_OK(solutions_->Store());
    }
    EXPECT_EQ(a->count, step.a) << step.what;
    EXPECT_EQ(b->count, step.b) << step.what;
  }
  // One row still names B, which agrees with the final count of 1.
  EXPECT_EQ(stored("PCAT_SOLUTION", "NAME, AOISPATIALREFID"),
            (std::vector<std::vector<std::string>>{{"Copy", orvane::com::to_utf8(kRefB)}}));
}

// A solution loaded with a spatial reference it never resolved still gives
// that reference's count up when another one is set.
TEST_P(SolutionTest, UnresolvedSpatialReferenceLosesItsCount) {
  TestSpatialRef* a = library_->spatial_refs->add(kRefA).get();
  // The row inserted next already names this reference, so the count is set by hand to what an
  // earlier Store would have left.
  a->count = 1;
  sql_exec(
      "INSERT INTO PCAT_SOLUTION (GFID, NAME, ALIAS, DESCRIPTION, ACTIVE, AOISPATIALREFID, USESNETWORKSTORAGE) "
      "VALUES ('{0000B0B0-0000-0000-0000-000000000001}', 'Stored', '', '', -1, '" +
      orvane::com::to_utf8(kRefA) + "', 0)");
  ComPtr<IPCatSolution> s;
  ASSERT_HR_OK(solutions_->GetSolutionByName(Bstr(u"Stored"), s.put()));
  // get_AOISpatialRef is not called first on purpose: the solution knows the old reference only by
  // the ID in its row and must still find it to lower the count.
  ASSERT_HR_OK(s->put_AOISpatialRef(nullptr));
  ASSERT_HR_OK(solutions_->Store());
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(stored("PCAT_SOLUTION", "AOISPATIALREFID"), (std::vector<std::vector<std::string>>{{"<null>"}}));
}

TEST_P(SolutionTest, CopyTakesTheDataButNotTheAliasNorTheClasses) {
  TestSpatialRef* a = library_->spatial_refs->add(kRefA).get();
  // The hidden state is used because it differs from the helper's default, so the 0 in the copy's
  // ACTIVE column shows that the flag was copied.
  ComPtr<IPCatSolution> s = create_solution(u"Topo", a, VARIANT_FALSE);
  ASSERT_HR_OK(s->put_Alias(Bstr(u"Alias")));
  ASSERT_HR_OK(s->put_UsesNetworkStorage(VARIANT_TRUE));
  ASSERT_HR_OK(s->put_FileStoragePath(Bstr(u"/srv/topo")));
  add_class(s.get(), u"A");
  ComPtr<IPCatSolution> copy;
  // A copy obeys the same duplicate rule as a new solution, regardless of case, even against the
  // solution being copied.
  EXPECT_ERROR_INFO(E_INVALIDARG, s->CopySolution(Bstr(u"topo"), copy.put()),
                    u"Input Name already exists. Please try again with a different name.");
  EXPECT_FALSE(copy);
  ASSERT_HR_OK(s->CopySolution(Bstr(u"Copy"), copy.put()));
  ASSERT_HR_OK(solutions_->Store());
  // The alias is the only column left empty in the copy. The description "about" comes from
  // create_solution.
  EXPECT_EQ(stored("PCAT_SOLUTION",
                   "NAME, ALIAS, DESCRIPTION, ACTIVE, AOISPATIALREFID, USESNETWORKSTORAGE, "
                   "FILESTORAGEPATH"),
            (std::vector<std::vector<std::string>>{
                {"Copy", "", "about", "0", orvane::com::to_utf8(kRefA), "-1", "/srv/topo"},
                {"Topo", "Alias", "about", "0", orvane::com::to_utf8(kRefA), "-1", "/srv/topo"}}));
  // The copy is an entry of its own with its own ID, which is also why class A, tied to the first
  // solution's key, isn't found under it.
  EXPECT_NE(key_of(copy.get()), key_of(s.get()));
  ComPtr<IPCatClassCollection> classes;
  ASSERT_HR_OK(copy->get_RelatedClasses(classes.put()));
  // Starting at -1 tells a count that was really written as 0 from one that was never written.
  LONG count = -1;
  classes->get_Count(&count);
  EXPECT_EQ(count, 0);
  EXPECT_ERROR_INFO(E_POINTER, s->CopySolution(nullptr, copy.put()), u"Input string is NULL");
  EXPECT_ERROR_INFO(E_POINTER, s->CopySolution(Bstr(u"X"), nullptr), u"Output IPCatSolution is NULL");
}

// The upgrade by recorded version: none gives the audit and storage
// columns, the two legacy texts the storage columns, others only the
// version; running it again adds nothing twice.
TEST_P(SolutionTest, UpgradeAddsTheColumnsTheRecordedVersionLacks) {
  ICDBToolVersionManager* registry = environment()->registry();
  struct Case {
    const char* what;
    std::optional<tagCDBVersionData> recorded;
    std::vector<std::string> added;
  } cases[] = {{"no record",
                std::nullopt,
                {"CREATOR", "CREATION_DATE", "EDITOR", "LAST_MOD", "USESNETWORKSTORAGE", "FILESTORAGEPATH"}},
               {"92.640.2.0", tagCDBVersionData{92, 640, 2, 0}, {"USESNETWORKSTORAGE", "FILESTORAGEPATH"}},
               {"9.3.0.1000", tagCDBVersionData{9, 3, 0, 1000}, {}},
               {"current", tagCDBVersionData{9, 3, 0, 1398}, {}}};
  for (const Case& c : cases) {
    {
      // The inner block releases the table and its dataset before a table of the same name is made
      // again.
      ComPtr<ITable> old;
      ASSERT_HR_OK(environment()->OpenTable(Bstr(u"PCAT_SOLUTION"), old.put()));
      ComPtr<IDataset> dataset(old);
      ASSERT_TRUE(dataset);
      ASSERT_HR_OK(dataset->Delete());
    }
    // The table starts with just the four oldest columns in each case, so whatever else is found
    // later was added by Upgrade.
    drav::cdb::testing::create_stored_table(workspace(), u"PCAT_SOLUTION",
                                            {{u"NAME", halvexFieldTypeString},
                                             {u"ALIAS", halvexFieldTypeString},
                                             {u"DESCRIPTION", halvexFieldTypeString},
                                             {u"ACTIVE", halvexFieldTypeSmallInteger}},
                                            false);
    // The record is removed in each round, so the first case really has none and no case inherits
    // the version written by the one before.
    sql_exec("DELETE FROM CKB_TOOLVERSION WHERE CLSID = '{0A1A2CE8-77D3-4FE3-B9A7-78F051A7A571}'");
    if (c.recorded) {
      ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_PCatSolutionManager, registry, *c.recorded));
    }
    // Upgrade and Compare get the workspace and the registry as arguments, so this manager is used
    // without Initialize.
    ComPtr<CPCatSolutionManager> manager = orvane::com::make_object<CPCatSolutionManager>();
    // The second run meets a table that is already complete and must succeed without adding a
    // column twice.
    for (int run = 0; run < 2; ++run) {
      // The starting value differs from the expected one, so the check also proves that Upgrade
      // wrote its result.
      cdbUpgradeError error = cdbUEUnknown;
      ASSERT_HR_OK(manager->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, &error)) << c.what;
      EXPECT_EQ(error, cdbUENone);
    }
    std::vector<std::string> columns;
    ComPtr<ITable> opened;
    ASSERT_HR_OK(environment()->OpenTable(Bstr(u"PCAT_SOLUTION"), opened.put()));
    ComPtr<IFields> fields;
    ASSERT_HR_OK(opened->get_Fields(fields.put()));
    LONG count = 0;
    fields->get_FieldCount(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IField> field;
      fields->get_Field(i, field.put());
      Bstr name;
      field->get_Name(name.put());
      std::string upper = name.utf8();
      // Names are raised to capitals so that the comparison doesn't depend on the case a backend
      // reports. The cast to unsigned char is needed because toupper is undefined for negative
      // values other than EOF.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // What remains after leaving out the base columns is what the upgrade added. It is kept in
      // table order, so the order within each added list counts too.
      if (upper != "OBJECTID" && upper != "GFID" && upper != "NAME" && upper != "ALIAS" && upper != "DESCRIPTION" &&
          upper != "ACTIVE")
        columns.push_back(upper);
      if (upper == "USESNETWORKSTORAGE") {
        ComPtr<IDomain> domain;
        ASSERT_HR_OK(field->get_Domain(domain.put()));
        ASSERT_TRUE(domain) << "the flag is coded";
        Bstr domain_name;
        domain->get_Name(domain_name.put());
        EXPECT_EQ(domain_name.utf8(), "Code_CKB_Bool");
      }
    }
    EXPECT_EQ(columns, c.added) << c.what;
    // Compare has nothing to report when the versions are equal, and the 7 must survive untouched.
    // The other variable starts as older, so equal must really have been written.
    UINT upgrades = 7;
    cdbVOCompare compared = cdbVOCOlder;
    ASSERT_HR_OK(manager->Compare(workspace(), registry, VARIANT_TRUE, &upgrades, &compared));
    EXPECT_EQ(compared, cdbVOCEqual) << c.what << ": the current version is recorded";
    EXPECT_EQ(upgrades, 7u);
  }
}

// Two writers that both read the table before either stored: the second
// to store a name (in any case) gets the duplicate-name error and writes
// nothing; a name stored after the other had read the table is refused too.
TEST_P(SolutionTest, TwoWritersOfOneNameOneWins) {
  ComPtr<drav::cdb::testing::TestEnvironment> other_env = second_connection();
  other_env->add_component(u"PLEnvironment", library_.get());
  other_env->add_component(u"PCatEnvironment", catalog_.get());
  ComPtr<CPCatSolutionManager> other = make_solutions(other_env.get());
  // Both managers read the empty table before either writes. Without these two reads the later
  // name checks could see the other's row at creation, and the conflict at Store would not be
  // tested.
  EXPECT_TRUE(listed().empty());
  ComPtr<IPCatSolutionCollection> read;
  ASSERT_HR_OK(other->GetAll(read.put()));
  struct Case {
    const char16_t* ours;
    const char16_t* theirs;
    bool theirs_first;
  } cases[] = {{u"Twin", u"TWIN", false}, {u"Pair", u"pair", true}};
  for (const Case& c : cases) {
    ComPtr<IPCatSolution> mine, theirs;
    ASSERT_HR_OK(solutions_->CreateSolution(Bstr(c.ours), Bstr(u""), VARIANT_TRUE, nullptr, mine.put()));
    // In the Pair round both solutions are pending before the first Store. In the Twin round the
    // rival creates its own only after ours is stored, and still succeeds, as its earlier reading
    // doesn't hold the name. Both end in the same refusal at Store.
    if (c.theirs_first) {
      ASSERT_HR_OK(other->CreateSolution(Bstr(c.theirs), Bstr(u""), VARIANT_TRUE, nullptr, theirs.put()));
    }
    ASSERT_HR_OK(solutions_->Store());
    if (!c.theirs_first) {
      ASSERT_HR_OK(other->CreateSolution(Bstr(c.theirs), Bstr(u""), VARIANT_TRUE, nullptr, theirs.put()));
    }
    EXPECT_ERROR_INFO(E_INVALIDARG, other->Store(),
                      u"Input Name already exists. Please try again with a different name.",
                      u"OndrelCOM.PCatSolutionManager", IPCatSolutionManager::iid);
    // The refused solution would otherwise stay pending and fail the next Store again.
    ASSERT_HR_OK(other->Cancel());
  }
  // After two refusals and cancels the second manager must still be able to store a name that is
  // free.
  ComPtr<IPCatSolution> third;
  ASSERT_HR_OK(other->CreateSolution(Bstr(u"Third"), Bstr(u""), VARIANT_TRUE, nullptr, third.put()));
  ASSERT_HR_OK(other->Store());
  EXPECT_EQ(stored("PCAT_SOLUTION", "NAME"), (std::vector<std::vector<std::string>>{{"Pair"}, {"Third"}, {"Twin"}}));
  // The manager is let go before the environment it was initialized with is shut down.
  other = nullptr;
  other_env->Shutdown();
}

// Two writers of one new solution at once: the first is held between its
// check of other writers' names and its commit, and the rival cannot store
// between them.
TEST_P(SolutionTest, WritersRacingOnOneNameStoreOneSolution) {
  // The two managers work on separate connections, so neither sees the other's pending solution,
  // and both creations below succeed.
  ComPtr<drav::cdb::testing::TestEnvironment> other_env = rival_connection();
  other_env->add_component(u"PLEnvironment", library_.get());
  other_env->add_component(u"PCatEnvironment", catalog_.get());
  ComPtr<CPCatSolutionManager> other = make_solutions(other_env.get());
  ComPtr<IPCatSolution> mine, theirs;
  ASSERT_HR_OK(solutions_->CreateSolution(Bstr(u"Twin"), Bstr(u""), VARIANT_TRUE, nullptr, mine.put()));
  ASSERT_HR_OK(other->CreateSolution(Bstr(u"twin"), Bstr(u""), VARIANT_TRUE, nullptr, theirs.put()));
  // The helper gets the first manager's core, both Store calls, and the error that the losing
  // writer must report.
  expect_one_of_two_writers_stored(
      solutions_->core(), [&] { return solutions_->Store(); }, [&] { return other->Store(); }, E_INVALIDARG,
      u"Input Name already exists. Please try again with a different name.");
  // The spelling tells the winner: "Twin" is from the writer that was held, "twin" would be from
  // the rival.
  EXPECT_EQ(stored("PCAT_SOLUTION", "NAME"), (std::vector<std::vector<std::string>>{{"Twin"}}));
  other = nullptr;
  other_env->Shutdown();
}

// The library's schema document makes PCAT_SOLUTION with every column the
// solution reads and writes, of the types the tests make it with.
TEST(SolutionSchema, DocumentHoldsTheSolutionColumns) {
  std::ifstream in(DRAV_BASE_SCHEMA);
  ASSERT_TRUE(in) << DRAV_BASE_SCHEMA;
  std::stringstream text;
  text << in.rdbuf();
  const std::string document = text.str();
  const std::size_t start = document.find("<Table name=\"PCAT_SOLUTION\">");
  ASSERT_NE(start, std::string::npos);
  // Cutting at the first closing tag after the start keeps fields of later tables from passing as
  // columns of this one.
  const std::string table = document.substr(start, document.find("</Table>", start) - start);
  std::map<std::string, std::string> fields;
  // The pattern needs name and type as the first two attributes, in this order, and a name of
  // capitals and underscores. A field written differently in the document would count as absent.
  const std::regex field("<Field name=\"([A-Z_]+)\" type=\"([A-Za-z]+)\"");
  for (std::sregex_iterator it(table.begin(), table.end(), field), end; it != end; ++it) fields[(*it)[1]] = (*it)[2];
  // Only the two types in use are listed, and at() throws for others, so a column of a new type
  // needs an entry here.
  const std::map<halvexFieldType, std::string> kinds = {{halvexFieldTypeString, "String"},
                                                        {halvexFieldTypeSmallInteger, "SmallInteger"}};
  for (const auto& column : SolutionsFixture::solution_columns()) {
    const std::string name = orvane::com::to_utf8(column.name);
    // The presence check must come first, because reading fields[name] for an absent name would
    // insert an empty entry.
    ASSERT_TRUE(fields.count(name)) << name;
    EXPECT_EQ(fields[name], kinds.at(column.type)) << name;
  }
  for (const char* audit : {"GFID", "CREATOR", "CREATION_DATE", "EDITOR", "LAST_MOD"})
    EXPECT_TRUE(fields.count(audit)) << audit;
  EXPECT_FALSE(fields.count("PARENTID")) << "a solution has no parent";
}

}  // namespace
}  // namespace drav::catalog::testing
