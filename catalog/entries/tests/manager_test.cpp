// The catalog manager base on both backends: the name index, look-ups by
// ID and by name, the catalog commit with its entry events, table opening
// with preload, other writers' rows, and schema compare and upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <drav/testing/error_info.h>
#include <orvane/com/testing.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "catalog_fixture.h"

namespace drav::catalog::testing {
namespace {

namespace gdbt = orvane::geodatabase::testing;
using gdbt::Call;
using gdbt::FaultPlan;

// Runs each test on both backends. Besides the managers `m_` of the base fixture, a test can have
// a second set on its own environment, `other_`, to play another writer or to meet planned faults.
// The two sets have separate catalogs, so listeners and pending work of one are not seen by the
// other.
class CatalogManagerTest : public drav::cdb::testing::OnBothBackends<CatalogFixture> {
 protected:
  // The second set is taken down from the top: managers first, then their catalog, and only then
  // is the environment shut down, so nothing that was built on it is still held here. The base
  // fixture's own teardown comes last.
  void TearDown() override {
    other_ = {};
    other_catalog_ = nullptr;
    if (other_env_) other_env_->Shutdown();
    other_env_ = nullptr;
    CatalogFixture::TearDown();
  }
  // Works for a manager of any level, hence the `auto&`. The new entry is only pending: it has no
  // row until the manager's Store. A refused Create is reported here but does not stop the test,
  // so cases that expect a refusal call Create directly.
  ComPtr<IPCatEntry> create(auto& manager, const char16_t* name, IPCatEntry* parent = nullptr) {
    ComPtr<IPCatEntry> entry;
    EXPECT_HR_OK(manager->Create(name, parent, entry.put()));
    return entry;
  }
  // The catalog's list holds its own reference, so the listener stays registered even if the test
  // drops the returned pointer. Only events raised after this call are recorded, which is why
  // tests call it once their setup is stored.
  ComPtr<EventRecorder> listen(TestCatalog* catalog) {
    ComPtr<EventRecorder> recorder = orvane::com::make_object<EventRecorder>();
    catalog->listeners.push_back(ComPtr<IUnknown>(static_cast<IPCatEntryEvents*>(recorder.get())));
    return recorder;
  }
  // Names as the manager sees them, pending entries included. All reads the whole table, so this
  // call also turns an on-demand cache into a full one; do not use it where the test is about
  // reading on demand. Sorted, because the order of All is not part of what is tested.
  std::vector<std::string> names(auto& manager) {
    std::vector<ComPtr<IPCatEntry>> all;
    EXPECT_HR_OK(manager->All(all));
    std::vector<std::string> out;
    for (auto& e : all) out.push_back(name_of(e.get()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Names as the database holds them, read by SQL and not through a manager. Comparing this with
  // `names` tells committed work from pending work.
  std::vector<std::string> stored(const char* table) {
    std::vector<std::string> out;
    for (auto& row : sql_rows(table, "NAME")) out.push_back(row[0]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Turns the text form of an ID, as `insert_row` and `gfid_of` give it, into the object the
  // look-ups take.
  static ComPtr<IUID> uid_of(const std::string& gfid) {
    ComPtr<IUID> id;
    EXPECT_HR_OK(drav::cdb::new_uid(orvane::com::to_u16(gfid), id));
    return id;
  }
  // Managers on another environment: a second connection, or the fault wrapper.
  Managers& other(ComPtr<drav::cdb::testing::TestEnvironment> env) {
    // The fixture keeps the environment alive for as long as the managers need it. There is room
    // for one second set, and TearDown shuts down just the one stored here, so a test calls this
    // once.
    other_env_ = env;
    other_ = make_managers(other_env_.get(), other_catalog_);
    return other_;
  }

  // Null in tests that never call `other`; TearDown allows for that.
  ComPtr<drav::cdb::testing::TestEnvironment> other_env_;
  ComPtr<TestCatalog> other_catalog_;
  Managers other_;
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(CatalogManagerTest);

TEST_P(CatalogManagerTest, NameExistsTestsAndClaims) {
  IPCatManagerAdmin* admin = m_.middle.get();
  // The rows run in order against one index, and asking is also claiming. The first call finds the
  // key free and takes it, the second finds it taken, the third finds it again in other letter
  // case. "Map" is a key of its own, not a prefix match, so it is free and becomes the second key
  // in the index.
  struct Case {
    const char16_t* key;
    VARIANT_BOOL exists;
  } cases[] = {{u"Map_{0000EEEE-0000-0000-0000-000000000001}", VARIANT_FALSE},
               {u"Map_{0000EEEE-0000-0000-0000-000000000001}", VARIANT_TRUE},
               {u"MAP_{0000eeee-0000-0000-0000-000000000001}", VARIANT_TRUE},
               {u"Map", VARIANT_FALSE}};
  for (const Case& c : cases) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output that was never written
    // fails the comparison.
    VARIANT_BOOL exists = 7;
    EXPECT_HR_OK(admin->NameExists(Bstr(c.key), &exists));
    EXPECT_EQ(exists, c.exists) << orvane::com::to_utf8(c.key);
  }
  VARIANT_BOOL exists = 7;
  EXPECT_ERROR_INFO(E_INVALIDARG, admin->NameExists(Bstr(u""), &exists), u"Input string is NULL",
                    u"OndrelCOM.TestManager", IPCatManager::iid);
  // Both arguments are bad here: the string is checked before the output pointer, so the string's
  // error wins.
  EXPECT_ERROR_INFO(E_INVALIDARG, admin->NameExists(nullptr, nullptr), u"Input string is NULL");
  EXPECT_ERROR_INFO(E_POINTER, admin->NameExists(Bstr(u"X"), nullptr), u"Output Boolean is NULL");
  EXPECT_EQ(m_.middle->name_index().size(), 2u) << "nothing else was claimed";
  // The entries' own claim takes a key upper-cased already, with the same
  // answers and refusals.
  IPCatNameIndex* index = m_.middle.get();
  // Both interfaces work on one index: the first two keys were claimed through NameExists above
  // and are found taken here. ATLAS is free once and taken from then on, which brings the index
  // from two keys to three.
  struct Claim {
    std::u16string_view key;
    VARIANT_BOOL exists;
  } claims[] = {{u"MAP_{0000EEEE-0000-0000-0000-000000000001}", VARIANT_TRUE},
                {u"MAP", VARIANT_TRUE},
                {u"ATLAS", VARIANT_FALSE},
                {u"ATLAS", VARIANT_TRUE}};
  for (const Claim& c : claims) {
    exists = 7;
    EXPECT_HR_OK(index->ClaimName(c.key, &exists));
    EXPECT_EQ(exists, c.exists) << orvane::com::to_utf8(c.key);
  }
  EXPECT_ERROR_INFO(E_INVALIDARG, index->ClaimName(u"", &exists), u"Input string is NULL", u"OndrelCOM.TestManager",
                    IPCatManager::iid);
  // The view has length 2 but starts with a NUL character. It is refused like an empty string, so
  // a test of the length alone would not be enough.
  EXPECT_ERROR_INFO(E_INVALIDARG, index->ClaimName(std::u16string_view(u"\0X", 2), &exists), u"Input string is NULL");
  EXPECT_ERROR_INFO(E_POINTER, index->ClaimName(u"X", nullptr), u"Output Boolean is NULL");
  // Two keys from NameExists plus ATLAS. The refused calls, among them the one with a good key and
  // no output pointer, claimed nothing.
  EXPECT_EQ(m_.middle->name_index().size(), 3u);
}

// The index follows the cache: a deletion frees a name at once, Cancel
// gives back the names of the entries it brings back and takes those of
// the new entries it drops.
TEST_P(CatalogManagerTest, NameIndexFollowsDeletionAndCancel) {
  // The parent's level is stored before the level below it, here and in the other tests that build
  // both.
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  ComPtr<IPCatEntry> a = create(m_.middle, u"A", top.get());
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  ComPtr<IPCatEntry> dummy;
  // The deletion is not stored, so A still has its row and Cancel can bring it back.
  ASSERT_HR_OK(m_.middle->Delete(a.get()));
  ASSERT_HR_OK(m_.middle->Create(u"a", top.get(), dummy.put())) << "the deleted entry's name is free";
  // Cancel has two things to do for one key: drop the new "a", which gives the name up, and bring
  // back "A", which takes it. The name must end up claimed, whichever entry held it before; the
  // next Create checks that by being refused.
  ASSERT_HR_OK(m_.middle->Cancel());
  EXPECT_HR(E_INVALIDARG, m_.middle->Create(u"A", top.get(), dummy.put())) << "A lives again with its name";
  ComPtr<IPCatEntry> b = create(m_.middle, u"B", top.get());
  ASSERT_HR_OK(m_.middle->Cancel());
  EXPECT_HR_OK(m_.middle->Create(u"B", top.get(), dummy.put())) << "the cancelled entry's name is free";
  // A is the stored entry and B the last one created, still without a row. The dropped "a" and the
  // first B have left no trace.
  EXPECT_EQ(names(m_.middle), (std::vector<std::string>{"A", "B"}));
}

TEST_P(CatalogManagerTest, LookupsByID) {
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  ComPtr<IPCatEntry> hidden;
  // The last argument makes the entry invisible. With `administrator` off below, a look-up that
  // filtered by visibility would miss it.
  ASSERT_HR_OK(m_.middle->Create(u"H", top.get(), hidden.put(), VARIANT_FALSE));
  ComPtr<IPCatEntry> doomed = create(m_.middle, u"D", top.get());
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  ComPtr<IUID> hidden_id, doomed_id;
  ASSERT_HR_OK(hidden->get_ID(hidden_id.put()));
  ASSERT_HR_OK(doomed->get_ID(doomed_id.put()));
  // Left pending on purpose: the row is still in the table, so the look-up by ID has to know of
  // the deletion and must not fetch the row again.
  ASSERT_HR_OK(m_.middle->Delete(doomed.get()));
  catalog_->administrator = false;
  ComPtr<IPCatEntry> found;
  // A miss is no error for GetEntryByID: it returns S_OK and a null entry, so callers have to test
  // the pointer and not the result code.
  EXPECT_HR(S_OK, m_.middle->GetEntryByID(uid_of("{0000FFFF-0000-0000-0000-000000000001}").get(), found.put()));
  EXPECT_FALSE(found) << "no such entry";
  EXPECT_HR(S_OK, m_.middle->GetEntryByID(doomed_id.get(), found.put()));
  EXPECT_FALSE(found) << "pending deletion";
  EXPECT_HR(S_OK, m_.middle->GetEntryByID(hidden_id.get(), found.put()));
  EXPECT_EQ(found.get(), hidden.get()) << "a cached entry, whatever its visibility";
  EXPECT_ERROR_INFO(E_POINTER, m_.middle->GetEntryByID(hidden_id.get(), nullptr), u"Output IPCatEntry is NULL");

  IPCatManagerAdmin* low = m_.low.get();
  // The administrator's GetEntry reports the same miss as S_FALSE, unlike GetEntryByID above.
  EXPECT_HR(S_FALSE, low->GetEntry(uid_of("{0000FFFF-0000-0000-0000-000000000002}").get(), found.put()));
  EXPECT_FALSE(found);
  // The top level has neither a class name nor a parent manager and says so in two ways: S_OK with
  // a null string for the first, S_FALSE for the second. The low level's class name, TOPO, is the
  // part that appears in its table name, PCAT_TOPO_TESTLOW; the top table PCAT_TESTTOP has no such
  // part.
  IPCatManagerAdmin* solutions = m_.top.get();
  Bstr name(u"x");
  EXPECT_HR(S_OK, solutions->GetClassName(name.put()));
  EXPECT_TRUE(name.is_null());
  ComPtr<IPCatManager> parent;
  EXPECT_HR(S_FALSE, solutions->GetParentManager(parent.put()));
  EXPECT_HR(S_OK, low->GetClassName(name.put()));
  EXPECT_EQ(name.utf8(), "TOPO");
}

// After one entry was read by ID, reading the whole table works (it reads
// the rows not cached yet) and every look-up then stays in memory.
TEST_P(CatalogManagerTest, WholeTableAfterSingleLookups) {
  // No entry with this ID exists in the top table. Neither the look-up by ID nor the full read
  // needs the parent to be there.
  const std::string parent = "{0000CCCC-0000-0000-0000-000000000001}";
  const std::string a = insert_row("PCAT_TOPO_TESTMIDDLE", "A", parent);
  insert_row("PCAT_TOPO_TESTMIDDLE", "B", parent);
  ComPtr<IPCatEntry> found;
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(a).get(), found.put()));
  ASSERT_TRUE(found);
  // A is cached already when the full read starts. It must come out once, not a second time from
  // its row.
  EXPECT_EQ(names(m_.middle), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(m_.middle->whole_table());
}

TEST_P(CatalogManagerTest, FindEntryByName) {
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  // Two parents, so that the same name can stand under each and only the parent tells the rows
  // apart.
  ComPtr<IPCatEntry> p1 = create(m_.middle, u"P1", top.get()), p2 = create(m_.middle, u"P2", top.get());
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  // These rows are written by SQL, so the low manager has none of them in its cache.
  insert_row("PCAT_TOPO_TESTLOW", "Twin", gfid_of(p1.get()));
  const std::string second = insert_row("PCAT_TOPO_TESTLOW", "Twin", gfid_of(p2.get()));
  insert_row("PCAT_TOPO_TESTLOW", "O'Neil", gfid_of(p2.get()));
  ComPtr<IPCatEntry> entry;
  ComPtr<IRowBuffer> row;
  // FindEntryByName answers in one of two ways: with the entry if it is cached, or with the bare
  // row if it is only in the table. It builds no entry from the row, which is what
  // GetEntryByNameUnderParent does further down.
  ASSERT_HR_OK(m_.low->FindEntryByName(Bstr(u"Twin"), p2.get(), entry.put(), row.put()));
  EXPECT_FALSE(entry) << "nothing cached";
  ASSERT_TRUE(row);
  Variant gfid;
  LONG index = -1;
  ComPtr<IFields> fields;
  ASSERT_HR_OK(row->get_Fields(fields.put()));
  ASSERT_HR_OK(fields->FindField(Bstr(u"GFID"), &index));
  ASSERT_HR_OK(row->get_Value(index, gfid.put()));
  EXPECT_EQ(Bstr(gfid->bstrVal).utf8(), second) << "the row of the second parent";

  // The name tests two things at once: other letter case than the stored row, and an apostrophe,
  // which is also the character that ends a string in SQL and so has to be escaped in the query.
  ASSERT_HR_OK(m_.low->GetEntryByNameUnderParent(Bstr(u"o'neil"), p2.get(), entry.put()));
  ASSERT_TRUE(entry) << "the table is asked without regard to case, as the cache is";
  EXPECT_EQ(name_of(entry.get()), "O'Neil");
  // Taken after the first look-up, which had to go to the table. The second must leave the counter
  // alone; the same pointer coming back would not prove by itself that the table was not asked.
  const int lookups = m_.low->name_lookups;
  ComPtr<IPCatEntry> again;
  ASSERT_HR_OK(m_.low->GetEntryByNameUnderParent(Bstr(u"O'NEIL"), p2.get(), again.put()));
  EXPECT_EQ(again.get(), entry.get()) << "from the cache, without regard to case";
  EXPECT_EQ(m_.low->name_lookups, lookups) << "the cache answered";

  // Not stored, so the row is still there to be found. Both outputs must be null, or a caller
  // could rebuild the deleted entry from its row.
  ASSERT_HR_OK(m_.low->Delete(entry.get()));
  ASSERT_HR_OK(m_.low->FindEntryByName(Bstr(u"O'Neil"), p2.get(), again.put(), row.put()));
  EXPECT_FALSE(again) << "pending deletion";
  EXPECT_FALSE(row) << "its row is not handed out either";
  // A null name is E_POINTER here, while NameExists gives E_INVALIDARG with the same text.
  EXPECT_ERROR_INFO(E_POINTER, m_.low->FindEntryByName(nullptr, p2.get(), again.put(), row.put()),
                    u"Input string is NULL");
  EXPECT_ERROR_INFO(E_POINTER, m_.low->FindEntryByName(Bstr(u"x"), p2.get(), again.put(), nullptr),
                    u"Output RowBuffer is NULL");
}

// ---------------------------------------------------------------- commit and events

TEST_P(CatalogManagerTest, StoreRaisesDeletionsChangesAndAdditionsInThatOrder) {
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  ComPtr<IPCatEntry> d1 = create(m_.middle, u"D1", top.get()), d2 = create(m_.middle, u"D2", top.get());
  ComPtr<IPCatEntry> changed = create(m_.middle, u"Changed", top.get());
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  // Registered after the setup was stored, so the additions of S, D1, D2 and Changed are not in
  // the record.
  ComPtr<EventRecorder> events = listen(catalog_.get());
  // D2 is deleted before D1, so that an order of events that merely followed the calls could be
  // told from the one by ID.
  ASSERT_HR_OK(m_.middle->Delete(d2.get()));
  ASSERT_HR_OK(m_.middle->Delete(d1.get()));
  ASSERT_HR_OK(changed->put_Visible(VARIANT_FALSE));
  ComPtr<IPCatEntry> added = create(m_.middle, u"Added", top.get());
  ASSERT_HR_OK(m_.middle->Store());
  std::vector<std::string> deletions = {"delete D1", "delete D2"};
  // Deletions are raised in the order of the entries' IDs, not of their names or of the Delete
  // calls. The expected order therefore has to be worked out from the two IDs at run time.
  if (gfid_of(d2.get()) < gfid_of(d1.get())) std::swap(deletions[0], deletions[1]);
  EXPECT_EQ(events->seen, (std::vector<std::string>{deletions[0], deletions[1], "change Changed", "add Added"}));
  EXPECT_EQ(stored("PCAT_TOPO_TESTMIDDLE"), (std::vector<std::string>{"Added", "Changed"}));
  events->seen.clear();
  // The first Store has to empty the pending sets; otherwise the same events would be raised again
  // here.
  ASSERT_HR_OK(m_.middle->Store());
  EXPECT_TRUE(events->seen.empty()) << "nothing pending";
}

TEST_P(CatalogManagerTest, EventsOfEntriesThatMovedBetweenSets) {
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  ComPtr<IPCatEntry> old_one = create(m_.middle, u"Old", top.get());
  ASSERT_HR_OK(m_.top->Store());
  ASSERT_HR_OK(m_.middle->Store());
  ComPtr<EventRecorder> events = listen(catalog_.get());
  // The cases share the manager and the table, so their order counts: Y, added by the second case,
  // is still stored at the end. An ASSERT that fails inside a lambda leaves only the lambda; the
  // loop goes on to Store and the comparison.
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::vector<std::string> seen;
  } cases[] = {
      {"created, deleted",
       [&] { ASSERT_HR_OK(m_.middle->Delete(create(m_.middle, u"X", top.get()).get())); },
       {"delete X"}},
      {"created, changed", [&] { ASSERT_HR_OK(create(m_.middle, u"Y", top.get())->put_Visible(VARIANT_FALSE)); },
       {"add Y"}},
      {"stored, deleted, changed",
       [&] {
         // An entry can be in the deleted and the changed set at once. Both events are raised,
         // deletion first, yet the deletion decides what happens to the row: Old is gone from the
         // table at the end.
         ASSERT_HR_OK(m_.middle->Delete(old_one.get()));
         ASSERT_HR_OK(old_one->put_Visible(VARIANT_FALSE));
       },
       {"delete Old", "change Old"}},
  };
  for (const Case& c : cases) {
    events->seen.clear();
    c.steps();
    ASSERT_HR_OK(m_.middle->Store());
    EXPECT_EQ(events->seen, c.seen) << c.what;
  }
  // X never had a row although its deletion was announced, and Old lost its row in spite of the
  // later change.
  EXPECT_EQ(stored("PCAT_TOPO_TESTMIDDLE"), (std::vector<std::string>{"Y"}));
}

TEST_P(CatalogManagerTest, ListenersAndSuppressionDoNotStopTheCommit) {
  ComPtr<IPCatEntry> top = create(m_.top, u"S");
  // The failing listener is registered first, so the second one is called only if the failure does
  // not end the round.
  ComPtr<EventRecorder> failing = listen(catalog_.get());
  failing->result = E_FAIL;
  ComPtr<EventRecorder> second = listen(catalog_.get());
  ASSERT_HR_OK(m_.top->Store());
  EXPECT_EQ(second->seen, (std::vector<std::string>{"add S"})) << "the listener after a failing one is called";
  // Suppression silences the listeners, not the commit: T gets its row while the record stays at
  // the one event for S.
  catalog_->suppressed = true;
  create(m_.top, u"T");
  ASSERT_HR_OK(m_.top->Store());
  EXPECT_EQ(second->seen.size(), 1u) << "no listener is called";
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"S", "T"}));

  // An event that cannot be raised stops the commit before anything is written.
  catalog_->fire_result = E_OUTOFMEMORY;
  // Suppression is still on, and the failing result stops the commit all the same. U stays pending
  // after the failed Store, so the Store below writes it without a second Create.
  create(m_.top, u"U");
  EXPECT_HR(E_OUTOFMEMORY, m_.top->Store());
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"S", "T"}));
  catalog_->fire_result = S_OK;
  ASSERT_HR_OK(m_.top->Store());
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"S", "T", "U"}));
}

TEST_P(CatalogManagerTest, ShutdownCommitsWithItsEvents) {
  ComPtr<EventRecorder> events = listen(catalog_.get());
  create(m_.top, u"S");
  // No Store comes before this: Shutdown itself has to commit what is pending, raise the events
  // and leave nothing behind.
  ASSERT_HR_OK(m_.top->Shutdown());
  EXPECT_EQ(events->seen, (std::vector<std::string>{"add S"}));
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"S"}));
  EXPECT_FALSE(m_.top->state().pending());
}

// These checks need no database and so run once, outside the fixture.
TEST(PCatEntryEventArgs, RecordAndRaise) {
  ComPtr<CPCatEntryEventArgs> record = orvane::com::make_object<CPCatEntryEventArgs>();
  EXPECT_ERROR_INFO(E_POINTER, record->putref_Entry(nullptr), u"Input PCat Entry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, record->get_Entry(nullptr), u"Output Pointer is NULL");
  // The entry is checked before any listener is looked at: the list is empty and the call still
  // fails. The error names the source and interface passed in by the caller.
  EXPECT_ERROR_INFO(E_POINTER,
                    raise_entry_event(EntryEvent::added, nullptr, {}, false, u"OndrelCOM.PCatEnvironment",
                                      IPCatEnvironment::iid),
                    u"Input PCat Entry is NULL", u"OndrelCOM.PCatEnvironment", IPCatEnvironment::iid);
}

// A refused insert is retried inside the table layer's commit: the events
// of the catalog commit are raised once.
TEST_P(CatalogManagerTest, RefusedInsertRaisesEachEventOnce) {
  // The test and the environment share the plan, so a fault can be set after the managers are made
  // and the setup is done.
  auto plan = std::make_shared<FaultPlan>();
  Managers& m = other(faulty(plan));
  // The second set raises its events through its own catalog; a listener on `catalog_` would hear
  // nothing.
  ComPtr<EventRecorder> events = listen(other_catalog_.get());
  create(m.top, u"A");
  create(m.top, u"B");
  plan->fail(Call::insert, DRAV_HR(0x800415A0), 1);
  EXPECT_HR(DRAV_HR(0x800415A0), m.top->Store());
  std::vector<std::string> seen = events->seen;
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"add A", "add B"}));
  // One of the two rows got in, although both additions were announced and Store returned the
  // error. Which one it was is left open, as is the order of the events, hence the sort above.
  EXPECT_EQ(stored("PCAT_TESTTOP").size(), 1u);
}

// A commit that fails after its deletions were listed keeps them pending:
// the next Store deletes the rows.
TEST_P(CatalogManagerTest, FailedCommitKeepsItsDeletions) {
  auto plan = std::make_shared<FaultPlan>();
  Managers& m = other(faulty(plan));
  ComPtr<IPCatEntry> doomed = create(m.top, u"Doomed");
  // Stored before the fault is set, so that Doomed has a row to delete.
  ASSERT_HR_OK(m.top->Store());
  ASSERT_HR_OK(m.top->Delete(doomed.get()));
  create(m.top, u"New");
  plan->fail(Call::insert, E_FAIL, 1);
  EXPECT_HR(E_FAIL, m.top->Store());
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"Doomed"}));
  // The failed Store lost neither half of the work: this one, with nothing repeated by the test,
  // removes Doomed and inserts New.
  ASSERT_HR_OK(m.top->Store());
  EXPECT_EQ(stored("PCAT_TESTTOP"), (std::vector<std::string>{"New"}));
}

// ---------------------------------------------------------------- table opening and other writers

// A preload that fails part way is reported and read again by the next
// call; the cache is trusted only once the last row was read.
TEST_P(CatalogManagerTest, FailedPreloadIsReportedAndRetried) {
  for (const char* name : {"A", "B", "C"}) insert_row("PCAT_TESTTOP", name);
  auto plan = std::make_shared<FaultPlan>();
  Managers& m = other(faulty(plan));
  plan->fail(Call::fetch, E_FAIL, 2);
  EXPECT_HR(E_FAIL, m.top->EnsureTableOpen());
  EXPECT_FALSE(m.top->whole_table());
  ComPtr<IPCatEntry> found;
  ComPtr<IRowBuffer> row;
  // The failed read may or may not have reached C, so either answer will do: the cached entry or
  // the row. Both being null would mean the manager took its partial cache as proof that C does
  // not exist.
  ASSERT_HR_OK(m.top->FindEntryByName(Bstr(u"C"), nullptr, found.put(), row.put()));
  EXPECT_TRUE(found || row) << "a partial cache is not taken for the whole table";
  ASSERT_HR_OK(m.top->EnsureTableOpen());
  EXPECT_TRUE(m.top->whole_table());
  // The second read meets entries cached by the first, and each name must still appear once.
  EXPECT_EQ(names(m.top), (std::vector<std::string>{"A", "B", "C"}));
}

// Rows another writer adds or deletes reach a manager that holds the whole
// table at its next refresh, also when that refresh ends its own Store.
TEST_P(CatalogManagerTest, OtherWritersRowsReachTheCache) {
  create(m_.top, u"A");
  ComPtr<IPCatEntry> b = create(m_.top, u"B");
  ASSERT_HR_OK(m_.top->Store());
  // More than a check: it makes the manager hold the whole table, the state this test is about.
  EXPECT_EQ(names(m_.top), (std::vector<std::string>{"A", "B"}));

  Managers& writer = other(second_connection());
  advance(10);
  ComPtr<IPCatEntry> theirs_b;
  // The writer has a cache of its own and must find its own entry for B; `b` belongs to the first
  // manager.
  ASSERT_HR_OK(writer.top->GetEntryByNameUnderParent(Bstr(u"B"), nullptr, theirs_b.put()));
  ASSERT_TRUE(theirs_b);
  ASSERT_HR_OK(writer.top->Delete(theirs_b.get()));
  create(writer.top, u"C");
  ASSERT_HR_OK(writer.top->Store());

  advance(10);
  create(m_.top, u"D");
  ASSERT_HR_OK(m_.top->Store());  // its own commit does not hide the other's
  EXPECT_EQ(names(m_.top), (std::vector<std::string>{"A", "C", "D"}));
  ComPtr<IPCatEntry> dummy;
  // The name index has to follow the refresh as well: B's name was given up with its row and C's
  // was claimed, both tested in lower case.
  EXPECT_HR_OK(m_.top->Create(u"b", nullptr, dummy.put())) << "the name of the deleted row is free";
  EXPECT_HR(E_INVALIDARG, m_.top->Create(u"c", nullptr, dummy.put())) << "the new row holds its name";
}

// A manager that reads on demand drops the cached entries whose rows
// another writer deleted, and reads nothing it was not asked for.
TEST_P(CatalogManagerTest, OtherWritersDeletionsLeaveAnOnDemandCache) {
  const std::string parent = "{0000CCCC-0000-0000-0000-000000000001}";
  const std::string kept = insert_row("PCAT_TOPO_TESTMIDDLE", "Kept", parent);
  const std::string gone = insert_row("PCAT_TOPO_TESTMIDDLE", "Gone", parent);
  ComPtr<IPCatEntry> a, b;
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(kept).get(), a.put()));
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(gone).get(), b.put()));
  ASSERT_TRUE(a && b);
  // Drops the test's own reference, so that only the manager holds on to Gone. Kept is still held
  // through `a` and is used at the end.
  b = nullptr;
  // Nothing is pending; the call is there for the refresh that ends a Store, so the cache is up to
  // date before the other writer starts.
  ASSERT_HR_OK(m_.middle->Store());

  Managers& writer = other(second_connection());
  advance(10);
  ComPtr<IPCatEntry> theirs;
  ASSERT_HR_OK(writer.middle->GetEntryByID(uid_of(gone).get(), theirs.put()));
  ASSERT_HR_OK(writer.middle->Delete(theirs.get()));
  insert_row("PCAT_TOPO_TESTMIDDLE", "New", parent);
  ASSERT_HR_OK(writer.middle->Store());

  advance(10);
  ASSERT_HR_OK(m_.middle->Refresh(VARIANT_FALSE));
  EXPECT_EQ(m_.middle->state().inspect().cache.size(), 1u) << "Kept stays, Gone went, New is not read";
  // Gone is no longer cached, so this look-up depends on the table, where the row is missing too.
  ComPtr<IPCatEntry> found;
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(gone).get(), found.put()));
  EXPECT_FALSE(found);
  EXPECT_EQ(name_of(a.get()), "Kept");
}

// Every round of another writer's work reaches the cache, not only the
// first: a reload after the first reads only the rows written since the
// one before (where the database can tell), and rows deleted go either
// way, from a cache of the whole table and from one read on demand.
TEST_P(CatalogManagerTest, EachRoundOfAnotherWritersWorkReachesTheCache) {
  create(m_.top, u"A");
  create(m_.top, u"B");
  ASSERT_HR_OK(m_.top->Store());
  const std::string parent = "{0000CCCC-0000-0000-0000-000000000001}";
  const std::string kept = insert_row("PCAT_TOPO_TESTMIDDLE", "Kept", parent);
  const std::string gone = insert_row("PCAT_TOPO_TESTMIDDLE", "Gone", parent);
  ComPtr<IPCatEntry> on_demand;
  // Reading by ID caches these two rows and leaves the middle manager on demand. One pointer
  // serves both and is released afterwards, so the test keeps no entry alive.
  for (const std::string& id : {kept, gone}) ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(id).get(), on_demand.put()));
  on_demand = nullptr;
  Managers& writer = other(second_connection());
  struct Round {
    const char16_t* deleted;  // by the other writer
    const char16_t* created;  // by the other writer
    std::vector<std::string> seen;
  };
  // Each round starts from the result of the one before: A and B, then A and C, A and E, E and F.
  // The second deletes an entry the writer made itself, the third one that the first manager made.
  const Round rounds[] = {{u"B", u"C", {"A", "C"}}, {u"C", u"E", {"A", "E"}}, {u"A", u"F", {"E", "F"}}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(orvane::com::to_utf8(round.created));
    advance(10);
    ComPtr<IPCatEntry> theirs;
    ASSERT_HR_OK(writer.top->GetEntryByNameUnderParent(Bstr(round.deleted), nullptr, theirs.put()));
    ASSERT_TRUE(theirs);
    ASSERT_HR_OK(writer.top->Delete(theirs.get()));
    create(writer.top, round.created);
    ASSERT_HR_OK(writer.top->Store());
    advance(10);
    ASSERT_HR_OK(m_.top->Refresh(VARIANT_FALSE));
    EXPECT_EQ(names(m_.top), round.seen);
  }
  // The on-demand cache: a reload that takes its first mark, then one
  // after the other writer deleted a row and described another.
  ASSERT_HR_OK(m_.middle->Refresh(VARIANT_FALSE));
  for (const std::string& id : {kept, gone}) {
    ComPtr<IPCatEntry> theirs;
    ASSERT_HR_OK(writer.middle->GetEntryByID(uid_of(id).get(), theirs.put()));
    ASSERT_TRUE(theirs);
    if (id == gone)
      ASSERT_HR_OK(writer.middle->Delete(theirs.get()));
    else
      ASSERT_HR_OK(theirs->put_Description(Bstr(u"described")));
  }
  advance(10);
  ASSERT_HR_OK(writer.middle->Store());
  ASSERT_HR_OK(m_.middle->Refresh(VARIANT_FALSE));
  // Gone has left the cache and Kept is still in it; nothing else was read.
  EXPECT_EQ(m_.middle->state().inspect().cache.size(), 1u);
  ComPtr<IPCatEntry> found;
  // Kept was cached before the change, so the new description shows that a refresh also updates
  // entries already held, not just adds and drops them.
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(kept).get(), found.put()));
  ASSERT_TRUE(found);
  Bstr description;
  ASSERT_HR_OK(found->get_Description(description.put()));
  EXPECT_EQ(description.utf8(), "described");
  found = nullptr;
  ASSERT_HR_OK(m_.middle->GetEntryByID(uid_of(gone).get(), found.put()));
  EXPECT_FALSE(found);
}

// ---------------------------------------------------------------- schema

TEST_P(CatalogManagerTest, CompareAndUpgradeTheToolVersion) {
  ICDBToolVersionManager* registry = environment()->registry();
  ComPtr<IUID> tool;
  ASSERT_HR_OK(drav::cdb::uid_of_guid(CLSID_TestManager2, tool));
  // The first row is the current version. The order is not a plain comparison of the first number:
  // versions that start with 92 count as older than 9.3, while 10.0 is newer. With the first three
  // numbers equal the fourth decides, so 1000 is older than 1398.
  struct Case {
    tagCDBVersionData recorded;
    cdbVOCompare expected;
  } cases[] = {{{9, 3, 0, 1398}, cdbVOCEqual},
               {{92, 640, 2, 0}, cdbVOCOlder},
               {{92, 640, 3, 0}, cdbVOCOlder},
               {{9, 3, 0, 1000}, cdbVOCOlder},
               {{10, 0, 0, 0}, cdbVOCNewer}};
  for (const Case& c : cases) {
    ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_TestManager2, registry, c.recorded));
    // An arbitrary start value, to show that Compare does not write the count. The pointer may
    // also be null, as in the calls below.
    UINT count = 41;
    cdbVOCompare result = cdbVOCEqual;
    ASSERT_HR_OK(m_.middle->Compare(workspace(), registry, VARIANT_TRUE, &count, &result));
    EXPECT_EQ(result, c.expected) << c.recorded.Major << "." << c.recorded.Minor;
    EXPECT_EQ(count, 41u) << "the count is left as it was";
  }
  cdbVOCompare result = cdbVOCEqual;
  // Compare reports its null arguments as DISP_E_EXCEPTION, while Upgrade at the end of this test
  // reports a null output as E_POINTER.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, m_.middle->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, &result),
                    u"Input tool version manager is Null");
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, m_.middle->Compare(workspace(), registry, VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null");

  cdbUpgradeError error = cdbUENone;
  ASSERT_HR_OK(m_.middle->Upgrade(workspace(), registry, VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  EXPECT_EQ(m_.middle->upgrade_steps, 0) << "a newer table is left alone";
  ASSERT_HR_OK(drav::cdb::WriteOwnToolVersion(CLSID_TestManager2, registry, {92, 640, 2, 0}));
  ComPtr<ITrackCancel> cancel;
  ASSERT_HR_OK(orvane::system::create_track_cancel(cancel.put()));
  ComPtr<IStepProgressor> progressor;
  ASSERT_HR_OK(orvane::system::create_step_progressor(progressor.put()));
  // The progressor travels inside the cancel tracker and has to be attached before Upgrade runs;
  // its message is read back afterwards.
  cancel->putref_Progressor(progressor.get());
  ASSERT_HR_OK(m_.middle->Upgrade(workspace(), registry, VARIANT_FALSE, cancel.get(), &error));
  EXPECT_EQ(m_.middle->upgrade_steps, 1);
  Bstr message;
  progressor->get_Message(message.put());
  EXPECT_EQ(message.utf8(), "Upgrading PCatSolution table") << "the level's text";
  ASSERT_HR_OK(m_.middle->Compare(workspace(), registry, VARIANT_TRUE, nullptr, &result));
  EXPECT_EQ(result, cdbVOCEqual) << "the current version is recorded";
  EXPECT_ERROR_INFO(E_POINTER, m_.middle->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.TestManager", ICDBUpgrade::iid);
}

}  // namespace
}  // namespace drav::catalog::testing
