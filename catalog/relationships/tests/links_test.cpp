// The catalog's three link managers on the shared table CKB_RELMANAGER, on
// both backends: lookups from both ends, the pair lookup, deletion, the
// file reference counts that go with the Store, loading that fails, the
// indexes after Clear, Cancel and another writer's commit, the XML form of
// a class-version dataset link, and the schema compare and upgrade.
#include <gtest/gtest.h>

#include <drav/testing/error_info.h>
#include <drav/testing/local_workspace.h>
#include <orvane/com/activation.h>
#include <orvane/com/factory.h>
#include <orvane/xml/interfaces.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/makers.h"
#include "drav/catalog/relationships/PCatClassVersionDatasetRelationship.h"
#include "drav/catalog/relationships/PCatEntryFileRelationship.h"
#include "drav/catalog/relationships/PCatRelationship.h"

#include "link_doubles.h"

namespace drav::catalog::testing {
namespace {

using drav::cdb::testing::LibraryFixture;
using drav::cdb::testing::OnBothBackends;
using drav::cdb::testing::TestEnvironment;
namespace gdbt = orvane::geodatabase::testing;

template <typename C>
LONG count_of(C* c) {
  LONG n = -1;
  if (c) c->get_Count(&n);
  return n;
}

class LinksTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before the environment is used.
    if (IsSkipped() || HasFatalFailure()) return;
    for (const CLSID* tool : {&CLSID_PCatEntryFileRelationshipManager, &CLSID_PCatRelationshipManager,
                              &CLSID_PCatClassVersionDatasetRelationshipManager})
      register_tool(*tool);
    attach(environment());
  }
  void TearDown() override {
    for (auto& m : managers_) m->Shutdown();
    managers_.clear();
    catalog_ = nullptr;
    library_ = nullptr;
    LibraryFixture::TearDown();
  }
  // Has to run for each further environment before managers are made on it, because the links find
  // their entries, files, datasets and versions through these two components.
  void attach(TestEnvironment* env) {
    env->add_component(u"PCatEnvironment", catalog_.get());
    env->add_component(u"PLEnvironment", library_.get());
  }

  // Without an argument the manager works on the fixture's main environment. The checks are
  // EXPECT, since a gtest ASSERT can't be used in a function that returns a value. A test that
  // shuts its environment down early must also take the manager off managers_, or TearDown would
  // shut it down a second time.
  ComPtr<IPCatEntryFileRelationshipManager> entry_files(TestEnvironment* env = nullptr) {
    ComPtr<IPCatEntryFileRelationshipManager> m;
    EXPECT_HR_OK(make_entry_file_relationship_manager(m.put()));
    EXPECT_HR_OK(m->Initialize(env ? env : environment()));
    managers_.push_back(ComPtr<IComponent>(m));
    return m;
  }
  ComPtr<IPCatClassVersionDatasetRelationshipManager> datasets(TestEnvironment* env = nullptr) {
    ComPtr<IPCatClassVersionDatasetRelationshipManager> m;
    EXPECT_HR_OK(make_class_version_dataset_relationship_manager(m.put()));
    EXPECT_HR_OK(m->Initialize(env ? env : environment()));
    managers_.push_back(ComPtr<IComponent>(m));
    return m;
  }
  // This manager takes the model version and class version managers directly, through an init
  // interface of its own; its plain Initialize answers E_NOTIMPL. The two others get by with the
  // environment alone.
  ComPtr<IPCatRelationshipManager> model_links(TestEnvironment* env = nullptr) {
    ComPtr<IPCatRelationshipManager> m;
    EXPECT_HR_OK(make_relationship_manager(m.put()));
    ComPtr<IPCatRelationshipManagerInit> init(m);
    EXPECT_TRUE(init);
    EXPECT_HR_OK(init->InitializeRelationships(library_->model_versions.get(), catalog_->class_versions.get(),
                                               env ? env : environment()));
    managers_.push_back(ComPtr<IComponent>(m));
    return m;
  }

  // The GFID of the first row (in table order) from one object to another.
  std::u16string first_row_of(const std::u16string& origin, const std::u16string& destination) {
    // Two links between the same objects differ only in their GFID, and the order in which a Store
    // writes them need not be the order they were made in. The table itself is therefore asked
    // which row comes first.
    auto rows = sql_query("SELECT GFID FROM CKB_RELMANAGER WHERE ORIGINID = '" + orvane::com::to_utf8(origin) +
                          "' AND DESTINATIONID = '" + orvane::com::to_utf8(destination) + "' ORDER BY OBJECTID");
    // GUID text is plain ASCII, so widening it char by char gives the same text in UTF-16. No row
    // gives an empty string, which equals no real key.
    return rows.empty() ? std::u16string() : std::u16string(rows[0][0].begin(), rows[0][0].end());
  }

  ComPtr<LinkCatalog> catalog_ = make_object<LinkCatalog>();
  ComPtr<LinkLibrary> library_ = make_object<LinkLibrary>();
  // Kept in the order of making, so a test can drop the manager it made last with pop_back and
  // leave the others to TearDown.
  std::vector<ComPtr<IComponent>> managers_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(LinksTest);

// ---------------------------------------------------------------- entry-file links

TEST_P(LinksTest, EntryFileLookupsFromBothEnds) {
  auto a = catalog_->entries.add(), b = catalog_->entries.add(), c = catalog_->entries.add();
  auto f1 = library_->files->files.add(), f2 = library_->files->files.add(), f3 = library_->files->files.add();
  auto links = entry_files();
  ComPtr<IPCatEntryFileRelationship> first, twin, other, last;
  // The links are a-f1 twice, a-f2 once and b-f2 once. By entry that makes 3 for a and 1 for b; by
  // file it makes 2 for f1 and 2 for f2. These are the numbers in the table of cases below.
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), first.put()));
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), twin.put()));
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f2.get(), other.put()));
  ASSERT_HR_OK(links->CreateEntryFileRelationship(b.get(), f2.get(), last.put()));
  // A row of another link manager: never loaded.
  sql_exec(
      "INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
      "('{99999999-0000-0000-0000-000000000001}', '{6E0B5838-A60C-4308-8DBA-6D6BEA461A78}', '" +
      orvane::com::to_utf8(c->key()) + "', '" + orvane::com::to_utf8(f3->key()) + "')");

  // Only the lookup by file has a result code in the table, because the two lookups differ when
  // nothing is found: by entry the answer is an empty collection, by file it is S_FALSE.
  struct Case {
    const char* what;
    IPCatEntry* entry;
    LONG by_entry;
    ICKBFile* file;
    HRESULT by_file_hr;
    LONG by_file;
  };
  // Pending links count in the order they were made, loaded ones in the
  // order of their rows.
  std::u16string expected_first = drav::cdb::testing::key_of(first.get());
  // Captures by reference, so the new value given to expected_first before the last call is the
  // one compared there. A failed ASSERT inside leaves only the lambda, and the test goes on to its
  // next stage.
  auto check = [&](IPCatEntryFileRelationshipManager* m, const char* where) {
    const Case cases[] = {
        {"two links to one file and one to another", a.get(), 3, f1.get(), S_OK, 2},
        {"a file two entries link to", b.get(), 1, f2.get(), S_OK, 2},
        {"an entry and a file without links of this tool", c.get(), 0, f3.get(), S_FALSE, 0},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(where) + ": " + k.what);
      ComPtr<IPCatEntryFileRelationshipCollection> found;
      ASSERT_HR_OK(m->GetRelationshipsByEntry(k.entry, found.put()));
      // As count_of gives -1 for null, the 0 expected for c also shows that an empty collection
      // was handed out and not a null one.
      EXPECT_EQ(count_of(found.get()), k.by_entry);
      found = nullptr;
      EXPECT_HR(k.by_file_hr, m->GetRelationshipsByCKBFile(k.file, found.put()));
      // A null collection counts as 0 here, so the S_FALSE case passes whether or not a collection
      // comes with it.
      EXPECT_EQ(found ? count_of(found.get()) : 0, k.by_file);
    }
    ComPtr<IPCatEntryFileRelationshipCollection> all;
    ASSERT_HR_OK(m->GetAll(all.put()));
    // The foreign row from c to f3 would make this 5 if the manager took rows of other tools.
    EXPECT_EQ(count_of(all.get()), 4) << where;
    // The first of two links between one entry and one file.
    ComPtr<IPCatEntryFileRelationship> pair;
    ASSERT_HR_OK(m->GetRelationshipByEntryAndFile(a.get(), f1.get(), pair.put()));
    EXPECT_EQ(drav::cdb::testing::key_of(pair.get()), expected_first) << where;
    // A pair without a link is not an error: the call succeeds and leaves null. f1 does have
    // links, but both come from a, so a match on the file alone would show up here.
    ASSERT_HR_OK(m->GetRelationshipByEntryAndFile(c.get(), f1.get(), pair.put()));
    EXPECT_FALSE(pair) << where;
    ComPtr<IUID> id;
    ASSERT_HR_OK(last->get_ID(id.put()));
    // The ID comes from the link object of the first manager, while the object found belongs to
    // whichever manager is being checked. In the last stage that one was built from the row, so
    // its two ends are resolved from the stored IDs.
    ASSERT_HR(S_OK, m->GetRelationship(id.get(), pair.put()));
    ComPtr<IPCatEntry> entry;
    ASSERT_HR_OK(pair->get_Entry(entry.put()));
    EXPECT_EQ(entry.get(), static_cast<IPCatEntry*>(b.get())) << where;
    ComPtr<ICKBFile> file;
    ASSERT_HR_OK(pair->get_CKBFile(file.put()));
    EXPECT_EQ(file.get(), static_cast<ICKBFile*>(f2.get())) << where;
  };
  check(links.get(), "pending");
  // The same manager is checked again after its Store, since writing must neither lose the links
  // from its indexes nor enter them twice.
  ASSERT_HR_OK(links->Store());
  check(links.get(), "stored");
  // From here on the first link means the first row, as the next manager knows only the table and
  // not the order of creation.
  expected_first = first_row_of(a->key(), f1->key());
  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  auto fresh = entry_files(other_env.get());
  check(fresh.get(), "loaded by another connection");
  // Rows written: the tool's own TOOLID, origin the entry, destination the file.
  auto rows = sql_query(
      "SELECT ORIGINID, DESTINATIONID FROM CKB_RELMANAGER WHERE TOOLID = "
      "'{28397966-4BE2-4E5B-8266-83A956021F9A}' ORDER BY ORIGINID, DESTINATIONID");
  // The table holds five rows by now; the foreign one has another TOOLID and is left out by the
  // query.
  EXPECT_EQ(rows.size(), 4u);
}

// The count of f1 runs 0 before the Store, 2 after it, 2 through a cancelled change, 1 after a
// deletion and 0 once the last link moves to f2, whose own count goes from 0 to 1.
TEST_P(LinksTest, FileReferenceCountsGoWithTheStore) {
  auto a = catalog_->entries.add();
  auto f1 = library_->files->files.add(), f2 = library_->files->files.add();
  auto links = entry_files();
  ComPtr<IPCatEntryFileRelationship> one, two;
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), one.put()));
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), two.put()));
  EXPECT_EQ(f1->references, 0) << "nothing is counted before the Store";
  ASSERT_HR_OK(links->Store());
  EXPECT_EQ(f1->references, 2);
  const int stores = library_->files->stores;
  // Storing the links has to store the file manager as well. The exact number of those calls is
  // left open, so only a lower bound is checked.
  EXPECT_GE(stores, 1);

  // A cancelled creation and deletion change no count.
  ComPtr<IPCatEntryFileRelationship> dropped;
  // At the Cancel two changes are pending: one more for f2 and one less for f1. Had either
  // outlived it, the Store that follows would leave f2 at 1 or f1 at 1.
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f2.get(), dropped.put()));
  ASSERT_HR_OK(links->DeleteEntryFileRelationship(one.get()));
  ASSERT_HR_OK(links->Cancel());
  ASSERT_HR_OK(links->Store());
  EXPECT_EQ(f1->references, 2);
  EXPECT_EQ(f2->references, 0);
  ComPtr<IPCatEntryFileRelationshipCollection> found;
  ASSERT_HR_OK(links->GetRelationshipsByEntry(a.get(), found.put()));
  EXPECT_EQ(count_of(found.get()), 2) << "the cancelled link left the indexes, the cancelled deletion came back";

  // A deletion lowers the count at its Store, once however often it is asked.
  ASSERT_HR_OK(links->DeleteEntryFileRelationship(one.get()));
  // The second request must not queue a second decrease: 2 less 1 gives the expected 1, while
  // counting both would give 0.
  ASSERT_HR_OK(links->DeleteEntryFileRelationship(one.get()));
  EXPECT_EQ(f1->references, 2);
  ASSERT_HR_OK(links->Store());
  EXPECT_EQ(f1->references, 1);

  // A link loaded afresh whose file is set anew gives its old file's
  // reference back.
  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  auto fresh = entry_files(other_env.get());
  ComPtr<IUID> id;
  ASSERT_HR_OK(two->get_ID(id.put()));
  ComPtr<IPCatEntryFileRelationship> loaded;
  ASSERT_HR(S_OK, fresh->GetRelationship(id.get(), loaded.put()));
  // Nothing has asked this link for its file yet, so the old file is known from the row's
  // DESTINATIONID. It has to be given up before the new ID replaces it, or f1 would stay at 1 for
  // good.
  ASSERT_HR_OK(loaded->put_CKBFile(f2.get()));
  ASSERT_HR_OK(fresh->Store());
  EXPECT_EQ(f1->references, 0);
  EXPECT_EQ(f2->references, 1);
  auto rows = sql_query(
      "SELECT DESTINATIONID FROM CKB_RELMANAGER WHERE TOOLID = "
      "'{28397966-4BE2-4E5B-8266-83A956021F9A}'");
  // One row, because the link called one was deleted and the change of file updated the row of two
  // in place instead of adding another.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], orvane::com::to_utf8(f2->key()));
}

TEST_P(LinksTest, CountsStayPendingWhileTheLinksCannotBeWritten) {
  auto a = catalog_->entries.add();
  auto f1 = library_->files->files.add();
  // The plan is shared with the environment, so faults can be switched on and off from here after
  // the manager has been set up.
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  attach(env.get());
  auto links = entry_files(env.get());
  ComPtr<IPCatEntryFileRelationship> link;
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), link.put()));
  // Every insert fails from the first on, so the row can't get through by a second attempt within
  // the same Store.
  plan->fail(gdbt::Call::insert, E_FAIL, 1, gdbt::FaultPlan::always);
  EXPECT_TRUE(FAILED(links->Store()));
  EXPECT_EQ(f1->references, 0) << "no count for a link that was not written";
  plan->clear();
  // Nothing is created anew before this Store. The link and its count must both have stayed
  // pending through the failure; a count applied at the first try as well would now read 2.
  ASSERT_HR_OK(links->Store());
  EXPECT_EQ(f1->references, 1);
  // The manager goes down before the environment it works on, and leaves the list so that TearDown
  // doesn't call it again. It is the only one in the list, so clear is enough.
  links->Shutdown();
  managers_.clear();
  env->Shutdown();
}

TEST_P(LinksTest, EntryFileArgumentErrors) {
  auto links = entry_files();
  auto a = catalog_->entries.add();
  auto f = library_->files->files.add();
  ComPtr<IPCatEntryFileRelationship> link;
  ComPtr<IPCatEntryFileRelationshipCollection> found;
  // Each of these calls has exactly one null argument, so the message checked can be traced to
  // that argument.
  EXPECT_ERROR_INFO(E_POINTER, links->CreateEntryFileRelationship(nullptr, f.get(), link.put()),
                    u"Input IPCatEntry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, links->CreateEntryFileRelationship(a.get(), nullptr, link.put()),
                    u"Input ICKBFile is NULL");
  EXPECT_ERROR_INFO(E_POINTER, links->GetRelationshipByEntryAndFile(a.get(), f.get(), nullptr),
                    u"Output IPCatEntryFileRelationship is NULL");
  EXPECT_ERROR_INFO(E_POINTER, links->GetRelationshipsByCKBFile(nullptr, found.put()), u"Input ICKBFile is NULL");
  EXPECT_HR(E_POINTER, links->DeleteEntryFileRelationship(nullptr));
  // Never successfully initialised, so it is not put into managers_ and needs no Shutdown.
  ComPtr<IPCatEntryFileRelationshipManager> bare;
  ASSERT_HR_OK(make_entry_file_relationship_manager(bare.put()));
  EXPECT_ERROR_INFO(E_POINTER, bare->Initialize(nullptr), u"Output IProductEnvironment is NULL");
}

// ---------------------------------------------------------------- loading, Clear, Cancel, other writers

TEST_P(LinksTest, ALoadThatFailsPartWayFailsAndIsReadAgain) {
  auto a = catalog_->entries.add();
  auto writer = entry_files();
  for (int i = 0; i < 3; ++i) {
    ComPtr<IPCatEntryFileRelationship> link;
    // The file's temporary pointer is gone after this statement, but the registry holds a
    // reference of its own, so the file lives on.
    ASSERT_HR_OK(writer->CreateEntryFileRelationship(a.get(), library_->files->files.add().get(), link.put()));
  }
  ASSERT_HR_OK(writer->Store());
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  attach(env.get());
  auto reader = entry_files(env.get());
  // The fault strikes the second fetch, with three rows to read. A manager that took the rows read
  // so far for the whole table would answer with a count below 3 instead of the error.
  plan->fail(gdbt::Call::fetch, E_FAIL, 2);
  ComPtr<IPCatEntryFileRelationshipCollection> found;
  EXPECT_HR(E_FAIL, reader->GetRelationshipsByEntry(a.get(), found.put())) << "no short answer";
  // The fault was a single one, so the same call now gets through. It must end at exactly 3: rows
  // read before the failure may be neither missed nor entered twice.
  ASSERT_HR_OK(reader->GetRelationshipsByEntry(a.get(), found.put()));
  EXPECT_EQ(count_of(found.get()), 3) << "the next lookup reads the rest";
  reader->Shutdown();
  // Removes the reader, which was made last. The writer stays in the list, as it works on the main
  // environment that TearDown closes.
  managers_.pop_back();
  env->Shutdown();
}

TEST_P(LinksTest, IndexesFollowClearCancelAndOtherWriters) {
  auto a = catalog_->entries.add();
  auto f1 = library_->files->files.add(), f2 = library_->files->files.add();
  auto links = entry_files();
  ComPtr<IPCatEntryFileRelationship> kept, cancelled;
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f1.get(), kept.put()));
  ASSERT_HR_OK(links->Store());
  ASSERT_HR_OK(links->CreateEntryFileRelationship(a.get(), f2.get(), cancelled.put()));
  ASSERT_HR_OK(links->Cancel());
  ComPtr<IPCatEntryFileRelationship> pair;
  EXPECT_HR(S_OK, links->GetRelationshipByEntryAndFile(a.get(), f2.get(), pair.put()))
      << "a cancelled link is not indexed (no lookup of a link gone from the cache)";
  EXPECT_FALSE(pair);
  // Clear empties the cache and not the table, so the next lookup has to load again. Only the link
  // to f1 was ever stored, hence the 1 below.
  ASSERT_HR_OK(links->Clear());
  ComPtr<IPCatEntryFileRelationshipCollection> found;
  ASSERT_HR_OK(links->GetRelationshipsByEntry(a.get(), found.put()));
  EXPECT_EQ(count_of(found.get()), 1) << "after Clear the indexes refill";

  // Another connection adds a link and deletes the stored one.
  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  auto other = entry_files(other_env.get());
  ComPtr<IPCatEntryFileRelationship> added, gone;
  ASSERT_HR_OK(other->CreateEntryFileRelationship(a.get(), f2.get(), added.put()));
  // The second connection looks up its own object for the stored row, as kept belongs to the first
  // manager and can't stand for it here.
  ASSERT_HR_OK(other->GetRelationshipByEntryAndFile(a.get(), f1.get(), gone.put()));
  ASSERT_HR_OK(other->DeleteEntryFileRelationship(gone.get()));
  advance(5);
  ASSERT_HR_OK(other->Store());
  ASSERT_HR_OK(links->Refresh(VARIANT_FALSE));
  ASSERT_HR_OK(links->GetRelationshipsByEntry(a.get(), found.put()));
  // The count was 1 before the other writer's commit and is 1 after it, so it proves little alone.
  // The key compared below shows that the link to f1 went and the one to f2 came.
  ASSERT_EQ(count_of(found.get()), 1);
  ComPtr<IPCatEntryFileRelationship> only;
  ASSERT_HR_OK(found->Item(0, only.put()));
  EXPECT_EQ(drav::cdb::testing::key_of(only.get()), drav::cdb::testing::key_of(added.get()));
}

// ---------------------------------------------------------------- class-version dataset links

TEST_P(LinksTest, ClassVersionDatasetLookupsAndNoDataset) {
  auto v1 = catalog_->class_versions->versions.add(), v2 = catalog_->class_versions->versions.add();
  auto d1 = library_->datasets->datasets.add();
  auto links = datasets();
  ComPtr<IPCatClassVersionDatasetRelationship> first, second, none;
  ASSERT_HR_OK(links->CreateClassVersionDatasetRelationship(v1.get(), d1.get(), first.put()));
  ASSERT_HR_OK(links->CreateClassVersionDatasetRelationship(v1.get(), d1.get(), second.put()));
  // Null is allowed for the dataset of a link. The row then carries the nil GUID as its
  // destination, so the link can still be found by asking for no dataset.
  ASSERT_HR_OK(links->CreateClassVersionDatasetRelationship(v2.get(), nullptr, none.put()));
  ASSERT_HR_OK(links->Store());
  auto rows =
      sql_query("SELECT DESTINATIONID FROM CKB_RELMANAGER WHERE ORIGINID = '" + orvane::com::to_utf8(v2->key()) + "'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "{00000000-0000-0000-0000-000000000000}");

  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  auto fresh = datasets(other_env.get());
  // Null is a valid search key here, unlike in the lookup by file, which refuses it with
  // E_POINTER.
  struct Case {
    const char* what;
    ICKBDataset* dataset;
    HRESULT hr;
    LONG count;
  };
  // d1 is named by two links from v1, and the link of v2 is the one without a dataset. The raw
  // pointer in the last case outlives its temporary because the registry keeps the dataset.
  const Case cases[] = {{"a dataset two links name", d1.get(), S_OK, 2},
                        {"no dataset", nullptr, S_OK, 1},
                        {"a dataset without links", library_->datasets->datasets.add().get(), S_FALSE, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ComPtr<IPCatClassVersionDatasetRelationshipCollection> found;
    EXPECT_HR(k.hr, fresh->GetRelationshipsByCKBDataset(k.dataset, found.put()));
    EXPECT_EQ(found ? count_of(found.get()) : 0, k.count);
  }
  ComPtr<IPCatClassVersionDatasetRelationship> pair;
  ASSERT_HR_OK(fresh->GetRelationshipByClassVersionAndDataset(v1.get(), d1.get(), pair.put()));
  EXPECT_EQ(drav::cdb::testing::key_of(pair.get()), first_row_of(v1->key(), d1->key())) << "the first of two rows";
  // The manager that made the links answers by order of creation, the one that loaded them by
  // order of rows, so the two expected keys are found in different ways and may differ.
  ASSERT_HR_OK(links->GetRelationshipByClassVersionAndDataset(v1.get(), d1.get(), pair.put()));
  EXPECT_EQ(drav::cdb::testing::key_of(pair.get()), drav::cdb::testing::key_of(first.get())) << "the first of two made";
  ASSERT_HR_OK(fresh->GetRelationshipByClassVersionAndDataset(v2.get(), nullptr, pair.put()));
  ASSERT_TRUE(pair);
  ComPtr<ICKBDataset> dataset;
  // The end does have an ID, the nil GUID, so the answer is S_OK with null and not the S_FALSE of
  // an end that isn't set: the lookup runs and finds no dataset under that key.
  EXPECT_HR(S_OK, pair->get_CKBDataset(dataset.put()));
  EXPECT_FALSE(dataset) << "no dataset has the nil GUID";
  ComPtr<IPCatClassVersion> version;
  ASSERT_HR_OK(pair->get_ClassVersion(version.put()));
  EXPECT_EQ(version.get(), static_cast<IPCatClassVersion*>(v2.get()));
  // The link without a class version keeps its origin and forgets the cache.
  EXPECT_ERROR_INFO(E_POINTER, pair->put_ClassVersion(nullptr), u"Input IUID is NULL");
  ASSERT_HR_OK(pair->get_ClassVersion(version.put()));
  EXPECT_EQ(version.get(), static_cast<IPCatClassVersion*>(v2.get()));
}

// Fills in the whole interface, so the class built on it has to override only the members that
// keep or return values.
template <typename T>
class SerializeDataStubs : public orvane::com::ComObject<T, IXMLSerializeData> {
 public:
  ONDREL_STUB_IXMLSerializeData_ALL
};

// A serialisation data object that keeps the values it is given.
class Values final : public SerializeDataStubs<Values> {
 public:
  std::u16string type, ns;
  // Position is the index used by GetString and the order is that of the AddString calls, so
  // comparing two lists compares names, values and order at once.
  std::vector<std::pair<std::u16string, std::u16string>> values;
  HRESULT get_TypeName(BSTR* out) override { return Bstr(type).copy_to(out); }
  HRESULT put_TypeName(BSTR t) override {
    type = orvane::com::bstr_view(t);
    return S_OK;
  }
  HRESULT get_TypeNamespaceURI(BSTR* out) override { return Bstr(ns).copy_to(out); }
  HRESULT put_TypeNamespaceURI(BSTR n) override {
    ns = orvane::com::bstr_view(n);
    return S_OK;
  }
  HRESULT get_FieldCount(LONG* n) override {
    *n = static_cast<LONG>(values.size());
    return S_OK;
  }
  HRESULT AddString(BSTR name, BSTR value) override {
    values.emplace_back(orvane::com::bstr_view(name), orvane::com::bstr_view(value));
    return S_OK;
  }
  // Reads by position and takes no notice of the name. An index outside the list makes at() throw
  // instead of reading past the end.
  HRESULT GetString(LONG i, BSTR* out) override { return Bstr(values.at(static_cast<size_t>(i)).second).copy_to(out); }
};

TEST_P(LinksTest, ClassVersionDatasetLinkInXml) {
  auto v = catalog_->class_versions->versions.add();
  auto d = library_->datasets->datasets.add();
  auto links = datasets();
  ComPtr<IPCatClassVersionDatasetRelationship> link;
  ASSERT_HR_OK(links->CreateClassVersionDatasetRelationship(v.get(), d.get(), link.put()));
  ComPtr<IXMLSerialize> xml(link);
  ASSERT_TRUE(xml);
  ASSERT_HR_OK(links->Store());
  // A link loaded and written out at once keeps its two ends in XML.
  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  auto fresh = datasets(other_env.get());
  ComPtr<IUID> id;
  ASSERT_HR_OK(link->get_ID(id.put()));
  ComPtr<IPCatClassVersionDatasetRelationship> loaded;
  ASSERT_HR(S_OK, fresh->GetRelationship(id.get(), loaded.put()));
  auto written = make_object<Values>();
  // Neither end has been asked for as an object yet, so the two values have to come from the IDs
  // read with the row and not from cached objects.
  ASSERT_HR_OK(ComPtr<IXMLSerialize>(loaded)->Serialize(written.get()));
  ASSERT_EQ(written->values.size(), 2u);
  EXPECT_EQ(written->values[0].second, v->key());
  EXPECT_EQ(written->values[1].second, d->key());
  ComPtr<IPCatClassVersion> version;
  ComPtr<ICKBDataset> dataset;
  // Asking for both ends first fills the caches of this link, so the second writing covers the
  // case where the objects are at hand. It must give the same two IDs.
  ASSERT_HR_OK(link->get_ClassVersion(version.put()));
  ASSERT_HR_OK(link->get_CKBDataset(dataset.put()));
  written = make_object<Values>();
  ASSERT_HR_OK(xml->Serialize(written.get()));
  EXPECT_EQ(written->type, u"PCatClassVersionDatasetRelationship");
  ASSERT_EQ(written->values.size(), 2u);
  EXPECT_EQ(written->values[0], std::make_pair(std::u16string(u"CLASSVERSIONID"), v->key()));
  EXPECT_EQ(written->values[1], std::make_pair(std::u16string(u"CKBDATASETID"), d->key()));

  // Read back into another link: its caches take the two objects, and it
  // writes the same form.
  auto v2 = catalog_->class_versions->versions.add();
  ComPtr<IPCatClassVersionDatasetRelationship> copy;
  // Starts with v2 and no dataset, so both ends differ from the form about to be read, and an end
  // that was not taken over would show in the comparison.
  ASSERT_HR_OK(links->CreateClassVersionDatasetRelationship(v2.get(), nullptr, copy.put()));
  ComPtr<IXMLSerialize> copy_xml(copy);
  ASSERT_HR_OK(copy_xml->Deserialize(written.get()));
  auto again = make_object<Values>();
  ASSERT_HR_OK(copy_xml->Serialize(again.get()));
  EXPECT_EQ(again->values, written->values);
  // Not two values: nothing changes.
  auto one_value = make_object<Values>();
  one_value->values = {{u"CLASSVERSIONID", v2->key()}};
  // The single value names v2, which differs from the v the link now holds. If it were taken
  // before the number of values is checked, the next writing would show v2.
  EXPECT_HR(S_FALSE, copy_xml->Deserialize(one_value.get()));
  again = make_object<Values>();
  ASSERT_HR_OK(copy_xml->Serialize(again.get()));
  EXPECT_EQ(again->values, written->values);
  // A link made by CLSID reads the form into its ends and writes it back.
  ComPtr<CPCatClassVersionDatasetRelationship> made = make_object<CPCatClassVersionDatasetRelationship>();
  // This link has no manager behind it, so reading has to succeed on the ID texts alone.
  ASSERT_HR_OK(made->Deserialize(written.get()));
  again = make_object<Values>();
  ASSERT_HR_OK(made->Serialize(again.get()));
  EXPECT_EQ(again->values, written->values);
  ComPtr<IUID> origin;
  ASSERT_HR_OK(made->get_OriginID(origin.put()));
  EXPECT_EQ(key_text(origin.get()), v->key());
  EXPECT_ERROR_INFO(E_INVALIDARG, made->Serialize(nullptr), u"The input serialize data object is NULL");
}

TEST_P(LinksTest, CompareAndUpgradeOfTheSharedTable) {
  auto m = datasets();
  ComPtr<ICDBUpgrade> upgrade(m);
  ASSERT_TRUE(upgrade);
  auto* registry = environment()->registry();
  ComPtr<IUID> tool;
  ASSERT_HR_OK(drav::cdb::uid_of_guid(CLSID_PCatClassVersionDatasetRelationshipManager, tool));
  // Deletes whatever records the tool has by then and stores that, so each case starts from none
  // and a record left by the case before can't decide the result. An ASSERT that fails in here
  // leaves only the lambda.
  auto drop_record = [&] {
    ComPtr<ICDBToolVersionCollection> records;
    ASSERT_HR_OK(registry->GetRelatedToolVersions(tool.get(), records.put()));
    LONG n = 0;
    records->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ICDBToolVersion> record;
      ASSERT_HR_OK(records->Item(i, record.put()));
      ASSERT_HR_OK(registry->DeleteToolVersion(record.get()));
    }
    ASSERT_HR_OK(registry->Store());
  };
  struct Case {
    const char* record;  // the version text of the record, nullptr for none
    cdbVOCompare before;
  };
  const Case cases[] = {{nullptr, cdbVOCOlder}, {"92.640.3.0", cdbVOCOlder}, {"9.3.0.1398", cdbVOCEqual}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.record ? k.record : "no record");
    drop_record();
    if (k.record) {
      tagCDBVersionData v{9, 3, 0, 1398};
      if (std::string(k.record) == "92.640.3.0") v = {92, 640, 3, 0};
      ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), v));
    }
    // Both outputs start at values that tell whether they were written: no case expects
    // cdbVOCDifferent, so it has to be replaced, while the 7 has to survive.
    cdbVOCompare compared = cdbVOCDifferent;
    UINT count = 7;
    ASSERT_HR_OK(upgrade->Compare(workspace(), registry, VARIANT_TRUE, &count, &compared));
    EXPECT_EQ(compared, k.before);
    EXPECT_EQ(count, 7u) << "the count is not written";
    cdbUpgradeError error = cdbUEUnknown;
    // The count may be null for Upgrade, but the error output may not, as the last check of this
    // test shows. The starting value cdbUEUnknown makes sure that cdbUENone was really written.
    ASSERT_HR_OK(upgrade->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(error, cdbUENone);
    // Holds for all three cases, so an upgrade also brings the records that were older up to date
    // and leaves one that was already equal as it is.
    ASSERT_HR_OK(upgrade->Compare(workspace(), registry, VARIANT_TRUE, &count, &compared));
    EXPECT_EQ(compared, cdbVOCEqual);
  }
  // Both outputs are null too, so the message shows that the missing version manager is reported
  // ahead of them.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, upgrade->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, nullptr),
                    u"Input tool version manager is Null");
  EXPECT_ERROR_INFO(E_POINTER, upgrade->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null");
}

// ---------------------------------------------------------------- model-version class-version links

TEST_P(LinksTest, ModelVersionClassVersionLookups) {
  auto m1 = library_->model_versions->versions.add(), m2 = library_->model_versions->versions.add();
  auto c1 = catalog_->class_versions->versions.add(), c2 = catalog_->class_versions->versions.add();
  auto links = model_links();
  // Initialising has to go through InitializeRelationships, as model_links does; this call must
  // fail without upsetting the manager, which is used in the rest of the test.
  EXPECT_HR(E_NOTIMPL, links->Initialize(environment()));
  ComPtr<IPCatRelationship> first, twin, other;
  // m1 is linked to c1 twice and m2 once, which gives 2 and 1 by model version, 3 for c1 and 0 for
  // c2.
  ASSERT_HR_OK(links->CreatePCatRelationship(m1.get(), c1.get(), first.put()));
  ASSERT_HR_OK(links->CreatePCatRelationship(m1.get(), c1.get(), twin.put()));
  ASSERT_HR_OK(links->CreatePCatRelationship(m2.get(), c1.get(), other.put()));
  ASSERT_HR_OK(links->Store());
  ComPtr<TestEnvironment> other_env = second_connection();
  attach(other_env.get());
  const std::u16string loaded_first = first_row_of(m1->key(), c1->key());
  // The pointer made by model_links is a temporary that ends before the loop body runs. The raw
  // pointer stays good because managers_ holds a reference to the same manager.
  for (auto* m : {links.get(), model_links(other_env.get()).get()}) {
    // The first made in the manager that made them, the first row in one
    // that loaded them.
    const std::u16string expected_first = m == links.get() ? drav::cdb::testing::key_of(first.get()) : loaded_first;
    struct Case {
      const char* what;
      ICKBModelVersion* model;
      LONG by_model;
      IPCatClassVersion* version;
      LONG by_version;
    };
    const Case cases[] = {{"a model version with two links to one class version", m1.get(), 2, c1.get(), 3},
                          {"a model version and a class version without links", m2.get(), 1, c2.get(), 0}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      ComPtr<IPCatRelationshipCollection> found;
      ASSERT_HR_OK(m->GetPCatRelationshipsByModelVersion(k.model, found.put()));
      EXPECT_EQ(count_of(found.get()), k.by_model);
      ASSERT_HR_OK(m->GetPCatRelationshipsByClassVersion(k.version, found.put()));
      EXPECT_EQ(count_of(found.get()), k.by_version);
    }
    ComPtr<IPCatRelationship> pair;
    ASSERT_HR_OK(m->GetPCatRelationshipByModelAndClassVersion(m1.get(), c1.get(), pair.put()));
    EXPECT_EQ(drav::cdb::testing::key_of(pair.get()), expected_first);
    // m2 does have a link, but to c1, so both ends must match before a link is handed out.
    ASSERT_HR_OK(m->GetPCatRelationshipByModelAndClassVersion(m2.get(), c2.get(), pair.put()));
    EXPECT_FALSE(pair);
  }
  // A deleted link leaves every lookup at once.
  ASSERT_HR_OK(links->DeletePCatRelationship(first.get()));
  ComPtr<IPCatRelationship> pair;
  ASSERT_HR_OK(links->GetPCatRelationshipByModelAndClassVersion(m1.get(), c1.get(), pair.put()));
  EXPECT_EQ(drav::cdb::testing::key_of(pair.get()), drav::cdb::testing::key_of(twin.get()));
  EXPECT_ERROR_INFO(E_POINTER, links->CreatePCatRelationship(nullptr, c1.get(), pair.put()),
                    u"Input ICKBModelVersion is NULL");
  EXPECT_ERROR_INFO(E_POINTER, links->DeletePCatRelationship(nullptr), u"Input ICDBRelationship is NULL");
}

}  // namespace
}  // namespace drav::catalog::testing

namespace drav::catalog::testing {
namespace {

// The classes clients may create by CLSID, made by the creators of the
// catalog's class list: a manager made so works once initialised; a link
// made so has no ends and no manager to count file references with.
TEST_P(LinksTest, ClassesMadeByTheirCreators) {
  using orvane::com::creator;
  const std::pair<const char*, orvane::com::ClassCreateFn> creators[] = {
      {"PCatClassVersionDatasetRelationship", creator<CPCatClassVersionDatasetRelationship>},
      {"PCatClassVersionDatasetRelationshipCollection", creator<CPCatClassVersionDatasetRelationshipCollection>},
      {"PCatEntryFileRelationship", creator<CPCatEntryFileRelationship>},
      {"PCatEntryFileRelationshipCollection", creator<CPCatEntryFileRelationshipCollection>},
      {"PCatEntryFileRelationshipManager", creator<CPCatEntryFileRelationshipManager>},
  };
  // Asks for IUnknown, which every COM object has, so this loop checks only that each class can be
  // made with no arguments. The name in the message tells which one failed.
  for (auto [name, create] : creators) {
    ComPtr<IUnknown> made;
    EXPECT_HR(S_OK, create(nullptr, IUnknown::iid, made.put_void())) << name;
  }
  ComPtr<IPCatEntryFileRelationshipManager> manager;
  ASSERT_HR_OK(
      creator<CPCatEntryFileRelationshipManager>(nullptr, IPCatEntryFileRelationshipManager::iid, manager.put_void()));
  // Made without the fixture's helper and so not in managers_; the test shuts it down itself
  // further down, while the environment is still up.
  ASSERT_HR_OK(manager->Initialize(environment()));
  ComPtr<IPCatEntryFileRelationshipCollection> all;
  ASSERT_HR_OK(manager->GetAll(all.put()));
  EXPECT_EQ(count_of(all.get()), 0);
  ASSERT_HR_OK(manager->Shutdown());

  ComPtr<IPCatEntryFileRelationship> link;
  ASSERT_HR_OK(creator<CPCatEntryFileRelationship>(nullptr, IPCatEntryFileRelationship::iid, link.put_void()));
  ComPtr<IPCatEntry> entry;
  // The link has no origin ID at all, so the answer is S_FALSE, as for any end that is not set,
  // and not an error.
  EXPECT_HR(S_FALSE, link->get_Entry(entry.put()));
  EXPECT_HR(E_POINTER, link->put_CKBFile(library_->files->files.add().get()));
  ComPtr<IPCatEntryFileRelationshipCollection> collection;
  ASSERT_HR_OK(creator<CPCatEntryFileRelationshipCollection>(nullptr, IPCatEntryFileRelationshipCollection::iid,
                                                             collection.put_void()));
  // Adding is offered on a separate interface, so it has to be asked of the collection by a
  // conversion, which gives null if it is missing.
  ComPtr<IPCatEntryFileRelationshipCollectionAdmin> admin(collection);
  ASSERT_TRUE(admin);
  EXPECT_ERROR_INFO(E_INVALIDARG, admin->Add(nullptr), u"The input relationship is NULL");
}

}  // namespace
}  // namespace drav::catalog::testing

namespace drav::catalog::testing {
namespace {

// The catalog's upgrade of a library whose shared table predates the audit
// columns: the model-version link manager adds the four it lacks (and the
// entry-file manager, whose upgrade only records its version, adds none).
TEST_P(LinksTest, UpgradeAddsTheAuditColumnsTheSharedTableLacks) {
  // Lies beside the fixture's own workspace. Only the table comes from here; the version records
  // read and written below stay in the registry of the main environment.
  ComPtr<IWorkspace> old = drav::testing::make_local_workspace(folder_->dir(), "Old");
  ASSERT_TRUE(old);
  drav::cdb::testing::create_stored_table(old.get(), u"CKB_RELMANAGER",
                                          {{u"TOOLID", halvexFieldTypeString, 38},
                                           {u"ORIGINID", halvexFieldTypeString, 38},
                                           {u"DESTINATIONID", halvexFieldTypeString, 38}},
                                          /*audit=*/false);
  // Opens the table anew at each call so that columns added in between are seen. The index starts
  // at -1 and counts only if a field was found, which gives 0 before the upgrade and 4 after it.
  auto columns = [&] {
    ComPtr<ITable> table;
    EXPECT_HR_OK(ComPtr<IFeatureWorkspace>(old)->OpenTable(Bstr(u"CKB_RELMANAGER"), table.put()));
    ComPtr<IFields> fields;
    EXPECT_HR_OK(table->get_Fields(fields.put()));
    int found = 0;
    for (const char16_t* name : {u"CREATOR", u"CREATION_DATE", u"EDITOR", u"LAST_MOD"}) {
      LONG index = -1;
      fields->FindField(Bstr(name), &index);
      found += index >= 0;
    }
    return found;
  };
  auto* registry = environment()->registry();
  ComPtr<ICDBUpgrade> entry_files_upgrade(entry_files());
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(entry_files_upgrade->Upgrade(old.get(), registry, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(columns(), 0);
  ComPtr<ICDBUpgrade> upgrade(model_links());
  // Without a record of its own.
  ComPtr<IUID> tool;
  ASSERT_HR_OK(drav::cdb::uid_of_guid(CLSID_PCatRelationshipManager, tool));
  ComPtr<ICDBToolVersionCollection> records;
  // Only the records of the model-version link tool are removed. The managers share a table but
  // are versioned under separate tool IDs, so the entry-file upgrade above doesn't count for this
  // one.
  ASSERT_HR_OK(registry->GetRelatedToolVersions(tool.get(), records.put()));
  LONG n = 0;
  records->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICDBToolVersion> record;
    ASSERT_HR_OK(records->Item(i, record.put()));
    ASSERT_HR_OK(registry->DeleteToolVersion(record.get()));
  }
  ASSERT_HR_OK(registry->Store());
  // Reset because the earlier Upgrade has already written to it; an old cdbUENone would otherwise
  // pass for the result of the next call.
  error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade->Upgrade(old.get(), registry, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  EXPECT_EQ(columns(), 4);
  // Starts from a value other than the expected one, so Equal must have been written by Compare.
  // It also shows that the upgrade left a current version record besides adding the columns.
  cdbVOCompare compared = cdbVOCOlder;
  UINT count = 0;
  ASSERT_HR_OK(upgrade->Compare(old.get(), registry, VARIANT_TRUE, &count, &compared));
  EXPECT_EQ(compared, cdbVOCEqual);
}

}  // namespace
}  // namespace drav::catalog::testing
