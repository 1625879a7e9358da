// The class manager and its classes on both backends: creation and store,
// reloading, look-ups and visibility, file reference counts moving with the
// Store, name bases that would share datasets, names rewritten on load,
// copies, and deletion as one unit of work with its Store.
#include <gtest/gtest.h>

#include <algorithm>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/core/CDRAVUtils.h>

#include "classes_fixture.h"

namespace drav::catalog::testing {
namespace {

// Exercises the class manager on both storage backends and checks its effects in SQL rows, in the
// datasets that exist and in the counters of the test objects in w_, besides the returned codes.
// Changes made through a manager are pending until Store writes them or Cancel drops them, and
// many tests look at the state on both sides of that step. A manager from fresh_class_manager()
// plays a reader that knows only what is stored. insert_class_row writes a row past the manager's
// checks, which brings in names and duplicates that CreateClass would refuse.
class ClassManagerTest : public drav::cdb::testing::OnBothBackends<ClassesFixture> {
 protected:
  // Expects S_OK exactly, because GetClassById answers S_FALSE, also a success code, when it gives
  // no class. The expectation does not end the test, so the pointer returned can be null.
  static ComPtr<IPCatClass> as_class(ComPtr<CPCatClassManager>& manager, IUID* id) {
    ComPtr<IPCatClass> found;
    EXPECT_HR(S_OK, manager->GetClassById(id, found.put()));
    return found;
  }
  // The object must support ICDBObject, as its pointer is used without a check of its own.
  static ComPtr<IUID> id_of(IUnknown* object) {
    ComPtr<ICDBObject> stored;
    object->QueryInterface(ICDBObject::iid, stored.put_void());
    ComPtr<IUID> id;
    EXPECT_HR_OK(stored->get_ID(id.put()));
    return id;
  }
  // Starts at -1, so a get_Count that writes nothing cannot pass for an empty list.
  LONG count(ComPtr<IPCatClassCollection>& list) {
    LONG n = -1;
    EXPECT_HR_OK(list->get_Count(&n));
    return n;
  }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ClassManagerTest);

// A new class is pending until Store, which writes its row and makes its
// four datasets; a fresh manager reads it back with every column.
TEST_P(ClassManagerTest, CreateStoreAndReload) {
  // Two different files, so that swapped columns for product XML and template would show in the
  // row below.
  ComPtr<TestFile> xml = w_.library->files->add(u"product.xml"), mxd = w_.library->files->add(u"template.mxd");
  ComPtr<IPCatClass> roads = create(u"Roads", nullptr, xml.get(), mxd.get());
  ASSERT_TRUE(roads);
  ASSERT_HR_OK(roads->put_UseRelationalQuery(VARIANT_TRUE));
  EXPECT_TRUE(datasets_of(u"Roads").empty()) << "nothing is made before the Store";
  ComPtr<IPCatClassCollection> all, related;
  ASSERT_HR_OK(w_.classes->GetAll(all.put()));
  EXPECT_EQ(count(all), 1) << "a new class is listed";
  // The same class counts 1 in GetAll and 0 here: one list holds what the manager has in memory,
  // the other what is stored under the solution.
  ASSERT_HR_OK(w_.classes->GetRelatedClasses(solution_.get(), related.put()));
  EXPECT_EQ(count(related), 0) << "it has no row yet";

  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Roads"), (std::vector<std::string>{"_SERIES", "_PRODUCT", "_INSTANCE", "_AOI"}));
  const auto rows = sql_rows("PCAT_PRODUCTCLASS", "NAME, PARENTID, PRODUCTXMLID, TEMPLATEMXDID, USESRELATIONALQUERY");
  // Asserted rather than expected, since the lines below index rows[0].
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Roads");
  EXPECT_EQ(rows[0][1], gfid_of(solution_.get()));
  EXPECT_EQ(rows[0][2], orvane::com::to_utf8(uid_text(xml->id.get())));
  EXPECT_EQ(rows[0][3], orvane::com::to_utf8(uid_text(mxd->id.get())));
  // VARIANT_TRUE is -1, and the column holds that value as it is.
  EXPECT_EQ(rows[0][4], "-1");
  EXPECT_EQ(w_.catalog->events.back(), "add Roads");

  // Read through another manager, so the values must come from the row and not from the object
  // just stored.
  ComPtr<CPCatClassManager> fresh = fresh_class_manager();
  ComPtr<IPCatClass> read = as_class(fresh, id_of(roads.get()).get());
  ASSERT_TRUE(read);
  // Each flag starts at the opposite of what is expected, so a getter that writes nothing fails
  // the test.
  VARIANT_BOOL relational = VARIANT_FALSE, geographic = VARIANT_TRUE;
  ASSERT_HR_OK(read->get_UseRelationalQuery(&relational));
  ASSERT_HR_OK(read->get_UseGeographicExtent(&geographic));
  EXPECT_EQ(relational, VARIANT_TRUE);
  EXPECT_EQ(geographic, VARIANT_FALSE);
  ComPtr<ICKBFile> file;
  ASSERT_HR_OK(read->get_ProductXML(file.put()));
  // Compares addresses: the file must be the library's own object and not a second one with the
  // same ID. The cast matters because one object can have a different address for each interface.
  EXPECT_EQ(file.get(), static_cast<ICKBFile*>(xml.get()));
  ComPtr<IPCatSolution> parent;
  ASSERT_HR_OK(read->get_ParentSolution(parent.put()));
  EXPECT_EQ(gfid_of(parent.get()), gfid_of(solution_.get()));
  // The count that was 0 before the Store is 1 now that the row exists.
  ASSERT_HR_OK(fresh->GetRelatedClasses(solution_.get(), related.put()));
  EXPECT_EQ(count(related), 1);
}

// Each refusal is tried with the other arguments valid, so only the check in question can cause
// it. Code and text are both compared.
TEST_P(ClassManagerTest, CreationRefusals) {
  ComPtr<IPCatClass> item;
  auto make = [&](const char16_t* name, IPCatSolution* parent, IPCatClass** out) {
    return w_.classes->CreateClass(Bstr(name), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, parent, nullptr, nullptr,
                                   nullptr, out);
  };
  EXPECT_ERROR_INFO(E_POINTER, make(u"X", solution_.get(), nullptr), u"Output IPCatClass is NULL");
  EXPECT_ERROR_INFO(E_POINTER, make(u"X", nullptr, item.put()), u"Input IPCatClass is NULL");
  EXPECT_ERROR_INFO(E_INVALIDARG, make(u"A.B", solution_.get(), item.put()),
                    u"Input name contains invalid characters. Please remove the characters and try again.");
  EXPECT_ERROR_INFO(E_INVALIDARG, make(u"Two words", solution_.get(), item.put()),
                    u"Input name contains invalid characters. Please remove the characters and try again.");
  // The position counts from 1: the five letters of "Sheet" come first, so the line feed, U+000A,
  // is the sixth character.
  EXPECT_ERROR_INFO(E_INVALIDARG, make(u"Sheet\n12", solution_.get(), item.put()),
                    u"Input name holds a control character (U+000A) at position 6. Please remove it and try again.");
  // An empty name is refused with the text for a null one.
  EXPECT_ERROR_INFO(E_INVALIDARG, make(u"", solution_.get(), item.put()), u"Input string is NULL");
  // A class made leaves no error information behind (a stale one would
  // show as the reason of the caller's next failure).
  EXPECT_ERROR_INFO(S_OK, make(u"Once", solution_.get(), item.put()), u"");
  // "Once" is not stored yet and blocks "ONCE" all the same, so the check covers pending classes
  // and ignores letter case.
  EXPECT_ERROR_INFO(E_INVALIDARG, make(u"ONCE", solution_.get(), item.put()),
                    u"Input Name already exists. Please try again with a different name.");
  ComPtr<IPCatClassCollection> all;
  ASSERT_HR_OK(w_.classes->GetAll(all.put()));
  // The one class listed is "Once"; each refused attempt must have ended before the manager took
  // the class in.
  EXPECT_EQ(count(all), 1) << "the refused ones left nothing behind";
  EXPECT_HR(E_NOTIMPL, w_.classes->Initialize(environment()));
}

// Default versions and class versions go through the library's and the
// catalog's managers; a re-read row keeps what it names still loaded.
TEST_P(ClassManagerTest, DefaultVersionsAndClassVersions) {
  // The two versions differ only in their last part, so a look-up that compares fewer than four
  // parts could return the wrong one.
  ComPtr<TestClassVersion> first = orvane::com::make_object<TestClassVersion>(tagCDBVersionData{1, 0, 0, 0});
  ComPtr<TestClassVersion> second = orvane::com::make_object<TestClassVersion>(tagCDBVersionData{1, 0, 0, 1});
  w_.versions->versions = {first, second};
  ComPtr<IPCatClass> item = create(u"Versioned");
  ComPtr<IPCatClassVersion> found;
  ASSERT_HR_OK(item->GetClassVersionByVersion(tagCDBVersionData{1, 0, 0, 1}, found.put()));
  EXPECT_EQ(found.get(), static_cast<IPCatClassVersion*>(second.get()));
  // No match is S_OK with a null pointer here, unlike GetClassById, which answers S_FALSE. Callers
  // must test the pointer.
  EXPECT_HR(S_OK, item->GetClassVersionByVersion(tagCDBVersionData{2, 0, 0, 0}, found.put()));
  EXPECT_FALSE(found);
  ASSERT_HR_OK(item->put_DefaultClassVersion(first.get()));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(sql_rows("PCAT_PRODUCTCLASS", "DEFAULTPCVID")[0][0], orvane::com::to_utf8(uid_text(first->id.get())));
  // The default now has to be resolved from the ID in the row; the expectation below wants the
  // very object that was set.
  ComPtr<CPCatClassManager> fresh = fresh_class_manager();
  ComPtr<IPCatClass> read = as_class(fresh, id_of(item.get()).get());
  ASSERT_HR_OK(read->get_DefaultClassVersion(found.put()));
  EXPECT_EQ(found.get(), static_cast<IPCatClassVersion*>(first.get()));
  // Null clears the default. No Store follows, so the getter must show the pending change at once.
  ASSERT_HR_OK(read->put_DefaultClassVersion(nullptr));
  ASSERT_HR_OK(read->get_DefaultClassVersion(found.put()));
  EXPECT_FALSE(found);
}

TEST_P(ClassManagerTest, LookupsAndVisibility) {
  ComPtr<IPCatClass> shown = create(u"Shown"), hidden = create(u"Hidden");
  ASSERT_HR_OK(hidden->put_Visible(VARIANT_FALSE));
  ASSERT_HR_OK(w_.classes->Store());
  // From here on the user is ordinary but has a grant below both classes, which leaves the Visible
  // flag as the only difference between them.
  w_.catalog->administrator = false;
  w_.catalog->permissions->granted = {u"S::Shown::X", u"S::Hidden::X"};
  ComPtr<IPCatClass> found;
  EXPECT_HR(S_FALSE, w_.classes->GetClassById(id_of(hidden.get()).get(), found.put()));
  EXPECT_FALSE(found) << "hidden from a user who is no administrator";
  ComPtr<IPCatEntry> entry;
  // The same hidden class that GetClassById just withheld.
  ASSERT_HR_OK(w_.classes->GetEntryByID(id_of(hidden.get()).get(), entry.put()));
  EXPECT_TRUE(entry) << "the entry look-up does not ask";
  EXPECT_HR(S_OK, w_.classes->GetClassByName(Bstr(u"SHOWN"), solution_.get(), found.put()));
  EXPECT_EQ(name_of(found.get()), "Shown") << "names compare without regard to case";
  w_.catalog->permissions->granted = {u"S::Shown"};
  EXPECT_HR(S_OK, w_.classes->GetClassByName(Bstr(u"Shown"), solution_.get(), found.put()))
      << "a grant on the class's own path covers it";
  w_.catalog->permissions->granted = {u"S"};
  EXPECT_HR(S_OK, w_.classes->GetClassByName(Bstr(u"Shown"), solution_.get(), found.put()))
      << "so does one on its solution";
  // Three near misses for "S::Shown": "S::Show" is a prefix of it as text but not as a level,
  // "S::Shown2::X" merely begins with it, and "T::Shown" has the right class under the wrong
  // solution. A plain prefix comparison would let the first or the second through.
  w_.catalog->permissions->granted = {u"S::Show", u"S::Shown2::X", u"T::Shown"};
  EXPECT_HR(S_FALSE, w_.classes->GetClassByName(Bstr(u"Shown"), solution_.get(), found.put()))
      << "whole levels of its own path only";
  // None of the grants above covers the hidden class, so the look-up below succeeds by the
  // administrator's role alone.
  w_.catalog->administrator = true;
  EXPECT_HR(S_OK, w_.classes->GetClassById(id_of(hidden.get()).get(), found.put()));

  // The source and the interface of the error are compared too, since a caller shows them with the
  // text.
  EXPECT_ERROR_INFO(E_POINTER, w_.classes->GetClassById(id_of(hidden.get()).get(), nullptr),
                    u"Output IPCatClass is NULL", VIPROGID_PCatClassManager, IPCatClassManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, w_.classes->GetAll(nullptr), u"Output IPCatClassCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, w_.classes->InitializeUnderSolutionManager(nullptr, nullptr),
                    u"Output IProductEnvironment is NULL");
  // A null first argument is no error as long as the environment is given; the answer is then
  // S_FALSE.
  EXPECT_HR(S_FALSE, fresh_class_manager()->InitializeUnderSolutionManager(nullptr, environment()));
  // An arbitrary start value: it must still be 7 at the end, because equal versions leave the
  // upgrade count untouched.
  UINT upgrades = 7;
  cdbVOCompare compared = cdbVOCEqual;
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, w_.classes->Compare(nullptr, nullptr, VARIANT_TRUE, &upgrades, nullptr),
                    u"Input tool version manager is Null");
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
  ASSERT_HR_OK(w_.classes->Compare(workspace(), registry.get(), VARIANT_TRUE, &upgrades, &compared));
  EXPECT_EQ(compared, cdbVOCEqual) << "the fixture records the current version";
  EXPECT_EQ(upgrades, 7u);
}

TEST_P(ClassManagerTest, CollectionOfClasses) {
  ComPtr<IPCatClass> one = create(u"One");
  // Made without a manager, so the list is tested by itself and starts empty.
  ComPtr<CPCatClassCollection> list = orvane::com::make_object<CPCatClassCollection>();
  ComPtr<IPCatClass> item;
  // Index 0 is out of bounds already when the list is empty.
  EXPECT_ERROR_INFO(E_INVALIDARG, list->Item(0, item.put()), u"Input index out of bounds");
  EXPECT_HR(E_INVALIDARG, list->Item(-1, item.put()));
  // Add belongs to the separate admin interface, hence the cast.
  ASSERT_HR_OK(static_cast<IPCatClassCollectionAdmin*>(list.get())->Add(one.get()));
  ASSERT_HR_OK(static_cast<IPCatClassCollectionAdmin*>(list.get())->Add(one.get()));
  LONG n = 0;
  ASSERT_HR_OK(list->get_Count(&n));
  EXPECT_EQ(n, 2) << "duplicates are kept";
  ComPtr<IPCatEntry> entry;
  // Index 1 is the second of two, the last valid one. Item and Entry must give the same class for
  // it, one as a class and one as an entry.
  ASSERT_HR_OK(list->Item(1, item.put()));
  ASSERT_HR_OK(list->Entry(1, entry.put()));
  EXPECT_EQ(gfid_of(entry.get()), gfid_of(item.get()));
}

// Counts move with the Store that makes the change, and a Cancel or an
// abandoned change moves none.
TEST_P(ClassManagerTest, ReferenceCountsMoveWithTheStore) {
  ComPtr<TestFile> first = w_.library->files->add(u"first.xml"), second = w_.library->files->add(u"second.xml");
  ComPtr<IPCatClass> item = create(u"Counted", nullptr, first.get());
  EXPECT_EQ(first->references, 0) << "not before the Store";
  ASSERT_HR_OK(w_.classes->Cancel());
  // A Store after the Cancel shows that the pending reference was dropped and not merely put off.
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(first->references, 0) << "the cancelled class counts nothing";

  // The name can be used again, so the Cancel also freed it.
  item = create(u"Counted", nullptr, first.get());
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(first->references, 1);
  // Taken after the first Store, so the comparison below sees only stores that the file change
  // causes.
  const int stores = w_.library->files->stores;
  ASSERT_HR_OK(item->put_ProductXML(second.get()));
  // The setter alone moves nothing: the old file keeps its 1 and the new one stays at 0.
  EXPECT_EQ(first->references, 1);
  EXPECT_EQ(second->references, 0);
  ASSERT_HR_OK(w_.classes->Store());
  // One Store moves both sides, 1 to 0 for the file let go and 0 to 1 for the new one.
  EXPECT_EQ(first->references, 0);
  EXPECT_EQ(second->references, 1);
  EXPECT_GT(w_.library->files->stores, stores) << "the file manager is stored with them";

  // A class read from its row lets go of the file it names, loaded or not.
  ComPtr<CPCatClassManager> fresh = fresh_class_manager();
  // This manager never set the file, so what it has to release can only come from the row.
  ComPtr<IPCatClass> read = as_class(fresh, id_of(item.get()).get());
  ASSERT_HR_OK(read->put_ProductXML(nullptr));
  ASSERT_HR_OK(fresh->Store());
  EXPECT_EQ(second->references, 0);
  // The column is emptied to a database null, not to an empty text.
  EXPECT_EQ(sql_rows("PCAT_PRODUCTCLASS", "PRODUCTXMLID")[0][0], "<null>");
}

// A copy is one more class pointing at each file: one more reference each.
TEST_P(ClassManagerTest, CopyCountsOneReferencePerFile) {
  ComPtr<TestFile> xml = w_.library->files->add(u"p.xml"), mxd = w_.library->files->add(u"t.mxd");
  ComPtr<IPCatClass> original = create(u"Original", nullptr, xml.get(), mxd.get());
  // Set on the original so that the check on the copy means something: with both at the default, a
  // flag that was copied could not be told from one that was not.
  ASSERT_HR_OK(original->put_UseRelationalQuery(VARIANT_TRUE));
  ASSERT_HR_OK(w_.classes->Store());
  ComPtr<IPCatClass> copy;
  ASSERT_HR_OK(original->CopyClass(Bstr(u"Copy"), copy.put()));
  ASSERT_HR_OK(w_.classes->Store());
  // One reference from the original and one from the copy.
  EXPECT_EQ(xml->references, 2);
  EXPECT_EQ(mxd->references, 2);
  // Starts with the original's value; the copy must report false, as this flag does not go along.
  VARIANT_BOOL relational = VARIANT_TRUE;
  ASSERT_HR_OK(copy->get_UseRelationalQuery(&relational));
  EXPECT_EQ(relational, VARIANT_FALSE);
  // Copying goes through the same name checks as creating: "copy" meets the stored "Copy" in
  // another letter case, and the name below holds a dot.
  EXPECT_ERROR_INFO(E_INVALIDARG, original->CopyClass(Bstr(u"copy"), copy.put()),
                    u"Input Name already exists. Please try again with a different name.");
  EXPECT_HR(E_INVALIDARG, original->CopyClass(Bstr(u"Bad.Name"), copy.put()));
}

// Datasets are named after the name base: no two classes may have one
// base, in any letter case, whether the other is cached, only stored by
// another writer, or deleted without its Store yet.
TEST_P(ClassManagerTest, NameBasesAreNeverShared) {
  ComPtr<TestSolution> other = add_solution(u"T");
  ASSERT_TRUE(create(u"Roads"));
  ASSERT_HR_OK(w_.classes->Store());
  // Written straight to the table, since CreateClass refuses the dot. Its base is "A_B", which is
  // what later names run into.
  insert_class_row("A.B", "", gfid_of(other.get()));
  const std::u16string taken =
      u"Another catalog class has the same table names. Please try again with a different name.";
  const std::u16string duplicate = u"Input Name already exists. Please try again with a different name.";
  // "Roads" and "ROADS" under T meet the base of the class under S. "roads" under S is also the
  // same name in the same solution, and that text comes first. "A_B" and "a_b" differ from "A.B"
  // as names but share its base, whichever solution they are under. "Rails" collides with nothing
  // and must pass, which shows that the check does not refuse everything.
  struct Case {
    const char16_t* name;
    bool under_other;
    HRESULT hr;
    const std::u16string* message;
  } cases[] = {{u"Roads", true, E_INVALIDARG, &taken},      {u"ROADS", true, E_INVALIDARG, &taken},
               {u"roads", false, E_INVALIDARG, &duplicate}, {u"A_B", false, E_INVALIDARG, &taken},
               {u"a_b", true, E_INVALIDARG, &taken},        {u"Rails", true, S_OK, nullptr}};
  // A new manager has to learn of both classes from the table, including the row that no manager
  // created.
  ComPtr<CPCatClassManager> fresh = fresh_class_manager();
  for (const Case& c : cases) {
    ComPtr<IPCatClass> item;
    IPCatSolution* parent = c.under_other ? other.get() : solution_.get();
    if (c.message)
      EXPECT_ERROR_INFO(c.hr,
                        fresh->CreateClass(Bstr(c.name), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, parent, nullptr,
                                           nullptr, nullptr, item.put()),
                        c.message->c_str());
    else
      EXPECT_HR(c.hr, fresh->CreateClass(Bstr(c.name), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, parent, nullptr, nullptr,
                                         nullptr, item.put()));
  }
  // A deletion not yet stored still owns its datasets.
  ComPtr<IPCatClass> roads;
  ASSERT_HR_OK(fresh->GetClassByName(Bstr(u"Roads"), solution_.get(), roads.put()));
  // Marked only: no Store follows, so the row and the datasets are still there.
  ASSERT_HR_OK(fresh->DeleteClass(VARIANT_FALSE, roads.get(), nullptr));
  ComPtr<IPCatClass> again;
  // Tried under the other solution, where no class has that name, so the shared base alone can
  // cause the refusal.
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    fresh->CreateClass(Bstr(u"Roads"), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, other.get(), nullptr,
                                       nullptr, nullptr, again.put()),
                    taken.c_str());
}

// A name with characters that table names cannot hold: the name base takes
// its place, and the alias keeps what the row had (else the name as read).
TEST_P(ClassManagerTest, NamesRewrittenOnLoadKeepTheirAlias) {
  const std::string parent = gfid_of(solution_.get());
  // "Roads & Rails" loses a space, an ampersand and a space, hence three underscores, and its
  // empty alias takes the name as it was read. "A.B" has an alias, which stays. "Plain" needs no
  // rewriting but still gets its name as alias, and "Kept" is left alone.
  struct Case {
    const char* name;
    const char* alias;
    const char* loaded_name;
    const char* loaded_alias;
  } cases[] = {{"A.B", "Main road", "A_B", "Main road"},
               {"Roads & Rails", "", "Roads___Rails", "Roads & Rails"},
               {"Plain", "", "Plain", "Plain"},
               {"Kept", "Other", "Kept", "Other"}};
  std::vector<std::string> ids;
  // All rows go in before the first look-up, so the manager reads them together.
  for (const Case& c : cases) ids.push_back(insert_class_row(c.name, c.alias, parent));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ComPtr<IUID> id;
    ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(ids[i]), id));
    ComPtr<IPCatClass> item = as_class(w_.classes, id.get());
    EXPECT_EQ(name_of(item.get()), cases[i].loaded_name);
    EXPECT_EQ(alias_of(item.get()), cases[i].loaded_alias) << cases[i].name;
    // A Cancel re-reads the row: the name base stays the name.
    ASSERT_HR_OK(item->put_Description(Bstr(u"changed")));
    ASSERT_HR_OK(w_.classes->Cancel());
    // The row still holds the original text, so this fails if re-reading skips the rewriting that
    // loading does.
    EXPECT_EQ(name_of(item.get()), cases[i].loaded_name) << "after Cancel";
  }
}

// Deleting marks the class; its datasets, class versions and managers go
// with the Store, and a Cancel before it leaves the class whole.
TEST_P(ClassManagerTest, DeletionGoesWithItsStore) {
  ComPtr<TestFile> mxd = w_.library->files->add(u"t.mxd");
  ComPtr<IPCatClass> item = create(u"Doomed", nullptr, nullptr, mxd.get());
  ASSERT_HR_OK(w_.classes->Store());
  // Put directly into the test manager, so that the deletion has one class version to take along.
  w_.versions->versions.push_back(orvane::com::make_object<TestClassVersion>(tagCDBVersionData{1, 0, 0, 0}));
  ASSERT_EQ(mxd->references, 1);

  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr));
  ComPtr<IPCatClass> found;
  // A class marked for deletion is no longer found, though its row is still in the table.
  EXPECT_HR(S_FALSE, w_.classes->GetClassById(id_of(item.get()).get(), found.put()));
  EXPECT_EQ(datasets_of(u"Doomed").size(), 4u) << "nothing dropped before the Store";
  EXPECT_EQ(mxd->references, 1);
  // The class versions must not even be marked yet; that too waits for the Store.
  EXPECT_TRUE(w_.versions->pending.empty());
  // Another attempt on a marked class is refused rather than counted twice. The Cancel below takes
  // the mark away again.
  EXPECT_ERROR_INFO(E_INVALIDARG, w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr),
                    u"The catalog class is deleted already");

  ASSERT_HR_OK(w_.classes->Cancel());
  EXPECT_HR(S_OK, w_.classes->GetClassById(id_of(item.get()).get(), found.put()));
  // A Store right after the Cancel would carry out any part of the deletion that had survived it.
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Doomed").size(), 4u) << "the cancelled deletion drops nothing";
  EXPECT_EQ(mxd->references, 1);
  EXPECT_EQ(w_.versions->versions.size(), 1u);

  // The same object is deleted again after the Cancel, so the mark must have been cleared on the
  // class as well as in the manager.
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(datasets_of(u"Doomed").empty());
  EXPECT_TRUE(sql_rows("PCAT_PRODUCTCLASS", "NAME").empty());
  EXPECT_EQ(mxd->references, 0);
  EXPECT_EQ(w_.versions->deleted.size(), 1u) << "its class versions are stored deleted";
  // The catalog is told to forget the class once, and only by the deletion that was stored.
  EXPECT_EQ(w_.catalog->forgotten, (std::vector<std::string>{"Doomed"}));
  EXPECT_EQ(w_.catalog->events.back(), "delete Doomed");
  // Nothing may stay queued, or a later Store would try the same deletion again.
  EXPECT_EQ(w_.classes->pending_deletions(), 0u);
}

// The catalog's Store runs the managers' commits in one edit operation;
// when it is undone, the deletion is pending again and its next Store
// drops the datasets that came back.
TEST_P(ClassManagerTest, UndoneDeletionIsFinishedAgain) {
  ComPtr<IPCatClass> item = create(u"Undone");
  ASSERT_HR_OK(w_.classes->Store());
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr));
  // The test opens the edit operation itself, in place of the catalog's Store, so that it can
  // abort it after the manager has finished.
  ComPtr<IWorkspaceEdit> edit;
  ASSERT_HR_OK(workspace()->QueryInterface(IWorkspaceEdit::iid, edit.put_void()));
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  // Taken before the Store, while the deletion is still pending: that is the state to come back
  // to.
  ASSERT_HR_OK(w_.classes->TakeSnapshot());
  ASSERT_HR_OK(w_.classes->Store());
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  // Aborting brings back the database only. The manager still believes the deletion done until its
  // own state is restored too.
  ASSERT_HR_OK(w_.classes->RestoreSnapshot());
  ASSERT_EQ(sql_rows("PCAT_PRODUCTCLASS", "NAME").size(), 1u) << "the row came back";
  // DeleteClass is not called a second time, so only the restored mark can make this Store delete
  // the class.
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(sql_rows("PCAT_PRODUCTCLASS", "NAME").empty());
  EXPECT_TRUE(datasets_of(u"Undone").empty());
}

// Series would be left unreachable with their counts: refused unless the
// descendants go too. A dataset already gone does not stop the deletion.
TEST_P(ClassManagerTest, DeletionWithSeriesAndMissingDatasets) {
  ComPtr<IPCatClass> item = create(u"Parent");
  ASSERT_HR_OK(w_.classes->Store());
  // The test manager now reports two series for the class, without any being created.
  w_.series->series = 2;
  EXPECT_ERROR_INFO(E_FAIL, w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr),
                    u"The catalog class has series. Delete them first, or delete the class with its descendants.");
  ComPtr<IPCatClass> found;
  EXPECT_HR(S_OK, w_.classes->GetClassById(id_of(item.get()).get(), found.put())) << "nothing was marked";

  // Removed behind the manager's back, so that three of the four datasets are left and the drop
  // must skip the missing one.
  drop_dataset(u"PCAT_Parent_PRODUCT");
  // Kept for the comparison below, which shows that the deletion asked for the series again.
  const int listings = w_.series->listings;
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_TRUE, item.get(), nullptr));
  EXPECT_GT(w_.series->listings, listings) << "the series go first, while the class resolves";
  EXPECT_EQ(datasets_of(u"Parent").size(), 3u) << "nothing dropped before the Store";
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(datasets_of(u"Parent").empty());
}

// A dataset another connection holds open cannot be dropped: the class's
// row goes with its Store all the same, and the next Store, once the
// dataset is free, drops what is left.
TEST_P(ClassManagerTest, DatasetsADropCouldNotTakeGoWithTheNextStore) {
  ComPtr<IPCatClass> item = create(u"Held");
  ASSERT_HR_OK(w_.classes->Store());
  // A workspace of its own, because the hold has to come from another connection than the one that
  // drops.
  ComPtr<IWorkspace> other;
  ASSERT_HR_OK(open_separate_workspace(other.put()));
  ComPtr<ITable> held;
  ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(other.get(), Bstr(u"PCAT_Held_SERIES"), held.put()));
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(sql_rows("PCAT_PRODUCTCLASS", "NAME").empty());
  // Tests for "not empty" and not for exactly one, since a drop that stops at the held dataset can
  // leave others beside it.
  EXPECT_FALSE(datasets_of(u"Held").empty()) << "the held dataset stays";
  EXPECT_EQ(w_.classes->undropped(), 1u);
  // The table goes before its workspace, and both must go to end the other connection's hold.
  held = nullptr;
  other = nullptr;
  // No deletion is pending any more; the Store finds the rest through what undropped() counts.
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(datasets_of(u"Held").empty());
  EXPECT_EQ(w_.classes->undropped(), 0u);
}

// Two classes stored with one name base before names were kept apart:
// deleting one leaves the datasets the other still has.
TEST_P(ClassManagerTest, DeletionKeepsDatasetsAnotherClassHas) {
  const std::string parent = gfid_of(solution_.get());
  // Both rows give the base "A_B". CreateClass would refuse such a pair, so they are written
  // directly.
  const std::string dotted = insert_class_row("A.B", "", parent), plain = insert_class_row("A_B", "", parent);
  ComPtr<IUID> dotted_id, plain_id;
  ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(dotted), dotted_id));
  ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(plain), plain_id));
  ComPtr<IPCatClass> first = as_class(w_.classes, dotted_id.get()), second = as_class(w_.classes, plain_id.get());
  // Rows inserted by hand come without datasets. The change gives the Store a class to write, and
  // with it the datasets are made.
  ASSERT_HR_OK(second->put_Description(Bstr(u"has datasets")));
  ASSERT_HR_OK(w_.classes->Store());
  ASSERT_EQ(datasets_of(u"A_B").size(), 4u);
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, first.get(), nullptr));
  ASSERT_HR_OK(w_.classes->Store());
  // The first class is gone, but the second has the same base, so all four datasets must stay.
  EXPECT_EQ(datasets_of(u"A_B").size(), 4u);
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, second.get(), nullptr));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(datasets_of(u"A_B").empty()) << "the last one takes them";
}

// Deleting a class without template map document makes none on the way.
TEST_P(ClassManagerTest, DeletionMakesNoTemplate) {
  ComPtr<IPCatClass> item = create(u"Bare");
  ASSERT_HR_OK(w_.classes->Store());
  ComPtr<IPCatID> id;
  ASSERT_HR_OK(item->get_PCatID(id.put()));
  ASSERT_HR_OK(w_.classes->DeleteClass(VARIANT_FALSE, item.get(), nullptr));
  ASSERT_HR_OK(w_.classes->Store());
  // The list of files created through the library must stay empty from the creation of the class
  // to its deletion.
  EXPECT_TRUE(w_.library->files->created.empty());
}

// Another process's class takes the name: the table is asked too.
TEST_P(ClassManagerTest, TwoWritersOneName) {
  // Lists its classes before the other writer stores, so its own memory does not contain the
  // rival's class.
  ComPtr<CPCatClassManager> late = fresh_class_manager();
  ComPtr<IPCatClassCollection> all;
  ASSERT_HR_OK(late->GetAll(all.put()));
  ComPtr<TestEnvironment> other_env = second_connection();
  // The two worlds share one library but have separate managers, as two processes on one database
  // would.
  World other = make_world(other_env.get(), w_.library);
  ComPtr<IPCatSolution> their_solution;
  // The other side needs its own object for the same stored solution.
  ASSERT_HR_OK(other.solutions->GetSolutionById(id_of(static_cast<IPCatSolution*>(solution_.get())).get(),
                                                their_solution.put()));
  ComPtr<IPCatClass> theirs;
  ASSERT_HR_OK(other.classes->CreateClass(Bstr(u"Shared"), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, their_solution.get(),
                                          nullptr, nullptr, nullptr, theirs.put()));
  // Needed before the Store: the class's feature class cannot be made without a spatial reference,
  // and the object read on the other side is given the one of this side.
  static_cast<TestSolution*>(their_solution.get())->aoi = solution_->aoi;
  ASSERT_HR_OK(other.classes->Store());
  ComPtr<IPCatClass> mine;
  // Asked in another letter case, and before any refresh.
  EXPECT_ERROR_INFO(E_INVALIDARG,
                    late->CreateClass(Bstr(u"shared"), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE, solution_.get(), nullptr,
                                      nullptr, nullptr, mine.put()),
                    u"Input Name already exists. Please try again with a different name.");
  ASSERT_HR_OK(late->Refresh(VARIANT_FALSE));
  ComPtr<IPCatClass> seen;
  EXPECT_HR(S_OK, late->GetClassByName(Bstr(u"Shared"), solution_.get(), seen.put())) << "read by the refresh";
  // The managers go first, while the environment they were made with still runs.
  other = {};
  other_env->Shutdown();
}

// Two writers of one new class at once: the first is held between its
// check of other writers' names and its commit, and the rival cannot store
// between them; a name of another class's name base is the same race.
TEST_P(ClassManagerTest, WritersRacingOnOneNameStoreOneClass) {
  // "TWIN" goes under the same solution and is refused as a duplicate name. "PAIR" goes under
  // another solution, where the name is free, and is refused for the shared base.
  struct Case {
    const char16_t* ours;
    const char16_t* theirs;
    const char16_t* refusal;
  } cases[] = {
      {u"Twin", u"TWIN", u"Input Name already exists. Please try again with a different name."},
      {u"Pair", u"PAIR", u"Another catalog class has the same table names. Please try again with a different name."},
  };
  ComPtr<TestEnvironment> other_env = rival_connection();
  World other = make_world(other_env.get(), w_.library);
  // The rival's classes: the first under the same solution, the second
  // under another (the name base is the whole catalog's).
  ComPtr<TestSolution> elsewhere = add_solution(u"Other");
  // Kept in the order of the cases, so that the position of a case also picks the parent of its
  // rival.
  std::vector<ComPtr<IPCatSolution>> their_solutions;
  for (TestSolution* s : {solution_.get(), elsewhere.get()}) {
    ComPtr<IPCatSolution> theirs;
    ASSERT_HR_OK(other.solutions->GetSolutionById(id_of(static_cast<IPCatSolution*>(s)).get(), theirs.put()));
    // The rival must be able to build its datasets, or its Store could fail for that and not for
    // the name.
    static_cast<TestSolution*>(theirs.get())->aoi = solution_->aoi;
    their_solutions.push_back(theirs);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(orvane::com::to_utf8(c.theirs));
    ComPtr<IPCatClass> mine = create(c.ours), theirs;
    // The pointer difference is the index of the case: 0 for the same solution, 1 for the other.
    // At this point both classes are only pending, so neither side can see the other's.
    ASSERT_HR_OK(other.classes->CreateClass(Bstr(c.theirs), Bstr(u""), VARIANT_TRUE, VARIANT_FALSE,
                                            their_solutions[&c - cases].get(), nullptr, nullptr, nullptr,
                                            theirs.put()));
    // The code and the text given here are what the losing Store must report.
    expect_one_of_two_writers_stored(
        w_.classes->core(), [&] { return w_.classes->Store(); }, [&] { return other.classes->Store(); }, E_INVALIDARG,
        c.refusal);
    // The refused class is still pending on the rival's side; without the Cancel its next Store
    // would try it again and spoil the second round.
    ASSERT_HR_OK(other.classes->Cancel());
  }
  // One row for each round, both with this side's spelling, so the rival stored nothing in either.
  EXPECT_EQ(sql_rows("PCAT_PRODUCTCLASS", "NAME"), (std::vector<std::vector<std::string>>{{"Twin"}, {"Pair"}}));
  EXPECT_EQ(datasets_of(u"Pair").size(), 4u);
  other = {};
  other_env->Shutdown();
}

// Classes of one name stored twice under one solution (writers that raced
// before the name was checked inside the commit): both load, the name
// finds one, the solution's classes list both, and deleting the one the
// name finds leaves the other found by it.
TEST_P(ClassManagerTest, TwinClassesLoadAndCanBeDeleted) {
  ComPtr<IPCatClass> first = create(u"Twin");
  ASSERT_HR_OK(w_.classes->Store());
  // Written directly under the same solution, since CreateClass would refuse the name.
  const std::string twin = insert_class_row("TWIN", "", gfid_of(static_cast<IPCatSolution*>(solution_.get())));
  ComPtr<CPCatClassManager> fresh = fresh_class_manager();
  ComPtr<IPCatClassCollection> related;
  ASSERT_HR_OK(fresh->GetRelatedClasses(solution_.get(), related.put()));
  // The list goes by class and not by name, so twins must not replace each other when they are
  // loaded.
  EXPECT_EQ(count(related), 2);
  ComPtr<IUID> twin_id;
  ASSERT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(twin), twin_id));
  ComPtr<IPCatClass> second;
  ASSERT_HR(S_OK, fresh->GetClassById(twin_id.get(), second.put())) << "the twin is found by its ID";
  ComPtr<IPCatClass> found;
  // Which of the two the name finds is left open; the test goes on with whichever it gets.
  ASSERT_HR(S_OK, fresh->GetClassByName(Bstr(u"twin"), solution_.get(), found.put()));
  ASSERT_HR_OK(fresh->DeleteClass(VARIANT_FALSE, found.get(), nullptr));
  ASSERT_HR_OK(fresh->Store());
  ComPtr<IPCatClass> left;
  ASSERT_HR(S_OK, fresh->GetClassByName(Bstr(u"Twin"), solution_.get(), left.put()));
  // Different IDs show that the name now leads to the other twin and not to the deleted one.
  EXPECT_NE(gfid_of(left.get()), gfid_of(found.get()));
  EXPECT_EQ(sql_rows("PCAT_PRODUCTCLASS", "NAME").size(), 1u);
  // "Twin" and "TWIN" share one base when letter case is ignored, so deleting one must not drop
  // the datasets.
  EXPECT_EQ(datasets_of(u"Twin").size(), 4u) << "the datasets stay with the class left";
}

}  // namespace
}  // namespace drav::catalog::testing

namespace drav::catalog::testing {
namespace {

// The upgrade of a class table by the version it was left at: only what
// that version lacks is added.
TEST_P(ClassManagerTest, UpgradeAddsWhatTheRecordedVersionLacks) {
  struct Case {
    const char* recorded;  // none for no record
    tagCDBVersionData version;
    std::vector<std::string> added;
  } cases[] = {
      {nullptr, {}, {"CREATOR", "DefaultDMVId", "DefaultPCVId", "TemplateMxdId", "UsesRelationalQuery"}},
      {"92.640.2.0", {92, 640, 2, 0}, {"DefaultDMVId", "DefaultPCVId", "TemplateMxdId", "UsesRelationalQuery"}},
      {"92.640.3.0", {92, 640, 3, 0}, {"TemplateMxdId", "UsesRelationalQuery"}},
      {"9.3.0.1397", {9, 3, 0, 1397}, {}}};
  const std::vector<std::string> all = {"CREATOR", "DefaultDMVId", "DefaultPCVId", "TemplateMxdId",
                                        "UsesRelationalQuery"};
  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
  for (const Case& c : cases) {
    // Each case starts from a new table with only NAME from this list, so any other column found
    // later was added by the upgrade. The recorded version decides, not the table: in the last
    // case the columns are absent and stay so.
    drop_dataset(u"PCAT_PRODUCTCLASS");
    drav::cdb::testing::create_stored_table(workspace(), u"PCAT_PRODUCTCLASS", {{u"NAME", halvexFieldTypeString}},
                                            false);
    // Stays null in the case without a record, which is how the upgrade learns that there is none.
    ComPtr<ICDBToolVersion> record;
    if (c.recorded) {
      ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_PCatClassManager, registry.get(), c.version));
      // Read back through the registry, so the upgrade gets the record in the form in which it is
      // stored.
      ASSERT_HR_OK(drav::cdb::GetOwnToolVersion(CLSID_PCatClassManager, registry.get(), record.put()));
      ASSERT_TRUE(record);
    }
    // A manager of its own for each case, as the table was replaced and an older manager might
    // still hold the previous one.
    ASSERT_HR_OK(fresh_class_manager()->UpgradeSteps(workspace(), record.get()));
    ComPtr<ITable> table;
    ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"PCAT_PRODUCTCLASS"), table.put()));
    ComPtr<IFields> fields;
    ASSERT_HR_OK(table->get_Fields(fields.put()));
    for (const std::string& column : all) {
      LONG index = -1;
      // FindField leaves a negative index for a column that does not exist, so both presence and
      // absence can be checked.
      ASSERT_HR_OK(fields->FindField(Bstr(column), &index));
      const bool expected = std::count(c.added.begin(), c.added.end(), column) > 0;
      EXPECT_EQ(index >= 0, expected) << (c.recorded ? c.recorded : "no record") << ": " << column;
    }
  }
  ComPtr<IField> flag;
  ComPtr<IDomain> domain;
  // Called on the class itself, without a manager; the field must come with its domain already
  // attached.
  ASSERT_HR_OK(CPCatClassManager::CreateBooleanField(workspace(), Bstr(u"Flag"), flag.put()));
  ASSERT_HR_OK(flag->get_Domain(domain.put()));
  Bstr name;
  ASSERT_HR_OK(domain->get_Name(name.put()));
  EXPECT_EQ(name.utf8(), "Code_CKB_Bool");
}

}  // namespace
}  // namespace drav::catalog::testing
