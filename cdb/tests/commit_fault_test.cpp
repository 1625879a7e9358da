// The commit under injected failures: its retry paths (0x800415A0,
// 0x80041202 with load-only mode, 0x80041105 with a reconcile), a failure
// at every step of a commit, and the pending work that must survive them.
#include <algorithm>

#include "drav/cdb/testing/manager_fixture.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb::testing {
namespace {

using gdbt::Call;
using gdbt::FaultPlan;

constexpr HRESULT kInsertRefused = DRAV_HR(0x800415A0);
constexpr HRESULT kNeedsLoadOnly = DRAV_HR(0x80041202);
constexpr HRESULT kVersionRedefined = DRAV_HR(0x80041105);

// A named object of a kind that takes its stored row only from a search
// after the commit (it has no ICDBStoredObjectAdmin).
class ForeignItem final : public CCDBNamedObjectImpl<ForeignItem, ICDBNamedObject, CLSID_SampleItem> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.ForeignItem";

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == ICDBStoredObjectAdmin::iid) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return CCDBNamedObjectImpl::QueryInterface(riid, ppv);
  }

 private:
  ~ForeignItem() override = default;
};

class CommitFaultTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    plan_ = std::make_shared<FaultPlan>();
  }
  void TearDown() override {
    if (env_) env_->Shutdown();
    env_ = nullptr;
    LibraryFixture::TearDown();
  }

  // A manager over the fault-injecting workspace.
  ComPtr<CSampleItemManager> faulty_manager(std::u16string_view table = u"CKB_SAMPLE",
                                            std::shared_ptr<VersionLog> versions = {}) {
    if (env_) env_->Shutdown();
    env_ = faulty(plan_, std::move(versions));
    return sample_manager(env_.get(), table);
  }
  ComPtr<ICDBNamedObject> create(CSampleItemManager* m, const char* name) {
    ComPtr<ICDBNamedObject> item;
    EXPECT_HR_OK(m->CreateItem(Bstr(name), Bstr(u""), item.put()));
    return item;
  }
  // NAME and DESCRIPTION of every row, sorted.
  std::vector<std::string> table_state(const char* table = "CKB_SAMPLE") {
    std::vector<std::string> out;
    for (auto& row : sql_rows(table, "NAME, DESCRIPTION")) out.push_back(row[0] + "=" + row[1]);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::u16string name_of(ICDBObject* o) {
    ComPtr<ICDBNamedObject> n{ComPtr<ICDBObject>(o)};
    Bstr name;
    n->get_Name(name.put());
    return name.str();
  }

  std::shared_ptr<FaultPlan> plan_;
  ComPtr<TestEnvironment> env_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(CommitFaultTest);

TEST_P(CommitFaultTest, RefusedInsertKeepsItsObjectPending) {
  auto m = faulty_manager();
  // One row to delete in the same commit: the retry must delete it too.
  // One row to delete and one to change in the same commit: the retry must
  // write both too.
  ComPtr<ICDBNamedObject> doomed = create(m.get(), "doomed");
  ComPtr<ICDBNamedObject> edited = create(m.get(), "edited");
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(m->Delete(doomed.get()));
  ASSERT_HR_OK(edited->put_Description(Bstr(u"after")));
  ComPtr<ICDBNamedObject> items[] = {create(m.get(), "a"), create(m.get(), "b"), create(m.get(), "c")};
  plan_->fail(Call::insert, kInsertRefused, 2);  // the second insert of the next run
  EXPECT_HR(kInsertRefused, m->Store());

  auto state = table_state();
  EXPECT_EQ(state.size(), 3u) << "the other two new objects are stored";
  EXPECT_EQ(std::count(state.begin(), state.end(), "edited=after"), 1) << "the change went out with the retry";
  EXPECT_EQ(std::count(state.begin(), state.end(), "doomed="), 0) << "the deletion went out with the retry";
  // The refused object is still cached and still pending, not lost.
  ASSERT_EQ(m->core().inspect().created.size(), 1u);
  const std::u16string refused = m->core().inspect().created.begin()->first;
  ASSERT_EQ(m->core().inspect().cache.count(refused), 1u);
  const std::u16string refused_name = name_of(m->core().inspect().cache.at(refused).get());
  EXPECT_EQ(std::count(state.begin(), state.end(), orvane::com::to_utf8(refused_name) + "="), 0);
  // The next commit stores it.
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(table_state(), (std::vector<std::string>{"a=", "b=", "c=", "edited=after"}));
  EXPECT_FALSE(m->core().pending());
}

TEST_P(CommitFaultTest, LoadOnlyRetryOnAFeatureClass) {
  auto m = faulty_manager(u"CKB_SAMPLEFC");
  create(m.get(), "p1");
  create(m.get(), "p2");
  plan_->fail(Call::insert, kNeedsLoadOnly, 1);
  ASSERT_HR(S_OK, m->Store());
  EXPECT_EQ(table_state("CKB_SAMPLEFC"), (std::vector<std::string>{"p1=", "p2="}));
  EXPECT_FALSE(m->core().pending());
  // Load-only mode is off and the exclusive lock given back: another
  // connection can take its own lock again.
  ComPtr<IFeatureClassLoad> load(ComPtr<ITable>(m->core().table()));
  ASSERT_TRUE(load);
  VARIANT_BOOL on = VARIANT_TRUE;
  load->get_LoadOnlyMode(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  ComPtr<TestEnvironment> second = second_connection();
  ComPtr<ITable> other;
  ASSERT_HR_OK(second->OpenTable(Bstr(u"CKB_SAMPLEFC"), other.put()));
  ComPtr<ISchemaLock> lock(other);
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, lock->ChangeSchemaLock(halvexSchemaLockExclusive))
      << "the first connection holds its shared lock again, not an exclusive one";
  second->Shutdown();
}

TEST_P(CommitFaultTest, LoadOnlyFailureOnAPlainTableKeepsEverythingPending) {
  auto m = faulty_manager();
  create(m.get(), "x");
  plan_->fail(Call::insert, kNeedsLoadOnly, 1);
  EXPECT_HR(kNeedsLoadOnly, m->Store());
  EXPECT_TRUE(table_state().empty());
  EXPECT_EQ(m->core().inspect().created.size(), 1u);
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(table_state(), std::vector<std::string>{"x="});
}

TEST_P(CommitFaultTest, RedefinedVersionIsReconciledAndSavedAgain) {
  auto versions = std::make_shared<VersionLog>();
  auto m = faulty_manager(u"CKB_SAMPLE", versions);
  create(m.get(), "v");
  plan_->fail(Call::stop_editing, kVersionRedefined, 1);
  ASSERT_HR(S_OK, m->Store());
  EXPECT_EQ(versions->reconciles, 1);
  EXPECT_EQ(versions->last_version, u"SDE.DEFAULT");
  EXPECT_EQ(table_state(), std::vector<std::string>{"v="});

  // A workspace that is no version cannot be reconciled: the commit fails
  // and keeps its work.
  auto plain = faulty_manager();
  create(plain.get(), "w");
  plan_->fail(Call::stop_editing, kVersionRedefined, 1);
  EXPECT_HR(E_POINTER, plain->Store());
  EXPECT_EQ(table_state(), std::vector<std::string>{"v="});
  EXPECT_EQ(plain->core().inspect().created.size(), 1u);
}

TEST_P(CommitFaultTest, InsertWithoutObjectIdFailsInsteadOfBindingToAnotherRow) {
  // A row that a wrong read-back would bind the new object to.
  auto m = sample_manager();
  create(m.get(), "first");
  ASSERT_HR_OK(m->Store());
  environment()->table_hook = [](ComPtr<ITable> t) { return table_without_insert_ids(t); };
  auto broken = sample_manager();
  ComPtr<ICDBNamedObject> item = create(broken.get(), "second");  // opens its table
  environment()->table_hook = nullptr;
  EXPECT_HR(E_UNEXPECTED, broken->Store());
  EXPECT_EQ(table_state(), std::vector<std::string>{"first="}) << "nothing of the failed commit was saved";
  EXPECT_EQ(broken->core().inspect().created.size(), 1u);
  Bstr name;
  item->get_Name(name.put());
  EXPECT_EQ(name.utf8(), "second");
}

// Fails each kind of call a commit makes, at each of its occurrences, and
// checks after every failure that the table and the manager agree: either
// nothing was written and all of it is still pending, or everything was
// written and nothing is (a failure after the save, in the stamp). Then the
// same manager commits again without faults and the table holds the work.
TEST_P(CommitFaultTest, FailureAtEveryStepLosesNothing) {
  const Call calls[] = {Call::start_editing, Call::start_operation, Call::delete_rows, Call::store,
                        Call::insert,        Call::flush,           Call::stop_operation, Call::stop_editing};
  const std::vector<std::string> before = {"changed=old", "deleted="};
  const std::vector<std::string> after = {"changed=new", "new1=", "new2="};
  register_tool(CLSID_SampleItemManager);
  int failures = 0;
  for (Call call : calls) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << gdbt::call_name(call) << " #" << nth);
      plan_->clear();
      sql_exec("DELETE FROM CKB_SAMPLE");
      {
        auto setup = sample_manager();
        ComPtr<ICDBNamedObject> c, d;
        ASSERT_HR_OK(setup->CreateItem(Bstr(u"changed"), Bstr(u"old"), c.put()));
        ASSERT_HR_OK(setup->CreateItem(Bstr(u"deleted"), Bstr(u""), d.put()));
        ASSERT_HR_OK(setup->Store());
      }
      ASSERT_EQ(table_state(), before);

      auto m = faulty_manager();
      register_tool(CLSID_SampleItemManager, env_.get());
      ASSERT_HR_OK(m->LoadAll());
      std::vector<ComPtr<ICDBNamedObject>> items;
      ASSERT_HR_OK(m->GetAll(items));
      for (auto& item : items) {
        const std::u16string n = name_of(item.get());
        if (n == u"changed") {
          ASSERT_HR_OK(item->put_Description(Bstr(u"new")));
        }
        if (n == u"deleted") {
          ASSERT_HR_OK(m->Delete(item.get()));
        }
      }
      create(m.get(), "new1");
      create(m.get(), "new2");

      const int seen_before = plan_->seen(call);
      plan_->fail(call, E_FAIL, nth);
      const HRESULT hr = m->Store();
      const bool fired = plan_->seen(call) - seen_before >= nth;
      plan_->clear();
      if (!fired) {
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(table_state(), after);
        break;
      }
      ++failures;
      EXPECT_TRUE(FAILED(hr));
      const auto state = table_state();
      if (state == before) {
        EXPECT_TRUE(m->core().pending()) << "nothing was written, so all of it is still pending";
        EXPECT_EQ(m->core().inspect().deleted.size(), 1u);
        EXPECT_EQ(m->core().inspect().changed.size(), 1u);
        EXPECT_EQ(m->core().inspect().created.size(), 2u);
        EXPECT_EQ(m->core().inspect().cache.size(), 4u) << "the deleted object is kept until its deletion is saved";
      } else {
        EXPECT_EQ(state, after);
        EXPECT_FALSE(m->core().pending()) << "what was saved is no longer pending";
      }
      // Without faults the same manager finishes the work.
      ASSERT_HR_OK(m->Store());
      EXPECT_EQ(table_state(), after);
      EXPECT_FALSE(m->core().pending());
    }
  }
  EXPECT_GE(failures, 8);
}

// Fails each read of rows a commit of new objects makes. Where the rows
// were saved already (reading them back for an object that has no
// ICDBStoredObjectAdmin), the commit reports the failure, but the new
// objects are no longer pending: the next commit inserts none of them again.
TEST_P(CommitFaultTest, FailedReadBackLeavesNoNewObjectPending) {
  const std::vector<std::string> stored = {"foreign=", "own="};
  int after_save = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(::testing::Message() << "fetch #" << nth);
    plan_->clear();
    sql_exec("DELETE FROM CKB_SAMPLE");
    auto m = faulty_manager();
    create(m.get(), "own");
    ComPtr<IRowBuffer> row;
    ASSERT_HR_OK(m->core().table()->CreateRowBuffer(row.put()));
    ComPtr<ForeignItem> foreign = orvane::com::make_object<ForeignItem>();
    ASSERT_HR_OK(foreign->InitNewNamed(Bstr(u"foreign"), Bstr(u""), m.get(), m->core().environment(), row.get()));
    ASSERT_EQ(m->core().inspect().created.size(), 2u);
    const int seen_before = plan_->seen(Call::fetch);
    plan_->fail(Call::fetch, E_FAIL, nth);
    const HRESULT hr = m->Store();
    const bool fired = plan_->seen(Call::fetch) - seen_before >= nth;
    plan_->clear();
    if (!fired) break;
    if (FAILED(hr) && table_state() == stored) {
      ++after_save;
      EXPECT_FALSE(m->core().pending()) << "what was saved is no longer pending";
    }
    ASSERT_HR_OK(m->Store());
    EXPECT_EQ(table_state(), stored) << "nothing is inserted twice";
  }
  EXPECT_GE(after_save, 1) << "a read failed after the save";
}

TEST_P(CommitFaultTest, FailedDeletionStaysPendingAcrossRepeatedCommits) {
  auto m = faulty_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "gone");
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(m->Delete(item.get()));
  plan_->fail(Call::delete_rows, E_FAIL, 1, FaultPlan::always);
  EXPECT_HR(E_FAIL, m->Store());
  EXPECT_HR(E_FAIL, m->Store()) << "a repeated commit does not report the lost deletion as done";
  EXPECT_EQ(table_state(), std::vector<std::string>{"gone="});
  plan_->clear();
  ASSERT_HR_OK(m->Store());
  EXPECT_TRUE(table_state().empty());
}

TEST_P(CommitFaultTest, InsideAnOpenEditOperationNothingIsStartedOrStopped) {
  auto m = faulty_manager();
  create(m.get(), "x");
  ComPtr<IWorkspace> ws;
  env_->get_Workspace(ws.put());
  ComPtr<IWorkspaceEdit> edit(ws);
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  const int starts = plan_->seen(Call::start_editing) + plan_->seen(Call::start_operation);
  plan_->fail(Call::insert, E_FAIL, 1);
  EXPECT_HR(E_FAIL, m->Commit());
  VARIANT_BOOL in_operation = VARIANT_FALSE;
  edit->IsInEditOperation(&in_operation);
  EXPECT_EQ(in_operation, VARIANT_TRUE) << "the caller's operation is the caller's to end";
  ASSERT_HR_OK(m->Commit());
  EXPECT_EQ(plan_->seen(Call::start_editing) + plan_->seen(Call::start_operation), starts);
  ASSERT_HR_OK(edit->StopEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_TRUE));
  EXPECT_EQ(table_state(), std::vector<std::string>{"x="});
}

}  // namespace
}  // namespace drav::cdb::testing
