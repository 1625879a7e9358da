// Spatial references kept in the library: the held object and its blob, the
// reference count, the recount from the catalog, the clean-up and its
// schema lock, and the upgrade steps by version.
#include <algorithm>
#include <optional>

#include <orvane/geometry/factory.h>
#include <drav/testing/error_info.h>

#include "databases_fixture.h"

namespace drav::databases::testing {
namespace {

ComPtr<ISpatialReference> epsg(LONG code) {
  ComPtr<ISpatialReference> sr;
  EXPECT_HR_OK(orvane::geometry::create_spatial_reference(code, sr.put()));
  return sr;
}

LONG code_of(ICKBSpatialRef* record) {
  ComPtr<ISpatialReference> sr;
  EXPECT_HR_OK(record->get_SpatialReference(sr.put()));
  if (!sr) return -1;
  LONG code = 0;
  sr->get_FactoryCode(&code);
  return code;
}

LONG refs_of(IUnknown* record) {
  ComPtr<ICDBReferencedObject> counted{ComPtr<IUnknown>(record)};
  LONG n = -99;
  EXPECT_HR_OK(counted->get_ReferenceCount(&n));
  return n;
}

class SpatialRefsTest : public OnBothBackends<DatabasesFixture> {
 protected:
  ComPtr<ICKBSpatialRef> create(const char16_t* name, ISpatialReference* sr) {
    ComPtr<ICKBSpatialRef> record;
    EXPECT_HR_OK(spatial_refs()->CreateSpatialRef(Bstr(name), nullptr, sr, record.put()));
    return record;
  }
  ComPtr<ICKBSpatialRef> reload(ICKBSpatialRef* record) {
    ComPtr<CCKBSpatialRefManager> fresh = make_object<CCKBSpatialRefManager>();
    EXPECT_HR_OK(fresh->Initialize(environment()));
    ComPtr<IUID> id;
    record->get_ID(id.put());
    ComPtr<ICKBSpatialRef> loaded;
    EXPECT_HR(S_OK, fresh->GetSpatialRef(id.get(), loaded.put()));
    managers_.push_back(fresh);
    return loaded;
  }
  std::vector<ComPtr<CCKBSpatialRefManager>> managers_;
  void TearDown() override {
    managers_.clear();
    DatabasesFixture::TearDown();
  }
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(SpatialRefsTest);

TEST_P(SpatialRefsTest, TheHeldObjectIsHandedOutAndStoredOnce) {
  ComPtr<ISpatialReference> wgs84 = epsg(4326);
  ComPtr<ICKBSpatialRef> record = create(u"World", epsg(3857).get());
  ASSERT_HR_OK(record->put_SpatialReference(wgs84.get()));
  ComPtr<ISpatialReference> back;
  ASSERT_HR_OK(record->get_SpatialReference(back.put()));
  EXPECT_EQ(back.get(), wgs84.get());  // the very object, not a copy
  ComPtr<ICKBSpatialRef> none = create(u"None", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  EXPECT_EQ(code_of(reload(record.get()).get()), 4326);
  EXPECT_EQ(code_of(reload(none.get()).get()), -1);
  EXPECT_ERROR_INFO(E_POINTER, record->get_SpatialReference(nullptr), u"Output ISpatialReference is NULL");

  // A loaded record whose count changes writes its count, not a new blob.
  const std::vector<std::string> blob_before = column("CKB_SPATIALREFERENCE", sql_hex("SPATIALREFERENCE"));
  ComPtr<ICKBSpatialRef> loaded = reload(record.get());
  ComPtr<ICDBReferencedObject>{ComPtr<ICKBSpatialRef>(loaded)}->AddReference();
  ASSERT_HR_OK(managers_.back()->Store());
  EXPECT_EQ(column("CKB_SPATIALREFERENCE", sql_hex("SPATIALREFERENCE")), blob_before);
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"),
            (std::map<std::string, std::string>{{"World", "1"}, {"None", "0"}}));
}

TEST_P(SpatialRefsTest, CountsMoveByOneAndNullReadsAsMinusOne) {
  ComPtr<ICKBSpatialRef> record = create(u"World", nullptr);
  ComPtr<ICDBReferencedObject> counted{record};
  struct Step {
    bool add;
    LONG expected;
  } steps[] = {{false, -1}, {false, -2}, {true, 1}, {true, 2}, {false, 1}};
  for (const Step& s : steps) {
    ASSERT_HR_OK(s.add ? counted->AddReference() : counted->RemoveReference());
    EXPECT_EQ(refs_of(record.get()), s.expected);
  }
  ASSERT_HR_OK(spatial_refs()->Store());
  sql_exec("UPDATE CKB_SPATIALREFERENCE SET REFCOUNT = NULL");
  ComPtr<ICKBSpatialRef> loaded = reload(record.get());
  EXPECT_EQ(refs_of(loaded.get()), -1);
  ASSERT_HR_OK(loaded->put_Description(Bstr(u"touched")));
  ASSERT_HR_OK(managers_.back()->Store());
  EXPECT_EQ(column("CKB_SPATIALREFERENCE", "REFCOUNT"), std::vector<std::string>{"-1"});  // not <null>
}

// Two processes add a reference to one spatial reference at once (two
// writers storing solutions on it, each having read the count 0): the first
// is held between its read of the row's count and its write; the second
// cannot come between, and the count ends with both references.
TEST_P(SpatialRefsTest, TwoProcessesChangingOneCountKeepBoth) {
  ComPtr<ICKBSpatialRef> record = create(u"Shared", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  ComPtr<IUID> id;
  ASSERT_HR_OK(record->get_ID(id.put()));
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> mine_env = faulty(plan), their_env = rival_connection();
  std::vector<ComPtr<CCKBSpatialRefManager>> managers;
  for (TestEnvironment* env : {mine_env.get(), their_env.get()}) {
    managers.push_back(make_object<CCKBSpatialRefManager>());
    ASSERT_HR_OK(managers.back()->Initialize(env));
    ComPtr<ICKBSpatialRef> same;
    ASSERT_HR(S_OK, managers.back()->GetSpatialRef(id.get(), same.put()));
    ASSERT_HR_OK(ComPtr<ICDBReferencedObject>(same)->AddReference());
  }
  auto arm = [&](std::function<void()> hold) { plan->after(gdbt::Call::read_for_update, std::move(hold)); };
  const HeldCommit race = race_while_held(
      arm, [&] { return managers[0]->Store(); }, [&] { return managers[1]->Store(); });
  ASSERT_TRUE(race.held) << "the count was not read for its write";
  EXPECT_HR_OK(race.first);
  EXPECT_TRUE(race.rival_waited) << "the second writer did not wait for the first one's lock";
  EXPECT_HR_OK(race.rival) << race.rival_error;
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Shared", "2"}}));
  managers.clear();
  their_env->Shutdown();
  mine_env->Shutdown();
}

// A reference that a commit wrote inside an edit operation that was then
// undone is written again by the next commit, onto the count the row holds
// by then; one dropped by Cancel is not.
TEST_P(SpatialRefsTest, ReferencesOfAnUndoneCommitAreWrittenAgain) {
  ComPtr<ICKBSpatialRef> record = create(u"Shared", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  ComPtr<ICDBReferencedObject> counted(record);
  ComPtr<IWorkspaceEdit> edit{ComPtr<IWorkspace>(workspace())};
  ASSERT_HR_OK(spatial_refs()->TakeSnapshot());
  ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
  ASSERT_HR_OK(edit->StartEditOperation());
  ASSERT_HR_OK(counted->AddReference());
  ASSERT_HR_OK(spatial_refs()->Store());
  ASSERT_HR_OK(edit->AbortEditOperation());
  ASSERT_HR_OK(edit->StopEditing(VARIANT_FALSE));
  ASSERT_HR_OK(spatial_refs()->RestoreSnapshot());
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Shared", "0"}}));
  EXPECT_EQ(refs_of(record.get()), 1);
  sql_exec("UPDATE CKB_SPATIALREFERENCE SET REFCOUNT = 5");  // another writer's references meanwhile
  ASSERT_HR_OK(spatial_refs()->Store());
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Shared", "6"}}));
  ASSERT_HR_OK(counted->RemoveReference());
  ASSERT_HR_OK(spatial_refs()->Cancel());
  EXPECT_EQ(refs_of(record.get()), 6);
  ASSERT_HR_OK(spatial_refs()->Store());
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Shared", "6"}}));
}

TEST_P(SpatialRefsTest, RecountCountsSolutionsAndEveryInstanceTable) {
  create_solution_table();
  create_instance_table(u"MAPS");
  create_instance_table(u"SEA_CHARTS");  // a class name with an underscore counts too
  ComPtr<ICKBSpatialRef> a = create(u"A", nullptr), b = create(u"B", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  const std::string ka = orvane::com::to_utf8(key_text(a.get()));
  sql_exec("INSERT INTO PCAT_SOLUTION (GFID, AOISPATIALREFID) VALUES ('s', '" + ka + "')");
  sql_exec("INSERT INTO PCAT_MAPS_INSTANCE (GFID, SPATIALREFERENCEID) VALUES ('i1', '" + ka + "')");
  sql_exec("INSERT INTO PCAT_SEA_CHARTS_INSTANCE (GFID, SPATIALREFERENCEID) VALUES ('i2', '" + ka + "')");
  std::string lower = ka;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  sql_exec("INSERT INTO PCAT_MAPS_INSTANCE (GFID, SPATIALREFERENCEID) VALUES ('i3', '" + lower + "')");
  ASSERT_HR_OK(spatial_refs()->Recount(workspace(), nullptr));
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"A", "3"}, {"B", "0"}}));
  EXPECT_EQ(refs_of(a.get()), 3);  // the cached record took the count as well
}

// The clean-up recounts before it deletes: what a solution names stays,
// whatever count was kept (a count written by an earlier release that lost
// another writer's reference), and what nothing names goes, a record
// released below 0 too.
TEST_P(SpatialRefsTest, CleanupRemovesWhatNothingReferences) {
  create_solution_table();
  ComPtr<ICKBSpatialRef> used = create(u"Used", nullptr), released = create(u"Released", nullptr),
                         below = create(u"Below", nullptr);
  ComPtr<ICDBReferencedObject>{used}->AddReference();
  ComPtr<ICDBReferencedObject>{released}->AddReference();
  ASSERT_HR_OK(spatial_refs()->DeleteSpatialRef(released.get()));
  ASSERT_HR_OK(spatial_refs()->DeleteSpatialRef(below.get()));  // 0 -> -1
  EXPECT_HR(E_POINTER, spatial_refs()->DeleteSpatialRef(nullptr));
  ASSERT_HR_OK(spatial_refs()->Store());
  const std::string used_key = orvane::com::to_utf8(key_text(used.get()));
  sql_exec("INSERT INTO PCAT_SOLUTION (GFID, AOISPATIALREFID) VALUES ('s1', '" + used_key + "'), ('s2', '" + used_key +
           "')");
  ComPtr<IBSTRArray> report;
  ASSERT_HR_OK(spatial_refs()->Cleanup(nullptr, report.put()));
  Bstr line;
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"2 unused Product Library spatial reference(s) were deleted.");
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Used", "2"}}));
  EXPECT_EQ(refs_of(used.get()), 2);
  ComPtr<IUID> id;
  released->get_ID(id.put());
  ComPtr<ICKBSpatialRef> gone;
  EXPECT_HR(S_FALSE, spatial_refs()->GetSpatialRef(id.get(), gone.put()));
  ASSERT_HR_OK(spatial_refs()->Cleanup(nullptr, report.put()));
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"0 unused Product Library spatial reference(s) were deleted.");
}

// A clean-up beside another process that adds references: a reference
// stored since this process read its records keeps the record (the
// clean-up recounts, it does not trust the count it holds), and a process
// that comes to add one while the clean-up deletes cannot reach the
// records until the clean-up is done.
TEST_P(SpatialRefsTest, CleanupBesideAWriterThatAddsReferences) {
  create_solution_table();
  ComPtr<ICKBSpatialRef> named = create(u"Named", nullptr), free = create(u"Free", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  auto plan = std::make_shared<gdbt::FaultPlan>();
  ComPtr<TestEnvironment> mine_env = faulty(plan);
  ComPtr<CCKBSpatialRefManager> mine = make_object<CCKBSpatialRefManager>();
  ASSERT_HR_OK(mine->Initialize(mine_env.get()));
  ComPtr<ICKBSpatialRefCollection> all;
  ASSERT_HR_OK(mine->GetAll(all.put()));  // both read with the count 0
  auto add_reference = [&](ICKBSpatialRef* record) -> HRESULT {
    ComPtr<TestEnvironment> env = second_connection();
    ComPtr<CCKBSpatialRefManager> theirs = make_object<CCKBSpatialRefManager>();
    HRESULT hr = theirs->Initialize(env.get());
    ComPtr<IUID> id;
    ComPtr<ICKBSpatialRef> same;
    if (SUCCEEDED(hr)) hr = record->get_ID(id.put());
    if (SUCCEEDED(hr)) hr = theirs->GetSpatialRef(id.get(), same.put());
    if (hr == S_OK) hr = ComPtr<ICDBReferencedObject>(same)->AddReference();
    if (SUCCEEDED(hr)) hr = theirs->Store();
    if (SUCCEEDED(hr))
      sql_exec("INSERT INTO PCAT_SOLUTION (GFID, AOISPATIALREFID) VALUES ('s', '" +
               orvane::com::to_utf8(key_text(record)) + "')");
    same = nullptr;
    theirs = nullptr;
    env->Shutdown();
    return hr;
  };
  ASSERT_HR_OK(add_reference(named.get()));
  HRESULT during = S_OK;
  plan->after(gdbt::Call::delete_rows, [&] {
    plan->after(gdbt::Call::delete_rows, {});
    during = add_reference(free.get());
  });
  ComPtr<IBSTRArray> report;
  ASSERT_HR_OK(mine->Cleanup(nullptr, report.put()));
  Bstr line;
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"1 unused Product Library spatial reference(s) were deleted.");
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, during) << "another process reached the records during the clean-up";
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"), (std::map<std::string, std::string>{{"Named", "1"}}));
  all = nullptr;
  mine = nullptr;
  mine_env->Shutdown();
}

TEST_P(SpatialRefsTest, CleanupReportsARefusedLockAndGivesItBackAfterAFailure) {
  create(u"A", nullptr);
  ASSERT_HR_OK(spatial_refs()->Store());
  {
    // Another connection uses the table, so its schema cannot be taken.
    ComPtr<TestEnvironment> other = second_connection();
    ComPtr<ITable> theirs;
    ASSERT_HR_OK(other->OpenTable(Bstr(u"CKB_SPATIALREFERENCE"), theirs.put()));
    ComPtr<IBSTRArray> report;
    EXPECT_ERROR_INFO(DRAV_HR(0x80041536), spatial_refs()->Cleanup(nullptr, report.put()),
                      u"Unable to obtain exclusive schema lock on the table: CKB_SPATIALREFERENCE",
                      u"OndrelCOM.CKBSpatialRefManager", ICKBSpatialRefManager::iid);
    theirs = nullptr;
    other->Shutdown();
  }
  // A clean-up that fails after taking the lock gives it back: another
  // connection can open the table afterwards.
  sql_exec("UPDATE CKB_SPATIALREFERENCE SET GFID = 'not a key'");
  ComPtr<CCKBSpatialRefManager> broken = make_object<CCKBSpatialRefManager>();
  ASSERT_HR_OK(broken->Initialize(environment()));
  ComPtr<IBSTRArray> report;
  EXPECT_TRUE(FAILED(broken->Cleanup(nullptr, report.put())));
  ComPtr<TestEnvironment> other = second_connection();
  ComPtr<ITable> theirs;
  EXPECT_HR_OK(other->OpenTable(Bstr(u"CKB_SPATIALREFERENCE"), theirs.put()));
  theirs = nullptr;
  broken = nullptr;
  other->Shutdown();
}

TEST_P(SpatialRefsTest, UpgradeStepsFollowTheRecordedVersion) {
  struct Case {
    std::optional<tagCDBVersionData> recorded;
    bool audit_added, refcount_added;
  } cases[] = {{std::nullopt, true, true},
               {tagCDBVersionData{92, 640, 3, 0}, false, true},
               {tagCDBVersionData{9, 3, 0, 1000}, false, false}};
  for (const Case& c : cases) {
    drop_table(workspace(), u"CKB_SPATIALREFERENCE");
    create_table(workspace(), u"CKB_SPATIALREFERENCE", {{u"SPATIALREFERENCE", halvexFieldTypeBlob}}, false);
    sql_exec("DELETE FROM CKB_TOOLVERSION");
    ComPtr<ICDBToolVersionManager> registry;
    ASSERT_HR_OK(environment()->get_ToolVersionManager(registry.put()));
    if (c.recorded) {
      ComPtr<IUID> tool;
      cdb::uid_of_guid(CLSID_CKBSpatialRefManager, tool);
      ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), *c.recorded));
    }
    cdbUpgradeError error = cdbUEUnknown;
    ComPtr<CCKBSpatialRefManager> manager = make_object<CCKBSpatialRefManager>();
    ASSERT_HR_OK(manager->Initialize(environment()));
    ASSERT_HR_OK(manager->Upgrade(workspace(), registry.get(), VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(error, cdbUENone);
    const std::vector<std::string> columns = field_names(workspace(), u"CKB_SPATIALREFERENCE");
    auto has = [&](const char* n) { return std::find(columns.begin(), columns.end(), n) != columns.end(); };
    EXPECT_EQ(has("LAST_MOD"), c.audit_added);
    EXPECT_EQ(has("RefCount"), c.refcount_added);
    cdbVOCompare answer = cdbVOCOlder;
    ASSERT_HR_OK(manager->Compare(workspace(), registry.get(), VARIANT_TRUE, nullptr, &answer));
    EXPECT_EQ(answer, cdbVOCEqual);
  }
}

}  // namespace
}  // namespace drav::databases::testing
