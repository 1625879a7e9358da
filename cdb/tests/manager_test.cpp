// Managers: the cache and its change sets, the commit's order and read-back,
// cancel, the stamps and Refresh between two processes, and the
// tool-version registry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/cdb/testing/manager_fixture.h"

namespace drav::cdb::testing {
namespace {

class ManagerTest : public OnBothBackends<LibraryFixture> {
 protected:
  ComPtr<ICDBNamedObject> create(CSampleItemManager* m, const char* name, const char* description = "") {
    ComPtr<ICDBNamedObject> item;
    EXPECT_HR_OK(m->CreateItem(Bstr(name), Bstr(description), item.put()));
    return item;
  }
  std::vector<std::string> names_in_table(const char* table = "CKB_SAMPLE") {
    std::vector<std::string> out;
    for (auto& row : sql_rows(table, "NAME")) out.push_back(row[0]);
    return out;
  }
  // Another process, on connections, a registry and a manager of its own,
  // gives the item a description and stores it, its clock `behind` seconds
  // behind this one's; its exit status (0 when all went well).
  int describe_in_other_process(const std::u16string& gfid, const char16_t* description, int behind = 0) {
    return in_other_process([&] {
      advance(-behind);
      ComPtr<IWorkspace> ws;
      if (FAILED(open_separate_workspace(ws.put()))) return 1;
      ComPtr<TestEnvironment> env = orvane::com::make_object<TestEnvironment>();
      if (FAILED(env->Initialize(nullptr, ws.get()))) return 2;
      ComPtr<CSampleItemManager> other = orvane::com::make_object<CSampleItemManager>();
      if (FAILED(other->Initialize(env.get()))) return 3;
      ComPtr<IUID> uid;
      new_uid(gfid, uid);
      ComPtr<ICDBNamedObject> theirs;
      if (other->GetItem(uid.get(), theirs.put()) != S_OK) return 4;
      if (FAILED(theirs->put_Description(Bstr(description)))) return 5;
      if (FAILED(other->Store())) return 6;
      env->Shutdown();
      return 0;
    });
  }
  // The names of one letter (those of create_c_a_b), in OBJECTID order.
  std::vector<std::string> names_of_one_letter() {
    std::vector<std::string> out;
    for (const std::string& name : names_in_table())
      if (name.size() == 1) out.push_back(name);
    return out;
  }
  // Three new objects created C, A, B whose GFIDs sort A, B, C.
  void create_c_a_b(CSampleItemManager* m) {
    const char16_t* ids[] = {u"{CCCCCCCC-0000-0000-0000-000000000000}", u"{AAAAAAAA-0000-0000-0000-000000000000}",
                             u"{BBBBBBBB-0000-0000-0000-000000000000}"};
    const char* names[] = {"C", "A", "B"};
    for (int i = 0; i < 3; ++i) {
      ComPtr<ICDBNamedObject> item = create(m, names[i]);
      // Give the object the GFID the test wants, in its row and its ID, and
      // let the manager know it under that key.
      ComPtr<IUID> id;
      ASSERT_HR_OK(new_uid(ids[i], id));
      ComPtr<ICDBObjectAdmin> admin(item);
      ComPtr<IRowBuffer> row;
      ASSERT_HR_OK(admin->get_RowBuffer(row.put()));
      ComPtr<IFields> fields;
      row->get_Fields(fields.put());
      LONG gfid = -1;
      fields->FindField(Bstr(u"GFID"), &gfid);
      std::u16string old = key_of(item.get());
      m->state().forget(old);
      ASSERT_HR_OK(row->put_Value(gfid, Variant(Bstr(ids[i]))));
      ASSERT_HR_OK(admin->put_ID(id.get()));
      ASSERT_HR_OK(m->ObjectCreated(item.get()));
    }
  }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ManagerTest);

// The pool the cache's nodes come from: blocks of every size and alignment
// stay apart and aligned, a freed block is handed out again for its size,
// and large or over-aligned blocks come from the heap.
TEST(NodePoolTest, BlocksStayApartAndAreReused) {
  NodePool pool;
  struct Block {
    unsigned char* at;
    std::size_t bytes, alignment;
  };
  std::vector<Block> blocks;
  for (std::size_t alignment : {1u, 8u, 16u, 64u})
    for (std::size_t bytes = 1; bytes <= 300; bytes += 7) {
      auto* at = static_cast<unsigned char*>(pool.allocate(bytes, alignment));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u) << bytes << " bytes";
      std::memset(at, static_cast<int>(blocks.size() & 0xFF), bytes);
      blocks.push_back({at, bytes, alignment});
    }
  for (std::size_t i = 0; i < blocks.size(); ++i)
    for (std::size_t b = 0; b < blocks[i].bytes; ++b)
      ASSERT_EQ(blocks[i].at[b], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " was overwritten";
  for (const Block& b : blocks) pool.deallocate(b.at, b.bytes, b.alignment);
  void* node = pool.allocate(72, 8);
  pool.deallocate(node, 72, 8);
  EXPECT_EQ(pool.allocate(65, 8), node) << "a freed block serves the next request of its size";
}

TEST_P(ManagerTest, NewObjectsAreInsertedInKeyOrderAndReadBack) {
  auto m = sample_manager();
  create_c_a_b(m.get());
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(names_in_table(), (std::vector<std::string>{"A", "B", "C"}));
  // Each object now holds the row the table stored (a real row with an ID).
  for (auto& [key, object] : m->core().inspect().cache) {
    ComPtr<ICDBObjectAdmin> admin = object.as<ICDBObjectAdmin>();
    ComPtr<IRowBuffer> buffer;
    ASSERT_HR_OK(admin->get_RowBuffer(buffer.put()));
    ComPtr<IRow> row(buffer);
    ASSERT_TRUE(row);
    LONG oid = 0;
    ASSERT_HR_OK(row->get_OID(&oid));
    EXPECT_GT(oid, 0);
  }
  EXPECT_TRUE(m->core().inspect().created.empty());
}

// A few new objects among many cached ones are put in key order another
// way (sorted, not picked out of the cache): the same order.
TEST_P(ManagerTest, FewNewObjectsAmongManyCachedOnesAreInsertedInKeyOrder) {
  auto m = sample_manager();
  for (int i = 0; i < 60; ++i) create(m.get(), ("old " + std::to_string(i)).c_str());
  ASSERT_HR_OK(m->Store());
  create_c_a_b(m.get());
  ASSERT_EQ(m->core().inspect().created.size(), 3u);
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(names_of_one_letter(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(m->core().inspect().created.empty());
  EXPECT_EQ(m->core().inspect().cache.size(), 63u);
}

// Keys the layer does not write itself (here one in lower case) are put
// in text order too, whether few or many are new.
TEST_P(ManagerTest, NewObjectsUnderOtherKeysAreInsertedInTextOrder) {
  for (int stored : {0, 60}) {
    SCOPED_TRACE(stored);
    sql_exec("DELETE FROM CKB_SAMPLE");
    auto m = sample_manager();
    for (int i = 0; i < stored; ++i) create(m.get(), ("old " + std::to_string(i)).c_str());
    ASSERT_HR_OK(m->Store());
    create_c_a_b(m.get());
    // B goes under "{bbbbbbbb-...}", which sorts after "{CCCCCCCC-...}".
    const std::u16string upper = u"{BBBBBBBB-0000-0000-0000-000000000000}";
    const std::u16string lower = u"{bbbbbbbb-0000-0000-0000-000000000000}";
    ManagerCoreTestPeer::recache_created(m->state(), upper, lower);
    ASSERT_EQ(m->core().inspect().created.size(), 3u);
    ASSERT_HR_OK(m->Store());
    EXPECT_EQ(names_of_one_letter(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_TRUE(m->core().inspect().created.empty());
  }
}

// The created set against a plain model over random operations: adding a
// cached key, dropping it from the set, from the cache (which drops it
// from the set as well), through an iterator, and emptying the set. The
// set lists its keys in the order they were added.
TEST(CreatedSetTest, FollowsAModelOfItsKeys) {
  NodePool pool;
  CacheMap cache{&pool};
  auto set = std::make_unique<CreatedSet>(cache);
  std::vector<std::u16string> model;  // in the order added
  std::mt19937 random(12);
  auto key = [&] { return u"k" + std::u16string(1, static_cast<char16_t>(u'a' + random() % 40)); };
  auto in_model = [&](const std::u16string& k) { return std::find(model.begin(), model.end(), k) != model.end(); };
  for (int step = 0; step < 5000; ++step) {
    const std::u16string k = key();
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        auto it = cache.try_emplace(k).first;
        set->insert(*it);
        if (!in_model(k)) model.push_back(k);
        break;
      }
      case 3:
        EXPECT_EQ(set->erase(k), in_model(k) ? 1u : 0u);
        model.erase(std::remove(model.begin(), model.end(), k), model.end());
        break;
      case 4:
        cache.erase(k);
        model.erase(std::remove(model.begin(), model.end(), k), model.end());
        break;
      case 5:
        if (!set->empty()) {
          const std::size_t at = random() % set->size();
          auto it = std::next(set->begin(), static_cast<std::ptrdiff_t>(at));
          auto next = set->erase(it);
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
          EXPECT_TRUE(next == set->end() ? at == model.size() : next->first == model[at]);
        }
        break;
      case 6:
        if (random() % 50 == 0) {
          set->clear();
          model.clear();
        }
        break;
      default:
        cache.try_emplace(k);  // cached, not new
        break;
    }
    ASSERT_EQ(set->size(), model.size()) << "step " << step;
    std::vector<std::u16string> listed;
    for (const CacheNode& node : *set) listed.push_back(node.first);
    ASSERT_EQ(listed, model) << "step " << step;
    for (char16_t c = u'a'; c < u'a' + 40; ++c) {
      const std::u16string probe = u"k" + std::u16string(1, c);
      ASSERT_EQ(set->count(probe), in_model(probe) ? 1u : 0u) << "step " << step;
    }
  }
  // The set may go before the cache, and the cache before the set.
  set.reset();
  EXPECT_FALSE(cache.empty());
  set = std::make_unique<CreatedSet>(cache);
  for (CacheNode& node : cache) set->insert(node);
  cache.clear();
  EXPECT_TRUE(set->empty());
}

// The check of the cache and the sets: each broken state ends the run,
// naming the manager and the key, when check_state runs and, in the builds
// that check, after a commit (here one that fails) and a Refresh; the states
// the operations make pass.
TEST(ManagerStateCheckTest, BrokenStatesEndTheRunNamingManagerAndKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the fixtures of other tests may have started threads
  using Placed = ManagerCoreTestPeer::Placed;
  const struct {
    Placed where;
    const char* fault;  // empty for a sound state
  } cases[] = {
      {{.changed = true}, "a changed key is not cached"},
      {{.deleted = true}, "a deleted key is not cached"},
      {{.created = true, .changed = true}, "a new key is in the changed set"},
      {{.created = true, .deleted = true}, "a new key is in the deleted set"},
      {{.cached = true, .changed = true, .empty = true}, "a changed key has no object"},
      {{.cached = true, .deleted = true, .empty = true}, "a deleted key has no object"},
      {{.created = true, .empty = true}, "a new key has no object"},
      {{.cached = true, .empty = true}, "an entry holds neither an object nor a row"},
      {{.created = true}, ""},
      {{.cached = true, .changed = true, .deleted = true}, ""},  // a changed object deleted before the commit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ComPtr<CSampleItemManager> m = orvane::com::make_object<CSampleItemManager>();
    ManagerCoreTestPeer::place(m->state(), u"K-7", c.where);
    if (!*c.fault) {
      m->state().check_state();
      continue;
    }
    const std::string message = std::string("OndrelCOM.SampleItemManager: broken manager state: ") + c.fault + ": K-7";
    EXPECT_DEATH(m->state().check_state(), message);
    if (!ManagerCore::checked_build()) continue;
    EXPECT_DEATH(m->Commit(), message);  // without a table it fails at once
    EXPECT_DEATH(m->Refresh(VARIANT_FALSE), message);
  }
}

TEST_P(ManagerTest, RowsRoundTripThroughTheTable) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "plan", "the plan");
  ASSERT_HR_OK(m->Store());
  const auto rows = sql_rows("CKB_SAMPLE", "GFID, NAME, ALIAS, DESCRIPTION, CREATOR");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(orvane::com::to_u16(rows[0][0]), key_of(item.get()));
  EXPECT_EQ(rows[0][1], "plan");
  EXPECT_EQ(rows[0][2], "");  // a new object's alias is written as ""
  EXPECT_EQ(rows[0][3], "the plan");

  // Another manager loads it from the table.
  ComPtr<TestEnvironment> second = second_connection();
  auto other = sample_manager(second.get());
  ComPtr<IUID> id;
  item->get_ID(id.put());
  ComPtr<ICDBNamedObject> loaded;
  ASSERT_HR(S_OK, other->GetItem(id.get(), loaded.put()));
  Bstr name, alias;
  loaded->get_Name(name.put());
  loaded->get_Alias(alias.put());
  EXPECT_EQ(name.utf8(), "plan");
  EXPECT_EQ(alias.utf8(), "plan");  // an empty alias reads as the name
  // A second lookup gives the same object.
  ComPtr<ICDBNamedObject> again;
  ASSERT_HR(S_OK, other->GetItem(id.get(), again.put()));
  EXPECT_EQ(again.get(), loaded.get());
}

TEST_P(ManagerTest, LookupsOfDeletedAndUnknownKeys) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "x");
  ASSERT_HR_OK(m->Store());
  ComPtr<IUID> id, empty, unknown;
  item->get_ID(id.put());
  ASSERT_HR_OK(new_uid(empty));
  ASSERT_HR_OK(new_uid(u"{12345678-1234-1234-1234-123456789ABC}", unknown));
  ComPtr<ICDBObject> found;
  EXPECT_HR(S_FALSE, m->GetCachedObject(empty.get(), found.put()));
  EXPECT_HR(S_OK, m->GetCachedObject(unknown.get(), found.put()));
  EXPECT_FALSE(found);
  ASSERT_HR_OK(m->Delete(item.get()));
  EXPECT_HR(S_FALSE, m->GetCachedObject(id.get(), found.put()));
  EXPECT_EQ(m->core().inspect().cache.size(), 1u) << "a deleted object stays cached until the commit";
  // Changing it afterwards does not bring it back into view, nor into the table.
  item->put_Description(Bstr(u"changed"));
  EXPECT_HR(S_FALSE, m->GetCachedObject(id.get(), found.put()));
  ASSERT_HR_OK(m->Store());
  EXPECT_TRUE(names_in_table().empty());
  EXPECT_TRUE(m->core().inspect().cache.empty());
  EXPECT_HR(E_POINTER, m->GetCachedObject(nullptr, found.put()));
  EXPECT_EQ(error_text(), "Input IUID is NULL");
}

// An object the manager no longer holds (its deletion stored) enters no
// set when it is changed or deleted again: the next commit has nothing to
// write, and the sets name cached objects only.
TEST_P(ManagerTest, AnObjectNoLongerCachedEntersNoSet) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "gone");
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(m->Delete(item.get()));
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(item->put_Description(Bstr(u"later")));
  ASSERT_HR_OK(m->Delete(item.get()));
  EXPECT_FALSE(m->core().pending());
  m->core().check_state();
}

TEST_P(ManagerTest, ChangedSetAndStamps) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "x");
  // A new object is stamped but stays out of the changed set.
  ASSERT_HR_OK(item->put_Description(Bstr(u"d")));
  EXPECT_TRUE(m->core().inspect().changed.empty());
  ASSERT_HR_OK(m->Store());
  advance(60);
  ASSERT_HR_OK(item->put_Description(Bstr(u"e")));
  EXPECT_EQ(m->core().inspect().changed.size(), 1u);
  Bstr before, after;
  item->get_LastMod(before.put());
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "DESCRIPTION")[0][0], "e");
  item->get_LastMod(after.put());
  EXPECT_EQ(before.utf8(), after.utf8()) << "the stamp of the change reached the row";
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "LAST_MOD")[0][0].substr(0, 16), "2026-12-27T10:31");  // the stored DATETIME form
}

TEST_P(ManagerTest, CancelRestoresDeletedAndChangedAndDropsNew) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> kept = create(m.get(), "kept", "old");
  ComPtr<ICDBNamedObject> gone = create(m.get(), "gone");
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(kept->put_Description(Bstr(u"new")));
  ASSERT_HR_OK(m->Delete(gone.get()));
  ComPtr<ICDBNamedObject> fresh = create(m.get(), "fresh");
  ASSERT_HR_OK(m->Cancel());
  Bstr d;
  kept->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "old");
  ComPtr<IUID> id;
  ComPtr<ICDBObject> found;
  gone->get_ID(id.put());
  EXPECT_HR(S_OK, m->GetCachedObject(id.get(), found.put()));
  EXPECT_TRUE(found) << "a cancelled deletion is visible again";
  fresh->get_ID(id.put());
  EXPECT_HR(S_OK, m->GetCachedObject(id.get(), found.put()));
  EXPECT_FALSE(found) << "a cancelled creation left the cache";
  EXPECT_FALSE(m->core().pending());
  ASSERT_HR_OK(m->Store());
  auto names = names_in_table();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gone", "kept"}));
}

TEST_P(ManagerTest, AnotherProcessStoresAndRefreshShowsIt) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "shared", "first");
  ASSERT_HR_OK(m->Store());
  ComPtr<IUID> id;
  item->get_ID(id.put());
  Bstr key;
  Variant v;
  id->get_Value(v.put());

  advance(5);
  const std::u16string gfid(orvane::com::bstr_view(v->bstrVal));
  ASSERT_EQ(describe_in_other_process(gfid, u"second"), 0);

  Bstr d;
  item->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "first") << "nothing changes before a refresh";
  advance(5);
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  item->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "second");
}

// Another process stores in the same second as this manager's own commit,
// or with a clock that is behind: its stamps are then not later than the
// kept one, and Refresh still shows its change.
TEST_P(ManagerTest, RefreshShowsAChangeWhateverTheOtherWritersClock) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  for (int behind : {0, 30}) {
    SCOPED_TRACE("the other writer's clock " + std::to_string(behind) + " seconds behind");
    ComPtr<ICDBNamedObject> item = create(m.get(), "shared", "first");
    ASSERT_HR_OK(m->Store());
    const std::u16string gfid = key_of(item.get());
      ASSERT_EQ(describe_in_other_process(gfid, u"second", behind), 0);
    ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
    Bstr d;
    item->get_Description(d.put());
    EXPECT_EQ(d.utf8(), "second");
    // And once seen, the change causes no further reload.
    sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = 'behind'");
    ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
    item->get_Description(d.put());
    EXPECT_EQ(d.utf8(), "second");
  }
}

// Another process stores after this manager's Store read the recorded
// stamp and before its commit writes the record anew (the steps of Store
// driven one by one): the next Refresh must still show the other's change.
TEST_P(ManagerTest, RefreshShowsAChangeStoredWhileTheManagerStores) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> shared = create(m.get(), "shared", "first");
  ASSERT_HR_OK(m->Store());
  ComPtr<ICDBNamedObject> mine = create(m.get(), "mine", "mine");
  bool unchanged = false;
  ASSERT_HR_OK(m->state().begin_refresh(VARIANT_FALSE, unchanged));
  ASSERT_TRUE(unchanged);
  ASSERT_EQ(describe_in_other_process(key_of(shared.get()), u"second"), 0);
  ASSERT_HR_OK(m->Commit());
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  Bstr d;
  shared->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "second");
  // Once seen, the change causes no further reload.
  sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = 'behind'");
  ASSERT_HR_OK(m->Refresh(VARIANT_FALSE));
  shared->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "second");
}

TEST_P(ManagerTest, OwnStoreCausesNoReload) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> item = create(m.get(), "mine", "mine");
  ASSERT_HR_OK(m->Store());
  // Someone changes the row behind every manager's back (no stamp): a
  // reload would show it, so a manager that reloads after its own commit
  // would be caught.
  advance(30);
  sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = 'behind', LAST_MOD = '2026-12-27 11:00:00'");
  ASSERT_HR_OK(item->put_Description(Bstr(u"mine again")));
  ASSERT_HR_OK(m->Store());
  ASSERT_HR_OK(m->Store());
  Bstr d;
  item->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "mine again");
  // The recorded stamp is the one the manager keeps.
  Bstr kept, recorded;
  m->get_LastMod(kept.put());
  ComPtr<IUID> tool;
  uid_of_guid(CLSID_SampleItemManager, tool);
  ASSERT_HR(S_OK, environment()->registry()->GetToolLastMod(tool.get(), VARIANT_FALSE, recorded.put()));
  EXPECT_EQ(kept.utf8(), recorded.utf8());
  EXPECT_EQ(kept.utf8(), "12/27/2026 10:30:30 AM");
}

TEST_P(ManagerTest, ClearBeforeAnyRefreshRereadsEveryCachedObject) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a", "one"), b = create(m.get(), "b", "two");
  ASSERT_HR_OK(m->Store());
  sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = DESCRIPTION || '!'");
  ComPtr<TestEnvironment> env = second_connection();
  auto fresh = sample_manager(env.get());
  ASSERT_HR_OK(fresh->LoadAll());
  sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = DESCRIPTION || '?'");
  // No refresh stamp yet: every row is read, every cached object refreshed.
  ASSERT_HR(S_OK, fresh->Clear());
  std::vector<ComPtr<ICDBNamedObject>> items;
  ASSERT_HR_OK(fresh->GetAll(items));
  std::vector<std::string> descriptions;
  for (auto& item : items) {
    Bstr d;
    item->get_Description(d.put());
    descriptions.push_back(d.utf8());
  }
  std::sort(descriptions.begin(), descriptions.end());
  EXPECT_EQ(descriptions, (std::vector<std::string>{"one!?", "two!?"}));
  fresh = nullptr;
  env->Shutdown();
}

// How many of the cache's entries have their objects made.
std::size_t made_count(const ManagerCore& core) {
  std::size_t made = 0;
  for (const CacheNode& node : core.cached()) made += node.second.made() ? 1 : 0;
  return made;
}

// A load that leaves its rows unmade: the first access of an entry makes
// its object, which stays the one object of its key (lookup, listing);
// a Refresh after another writer's store hands an unmade entry the newer
// row; a deletion, a change and a commit go through made objects only.
TEST_P(ManagerTest, AnUnmadeEntryIsMadeWhenAskedForAndStaysTheOneObject) {
  register_tool(CLSID_SampleItemManager);
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a", "one"), b = create(m.get(), "b", "two"),
                          c = create(m.get(), "c", "three");
  ASSERT_HR_OK(m->Store());
  ComPtr<TestEnvironment> env = second_connection();
  auto other = sample_manager(env.get());
  ASSERT_HR_OK(other->LoadAllUnmade());
  ASSERT_EQ(other->core().cached().size(), 3u);
  EXPECT_EQ(made_count(other->core()), 0u);
  other->state().check_state();

  auto id_of = [](ICDBNamedObject* item) {
    ComPtr<IUID> id;
    item->get_ID(id.put());
    return id;
  };
  ComPtr<ICDBNamedObject> found, again;
  ASSERT_HR(S_OK, other->GetItem(id_of(b.get()).get(), found.put()));
  ASSERT_TRUE(found);
  EXPECT_EQ(made_count(other->core()), 1u);
  Bstr text;
  found->get_Description(text.put());
  EXPECT_EQ(text.utf8(), "two");
  ASSERT_HR(S_OK, other->GetItem(id_of(b.get()).get(), again.put()));
  EXPECT_EQ(again.get(), found.get());
  EXPECT_EQ(made_count(other->core()), 1u);

  // Another writer changes a row nobody here asked for yet.
  advance(5);
  ASSERT_HR_OK(c->put_Description(Bstr(u"three, changed")));
  ASSERT_HR_OK(m->Store());
  advance(5);
  ASSERT_HR_OK(other->Refresh(VARIANT_FALSE));
  EXPECT_EQ(made_count(other->core()), 1u);
  ComPtr<ICDBNamedObject> third;
  ASSERT_HR(S_OK, other->GetItem(id_of(c.get()).get(), third.put()));
  third->get_Description(text.put());
  EXPECT_EQ(text.utf8(), "three, changed");

  // A listing makes the rest, and gives the objects made before.
  std::vector<ComPtr<ICDBNamedObject>> items;
  ASSERT_HR_OK(other->GetAll(items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(made_count(other->core()), 3u);
  EXPECT_NE(std::find(items.begin(), items.end(), found), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), third), items.end());

  // Work done on them is stored as on objects loaded at once.
  ASSERT_HR_OK(found->put_Description(Bstr(u"two, changed")));
  ASSERT_HR_OK(other->Delete(third.get()));
  ASSERT_HR_OK(other->Store());
  std::vector<std::string> rows;
  for (auto& row : sql_rows("CKB_SAMPLE", "NAME, DESCRIPTION")) rows.push_back(row[0] + "=" + row[1]);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"a=one", "b=two, changed"}));
  other = nullptr;
  env->Shutdown();
}

// A maker that fails leaves the entry unmade with its row, so that a later
// access makes it; loading again passes over the entries cached.
TEST_P(ManagerTest, AnEntryWhoseMakingFailsKeepsItsRow) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a", "one");
  const std::u16string key = key_of(a.get());
  ASSERT_HR_OK(m->Store());
  ComPtr<TestEnvironment> env = second_connection();
  auto other = sample_manager(env.get());
  ASSERT_HR_OK(other->LoadAllUnmade());
  other->state().make_when_asked([](void*, ManagerCore&, IRow*) -> HRESULT { return E_FAIL; }, nullptr);
  const CacheEntry& entry = other->core().cached().at(key);
  EXPECT_EQ(entry.get(), nullptr);
  EXPECT_FALSE(entry.made());
  EXPECT_NE(entry.row(), nullptr);
  other->state().check_state();
  ASSERT_HR_OK(other->LoadAllUnmade());  // the sample item's maker again
  EXPECT_EQ(other->core().cached().size(), 1u);
  ICDBObject* made = entry.get();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(entry.made());
  EXPECT_EQ(entry.row(), nullptr);
  EXPECT_EQ(other->core().find_cached(key), made);
  other = nullptr;
  env->Shutdown();
}

// The table, the environment and the load flags change through the
// core's operations only: the table does not go under pending work (it may
// change: a provisional table's work moves to the library's), and starting
// over empties the cache and clears the flags.
TEST_P(ManagerTest, TheTableStaysWhileWorkIsPending) {
  auto m = sample_manager();
  ComPtr<ICDBNamedObject> a = create(m.get(), "a");
  ManagerCore& core = m->state();
  ComPtr<ITable> table(core.table());
  ASSERT_TRUE(table);
  EXPECT_HR(E_UNEXPECTED, core.use_table(nullptr));
  EXPECT_EQ(core.table(), table.get());
  ComPtr<ITable> other;
  ASSERT_HR_OK(environment()->OpenTable(Bstr(u"CKB_SAMPLEFC"), other.put()));
  EXPECT_HR_OK(core.use_table(other.get()));
  EXPECT_EQ(core.table(), other.get());
  EXPECT_HR_OK(core.use_table(table.get()));
  core.check_state();
  ASSERT_HR_OK(m->Store());
  EXPECT_HR_OK(core.use_table(nullptr));
  EXPECT_EQ(core.table(), nullptr);
  EXPECT_HR_OK(core.use_table(table.get()));

  core.mark_loaded();
  core.set_complete_cache(true);
  EXPECT_TRUE(core.loaded());
  EXPECT_TRUE(core.complete_cache());
  core.start_over();
  EXPECT_EQ(core.table(), nullptr);
  EXPECT_TRUE(core.cached().empty());
  EXPECT_FALSE(core.loaded());
  EXPECT_FALSE(core.complete_cache());
  core.check_state();
}

TEST_P(ManagerTest, ClearRereadsACachedObjectWhoseRowHoldsItsGFIDInLowerCase) {
  auto m = sample_manager();
  create(m.get(), "a", "one");
  ASSERT_HR_OK(m->Store());
  sql_exec("UPDATE CKB_SAMPLE SET GFID = lower(GFID)");
  ComPtr<TestEnvironment> env = second_connection();
  auto fresh = sample_manager(env.get());
  ASSERT_HR_OK(fresh->LoadAll());
  sql_exec("UPDATE CKB_SAMPLE SET DESCRIPTION = 'two'");
  ASSERT_HR(S_OK, fresh->Clear());
  std::vector<ComPtr<ICDBNamedObject>> items;
  ASSERT_HR_OK(fresh->GetAll(items));
  ASSERT_EQ(items.size(), 1u);
  Bstr d;
  items[0]->get_Description(d.put());
  EXPECT_EQ(d.utf8(), "two");
  fresh = nullptr;
  env->Shutdown();
}

// Two commits inside one edit operation, as an environment's store makes
// them, the first inserting an object and the second deleting it; the
// operation is aborted and the snapshots restored. The object is pending
// deletion again, not insertion: the next store writes no row of it.
TEST_P(ManagerTest, RestoredSnapshotDoesNotInsertAnObjectDeletedSinceItsInsertion) {
  auto m = sample_manager();
  create(m.get(), "kept");
  ASSERT_HR_OK(m->Store());
  ComPtr<IWorkspaceEdit> edit{ComPtr<IWorkspace>(workspace())};
  ASSERT_TRUE(edit);
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  ComPtr<ICDBManagerSnapshot> registry{ComPtr<ICDBToolVersionManager>(environment()->registry())};
  ASSERT_TRUE(registry);
  ASSERT_HR_OK(registry->TakeSnapshot());
  ASSERT_HR_OK(m->TakeSnapshot());
  ComPtr<ICDBNamedObject> brief = create(m.get(), "brief");
  ASSERT_HR_OK(m->Commit());
  ASSERT_HR_OK(m->Delete(brief.get()));
  ASSERT_HR_OK(m->Commit());
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  ASSERT_HR_OK(registry->RestoreSnapshot());
  ASSERT_HR_OK(m->RestoreSnapshot());
  const std::u16string key = key_of(ComPtr<ICDBObject>(brief).get());
  EXPECT_EQ(m->core().inspect().deleted.count(key), 1u);
  EXPECT_EQ(m->core().inspect().created.count(key), 0u);
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(names_in_table(), std::vector<std::string>{"kept"});
}

// The same, with the second commit storing the new object again with a
// new value (a count that went up): restored, it is pending insertion with
// that value, not with the one its insertion wrote.
TEST_P(ManagerTest, RestoredSnapshotInsertsANewObjectWithWhatALaterCommitStored) {
  auto m = sample_manager();
  ComPtr<IWorkspaceEdit> edit{ComPtr<IWorkspace>(workspace())};
  ASSERT_TRUE(edit);
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  ComPtr<ICDBManagerSnapshot> registry{ComPtr<ICDBToolVersionManager>(environment()->registry())};
  ASSERT_TRUE(registry);
  ASSERT_HR_OK(registry->TakeSnapshot());
  ASSERT_HR_OK(m->TakeSnapshot());
  ComPtr<ICDBNamedObject> item = create(m.get(), "item", "first");
  ASSERT_HR_OK(m->Commit());
  ASSERT_HR_OK(item->put_Description(Bstr(u"second")));
  ASSERT_HR_OK(m->Commit());
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  ASSERT_HR_OK(registry->RestoreSnapshot());
  ASSERT_HR_OK(m->RestoreSnapshot());
  Bstr description;
  ASSERT_HR_OK(item->get_Description(description.put()));
  EXPECT_EQ(description.utf8(), "second");
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(sql_rows("CKB_SAMPLE", "NAME, DESCRIPTION"), (std::vector<std::vector<std::string>>{{"item", "second"}}));
}

TEST_P(ManagerTest, EditabilityAndIdentity) {
  auto m = sample_manager();
  VARIANT_BOOL editable = VARIANT_FALSE;
  ASSERT_HR(S_OK, m->get_IsEditable(&editable));
  EXPECT_EQ(editable, VARIANT_TRUE);
  // A manager without a table name answers FALSE.
  ComPtr<CSampleItemManager> nameless = orvane::com::make_object<CSampleItemManager>(u"");
  ASSERT_HR_OK(nameless->Initialize(environment()));
  editable = VARIANT_TRUE;
  ASSERT_HR(S_OK, nameless->get_IsEditable(&editable));
  EXPECT_EQ(editable, VARIANT_FALSE);
  EXPECT_HR(E_POINTER, m->get_IsEditable(nullptr));
  Bstr id, name;
  m->get_ID(id.put());
  m->get_Name(name.put());
  EXPECT_EQ(id.str(), guid_text(CLSID_SampleItemManager));
  EXPECT_EQ(name.utf8(), "SampleItemManager");
  // A manager that keeps the template's Initialize is initialised another way.
  ComPtr<CSampleLinkManager> links = orvane::com::make_object<CSampleLinkManager>();
  EXPECT_HR(E_NOTIMPL, links->Initialize(environment()));
}

// ---------------------------------------------------------------- the registry

class RegistryTest : public OnBothBackends<LibraryFixture> {
 protected:
  CCDBToolVersionManager* registry() { return environment()->registry(); }
  ComPtr<IUID> tool(const char16_t* text) {
    ComPtr<IUID> u;
    EXPECT_HR_OK(new_uid(text, u));
    return u;
  }
  void record(IUID* t, tagCDBVersionData v) {
    ComPtr<ICDBToolVersion> r;
    ASSERT_HR_OK(registry()->CreateToolVersion(v, Bstr(u"12:00:00 PM 1/1/2020"), Bstr(u""), t, r.put()));
  }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(RegistryTest);

TEST_P(RegistryTest, VersionsComparedWithTheCurrentOne) {
  struct Case {
    tagCDBVersionData recorded;
    cdbVOCompare expected;
  } cases[] = {
      {{92, 640, 2, 0}, cdbVOCOlder},  {{92, 640, 3, 0}, cdbVOCOlder}, {{92, 640, 4, 0}, cdbVOCNewer},
      {{9, 3, 0, 1398}, cdbVOCEqual},  {{9, 3, 0, 1397}, cdbVOCOlder}, {{9, 3, 0, 1399}, cdbVOCNewer},
      {{4000000000u, 0, 0, 0}, cdbVOCNewer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.recorded.Major << "." << c.recorded.Minor << "." << c.recorded.Edition
                                      << "." << c.recorded.Revision);
    ComPtr<IUID> t = tool(u"{7DDF4C6B-782C-415C-A291-8D9A9B808584}");
    ASSERT_HR_OK(registry()->UpdateToolVersion(t.get(), c.recorded));
    // Read back through a fresh registry: the record went through the table.
    ComPtr<TestEnvironment> env = make_environment(workspace());
    cdbVOCompare result = cdbVOCDifferent;
    UINT count = 7;
    ASSERT_HR_OK(env->registry()->Compare(workspace(), env->registry(), VARIANT_TRUE, &count, &result));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(count, 7u);
    env->Shutdown();
  }
}

TEST_P(RegistryTest, UncommittedAndDoubleRecords) {
  ComPtr<IUID> a = tool(u"{11111111-1111-1111-1111-111111111111}");
  record(a.get(), {1, 0, 0, 0});
  ComPtr<ICDBToolVersionCollection> all, related;
  ASSERT_HR_OK(registry()->GetAll(all.put()));
  LONG n = 0;
  all->get_Count(&n);
  EXPECT_EQ(n, 1);
  ASSERT_HR_OK(registry()->GetRelatedToolVersions(a.get(), related.put()));
  related->get_Count(&n);
  EXPECT_EQ(n, 0) << "a record not yet committed is not related";
  Bstr stamp;
  EXPECT_HR(S_FALSE, registry()->GetToolLastMod(a.get(), VARIANT_TRUE, stamp.put()));

  record(a.get(), {1, 0, 0, 0});
  ASSERT_HR_OK(registry()->Store());
  ASSERT_HR_OK(registry()->GetRelatedToolVersions(a.get(), related.put()));
  related->get_Count(&n);
  EXPECT_EQ(n, 2);
  EXPECT_HR(S_FALSE, registry()->GetToolLastMod(a.get(), VARIANT_TRUE, stamp.put()));
  ASSERT_HR_OK(registry()->UpdateToolVersion(a.get(), {2, 0, 0, 0}));
  EXPECT_EQ(sql_rows("CKB_TOOLVERSION", "MAJOR"), (std::vector<std::vector<std::string>>{{"2"}, {"2"}}));
}

TEST_P(RegistryTest, UpgradeAddsTheStampColumnAndItsOwnRecord) {
  // A production database whose tool-version table predates the stamp.
  create_tool_version_table(workspace(), u"CDR_TOOLVERSION", false);
  ComPtr<TestEnvironment> env = orvane::com::make_object<TestEnvironment>();
  ComPtr<CCDBToolVersionManager> cdr = orvane::com::make_object<CCDBToolVersionManager>();
  cdr->put_IsCKB(VARIANT_FALSE);
  ASSERT_HR_OK(env->Initialize(nullptr, workspace()));
  ASSERT_HR_OK(cdr->Initialize(env.get()));

  ComPtr<ITrackCancel> cancel;
  ASSERT_HR_OK(orvane::system::create_track_cancel(cancel.put()));
  ComPtr<IStepProgressor> progressor;
  ASSERT_HR_OK(orvane::system::create_step_progressor(progressor.put()));
  cancel->putref_Progressor(progressor.get());
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(cdr->Upgrade(workspace(), cdr.get(), VARIANT_FALSE, cancel.get(), &error));
  EXPECT_EQ(error, cdbUENone);
  Bstr message;
  progressor->get_Message(message.put());
  EXPECT_EQ(message.utf8(), "Upgrading CDRToolVersion table");
  const auto rows = sql_rows("CDR_TOOLVERSION", "CLSID, MAJOR, MINOR, EDITION, REVISION, VERSIONCOMMENT");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"{7DDF4C6B-782C-415C-A291-8D9A9B808584}", "9", "3", "0", "1398", ""}));
  EXPECT_EQ(sql_rows("CDR_TOOLVERSION", "ToolLastMod").size(), 1u) << "the stamp column was added";

  // Run again: equal, nothing more written.
  ASSERT_HR_OK(cdr->Upgrade(workspace(), cdr.get(), VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(sql_rows("CDR_TOOLVERSION", "GFID").size(), 1u);
  cdr = nullptr;
  env->Shutdown();
}

// A table whose records predate the change IDs: older although its
// record is current, until the upgrade adds the column in place and keeps
// every record.
TEST_P(RegistryTest, UpgradeAddsTheChangeIdColumnInPlace) {
  create_tool_version_table(workspace(), u"CDR_TOOLVERSION", true, false);
  auto fresh_registry = [&](ComPtr<TestEnvironment>& env) {
    env = orvane::com::make_object<TestEnvironment>();
    ComPtr<CCDBToolVersionManager> cdr = orvane::com::make_object<CCDBToolVersionManager>();
    cdr->put_IsCKB(VARIANT_FALSE);
    EXPECT_HR_OK(env->Initialize(nullptr, workspace()));
    EXPECT_HR_OK(cdr->Initialize(env.get()));
    return cdr;
  };
  ComPtr<TestEnvironment> env;
  ComPtr<CCDBToolVersionManager> cdr = fresh_registry(env);
  ASSERT_HR_OK(WriteOwnToolVersion(CLSID_CDBToolVersionManager, cdr.get(), {9, 3, 0, 1398}));
  ComPtr<IUID> other = tool(u"{22222222-2222-2222-2222-222222222222}");
  ASSERT_HR_OK(cdr->UpdateToolVersion(other.get(), {1, 2, 3, 4}));
  cdbVOCompare result = cdbVOCEqual;
  UINT count = 0;
  ASSERT_HR_OK(cdr->Compare(workspace(), cdr.get(), VARIANT_FALSE, &count, &result));
  EXPECT_EQ(result, cdbVOCOlder);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(cdr->Upgrade(workspace(), cdr.get(), VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(error, cdbUENone);
  cdr = nullptr;
  env->Shutdown();

  cdr = fresh_registry(env);
  ASSERT_HR_OK(cdr->Compare(workspace(), cdr.get(), VARIANT_FALSE, &count, &result));
  EXPECT_EQ(result, cdbVOCEqual);
  EXPECT_EQ(sql_query("SELECT MAJOR, MINOR FROM CDR_TOOLVERSION ORDER BY MAJOR"),
            (std::vector<std::vector<std::string>>{{"1", "2"}, {"9", "3"}}));
  // Each write of a record gives it a new change ID.
  ASSERT_HR_OK(cdr->UpdateToolVersion(other.get(), {1, 2, 3, 5}));
  const auto first = sql_query("SELECT TOOLCHANGEID FROM CDR_TOOLVERSION WHERE MAJOR = 1");
  ASSERT_HR_OK(cdr->UpdateToolVersion(other.get(), {1, 2, 3, 6}));
  const auto second = sql_query("SELECT TOOLCHANGEID FROM CDR_TOOLVERSION WHERE MAJOR = 1");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0][0].size(), 38u);
  EXPECT_NE(first, second);
  cdr = nullptr;
  env->Shutdown();
}

// A registry read that a failing fetch cut short passes for none of the
// records it missed: the listing and the records of a tool fail instead.
TEST_P(RegistryTest, AFailingFetchFailsTheRead) {
  ComPtr<IUID> a = tool(u"{11111111-1111-1111-1111-111111111111}");
  record(a.get(), {1, 0, 0, 0});
  record(a.get(), {1, 0, 0, 0});
  ASSERT_HR_OK(registry()->Store());
  auto plan = std::make_shared<gdbt::FaultPlan>();
  struct Case {
    const char* what;
    bool loaded_first;  // the whole table read before the fetch fails
    std::function<HRESULT(CCDBToolVersionManager*)> read;
  } cases[] = {
      {"the whole table", false,
       [](CCDBToolVersionManager* r) {
         ComPtr<ICDBToolVersionCollection> all;
         return r->GetAll(all.put());
       }},
      {"the records of a tool", true,
       [&](CCDBToolVersionManager* r) {
         ComPtr<ICDBToolVersionCollection> related;
         return r->GetRelatedToolVersions(a.get(), related.put());
       }},
  };
  for (const Case& c : cases) {
    ComPtr<TestEnvironment> env = faulty(plan);
    if (c.loaded_first) {
      ComPtr<ICDBToolVersionCollection> all;
      ASSERT_HR_OK(env->registry()->GetAll(all.put()));
    }
    plan->fail(gdbt::Call::fetch, E_FAIL, 2);  // the second record's
    EXPECT_HR(E_FAIL, c.read(env->registry())) << c.what;
    plan->clear();
    env->Shutdown();
  }
}

TEST_P(RegistryTest, InitializeNeedsTheTable) {
  ComPtr<CCDBToolVersionManager> cdr = orvane::com::make_object<CCDBToolVersionManager>();
  cdr->put_IsCKB(VARIANT_FALSE);
  SetErrorInfo(0, nullptr);
  EXPECT_HR(E_FAIL, cdr->Initialize(environment()));
  EXPECT_EQ(error_text(), "");
  EXPECT_HR(E_POINTER, cdr->Initialize(nullptr));
  EXPECT_EQ(error_text(), "Input IProductEnvironment is NULL");
}

}  // namespace
}  // namespace drav::cdb::testing
