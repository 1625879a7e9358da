// Two writers' commits on a remote library at the moment one of them has
// read its tool-version record afresh and is about to write it: the other
// writer's record update waits for that commit and then sees the moved
// record, so neither keeps a stamp that hides the other's change.
#include <atomic>
#include <thread>

#include "drav/cdb/store_unit.h"
#include "drav/cdb/testing/manager_fixture.h"

namespace drav::cdb::testing {
namespace {

class ToolRecordLockTest : public LibraryFixture {
 protected:
  Backend backend() const override { return Backend::remote; }

  // Sessions of this test's database waiting for a lock.
  int waiting_sessions() const {
    auto rows = server_database_->query(
        "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE NOT l.granted AND a.datname = current_database()");
    return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
  }

  // On a thread and a connection of its own: loads the item, describes it
  // and stores. 0 when all went well.
  int describe_on_other_connection(const std::u16string& gfid, const char16_t* description) const {
    CoInitialize(nullptr);
    int status = [&] {
      ComPtr<IWorkspace> ws;
      if (FAILED(open_separate_workspace(ws.put()))) return 1;
      ComPtr<TestEnvironment> env = orvane::com::make_object<TestEnvironment>();
      if (FAILED(env->Initialize(nullptr, ws.get()))) return 2;
      ComPtr<CSampleItemManager> other = orvane::com::make_object<CSampleItemManager>();
      if (FAILED(other->Initialize(env.get()))) return 3;
      ComPtr<IUID> uid;
      if (FAILED(new_uid(gfid, uid))) return 4;
      ComPtr<ICDBNamedObject> theirs;
      if (other->GetItem(uid.get(), theirs.put()) != S_OK) return 5;
      if (FAILED(theirs->put_Description(Bstr(description)))) return 6;
      if (FAILED(other->Store())) return 7;
      env->Shutdown();
      return 0;
    }();
    CoUninitialize();
    return status;
  }
};

TEST_F(ToolRecordLockTest, AnotherWritersRecordUpdateWaitsAndSeesTheMovedRecord) {
  register_tool(CLSID_SampleItemManager);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  auto m = sample_manager(env.get());
  ComPtr<ICDBNamedObject> shared;
  ASSERT_HR_OK(m->CreateItem(Bstr("shared"), Bstr("first"), shared.put()));
  ASSERT_HR_OK(m->Store());
  Variant key;
  ComPtr<IUID> id;
  ASSERT_HR_OK(shared->get_ID(id.put()));
  ASSERT_HR_OK(id->get_Value(key.put()));
  const std::u16string gfid(orvane::com::bstr_view(key->bstrVal));

  // Between this manager's fresh read of its record and its write, the
  // other writer commits a change of the shared item on its own thread:
  // it is let go on once it waits for a lock, or once it is done.
  std::atomic<bool> other_done{false};
  std::atomic<int> other_status{-1};
  std::thread other;
  bool waited = false;
  plan->after(gdbt::Call::read_for_update, [&] {
    plan->after(gdbt::Call::read_for_update, {});
    other = std::thread([&] {
      other_status = describe_on_other_connection(gfid, u"second");
      other_done = true;
    });
    while (!other_done && !waited) {
      waited = waiting_sessions() > 0;
      std::this_thread::yield();
    }
  });
  ComPtr<ICDBNamedObject> mine;
  ASSERT_HR_OK(m->CreateItem(Bstr("mine"), Bstr("mine"), mine.put()));
  ASSERT_HR_OK(m->Store()) << error_text();
  ASSERT_TRUE(other.joinable()) << "the commit read no record for update";
  other.join();
  ASSERT_EQ(other_status, 0);
  EXPECT_TRUE(waited) << "the other writer's commit did not wait for this one's";

  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  Bstr d;
  shared->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "second");
}

// A Store that finds the record moved reloads after its commit, and the
// change mark it keeps for the next reload is taken before the commit
// locks the record: what another writer commits before the Store (found
// since the mark kept before) and between the record read and the lock
// (here: after the Store's insertion) are both found, and so is what comes
// after, by the next Refresh.
TEST_F(ToolRecordLockTest, AReloadFindsWhatOthersCommittedBeforeAndAfterItsMark) {
  register_tool(CLSID_SampleItemManager);
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> env = faulty(plan);
  auto m = sample_manager(env.get());
  ComPtr<ICDBNamedObject> a, b;
  ASSERT_HR_OK(m->CreateItem(Bstr("a"), Bstr("first"), a.put()));
  ASSERT_HR_OK(m->CreateItem(Bstr("b"), Bstr("first"), b.put()));
  ASSERT_HR_OK(m->Store());
  auto gfid = [](ICDBNamedObject* item) {
    ComPtr<IUID> id;
    Variant key;
    EXPECT_HR_OK(item->get_ID(id.put()));
    EXPECT_HR_OK(id->get_Value(key.put()));
    return std::u16string(orvane::com::bstr_view(key->bstrVal));
  };
  const std::u16string key_a = gfid(a.get()), key_b = gfid(b.get());
  auto description = [](ICDBNamedObject* item) {
    Bstr d;
    EXPECT_HR_OK(item->get_Description(d.put()));
    return d.utf8();
  };
  // A first reload, so that the next ones read the rows since a mark.
  ASSERT_EQ(describe_on_other_connection(key_a, u"warm"), 0);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  ASSERT_EQ(description(a.get()), "warm");

  ASSERT_EQ(describe_on_other_connection(key_a, u"before"), 0);
  std::atomic<bool> other_done{false};
  std::atomic<int> other_status{-1};
  std::thread other;
  bool waited = false;
  plan->after(gdbt::Call::insert, [&] {
    plan->after(gdbt::Call::insert, {});
    other = std::thread([&] {
      other_status = describe_on_other_connection(key_b, u"in between");
      other_done = true;
    });
    while (!other_done && !waited) {
      waited = waiting_sessions() > 0;
      std::this_thread::yield();
    }
  });
  ComPtr<ICDBNamedObject> c;
  ASSERT_HR_OK(m->CreateItem(Bstr("c"), Bstr("c"), c.put()));
  ASSERT_HR_OK(m->Store()) << error_text();
  ASSERT_TRUE(other.joinable()) << "the Store inserted nothing";
  other.join();
  ASSERT_EQ(other_status, 0);
  EXPECT_FALSE(waited) << "the other writer waited for a lock the Store had not taken yet";
  EXPECT_EQ(description(a.get()), "before");
  EXPECT_EQ(description(b.get()), "in between");

  ASSERT_EQ(describe_on_other_connection(key_a, u"after"), 0);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  EXPECT_EQ(description(a.get()), "after");
  EXPECT_EQ(description(b.get()), "in between");
}

// A Store inside a unit that saves (an environment's Store) whose commit
// wrote the record holds it locked until the save: its reload of what
// another writer committed runs after the save, not inside. A Store with
// nothing to write reloads at once; an undone unit drops the reload, and
// the next Refresh makes up for it.
TEST_F(ToolRecordLockTest, AStoreInAUnitReloadsAfterTheSaveWhenItsCommitWroteTheRecord) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a;
  ASSERT_HR_OK(m->CreateItem(Bstr("a"), Bstr("first"), a.put()));
  ASSERT_HR_OK(m->Store());
  ComPtr<IUID> id;
  Variant key;
  ASSERT_HR_OK(a->get_ID(id.put()));
  ASSERT_HR_OK(id->get_Value(key.put()));
  const std::u16string key_a(orvane::com::bstr_view(key->bstrVal));
  auto description = [&] {
    Bstr d;
    EXPECT_HR_OK(a->get_Description(d.put()));
    return d.utf8();
  };
  auto stored = [&](const std::string& name) {
    const auto rows = sql_query("SELECT count(*) FROM CKB_SAMPLE WHERE NAME = '" + name + "'");
    return rows.size() == 1 && rows[0].size() == 1 && rows[0][0] == "1";
  };
  // A first reload, so that the next ones read the rows since a mark.
  ASSERT_EQ(describe_on_other_connection(key_a, u"warm"), 0);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  ASSERT_EQ(description(), "warm");

  struct Case {
    const char* name;
    bool writes, saves;
  };
  const Case cases[] = {{"nothing to write", false, true}, {"saved", true, true}, {"undone", true, false}};
  std::string before = "warm";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(describe_on_other_connection(key_a, orvane::com::to_u16(c.name).c_str()), 0);
    StoreUnit unit;
    ASSERT_HR_OK(unit.begin(workspace()));
    ASSERT_TRUE(unit.undoable());
    const std::string item = std::string("new ") + c.name;
    ComPtr<ICDBNamedObject> added;
    if (c.writes) {
      ASSERT_HR_OK(m->CreateItem(Bstr(item), Bstr("x"), added.put()));
    }
    ASSERT_HR_OK(m->Store()) << error_text();
    EXPECT_EQ(description(), c.writes ? before : std::string(c.name)) << "the reload ran inside the unit or not at all";
    if (c.saves) {
      ASSERT_HR_OK(unit.finish());
      EXPECT_EQ(description(), c.name) << "the reload after the save found the other writer's commit";
      EXPECT_EQ(stored(item), c.writes);
    } else {
      EXPECT_EQ(unit.abandon(E_FAIL), E_FAIL);
      EXPECT_EQ(description(), before) << "an undone unit ran the reload";
      EXPECT_FALSE(stored(item));
      ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
      EXPECT_EQ(description(), c.name) << "the next Refresh did not reload";
      ASSERT_HR_OK(m->Store());
      EXPECT_TRUE(stored(item)) << "the undone item stayed pending";
    }
    before = c.name;
  }
  // What another writer commits after the save is found by the next Refresh.
  ASSERT_EQ(describe_on_other_connection(key_a, u"after"), 0);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  EXPECT_EQ(description(), "after");
}

}  // namespace
}  // namespace drav::cdb::testing
