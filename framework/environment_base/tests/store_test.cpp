// A domain environment's Store over several managers in one edit
// operation: when a later step fails and the operation is undone, the
// managers stored before it (and the tool-version registry that recorded
// their stamps) have their work pending again, and the next Store writes
// all of it.
#include <algorithm>

#include "drav/cdb/testing/manager_fixture.h"
#include "drav/environment_base/CDBEnvironmentImpl.h"
#include "drav/environment_base/manager_collection.h"

namespace drav::cdb::testing {
namespace {

using gdbt::Call;
using gdbt::FaultPlan;

class EnvironmentStore : public OnBothBackends<LibraryFixture> {
 protected:
  void TearDown() override {
    if (env_) env_->Shutdown();
    env_ = nullptr;
    LibraryFixture::TearDown();
  }
  ComPtr<ICDBNamedObject> create(CSampleItemManager* m, const char* name) {
    ComPtr<ICDBNamedObject> item;
    EXPECT_HR_OK(m->CreateItem(Bstr(name), Bstr(u""), item.put()));
    return item;
  }
  std::vector<std::string> table_state(const char* table) {
    std::vector<std::string> out;
    for (auto& row : sql_rows(table, "NAME, DESCRIPTION")) out.push_back(row[0] + "=" + row[1]);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string recorded_stamp() {
    auto rows = sql_rows("CKB_TOOLVERSION", "CLSID, TOOLLASTMOD");
    const std::string tool = orvane::com::to_utf8(guid_text(CLSID_SampleItemManager));
    for (auto& row : rows)
      if (row[0] == tool) return row[1];
    return "<none>";
  }
  static std::string kept_stamp(CSampleItemManager* m) {
    Bstr stamp;
    m->get_LastMod(stamp.put());
    return stamp.utf8();
  }

  ComPtr<TestEnvironment> env_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(EnvironmentStore);

TEST_P(EnvironmentStore, AnUndoneStoreLeavesEveryManagersWorkPending) {
  struct Case {
    const char* label;
    Call call;
    int nth;
  };
  // The second manager's insert fails (the first manager and the registry
  // have committed by then); the first manager's changed row cannot be
  // stored; its row is stored and its stamp's record fails after it; or
  // everything commits and the save fails.
  const Case cases[] = {{"second manager fails", Call::insert, 2},
                        {"a changed row fails", Call::store, 1},
                        {"the record after a stored row fails", Call::store, 2},
                        {"save fails", Call::stop_editing, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sql_exec("DELETE FROM CKB_SAMPLE");
    sql_exec("DELETE FROM CKB_SAMPLEFC");
    auto plan = std::make_shared<FaultPlan>();
    if (env_) env_->Shutdown();
    env_ = faulty(plan);
    register_tool(CLSID_SampleItemManager, env_.get());
    auto a = sample_manager(env_.get());
    auto b = sample_manager(env_.get(), u"CKB_SAMPLEFC");
    ComPtr<ICDBNamedObject> edited = create(a.get(), "edited"), doomed = create(a.get(), "doomed");
    ASSERT_HR_OK(a->Store());
    const std::string stamp_before = kept_stamp(a.get());
    ASSERT_EQ(stamp_before, recorded_stamp());

    advance(60);
    create(a.get(), "a-new");
    ASSERT_HR_OK(edited->put_Description(Bstr(u"after")));
    ASSERT_HR_OK(a->Delete(doomed.get()));
    create(b.get(), "b-new");
    ComPtr<IProductManagerCollection> managers;
    ASSERT_HR_OK(drav::environments::CreateProductManagerCollection(nullptr, IProductManagerCollection::iid,
                                                                    managers.put_void()));
    managers->Add(a.get());
    managers->Add(b.get());

    plan->fail(c.call, E_FAIL, c.nth);
    EXPECT_HR(E_FAIL, drav::environments::store_managers(env_.get(), managers.get()));
    EXPECT_EQ((std::vector<std::string>{"doomed=", "edited="}), table_state("CKB_SAMPLE"));
    EXPECT_TRUE(table_state("CKB_SAMPLEFC").empty());
    EXPECT_EQ(stamp_before, recorded_stamp());
    // In memory everything is pending again, as before the Store.
    EXPECT_EQ(1u, a->core().inspect().created.size());
    EXPECT_EQ(1u, a->core().inspect().changed.count(key_of(edited.get())));
    EXPECT_EQ(1u, a->core().inspect().deleted.count(key_of(doomed.get())));
    EXPECT_EQ(1u, b->core().inspect().created.size());
    EXPECT_EQ(stamp_before, kept_stamp(a.get()));
    ComPtr<IUID> id;
    doomed->get_ID(id.put());
    ComPtr<ICDBObject> found;
    EXPECT_HR(S_FALSE, a->GetCachedObject(id.get(), found.put())) << "still marked deleted";

    // The next Store writes all of it, the stamp with it.
    plan->clear();
    advance(60);
    ASSERT_HR_OK(drav::environments::store_managers(env_.get(), managers.get()));
    EXPECT_EQ((std::vector<std::string>{"a-new=", "edited=after"}), table_state("CKB_SAMPLE"));
    EXPECT_EQ((std::vector<std::string>{"b-new="}), table_state("CKB_SAMPLEFC"));
    EXPECT_FALSE(a->core().pending());
    EXPECT_FALSE(b->core().pending());
    EXPECT_NE(stamp_before, recorded_stamp());
    EXPECT_EQ(kept_stamp(a.get()), recorded_stamp());
  }
}

}  // namespace
}  // namespace drav::cdb::testing
