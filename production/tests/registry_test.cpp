// The production database registry on a workspace of its tables: supported
// model versions (resolution through the library, comparison, support,
// listing by data model) and maintained instances (resolution by path, the
// stored answer of IsMaintained), their round trip through the tables, a
// load that fails part way, and the audit fields and upgrade of both tables.
#include <algorithm>

#include <orvane/com/testing.h>

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>
#include <Ondrel/production.h>
#include <Ondrel/catalog.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/testing/error_info.h"
#include "registry_fixture.h"

namespace drav::production::testing {
namespace {

DRAV_ON_BOTH_BACKENDS(ModelVersionRegistry, RegistryTest);
DRAV_ON_BOTH_BACKENDS(InstanceRegistry, RegistryTest);
// A test that makes a workspace of its own: the fixture's backend does not matter.
using RegistryOnItsOwnWorkspace = RegistryTest;

LONG count_of(ICDBObjectCollection* c) {
  LONG n = -1;
  EXPECT_HR_OK(c->get_Count(&n));
  return n;
}

TEST_P(ModelVersionRegistry, RecordsResolveTheirLibraryVersionAndCompareByIt) {
  ComPtr<FakeModelVersion> v1 = new_version(1), v1_twin = new_version(1), v2 = new_version(2);
  ComPtr<ICDRModelVersion> a, b, none;
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v1.get(), a.put()));
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v2.get(), b.put()));
  ASSERT_HR_OK(model_versions_->CreateModelVersion(nullptr, none.put()));
  ASSERT_HR_OK(model_versions_->Store());
  EXPECT_EQ(3u, sql_rows("CDR_DATAMODELVERSION", "MODELVERSIONID").size());

  ComPtr<CCDRModelVersionManager> fresh = make_object<CCDRModelVersionManager>();
  ASSERT_HR_OK(fresh->Initialize(production_.get()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(a->get_ID(id.put()));
  ComPtr<ICDRModelVersion> loaded;
  ASSERT_HR(S_OK, fresh->GetModelVersion(id.get(), loaded.put()));
  ComPtr<ICKBModelVersion> resolved;
  ASSERT_HR(S_OK, loaded->get_ModelVersion(resolved.put()));
  EXPECT_EQ(static_cast<ICKBModelVersion*>(v1.get()), resolved.get());

  cdbVOCompare compared = cdbVOCEqual;
  ASSERT_HR_OK(a->CompareTo(b.get(), &compared));
  EXPECT_EQ(cdbVOCOlder, compared);
  ASSERT_HR_OK(a->CompareTo(nullptr, &compared));
  EXPECT_EQ(cdbVOCDifferent, compared);
  ASSERT_HR_OK(a->CompareTo(none.get(), &compared));
  EXPECT_EQ(cdbVOCDifferent, compared);
  EXPECT_HR(E_POINTER, none->CompareTo(a.get(), &compared));
  EXPECT_ERROR_INFO(E_POINTER, a->CompareTo(b.get(), nullptr), u"Output Enum is NULL");

  // Supported: a version of the same model with the same numbers, even
  // when it is another library record.
  VARIANT_BOOL supported = VARIANT_FALSE;
  ASSERT_HR_OK(model_versions_->IsSupported(v1_twin.get(), &supported));
  EXPECT_EQ(VARIANT_TRUE, supported);
  ComPtr<FakeModel> other_model = make_object<FakeModel>();
  ComPtr<FakeModelVersion> foreign = new_version(1, 0, other_model.get());
  ASSERT_HR_OK(model_versions_->IsSupported(foreign.get(), &supported));
  EXPECT_EQ(VARIANT_FALSE, supported);
}

TEST_P(ModelVersionRegistry, TheLibraryIsAskedAgainWhileItLacksTheVersion) {
  ComPtr<FakeModelVersion> v1 = model_version(model_.get(), 1);  // not (yet) in the library
  ComPtr<ICDRModelVersion> record;
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v1.get(), record.put()));
  ASSERT_HR_OK(model_versions_->Store());
  ComPtr<CCDRModelVersionManager> fresh = make_object<CCDRModelVersionManager>();
  ASSERT_HR_OK(fresh->Initialize(production_.get()));
  ComPtr<ICDRModelVersionCollection> all;
  ASSERT_HR_OK(fresh->GetAll(all.put()));
  ComPtr<ICDRModelVersion> loaded;
  ASSERT_HR_OK(all->Item(0, loaded.put()));
  ComPtr<ICKBModelVersion> resolved;
  EXPECT_HR(S_OK, loaded->get_ModelVersion(resolved.put()));
  EXPECT_FALSE(resolved);
  versions_->versions.emplace_back(v1.get());
  EXPECT_HR(S_OK, loaded->get_ModelVersion(resolved.put()));
  EXPECT_TRUE(resolved);
  // Without a way to the library the answer is S_FALSE.
  ComPtr<CCDRModelVersionManager> cut = make_object<CCDRModelVersionManager>();
  ASSERT_HR_OK(cut->Initialize(production_.get()));
  ASSERT_HR_OK(cut->GetAll(all.put()));
  ASSERT_HR_OK(all->Item(0, loaded.put()));
  production_->extension = nullptr;
  EXPECT_HR(S_FALSE, loaded->get_ModelVersion(resolved.put()));
}

TEST_P(ModelVersionRegistry, ListsFollowTheCacheAndTheDataModel) {
  ComPtr<FakeModelVersion> v1 = new_version(1), v2 = new_version(2);
  ComPtr<FakeModel> other_model = make_object<FakeModel>();
  ComPtr<FakeModelVersion> foreign = new_version(3, 0, other_model.get());
  ComPtr<ICDRModelVersion> a, b, c, twice;
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v1.get(), a.put()));
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v1.get(), twice.put()));
  ASSERT_HR_OK(model_versions_->CreateModelVersion(foreign.get(), c.put()));
  ComPtr<ICDRModelVersionCollection> list;
  ASSERT_HR_OK(model_versions_->GetAll(list.put()));
  EXPECT_EQ(3, count_of(list.get()));
  ASSERT_HR_OK(model_versions_->GetRelatedModelVersions(model_.get(), list.put()));
  EXPECT_EQ(2, count_of(list.get()));
  ASSERT_HR_OK(model_versions_->DeleteModelVersion(twice.get()));
  ASSERT_HR_OK(model_versions_->GetRelatedModelVersions(model_.get(), list.put()));
  EXPECT_EQ(1, count_of(list.get()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(twice->get_ID(id.put()));
  EXPECT_HR(S_FALSE, model_versions_->GetModelVersion(id.get(), b.put()));
  VARIANT_BOOL supported = VARIANT_TRUE;
  ASSERT_HR_OK(model_versions_->IsSupported(v2.get(), &supported));
  EXPECT_EQ(VARIANT_FALSE, supported);

  EXPECT_ERROR_INFO(E_POINTER, model_versions_->GetRelatedModelVersions(nullptr, list.put()),
                    u"Input ICKBModel is NULL", u"OndrelCOM.CDRModelVersionManager", ICDRModelVersionManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, model_versions_->IsSupported(v1.get(), nullptr), u"Output bool is NULL");
  EXPECT_ERROR_INFO(E_POINTER, model_versions_->GetAll(nullptr), u"Output ICDRModelVersionCollection is NULL");
  EXPECT_ERROR_INFO(E_POINTER, model_versions_->CreateModelVersion(v1.get(), nullptr),
                    u"Output ICDRModelVersion is NULL");
}

TEST_P(InstanceRegistry, IsMaintainedAnswersFromTheStoredRows) {
  ComPtr<TestInstance> roads = instance(u"Topo::Maps::Sheet 1::Roads 'A'");
  VARIANT_BOOL maintained = VARIANT_TRUE;
  ASSERT_HR_OK(instances_->IsMaintained(roads.get(), &maintained));  // the first call after Initialize
  EXPECT_EQ(VARIANT_FALSE, maintained);
  ComPtr<ICDRInstance> first, second;
  ASSERT_HR_OK(instances_->CreateInstance(roads.get(), VARIANT_TRUE, first.put()));
  ASSERT_HR_OK(instances_->CreateInstance(roads.get(), VARIANT_FALSE, second.put()));
  ASSERT_HR_OK(instances_->IsMaintained(roads.get(), &maintained));
  EXPECT_EQ(VARIANT_FALSE, maintained);  // not stored yet
  ASSERT_HR_OK(instances_->Store());
  ASSERT_HR_OK(instances_->IsMaintained(roads.get(), &maintained));
  EXPECT_EQ(VARIANT_TRUE, maintained);
  ComPtr<ICDRInstanceCollection> all;
  ASSERT_HR_OK(instances_->GetAll(all.put()));
  EXPECT_EQ(2, count_of(all.get()));
  ASSERT_HR_OK(instances_->DeleteInstance(first.get()));
  ASSERT_HR_OK(instances_->DeleteInstance(second.get()));
  ASSERT_HR_OK(instances_->IsMaintained(roads.get(), &maintained));
  EXPECT_EQ(VARIANT_TRUE, maintained);  // still stored
  ASSERT_HR_OK(instances_->Store());
  ASSERT_HR_OK(instances_->IsMaintained(roads.get(), &maintained));
  EXPECT_EQ(VARIANT_FALSE, maintained);

  // A quote in the path is part of the literal; the path matches only itself.
  ComPtr<TestInstance> tricky = instance(u"x' OR 'a' = 'a");
  ASSERT_HR_OK(instances_->CreateInstance(roads.get(), VARIANT_TRUE, first.put()));
  ASSERT_HR_OK(instances_->Store());
  ASSERT_HR_OK(instances_->IsMaintained(tricky.get(), &maintained));
  EXPECT_EQ(VARIANT_FALSE, maintained);

  EXPECT_ERROR_INFO(E_POINTER, instances_->IsMaintained(nullptr, &maintained), u"Input IPCatInstance is NULL",
                    u"OndrelCOM.CDRInstanceManager", ICDRInstanceManager::iid);
  EXPECT_ERROR_INFO(E_POINTER, instances_->IsMaintained(roads.get(), nullptr), u"Output bool is NULL");
}

TEST_P(InstanceRegistry, RecordsStoreTheirPathAndFlagAndResolveByPath) {
  ComPtr<TestInstance> roads = instance(u"Topo::Maps::Sheet 1::Roads");
  ComPtr<ICDRInstance> record, empty;
  ASSERT_HR_OK(instances_->CreateInstance(roads.get(), VARIANT_TRUE, record.put()));
  ASSERT_HR_OK(instances_->CreateInstance(nullptr, VARIANT_FALSE, empty.put()));
  ASSERT_HR_OK(instances_->Store());
  auto rows = sql_rows("CDR_MAINTAINEDINSTANCE", "INSTANCEPATH, POPULATED");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"", "0"}, {"Topo::Maps::Sheet 1::Roads", "-1"}}), rows);
  sql_exec("INSERT INTO CDR_MAINTAINEDINSTANCE (GFID, INSTANCEPATH, POPULATED) VALUES "
           "('{11111111-2222-3333-4444-555555555555}', 'Gone', NULL)");

  ComPtr<CCDRInstanceManager> fresh = make_object<CCDRInstanceManager>();
  ASSERT_HR_OK(fresh->Initialize(production_.get()));
  ComPtr<IUID> id;
  ASSERT_HR_OK(record->get_ID(id.put()));
  ComPtr<ICDRInstance> loaded;
  ASSERT_HR(S_OK, fresh->GetInstance(id.get(), loaded.put()));
  VARIANT_BOOL populated = VARIANT_FALSE;
  ASSERT_HR_OK(loaded->get_IsPopulated(&populated));
  EXPECT_EQ(VARIANT_TRUE, populated);
  ComPtr<IPCatInstance> found;
  ASSERT_HR(S_OK, loaded->get_PCatInstance(found.put()));
  EXPECT_EQ(static_cast<IPCatInstance*>(roads.get()), found.get());

  ASSERT_HR_OK(empty->get_ID(id.put()));
  ASSERT_HR(S_OK, fresh->GetInstance(id.get(), loaded.put()));
  EXPECT_HR(S_FALSE, loaded->get_PCatInstance(found.put()));  // the catalog refuses an empty path

  ASSERT_HR_OK(cdb::new_uid(u"{11111111-2222-3333-4444-555555555555}", id));
  ASSERT_HR(S_OK, fresh->GetInstance(id.get(), loaded.put()));
  ASSERT_HR_OK(loaded->get_IsPopulated(&populated));
  EXPECT_EQ(VARIANT_FALSE, populated);  // null reads as false
  const int before = catalog_->path_lookups;
  EXPECT_HR(S_OK, loaded->get_PCatInstance(found.put()));
  EXPECT_FALSE(found);
  EXPECT_HR(S_OK, loaded->get_PCatInstance(found.put()));
  EXPECT_EQ(before + 2, catalog_->path_lookups);  // asked again every time

  production_->extension = nullptr;
  ComPtr<ICDRInstance> orphan;
  ASSERT_HR_OK(fresh->CreateInstance(nullptr, VARIANT_FALSE, orphan.put()));
  EXPECT_HR(S_FALSE, orphan->get_PCatInstance(found.put()));
  EXPECT_ERROR_INFO(E_POINTER, orphan->get_PCatInstance(nullptr), u"Output IPCatInstance is NULL");
  EXPECT_ERROR_INFO(E_POINTER, orphan->get_IsPopulated(nullptr), u"Output bool is NULL");
  EXPECT_ERROR_INFO(E_POINTER, fresh->GetAll(nullptr), u"Output ICDRInstanceCollection is NULL");
}

TEST_P(InstanceRegistry, ALoadThatFailsPartWayIsRunAgain) {
  sql_exec("INSERT INTO CDR_MAINTAINEDINSTANCE (GFID, INSTANCEPATH) VALUES "
           "('{11111111-2222-3333-4444-555555555555}', 'A')");
  sql_exec("INSERT INTO CDR_MAINTAINEDINSTANCE (GFID, INSTANCEPATH) VALUES ('broken', 'B')");
  ComPtr<ICDRInstanceCollection> all;
  EXPECT_TRUE(FAILED(instances_->GetAll(all.put())));
  sql_exec("UPDATE CDR_MAINTAINEDINSTANCE SET GFID = '{22222222-2222-3333-4444-555555555555}' WHERE GFID = 'broken'");
  ASSERT_HR(S_OK, instances_->GetAll(all.put()));
  EXPECT_EQ(2, count_of(all.get()));
}

// Another connection stands for another process: what it adds and deletes
// reaches both registries at their next Refresh.
TEST_P(InstanceRegistry, RecordsOthersAddOrDeleteAreSeenAfterRefresh) {
  register_tool(CLSID_CDRInstanceManager);
  register_tool(CLSID_CDRModelVersionManager);
  ComPtr<TestInstance> roads = instance(u"Topo::Maps::Sheet 1::Roads");
  ComPtr<ICDRInstance> mine;
  ASSERT_HR_OK(instances_->CreateInstance(roads.get(), VARIANT_TRUE, mine.put()));
  ASSERT_HR_OK(instances_->Store());
  ComPtr<ICDRInstanceCollection> all;
  ASSERT_HR_OK(instances_->GetAll(all.put()));
  ComPtr<FakeModelVersion> v1 = new_version(1);
  ComPtr<ICDRModelVersion> supported;
  ASSERT_HR_OK(model_versions_->CreateModelVersion(v1.get(), supported.put()));
  ASSERT_HR_OK(model_versions_->Store());
  ComPtr<ICDRModelVersionCollection> versions;
  ASSERT_HR_OK(model_versions_->GetAll(versions.put()));

  ComPtr<TestEnvironment> env = second_connection();
  ComPtr<WiredEnvironment> elsewhere = make_object<WiredEnvironment>(env.get());
  ComPtr<CCDRInstanceManager> theirs = make_object<CCDRInstanceManager>();
  ASSERT_HR_OK(theirs->Initialize(elsewhere.get()));
  ASSERT_HR_OK(theirs->GetAll(all.put()));
  ComPtr<ICDRInstance> gone, added;
  ASSERT_HR_OK(all->Item(0, gone.put()));
  ASSERT_HR_OK(theirs->DeleteInstance(gone.get()));
  ASSERT_HR_OK(theirs->CreateInstance(instance(u"Topo::Maps::Sheet 2::Roads").get(), VARIANT_FALSE, added.put()));
  ASSERT_HR_OK(theirs->Store());
  ComPtr<CCDRModelVersionManager> their_versions = make_object<CCDRModelVersionManager>();
  ASSERT_HR_OK(their_versions->Initialize(elsewhere.get()));
  ASSERT_HR_OK(their_versions->GetAll(versions.put()));
  ComPtr<ICDRModelVersion> dropped;
  ASSERT_HR_OK(versions->Item(0, dropped.put()));
  ASSERT_HR_OK(their_versions->DeleteModelVersion(dropped.get()));
  ASSERT_HR_OK(their_versions->Store());

  ASSERT_HR_OK(instances_->Refresh(VARIANT_FALSE));
  ASSERT_HR_OK(instances_->GetAll(all.put()));
  ASSERT_EQ(1, count_of(all.get()));
  ComPtr<ICDRInstance> seen;
  ASSERT_HR_OK(all->Item(0, seen.put()));
  ComPtr<IPCatInstance> resolved;
  ASSERT_HR_OK(seen->get_PCatInstance(resolved.put()));
  ComPtr<IPCatID> id;
  ASSERT_HR_OK(resolved->get_PCatID(id.put()));
  Bstr path;
  ASSERT_HR_OK(id->get_Path(path.put()));
  EXPECT_EQ(u"Topo::Maps::Sheet 2::Roads", path.view());
  ASSERT_HR_OK(model_versions_->Refresh(VARIANT_FALSE));
  ASSERT_HR_OK(model_versions_->GetAll(versions.put()));
  EXPECT_EQ(0, count_of(versions.get()));
  theirs = nullptr;
  their_versions = nullptr;
  elsewhere->Shutdown();
  env->Shutdown();
}

TEST_F(RegistryOnItsOwnWorkspace, InitializeNeedsTheTable) {
  ComPtr<IWorkspaceFactory> factory;
  ASSERT_HR_OK(gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put()));
  ComPtr<IWorkspaceName> name;
  ASSERT_HR_OK(factory->Create(Bstr(folder_->dir()), Bstr(u"empty.mdb"), nullptr, 0, name.put()));
  Bstr path;
  ASSERT_HR_OK(name->get_PathName(path.put()));
  ComPtr<IWorkspace> empty;
  ASSERT_HR_OK(factory->OpenFromFile(path, 0, empty.put()));
  create_tool_version_table(empty.get(), u"CKB_TOOLVERSION", true);
  ComPtr<TestEnvironment> inner = make_environment(empty.get());
  ComPtr<WiredEnvironment> elsewhere = make_object<WiredEnvironment>(inner.get());
  ComPtr<CCDRInstanceManager> manager = make_object<CCDRInstanceManager>();
  EXPECT_ERROR_INFO(E_FAIL, manager->Initialize(elsewhere.get()), u"");
  EXPECT_ERROR_INFO(E_POINTER, manager->Initialize(nullptr), u"Input IProductEnvironment is NULL");
  ComPtr<CCDRModelVersionManager> versions = make_object<CCDRModelVersionManager>();
  EXPECT_ERROR_INFO(E_POINTER, versions->Initialize(nullptr), u"Output IProductEnvironment is NULL");
  EXPECT_HR(E_FAIL, versions->Initialize(elsewhere.get()));
  inner->Shutdown();
}

// The audit columns a table lacks are added, in their order, as nullable
// columns; rows that were there hold nothing in them.
TEST_P(InstanceRegistry, UpgradeAddsMissingAuditColumnsThenRecordsTheVersion) {
  create_table(workspace(), u"CDR_PLAIN", {{u"INSTANCEPATH", halvexFieldTypeString, 64}}, false);
  sql_exec("INSERT INTO CDR_PLAIN (GFID, INSTANCEPATH) VALUES ('{11111111-2222-3333-4444-555555555555}', 'A')");
  ASSERT_HR_OK(cdb::AddAuditFields(workspace(), Bstr(u"CDR_PLAIN"), VARIANT_FALSE));
  EXPECT_EQ((std::vector<std::string>{"<null>", "<null>", "<null>", "<null>"}),
            sql_rows("CDR_PLAIN", "CREATOR, CREATION_DATE, EDITOR, LAST_MOD")[0]);
  ASSERT_HR_OK(cdb::AddAuditFields(workspace(), Bstr(u"CDR_PLAIN"), VARIANT_FALSE));  // nothing to add
  EXPECT_TRUE(FAILED(cdb::AddAuditFields(workspace(), Bstr(u"CDR_NONE"), VARIANT_FALSE)));
  ComPtr<ITable> plain;
  ASSERT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace(), Bstr(u"CDR_PLAIN"), plain.put()));
  ComPtr<IFields> fields;
  ASSERT_HR_OK(plain->get_Fields(fields.put()));
  LONG previous = -1;
  for (const char16_t* name : {u"INSTANCEPATH", u"CREATOR", u"CREATION_DATE", u"EDITOR", u"LAST_MOD"}) {
    LONG index = -1;
    ASSERT_HR_OK(fields->FindField(Bstr(name), &index));
    EXPECT_GT(index, previous) << orvane::com::to_utf8(name);
    previous = index;
  }

  ComPtr<ICDBToolVersionManager> registry;
  ASSERT_HR_OK(production_->get_ToolVersionManager(registry.put()));
  cdbVOCompare compared = cdbVOCEqual;
  ASSERT_HR_OK(instances_->Compare(workspace(), registry.get(), VARIANT_FALSE, nullptr, &compared));
  EXPECT_EQ(cdbVOCOlder, compared);
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(instances_->Upgrade(workspace(), registry.get(), VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(cdbUENone, error);
  ASSERT_HR_OK(instances_->Compare(workspace(), registry.get(), VARIANT_FALSE, nullptr, &compared));
  EXPECT_EQ(cdbVOCEqual, compared);
  auto record = sql_rows("CKB_TOOLVERSION", "MAJOR || '.' || MINOR || '.' || EDITION || '.' || REVISION, CLSID");
  ASSERT_EQ(1u, record.size());
  EXPECT_EQ((std::vector<std::string>{"9.3.0.1254", "{93262D26-285A-4623-82D0-535558821B76}"}), record[0]);

  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, instances_->Compare(workspace(), nullptr, VARIANT_FALSE, nullptr, &compared),
                    u"Input tool version manager is Null");
  EXPECT_ERROR_INFO(E_POINTER, instances_->Compare(nullptr, registry.get(), VARIANT_FALSE, nullptr, &compared),
                    u"Input IWorkspace cannot be NULL", u"OndrelCOM.CDRInstanceManager", ICDBManager::iid);
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, model_versions_->Upgrade(nullptr, registry.get(), VARIANT_FALSE, nullptr, &error),
                    u"Input workspace is Null");
  EXPECT_ERROR_INFO(E_POINTER, model_versions_->Upgrade(workspace(), registry.get(), VARIANT_FALSE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.CDRModelVersionManager", ICDBUpgrade::iid);
}

}  // namespace
}  // namespace drav::production::testing
