// Relationship managers: links between the objects of two managers, kept
// in the shared table CKB_RELMANAGER and looked up in memory.
#include "drav/cdb/testing/manager_fixture.h"

namespace drav::cdb::testing {
namespace {

// Tests a link manager that uses one item manager for both its origins and its destinations. The
// fixture stores four items, reached as o(0) to o(3), and builds links_ over them with no links
// yet. Tests create links, then ask for them by origin, by destination or by pair, before and
// after store, delete, cancel and clear. A second manager on another connection shows what really
// reached the table.
class RelationshipManagerTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the item manager is used.
    if (IsSkipped() || HasFatalFailure()) return;
    items_ = sample_manager();
    for (const char* n : {"o1", "o2", "d1", "d2"}) {
      ComPtr<ICDBNamedObject> item;
      ASSERT_HR_OK(items_->CreateItem(Bstr(n), Bstr(u""), item.put()));
      objects_.push_back(item);
    }
    ASSERT_HR_OK(items_->Store());
    links_ = links(environment());
  }
  void TearDown() override {
    // The link manager is let go before the item manager it was initialized with, and both before
    // the base class takes the environment down.
    links_ = nullptr;
    items_ = nullptr;
    objects_.clear();
    LibraryFixture::TearDown();
  }
  ComPtr<CSampleLinkManager> links(TestEnvironment* env) {
    ComPtr<CSampleLinkManager> m = orvane::com::make_object<CSampleLinkManager>();
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_HR_OK(m->InitializeWithManagers(items_.get(), items_.get(), env));
    return m;
  }
  ICDBObject* o(int i) { return objects_[static_cast<std::size_t>(i)].get(); }
  static LONG count(ICDBRelationshipCollection* c) {
    // Starts at -1 so that a get_Count that fails without writing cannot pass for an empty
    // collection.
    LONG n = -1;
    c->get_Count(&n);
    return n;
  }

  ComPtr<CSampleItemManager> items_;
  std::vector<ComPtr<ICDBNamedObject>> objects_;
  ComPtr<CSampleLinkManager> links_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(RelationshipManagerTest);

TEST_P(RelationshipManagerTest, EmptyTableGivesEmptyAnswers) {
  ComPtr<ICDBRelationshipCollection> found;
  ASSERT_HR_OK(links_->ByOrigin(o(0), found.put()));
  EXPECT_EQ(count(found.get()), 0);
  ComPtr<ICDBRelationship> link;
  // S_FALSE is a success code, so a plain success check would not tell "no such link" from a found
  // one.
  ASSERT_HR(S_FALSE, links_->GetRelationshipByOriginAndDestination(o(0), o(2), link.put()));
  EXPECT_FALSE(link);
}

TEST_P(RelationshipManagerTest, LinksAreStoredAndOnlyOwnRowsReloaded) {
  ComPtr<ICDBRelationship> a, b, c;
  ASSERT_HR_OK(links_->Create(o(0), o(2), a.put()));
  ASSERT_HR_OK(links_->Create(o(0), o(3), b.put()));
  ASSERT_HR_OK(links_->Create(o(1), o(2), c.put()));
  ASSERT_HR_OK(links_->Store());
  // A row of another relationship manager in the same table.
  sql_exec("INSERT INTO CKB_RELMANAGER (GFID, TOOLID, ORIGINID, DESTINATIONID) VALUES "
           "('{99999999-0000-0000-0000-000000000000}', '{00000000-1111-2222-3333-444444444444}', '" +
           orvane::com::to_utf8(key_of(o(0))) + "', '" + orvane::com::to_utf8(key_of(o(2))) + "')");
  auto rows = sql_rows("CKB_RELMANAGER", "TOOLID");
  // Three links of this manager plus the row inserted by hand.
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], orvane::com::to_utf8(guid_text(CLSID_SampleLinkManager)));

  // A fresh manager on its own connection holds none of the links created above, so its answers
  // must come from the stored rows.
  ComPtr<TestEnvironment> env = second_connection();
  ComPtr<CSampleLinkManager> again = links(env.get());
  ComPtr<ICDBRelationshipCollection> found;
  ASSERT_HR_OK(again->ByOrigin(o(0), found.put()));
  // Links a and b start at o(0); below, a and c end at o(2), which also gives two.
  EXPECT_EQ(count(found.get()), 2);
  ASSERT_HR_OK(again->ByDestination(o(2), found.put()));
  EXPECT_EQ(count(found.get()), 2);
  ASSERT_HR_OK(again->All(found.put()));
  EXPECT_EQ(count(found.get()), 3) << "the foreign row is not loaded";
  ComPtr<ICDBRelationship> pair;
  ASSERT_HR(S_OK, again->GetRelationshipByOriginAndDestination(o(1), o(2), pair.put()));
  // Compared by key, since the second manager has built its own object for the same row.
  EXPECT_EQ(key_of(pair.get()), key_of(c.get()));
  // The manager is released while its environment is still up.
  again = nullptr;
  env->Shutdown();
}

TEST_P(RelationshipManagerTest, PairLookupTakesTheFirstLiveLink) {
  ComPtr<ICDBRelationship> first, second;
  ASSERT_HR_OK(links_->Create(o(0), o(2), first.put()));
  ASSERT_HR_OK(links_->Create(o(0), o(2), second.put()));
  ComPtr<ICDBRelationship> pair;
  ASSERT_HR(S_OK, links_->GetRelationshipByOriginAndDestination(o(0), o(2), pair.put()));
  // Two links may join the same pair. Here the pointers are compared: the lookup returns the very
  // object that Create handed out.
  EXPECT_EQ(pair.get(), first.get());
  // A deleted link, not yet committed, is found by no lookup.
  ASSERT_HR_OK(links_->Delete(first.get()));
  ASSERT_HR(S_OK, links_->GetRelationshipByOriginAndDestination(o(0), o(2), pair.put()));
  EXPECT_EQ(pair.get(), second.get());
  ASSERT_HR_OK(links_->Delete(second.get()));
  EXPECT_HR(S_FALSE, links_->GetRelationshipByOriginAndDestination(o(0), o(2), pair.put()));
  ComPtr<ICDBRelationshipCollection> found;
  ASSERT_HR_OK(links_->ByOrigin(o(0), found.put()));
  EXPECT_EQ(count(found.get()), 0);
}

TEST_P(RelationshipManagerTest, IndexesFollowCancelAndClear) {
  ComPtr<ICDBRelationship> kept, dropped;
  ASSERT_HR_OK(links_->Create(o(0), o(2), kept.put()));
  ASSERT_HR_OK(links_->Store());
  ASSERT_HR_OK(links_->Create(o(0), o(3), dropped.put()));
  ASSERT_HR_OK(links_->Delete(kept.get()));
  // One Cancel covers both pending changes: the creation of dropped and the deletion of kept,
  // which is already a stored row.
  ASSERT_HR_OK(links_->Cancel());
  ComPtr<ICDBRelationshipCollection> found;
  ASSERT_HR_OK(links_->ByOrigin(o(0), found.put()));
  ASSERT_EQ(count(found.get()), 1) << "the cancelled creation is gone, the cancelled deletion back";
  ComPtr<ICDBRelationship> only;
  found->Item(0, only.put());
  EXPECT_EQ(only.get(), kept.get());
  ASSERT_HR_OK(links_->Clear());
  ASSERT_HR_OK(links_->ByOrigin(o(0), found.put()));
  EXPECT_EQ(count(found.get()), 1) << "after a clear the next call indexes the cached links again";
}

TEST_P(RelationshipManagerTest, ArgumentErrors) {
  ComPtr<ICDBRelationship> link;
  EXPECT_HR(E_POINTER, links_->GetRelationshipByOriginAndDestination(nullptr, o(2), link.put()));
  EXPECT_EQ(error_text(), "Input ICDBObject (origin object) is NULL");
  EXPECT_HR(E_POINTER, links_->GetRelationshipByOriginAndDestination(o(0), nullptr, link.put()));
  EXPECT_EQ(error_text(), "Input ICDBObject (destination object) is NULL");
  ComPtr<CSampleLinkManager> fresh = orvane::com::make_object<CSampleLinkManager>();
  // The refused call leaves the manager without an origin manager, which get_OriginManager then
  // reports as success with a null result.
  EXPECT_HR(E_POINTER, fresh->InitializeRelManager(nullptr, items_.get(), fresh.get(), environment(), nullptr));
  EXPECT_EQ(error_text(), "Input ICDBManager is NULL");
  ComPtr<ICDBManager> none;
  EXPECT_HR_OK(fresh->get_OriginManager(none.put()));
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace drav::cdb::testing
