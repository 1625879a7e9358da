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

TEST_P(SpatialRefsTest, CleanupRemovesWhatNothingReferences) {
  ComPtr<ICKBSpatialRef> used = create(u"Used", nullptr), released = create(u"Released", nullptr),
                         below = create(u"Below", nullptr);
  ComPtr<ICDBReferencedObject>{used}->AddReference();
  ComPtr<ICDBReferencedObject>{released}->AddReference();
  ASSERT_HR_OK(spatial_refs()->DeleteSpatialRef(released.get()));
  ASSERT_HR_OK(spatial_refs()->DeleteSpatialRef(below.get()));  // 0 -> -1: kept
  EXPECT_HR(E_POINTER, spatial_refs()->DeleteSpatialRef(nullptr));
  ComPtr<IBSTRArray> report;
  ASSERT_HR_OK(spatial_refs()->Cleanup(nullptr, report.put()));
  Bstr line;
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"1 unused Product Library spatial reference(s) were deleted.");
  EXPECT_EQ(counts_by_name("CKB_SPATIALREFERENCE"),
            (std::map<std::string, std::string>{{"Used", "1"}, {"Below", "-1"}}));
  ComPtr<IUID> id;
  released->get_ID(id.put());
  ComPtr<ICKBSpatialRef> gone;
  EXPECT_HR(S_FALSE, spatial_refs()->GetSpatialRef(id.get(), gone.put()));
  ASSERT_HR_OK(spatial_refs()->Cleanup(nullptr, report.put()));
  report->GetString(0, line.put());
  EXPECT_EQ(line.view(), u"0 unused Product Library spatial reference(s) were deleted.");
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
