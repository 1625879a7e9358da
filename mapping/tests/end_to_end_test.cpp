// The model key mapping and the production database registry as a client
// reaches them: through the registered components library, the engine
// extension and its two product environments on GeoPackage workspaces,
// with the library's own data models and versions.
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
#include <Ondrel/production.h>

#include "engine_test_support.h"
#include "orvane/com/boundary.h"

namespace drav::engine::testing {
namespace {

// Gives each test a fresh library and production database, each on its own new workspace in dir_.
// The two are joined only through framework_, the route by which the mapper finds the production
// database from the library side.
class MappingEndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    start_framework();
    // A fatal assertion inside start_framework ends only that helper, so the failure has to be
    // checked here before its pointers are used.
    if (HasFatalFailure()) return;
    ASSERT_HR(S_OK, framework_->get_ProductionDatabase(database_.put()));
    // The flag is the only difference in preparation: VARIANT_TRUE asks Upgrade for the library's
    // schema, VARIANT_FALSE for the production one.
    library_workspace_ = prepare(library_.get(), "Library.mdb", VARIANT_TRUE);
    production_workspace_ = prepare(database_.get(), "Production.mdb", VARIANT_FALSE);
  }
  void TearDown() override {
    // Both environments are shut down while the framework and the workspaces are still referenced.
    // The references go next, and the base fixture is torn down last. The null checks cover a
    // SetUp that stopped early.
    if (library_) library_->Shutdown();
    if (database_) database_->Shutdown();
    library_ = nullptr;
    database_ = nullptr;
    framework_ = nullptr;
    library_workspace_ = production_workspace_ = nullptr;
    EngineTest::TearDown();
  }

  // A new workspace with the environment's schema, opened by it.
  ComPtr<IWorkspace> prepare(IProductEnvironment* environment, const char* name, VARIANT_BOOL is_ckb) {
    auto factory = create<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory);
    ComPtr<IWorkspaceName> created;
    // EXPECT is used throughout because fatal assertions need a function returning void, and this
    // one returns the workspace.
    EXPECT_HR(S_OK, factory->Create(Bstr(dir_.string()), Bstr(name), nullptr, 0, created.put()));
    ComPtr<IWorkspace> workspace;
    EXPECT_HR(S_OK, factory->OpenFromFile(Bstr((dir_ / name).string()), 0, workspace.put()));
    cdbUpgradeError error = cdbUEUnknown;
    // The workspace is new, so Upgrade has to create the schema before Initialize opens it.
    EXPECT_HR(S_OK, orvane::com::query<ICDBUpgrade>(environment)->Upgrade(workspace.get(), nullptr, is_ckb, nullptr,
                                                                          &error));
    EXPECT_HR(S_OK, environment->Initialize(Bstr(u""), workspace.get()));
    return workspace;
  }

  void create_table(IWorkspace* workspace, const char16_t* name) {
    ComPtr<IFieldsEdit> fields = create<IFieldsEdit>(CLSID_Fields);
    // The order matters to the test: OBJECTID takes index 0 and ROADNAME index 1, the value
    // expected from GetFieldIndex.
    for (auto [field_name, type] : {std::pair{u"OBJECTID", halvexFieldTypeOID}, {u"ROADNAME", halvexFieldTypeString}}) {
      ComPtr<IFieldEdit> field = create<IFieldEdit>(CLSID_Field);
      field->put_Name(Bstr(field_name));
      field->put_Type(type);
      if (type == halvexFieldTypeString) field->put_Length(64);
      fields->AddField(orvane::com::query<IField>(field.get()).get());
    }
    ComPtr<ITable> table;
    ASSERT_HR(S_OK, orvane::com::query<IFeatureWorkspace>(workspace)->CreateTable(
                        Bstr(name), orvane::com::query<IFields>(fields.get()).get(), nullptr, nullptr, Bstr(u""),
                        table.put()));
  }

  template <typename I>
  ComPtr<I> component(IProductEnvironment* environment, const char16_t* name) {
    ComPtr<IComponent> found;
    // A component that is missing or lacks the interface is meant to show up as a null result,
    // which the test asserts on before going further.
    EXPECT_HR(S_OK, environment->FindComponentByName(Bstr(name), found.put()));
    return orvane::com::query<I>(found.get());
  }

  static std::u16string name_of(ITable* table) {
    Bstr name;
    // The dataset's own name is read, so the test sees which table was really opened, whatever
    // name it was requested by.
    EXPECT_HR(S_OK, orvane::com::query<IDataset>(table)->get_Name(name.put()));
    return std::u16string(name.view());
  }

  ComPtr<IProductionDatabase> database_;
  ComPtr<IWorkspace> library_workspace_, production_workspace_;
};

// A production database whose current model version maps K1 to ROADS opens
// ROADS by K1; switching the current version makes K1 open what the new
// one maps it to.
TEST_F(MappingEndToEnd, TheCurrentModelVersionDecidesWhatAKeyOpens) {
  // Both tables must exist before any key is opened, since the mapper returns a null table for a
  // name the workspace lacks.
  create_table(production_workspace_.get(), u"ROADS");
  create_table(production_workspace_.get(), u"ROADS_2");
  auto pl = component<IPLEnvironment>(library_.get(), u"PLEnvironment");
  auto pd = component<IPDEnvironment>(database_.get(), u"PDEnvironment");
  ASSERT_TRUE(pl && pd);

  ComPtr<ICKBModelManager> models;
  ASSERT_HR(S_OK, pl->get_CKBModelManager(models.put()));
  ComPtr<ICKBModel> model;
  ASSERT_HR(S_OK, models->CreateModel(Bstr(u"Topography"), Bstr(u""), model.put()));
  ComPtr<ICKBModelVersion> v1, v2;
  ASSERT_HR(S_OK, model->CreateModelVersion(tagCDBVersionData{1, 0, 0, 0}, Bstr(u"2026-12-28"), Bstr(u""),
                                            ckbSTWorkspaceXML, nullptr, v1.put()));
  ASSERT_HR(S_OK, model->CreateModelVersion(tagCDBVersionData{2, 0, 0, 0}, Bstr(u"2026-12-28"), Bstr(u""),
                                            ckbSTWorkspaceXML, nullptr, v2.put()));

  ComPtr<IMLEntryManager> entries;
  ASSERT_HR(S_OK, pl->get_MLEntryManager(entries.put()));
  ComPtr<IMLRelationshipManager> links;
  ASSERT_HR(S_OK, pl->get_MLRelationshipManager(links.put()));
  ComPtr<IUID> k1 = create<IUID>(CLSID_UID);
  ASSERT_HR(S_OK, k1->Generate());
  ComPtr<IMLEntry> roads, roads2;
  // Both entries carry the same key and differ only in value, so the key alone cannot decide; the
  // version each entry is linked to does.
  ASSERT_HR(S_OK, entries->CreateMLTableEntry(k1.get(), Bstr(u"ROADS"), mlTTTable, roads.put()));
  ASSERT_HR(S_OK, entries->CreateMLTableEntry(k1.get(), Bstr(u"ROADS_2"), mlTTTable, roads2.put()));
  ComPtr<IMLRelationship> link;
  ASSERT_HR(S_OK, links->CreateMLRelationship(v1.get(), roads.get(), link.put()));
  ASSERT_HR(S_OK, links->CreateMLRelationship(v2.get(), roads2.get(), link.put()));
  ASSERT_HR(S_OK, pl->Store());

  ComPtr<IMLMapper> mapper;
  ASSERT_HR(S_OK, pl->get_MLMapper(mapper.put()));
  // COM identity: two interface pointers belong to the same object exactly when their IUnknown
  // pointers are equal. The mapper must be the relationship manager itself, so that it sees the
  // links just created.
  EXPECT_EQ(orvane::com::query<IUnknown>(mapper.get()).get(), orvane::com::query<IUnknown>(links.get()).get());
  ComPtr<ITable> table;
  // Without a current version the name cache is empty, the lookup misses and S_FALSE comes back
  // with no table.
  EXPECT_HR(S_FALSE, mapper->GetCDRTable(k1.get(), table.put()));  // no current version yet

  // The cache holds no version at this point, so the next call builds it from v1's single link,
  // and K1 gives ROADS.
  ASSERT_HR(S_OK, pd->putref_CurrentModelVersion(v1.get()));
  ASSERT_HR(S_OK, mapper->GetCDRTable(k1.get(), table.put()));
  ASSERT_TRUE(table);
  EXPECT_EQ(u"ROADS", name_of(table.get()));
  LONG index = -1;
  ComPtr<IMLEntry> field;
  ComPtr<IUID> road_name = create<IUID>(CLSID_UID);
  ASSERT_HR(S_OK, road_name->Generate());
  ASSERT_HR(S_OK, entries->CreateMLFieldEntry(road_name.get(), Bstr(u"ROADNAME"), halvexFieldTypeString, field.put()));
  // The field is linked to v2 while v1 is still current, so its name enters the cache with the
  // rebuild that follows the switch.
  ASSERT_HR(S_OK, links->CreateMLRelationship(v2.get(), field.get(), link.put()));

  ASSERT_HR(S_OK, pd->putref_CurrentModelVersion(v2.get()));
  // The same key on the same mapper now gives the other table, which shows that v1's names were
  // replaced and not kept.
  ASSERT_HR(S_OK, mapper->GetCDRTable(k1.get(), table.put()));
  EXPECT_EQ(u"ROADS_2", name_of(table.get()));
  ASSERT_HR(S_OK, mapper->GetFieldIndex(road_name.get(), table.get(), &index));
  // The key maps to ROADNAME, the second field that create_table adds, hence index 1.
  EXPECT_EQ(1, index);

  // The production database supports the version it has registered.
  ComPtr<ICDRModelVersionManager> supported;
  ASSERT_HR(S_OK, pd->get_CDRModelVersionManager(supported.put()));
  ComPtr<ICDRModelVersion> record;
  // Only v2 is registered, so the checks below expect it to be supported and v1 not, although both
  // belong to the same model.
  ASSERT_HR(S_OK, supported->CreateModelVersion(v2.get(), record.put()));
  ASSERT_HR(S_OK, pd->Store());
  VARIANT_BOOL is_supported = VARIANT_FALSE;
  ASSERT_HR(S_OK, supported->IsSupported(v2.get(), &is_supported));
  EXPECT_EQ(VARIANT_TRUE, is_supported);
  ASSERT_HR(S_OK, supported->IsSupported(v1.get(), &is_supported));
  EXPECT_EQ(VARIANT_FALSE, is_supported);

  // Another extension's production database, stored before it reads its
  // current version, keeps the one the settings hold.
  auto other = create<IFrameworkExtension>(CLSID_DRAVFrameworkEngineExtension);
  // The second extension opens the same two workspaces through objects of its own, so what it
  // knows of the current version has to come from stored data, not from pd's memory.
  ComPtr<IProductLibrary> other_library;
  ASSERT_HR(S_OK, other->get_ProductLibrary(other_library.put()));
  ASSERT_HR(S_OK, other_library->Initialize(Bstr(u""), library_workspace_.get()));
  ComPtr<IProductionDatabase> again;
  ASSERT_HR(S_OK, other->get_ProductionDatabase(again.put()));
  ASSERT_HR(S_OK, again->Initialize(Bstr(u""), production_workspace_.get()));
  auto pd_again = component<IPDEnvironment>(again.get(), u"PDEnvironment");
  // Store comes before this environment has been asked for its version. The test would fail if
  // that store overwrote the setting with an empty one.
  ASSERT_HR(S_OK, pd_again->Store());
  ComPtr<ICKBModelVersion> current;
  ASSERT_HR(S_OK, pd->get_CurrentModelVersion(current.put()));
  // Replaces the version read from pd, so the comparison with v2 below is about what the second
  // environment returns.
  ASSERT_HR(S_OK, pd_again->get_CurrentModelVersion(current.put()));
  ASSERT_TRUE(current);
  cdbVOCompare compared = cdbVOCDifferent;
  ASSERT_HR(S_OK, current->CompareTo(v2.get(), &compared));
  EXPECT_EQ(cdbVOCEqual, compared);
  // The references into the second database are dropped before it is shut down; its library is
  // shut down after it.
  pd_again = nullptr;
  current = nullptr;
  again->Shutdown();
  other_library->Shutdown();
}

}  // namespace
}  // namespace drav::engine::testing
