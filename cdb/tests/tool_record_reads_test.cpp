// What a manager reads of its tool-version record: a Refresh reads the
// record's row in one query, and a commit that checks other writers' names
// reads the record for update once, at its lock (its write at the end of
// the commit comes under that same lock). Every Store of every client runs
// these, so a second read is a statement per manager per Store on a server.
// The lock comes after the commit's insertions where the manager says so.
#include "drav/cdb/testing/manager_fixture.h"

namespace drav::cdb::testing {
namespace {

DRAV_ON_BOTH_BACKENDS(ToolRecordReads, LibraryFixture);

TEST_P(ToolRecordReads, ARefreshReadsItsRecordInOneQuery) {
  register_tool(CLSID_SampleItemManager);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  auto m = sample_manager(env.get());
  ComPtr<ICDBNamedObject> item;
  ASSERT_HR_OK(m->CreateItem(Bstr("a"), Bstr(""), item.put()));
  ASSERT_HR_OK(m->Store());
  // Another writer's change, so that the reads must be fresh ones.
  ComPtr<TestEnvironment> other_env = second_connection();
  auto theirs = sample_manager(other_env.get());
  ComPtr<ICDBNamedObject> other;
  ASSERT_HR_OK(theirs->CreateItem(Bstr("b"), Bstr(""), other.put()));
  ASSERT_HR_OK(theirs->Store());

  // The first Refresh sees the other writer's stamp and reloads; the
  // second has nothing new to see and reads the record alone: its row and
  // the end of its query.
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  const int before = plan->seen(gdbt::Call::fetch);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  EXPECT_EQ(plan->seen(gdbt::Call::fetch) - before, 2);
  theirs = nullptr;
  other_env->Shutdown();
}

TEST_P(ToolRecordReads, ACommitThatChecksNamesReadsItsRecordForUpdateOnce) {
  register_tool(CLSID_SampleItemManager);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  auto m = sample_manager(env.get());
  int checks = 0;
  m->state().check_before_insertions_ = [&] {
    ++checks;
    return S_OK;
  };
  ComPtr<ICDBNamedObject> item;
  ASSERT_HR_OK(m->CreateItem(Bstr("a"), Bstr(""), item.put()));
  const int before = plan->seen(gdbt::Call::read_for_update);
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(plan->seen(gdbt::Call::read_for_update) - before, 1);
  // The record was written all the same, with a stamp the manager keeps as
  // its own: the next Refresh reloads nothing.
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME"), (std::vector<std::vector<std::string>>{{"a"}}));
  Bstr kept;
  ASSERT_HR_OK(m->get_LastMod(kept.put()));
  EXPECT_FALSE(kept.is_null() || kept.empty());
  const int fetches = plan->seen(gdbt::Call::fetch);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  EXPECT_EQ(plan->seen(gdbt::Call::fetch) - fetches, 2);
}

// A manager whose new objects are rows alone inserts them before it locks
// its record: the lock is held for the check of other writers' names, the
// record's write and the commit, not for the insertions as well.
TEST_P(ToolRecordReads, ACommitLocksItsRecordAfterItsInsertionsWhereTheManagerSaysSo) {
  register_tool(CLSID_SampleItemManager);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  auto m = sample_manager(env.get());
  int inserts_at_lock = -1, inserts_at_check = -1;
  plan->after(gdbt::Call::read_for_update, [&] { inserts_at_lock = plan->seen(gdbt::Call::insert); });
  m->state().check_before_insertions_ = [&] {
    inserts_at_check = plan->seen(gdbt::Call::insert);
    return S_OK;
  };
  for (bool after : {false, true}) {
    SCOPED_TRACE(after ? "after the insertions" : "before the insertions");
    m->state().check_after_insertions_ = after;
    for (const char* name : {"a", "b"}) {
      ComPtr<ICDBNamedObject> item;
      ASSERT_HR_OK(m->CreateItem(Bstr(std::string(name) + (after ? "2" : "1")), Bstr(""), item.put()));
    }
    const int before = plan->seen(gdbt::Call::insert);
    ASSERT_HR_OK(m->Store());
    EXPECT_EQ(inserts_at_lock - before, after ? 2 : 0);
    EXPECT_EQ(inserts_at_check - before, after ? 2 : 0);
  }
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME").size(), 4u);
}

}  // namespace
}  // namespace drav::cdb::testing
