// The extraction-query manager as the catalog uses it, on both backends:
// the queries of an entry, their deletion (pending until the Store, undone
// by a Cancel), a library without the table; and the PN environment that
// hands the manager out.
#include <gtest/gtest.h>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/environment_base/manager_collection.h>
#include <drav/testing/error_info.h>
#include <orvane/com/activation.h>
#include <orvane/com/connection.h>

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>

#include "drav/extraction/PNEnvironment.h"
#include "drav/extraction/PNExtractionQuery.h"

namespace drav::extraction {
namespace {

using drav::cdb::testing::LibraryFixture;
using drav::cdb::testing::OnBothBackends;
using drav::cdb::testing::TestColumn;
using orvane::com::make_object;

// An entry: an ID and nothing more.
template <typename T>
class EntryStubs : public orvane::com::ComObject<T, IPCatEntry> {
 public:
  ONDREL_STUB_IPCatEntry_ALL
};
class Entry final : public EntryStubs<Entry> {
 public:
  // Takes the ID as braced text. The pointer made here is given out by each get_ID call, so all
  // callers see the same ID.
  explicit Entry(std::u16string gfid) { drav::cdb::new_uid(gfid, id_); }
  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
  ComPtr<IUID> id_;
};

// make_table gives the first entry two queries and the second one; the third has none and stands
// for an entry without queries.
constexpr const char* kA = "{0000000A-0000-0000-0000-000000000001}";
constexpr const char* kB = "{0000000B-0000-0000-0000-000000000001}";
constexpr const char* kC = "{0000000C-0000-0000-0000-000000000001}";

class ExtractionQueryTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp. It has to be asked
    // for here, or tools would be registered in a library that was never opened.
    if (IsSkipped() || HasFatalFailure()) return;
    register_tool(CLSID_PNExtractionQueryManager);
    register_tool(CLSID_PNClassVersionQueryManager);  // its table is not made here
    register_tool(CLSID_PNCustomObjectManager);
  }
  void TearDown() override {
    // Shut down before the base takes the library away. The pointer is null in tests that never
    // call manager(), such as those of the environment.
    if (manager_) manager_->Shutdown();
    manager_ = nullptr;
    LibraryFixture::TearDown();
  }
  // Called by the tests and not by SetUp, since one of them needs a library without the table. It
  // has to come before the manager is made.
  void make_table() {
    // An ID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    drav::cdb::testing::create_stored_table(workspace(), kExtractionQueryTable.data(),
                                            {{u"QUERY", halvexFieldTypeBlob},
                                             {u"CLASSVERSIONDATASETID", halvexFieldTypeString, 38},
                                             {u"ENTRYID", halvexFieldTypeString, 38},
                                             {u"OVERRIDE", halvexFieldTypeInteger}});
    int n = 0;
    for (const char* entry : {kA, kA, kB}) {
      char gfid[64];
      // The running number gives each row an ID of its own, also the two rows of the same entry.
      std::snprintf(gfid, sizeof gfid, "{00000000-EEEE-0000-0000-%012d}", ++n);
      // QUERY is left out and so stays null, which the test of the statement relies on.
      sql_exec(std::string("INSERT INTO PN_EXTRACTIONQUERY (GFID, ENTRYID, OVERRIDE) VALUES ('") + gfid + "', '" +
               entry + "', 0)");
    }
  }
  // Each call makes a new manager, and TearDown shuts down only the latest. A second call gives
  // one that knows nothing of the first one's pending changes and has to read what is stored.
  ComPtr<IPNExtractionQueryManager> manager() {
    ComPtr<IPNExtractionQueryManager> m;
    // gtest's fatal assertions work only in functions that return void, hence the EXPECT form
    // here.
    EXPECT_HR_OK(CreatePNExtractionQueryManager(nullptr, IPNExtractionQueryManager::iid, m.put_void()));
    EXPECT_HR_OK(m->Initialize(environment()));
    manager_ = m;
    return m;
  }
  static ComPtr<IPCatEntry> entry(const char* gfid) {
    // The IDs are plain ASCII, so widening them character by character is enough.
    std::string text(gfid);
    return ComPtr<IPCatEntry>(make_object<Entry>(std::u16string(text.begin(), text.end())).get());
  }
  static LONG count_of(IPNExtractionQueryCollection* c) {
    // Stays -1 for a null collection, so that no collection is not mistaken for an empty one.
    LONG n = -1;
    if (c) c->get_Count(&n);
    return n;
  }
  LONG queries_of(IPNExtractionQueryManager* m, const char* gfid) {
    ComPtr<IPNExtractionQueryCollection> found;
    EXPECT_HR(S_OK, m->GetExtractionQueriesByEntry(entry(gfid).get(), found.put()));
    return count_of(found.get());
  }
  // Counts the rows in the database itself, past the manager, and so shows whether a deletion has
  // been written.
  std::size_t rows() { return sql_rows("PN_EXTRACTIONQUERY", "GFID").size(); }

  ComPtr<IPNExtractionQueryManager> manager_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ExtractionQueryTest);

TEST_P(ExtractionQueryTest, QueriesOfAnEntry) {
  make_table();
  auto m = manager();
  // An entry without queries gives S_OK and an empty collection, not a failure.
  const std::pair<const char*, LONG> cases[] = {{kA, 2}, {kB, 1}, {kC, 0}};
  for (auto [gfid, expected] : cases) EXPECT_EQ(queries_of(m.get(), gfid), expected) << gfid;
  ComPtr<IPNExtractionQueryCollection> found;
  ASSERT_HR_OK(m->GetExtractionQueriesByEntry(entry(kB).get(), found.put()));
  ComPtr<IPNExtractionQuery> query;
  ASSERT_HR_OK(found->Item(0, query.put()));
  // Starts as true, so the false below must have come from the row's 0.
  VARIANT_BOOL kept = VARIANT_TRUE;
  ASSERT_HR_OK(query->get_Override(&kept));
  EXPECT_EQ(kept, VARIANT_FALSE);
  ComPtr<IDRAVSQLStatement> statement;
  // The call succeeds although there is nothing to give out; callers have to check the pointer.
  EXPECT_HR(S_OK, query->get_SQLStatement(statement.put()));
  EXPECT_FALSE(statement) << "a null QUERY holds no statement";
}

TEST_P(ExtractionQueryTest, DeletionsWaitForTheStore) {
  make_table();
  auto m = manager();
  ASSERT_HR_OK(m->DeleteExtractionQueriesByEntry(entry(kA).get()));
  EXPECT_EQ(queries_of(m.get(), kA), 0) << "gone from the lookups at once";
  EXPECT_EQ(rows(), 3u) << "nothing written before the Store";
  ASSERT_HR_OK(m->Cancel());
  EXPECT_EQ(queries_of(m.get(), kA), 2) << "a Cancel brings them back";
  // The Cancel dropped the first deletion, so it has to be made again for the Store to write it.
  ASSERT_HR_OK(m->DeleteExtractionQueriesByEntry(entry(kA).get()));
  ASSERT_HR_OK(m->Store());
  // Of the three rows the two of the deleted entry are gone.
  EXPECT_EQ(rows(), 1u);
  // A new manager is asked, so the answer comes from the stored table and not from what the first
  // one holds.
  EXPECT_EQ(queries_of(manager().get(), kB), 1);
}

TEST_P(ExtractionQueryTest, ALibraryWithoutTheTableHasNoQueries) {
  auto m = manager();
  // With no table there is nothing to delete, and that counts as success.
  EXPECT_HR(S_OK, m->DeleteExtractionQueriesByEntry(entry(kA).get()));
  EXPECT_EQ(queries_of(m.get(), kA), 0);
  EXPECT_HR(S_OK, m->Store());
  // A null entry is refused even here, so the argument is checked before the table is missed.
  EXPECT_ERROR_INFO(E_POINTER, m->DeleteExtractionQueriesByEntry(nullptr), u"Input PCatEntry is NULL");
}

// Records the events of the PN environment.
class Listener final : public orvane::com::ComObject<Listener, IPNEvents> {
 public:
  std::vector<pnEventType> seen;
  HRESULT OnPNChange(pnEventType type) override {
    seen.push_back(type);
    return E_FAIL;  // a listener's failure stops nobody
  }
};

// Every listener hears each event, in the order they were advised, however
// the one before answered; with events suppressed nobody hears anything
// and the calls still succeed.
TEST_P(ExtractionQueryTest, EventsReachEveryListener) {
  // Registered first, so that the environment can create its collection by class ID.
  orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"",
                                      drav::environments::CreateProductManagerCollection);
  ComPtr<IPNEnvironment> pn;
  ASSERT_HR_OK(CreatePNEnvironment(nullptr, IPNEnvironment::iid, pn.put_void()));
  ComPtr<IConnectionPoint> point;
  ASSERT_HR_OK(ComPtr<IConnectionPointContainer>(pn)->FindConnectionPoint(IPNEvents::iid, point.put()));
  auto first = make_object<Listener>(), second = make_object<Listener>();
  DWORD cookies[2] = {};
  // The order matters: the listener advised first answers with E_FAIL, and the second shows
  // whether the event went on.
  ASSERT_HR_OK(point->Advise(static_cast<IPNEvents*>(first.get()), &cookies[0]));
  ASSERT_HR_OK(point->Advise(static_cast<IPNEvents*>(second.get()), &cookies[1]));
  ComPtr<IPNEnvironmentAdmin> admin(pn);
  ASSERT_TRUE(admin);
  // Initialize tells of the changed database, FirePermissionChanged of the permission.
  const std::vector<pnEventType> both = {pnETChangeDatabase, pnETChangedPermission};

  ASSERT_HR_OK(pn->Initialize(environment()));
  ASSERT_HR_OK(admin->FirePermissionChanged());
  EXPECT_EQ(first->seen, both);
  EXPECT_EQ(second->seen, both) << "the first listener's failure stops nobody";

  ASSERT_HR_OK(ComPtr<IDRAVSuppressEvents>(pn)->put_SuppressEvents(VARIANT_TRUE));
  EXPECT_HR(S_OK, pn->Initialize(environment()));
  EXPECT_HR(S_OK, admin->FirePermissionChanged());
  // Compared with the same two events as before: the second Initialize and the second call added
  // none.
  EXPECT_EQ(first->seen, both);
  EXPECT_EQ(second->seen, both);

  // The listeners are taken off before the environment shuts down.
  for (DWORD cookie : cookies) ASSERT_HR_OK(point->Unadvise(cookie));
  ASSERT_HR_OK(pn->Shutdown());
}

TEST_P(ExtractionQueryTest, TheEnvironmentHandsOutItsManagers) {
  make_table();
  // The environment's manager collection, as the components library serves it.
  orvane::com::register_builtin_class(CLSID_ProductManagerCollection, u"",
                                      drav::environments::CreateProductManagerCollection);
  ComPtr<IPNEnvironment> pn;
  ASSERT_HR_OK(CreatePNEnvironment(nullptr, IPNEnvironment::iid, pn.put_void()));
  auto listener = make_object<Listener>();
  ComPtr<IConnectionPointContainer> points(pn);
  ASSERT_TRUE(points);
  ComPtr<IConnectionPoint> point;
  ASSERT_HR_OK(points->FindConnectionPoint(IPNEvents::iid, point.put()));
  DWORD cookie = 0;
  // Advised before the first Initialize, so that its event is heard.
  ASSERT_HR_OK(point->Advise(static_cast<IPNEvents*>(listener.get()), &cookie));
  // The refused call must not fire either: the list below holds one event, from the Initialize
  // that worked.
  EXPECT_ERROR_INFO(E_POINTER, pn->Initialize(nullptr), u"Input IProductEnvironment is NULL");
  ASSERT_HR_OK(pn->Initialize(environment()));
  EXPECT_EQ(listener->seen, std::vector<pnEventType>{pnETChangeDatabase});
  ComPtr<IDRAVSuppressEvents> suppress(pn);
  ASSERT_HR_OK(suppress->put_SuppressEvents(VARIANT_TRUE));
  ASSERT_HR_OK(pn->Initialize(environment()));
  EXPECT_EQ(listener->seen.size(), 1u) << "no event while suppressed";

  ComPtr<IPNExtractionQueryManager> first, again;
  ASSERT_HR_OK(pn->get_PNExtractionQueryManager(first.put()));
  // The managers are made in their order whatever was asked for first.
  ComPtr<IPNExtractionExclusionManager> exclusions;
  ASSERT_HR_OK(pn->get_PNExtractionExclusionManager(exclusions.put()));
  ASSERT_HR_OK(pn->get_PNExtractionQueryManager(again.put()));
  // The same object both times, although another manager was asked for in between.
  EXPECT_EQ(first.get(), again.get());
  ComPtr<IComponent> found;
  // In lower case on purpose: the component is found whatever the case of its name.
  ASSERT_HR_OK(pn->FindComponentByName(Bstr(u"pnextractionquerymanager"), found.put()));
  // Both sides are taken as the same interface, because pointers to different interfaces of one
  // object may differ.
  EXPECT_EQ(ComPtr<IPNExtractionQueryManager>(found).get(), first.get());
  ComPtr<IProductManagerCollection> all;
  ASSERT_HR_OK(pn->get_Managers(all.put()));
  LONG n = 0;
  ASSERT_HR_OK(all->get_Count(&n));
  EXPECT_EQ(n, 5) << "the managers of this installation";
  // The expected order of creation. The list includes managers whose tables this test never made.
  const char16_t* order[] = {u"PNExtractionQueryManager", u"PNExtractionExclusionManager", u"PNCustomObjectManager",
                             u"PNClassVersionQueryManager", u"PNReplicationHistoryManager"};
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICDBManager> m;
    ASSERT_HR_OK(all->Item(i, m.put()));
    Bstr name;
    ASSERT_HR_OK(m->get_Name(name.put()));
    EXPECT_EQ(name.view(), std::u16string_view(order[i])) << "first created, first in the collection";
  }

  // The environment's Store writes the manager's pending deletions.
  ASSERT_HR_OK(first->DeleteExtractionQueriesByEntry(entry(kB).get()));
  ASSERT_HR_OK(pn->Store());
  EXPECT_EQ(rows(), 2u);

  // Starts at a value other than zero, so the 0 expected at the end must have been written by
  // Compare.
  UINT count = 9;
  cdbVOCompare compared = cdbVOCEqual;
  ComPtr<ICDBUpgrade> upgrade(pn);
  // Before the upgrade the call has only to succeed; its count is not checked, unlike that of the
  // Compare after the upgrade.
  ASSERT_HR_OK(upgrade->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &compared));
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(upgrade->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  ASSERT_HR_OK(upgrade->Compare(workspace(), environment()->registry(), VARIANT_TRUE, &count, &compared));
  EXPECT_EQ(count, 0u);
  ASSERT_HR_OK(point->Unadvise(cookie));
  ASSERT_HR_OK(pn->Shutdown());
}

}  // namespace
}  // namespace drav::extraction
