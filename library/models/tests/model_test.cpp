// Data models and their manager: pending creations and deletions, lookups
// that miss, a load that fails part way and is tried again, the model's
// version requests, and the schema comparison and upgrade of the three
// data-model tables.
#include <gtest/gtest.h>

#include "models_fixture.h"

namespace drav::models::testing {
namespace {

// It takes the interface for named objects, so it does not depend on the model interface itself.
std::u16string name_of(ICDBNamedObject* object) {
  Bstr name;
  EXPECT_HR_OK(object->get_Name(name.put()));
  return name.str();
}

std::vector<std::u16string> names_of(ICKBModelCollection* models) {
  LONG count = 0;
  EXPECT_HR_OK(models->get_Count(&count));
  std::vector<std::u16string> names;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBModel> model;
    EXPECT_HR_OK(models->Item(i, model.put()));
    names.push_back(name_of(model.get()));
  }
  // The order of the collection is not part of what the tests check, but repeats are: two models
  // of one name give two entries.
  std::sort(names.begin(), names.end());
  return names;
}

DRAV_ON_BOTH_BACKENDS(ModelManagerTest, ModelsFixture);

TEST_P(ModelManagerTest, CreatedAndDeletedModelsShowBeforeTheStoreAndReachTheTableWithIt) {
  ComPtr<ICKBModelCollection> all;
  ASSERT_HR_OK(library_->models->GetAll(all.put()));
  EXPECT_TRUE(names_of(all.get()).empty());

  // Names need not be unique or filled: the two "Roads" are told apart by their IDs, and an empty
  // name is accepted, while a null one is refused in the next test.
  ComPtr<ICKBModel> roads = new_model(u"Roads"), same = new_model(u"Roads"), empty = new_model(u"");
  EXPECT_NE(key_of(roads.get()), key_of(same.get()));
  // The alias reads as the name until it is set.
  Bstr alias;
  ASSERT_HR_OK(roads->get_Alias(alias.put()));
  EXPECT_EQ(alias.view(), u"Roads");
  // The model is deleted while its creation is still pending, so the store must leave no row for
  // it: three created less one deleted gives the two rows counted below.
  ASSERT_HR_OK(library_->models->DeleteModel(same.get()));
  all = nullptr;
  ASSERT_HR_OK(library_->models->GetAll(all.put()));
  EXPECT_EQ(names_of(all.get()), (std::vector<std::u16string>{u"", u"Roads"}));

  ASSERT_HR_OK(library_->Store());
  EXPECT_EQ(sql_rows("CKB_DATAMODEL", "NAME, DESCRIPTION").size(), 2u);
  // The second library has none of the objects made above, so finding the model there shows that
  // its ID and name reached the table.
  Other later = second_library();
  ComPtr<IUID> id;
  ASSERT_HR_OK(roads->get_ID(id.put()));
  ComPtr<ICKBModel> found;
  ASSERT_HR_OK(later.library->models->GetModel(id.get(), found.put()));
  EXPECT_EQ(name_of(found.get()), u"Roads");
}

TEST_P(ModelManagerTest, LookupsThatFindNothingAnswerSFalseAndNull) {
  ComPtr<ICKBModel> gone = new_model(u"Gone");
  ASSERT_HR_OK(library_->models->DeleteModel(gone.get()));
  ComPtr<IUID> deleted, unknown, empty;
  ASSERT_HR_OK(gone->get_ID(deleted.put()));
  ASSERT_HR_OK(cdb::new_uid(unknown));
  ASSERT_HR_OK(unknown->Generate());
  ASSERT_HR_OK(cdb::new_uid(empty));
  // There are three ways to miss: the ID of a model deleted before it was stored, a generated ID
  // that no model has, and an ID object left as it was made.
  for (IUID* id : {deleted.get(), unknown.get(), empty.get()}) {
    ComPtr<ICKBModel> model;
    // S_FALSE passes a SUCCEEDED test, so a caller that checks only for failure would go on with a
    // null model.
    EXPECT_EQ(library_->models->GetModel(id, model.put()), S_FALSE);
    EXPECT_FALSE(model);
  }
  ComPtr<ICKBModel> model;
  EXPECT_ERROR_INFO(E_POINTER, library_->models->CreateModel(nullptr, Bstr(u""), model.put()),
                    u"Input Name string is NULL");
  EXPECT_ERROR_INFO(E_POINTER, library_->models->GetModel(nullptr, model.put()), u"Input IUID is NULL");
}

// A row that cannot be loaded fails the first lookup; once it is mended
// the next lookup reads the table again instead of answering from half a
// cache.
TEST_P(ModelManagerTest, ALoadThatFailedPartWayIsTriedAgain) {
  ComPtr<ICKBModel> kept = new_model(u"Kept");
  ASSERT_HR_OK(library_->Store());
  // This GFID cannot be read as a key, so the load fails at this row, possibly after "Kept" has
  // been cached.
  sql_exec("INSERT INTO CKB_DATAMODEL (GFID, NAME) VALUES ('not a key', 'Broken')");
  Other later = second_library();
  ComPtr<ICKBModelCollection> all;
  EXPECT_TRUE(FAILED(later.library->models->GetAll(all.put())));
  sql_exec("UPDATE CKB_DATAMODEL SET GFID = '{0A0B0C0D-1111-2222-3333-444455556666}' WHERE NAME = 'Broken'");
  // The same manager is asked again, so its failed load must not have been marked as done. A row
  // cached by the first try must not be added twice either; names_of would then list "Kept" twice.
  ASSERT_HR_OK(later.library->models->GetAll(all.put()));
  EXPECT_EQ(names_of(all.get()), (std::vector<std::u16string>{u"Broken", u"Kept"}));
}

TEST_P(ModelManagerTest, AModelFindsItsVersionsThroughTheLibrary) {
  ComPtr<ICKBModel> roads = new_model(u"Roads"), rails = new_model(u"Rails");
  ComPtr<ICKBModelVersion> first = new_version(roads.get(), {1, 0, 0, 0});
  // The twin has the same model and the same version number as the first, so the search by number
  // has two candidates; the version of the other model must not count as related.
  ComPtr<ICKBModelVersion> twin = new_version(roads.get(), {1, 0, 0, 0});
  ComPtr<ICKBModelVersion> other = new_version(rails.get(), {2, 0, 0, 0});
  ASSERT_HR_OK(library_->Store());

  ComPtr<ICKBModelVersion> found;
  ASSERT_HR_OK(roads->GetModelVersionByVersion({1, 0, 0, 0}, found.put()));
  // Of two equal versions the one listed later wins.
  ComPtr<ICKBModelVersionCollection> related;
  ASSERT_HR_OK(roads->get_RelatedModelVersions(related.put()));
  LONG count = 0;
  ASSERT_HR_OK(related->get_Count(&count));
  ASSERT_EQ(count, 2);
  ComPtr<ICKBModelVersion> last;
  ASSERT_HR_OK(related->Item(1, last.put()));
  // Both calls go through one library, so the same object is expected and the pointers themselves
  // can be compared.
  EXPECT_EQ(found.get(), last.get());
  found = nullptr;
  // A version number that is not there answers S_OK with null, unlike the manager's GetModel,
  // which answers S_FALSE for an unknown ID.
  EXPECT_EQ(roads->GetModelVersionByVersion({3, 0, 0, 0}, found.put()), S_OK);
  EXPECT_FALSE(found);
  // By ID the whole library is searched.
  ComPtr<IUID> id;
  ASSERT_HR_OK(other->get_ID(id.put()));
  ASSERT_HR_OK(roads->GetModelVersionById(id.get(), found.put()));
  EXPECT_EQ(found.get(), other.get());
  EXPECT_ERROR_INFO(E_POINTER, roads->GetModelVersionByVersion({1, 0, 0, 0}, nullptr), u"Output Pointer is NULL");
  ComPtr<ICKBModelVersion> none;
  // With two related versions the valid indexes are 0 and 1, so 2 and -1 are the nearest ones
  // outside on either side.
  EXPECT_ERROR_INFO(E_INVALIDARG, related->Item(2, none.put()), u"Input index out of bounds");
  EXPECT_ERROR_INFO(E_INVALIDARG, related->Item(-1, none.put()), u"Input index out of bounds");
}

TEST_P(ModelManagerTest, AModelOfALibraryWithoutItsEnvironmentKeepsItsDataButFailsVersionRequests) {
  ComPtr<ICKBModel> roads = new_model(u"Roads");
  ASSERT_HR_OK(library_->Store());
  Other later = second_library();
  // With the component set to null, a model can no longer reach the version manager through the
  // environment. The model manager is called directly below, so its table can still be read.
  later.environment->add_component(u"PLEnvironment", nullptr);
  ComPtr<ICKBModelCollection> all;
  ASSERT_HR_OK(later.library->models->GetAll(all.put()));
  ComPtr<ICKBModel> loaded;
  ASSERT_HR_OK(all->Item(0, loaded.put()));
  EXPECT_EQ(name_of(loaded.get()), u"Roads");
  ComPtr<ICKBModelVersionCollection> versions;
  // The missing environment must come back as an error, not as an empty list that would look like
  // a model without versions.
  EXPECT_EQ(loaded->get_RelatedModelVersions(versions.put()), E_POINTER);
}

// ---------------------------------------------------------------- schema comparison and upgrade

struct RecordCase {
  // Becomes the last part of the test's name, so it has to be unique in the list and made of
  // letters, digits or underscores.
  const char* name;
  // Without a value, nothing is written to the registry for the manager before the comparison.
  std::optional<tagCDBVersionData> record;
  cdbVOCompare expected;
};

// The test parameter is used up by the record case, so these tests are not spread over backends by
// the macro the model tests use.
class TableVersionTest : public ModelsFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(TableVersionTest, EachManagerComparesItsRecordWithTheCurrentVersion) {
  const RecordCase& c = GetParam();
  cdb::CCDBToolVersionManager* registry = environment()->registry();
  // The managers and the class IDs below run in step: entry i of one belongs to entry i of the
  // other, and a manager added to one needs its ID at the same place in the other.
  ICDBUpgrade* managers[] = {library_->models.get(), library_->versions.get(), library_->datasets.get()};
  const CLSID* ids[] = {&CLSID_CKBModelManager, &CLSID_CKBModelVersionManager, &CLSID_CKBDatasetManager};
  for (int i = 0; i < 3; ++i) {
    if (c.record) {
      ComPtr<IUID> tool;
      ASSERT_HR_OK(cdb::uid_of_guid(*ids[i], tool));
      ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), *c.record));
    }
    // No case expects cdbVOCDifferent, so an answer that was never written fails the check.
    cdbVOCompare answer = cdbVOCDifferent;
    // The 7 is an arbitrary marker: the comparison takes the pointer but must leave the number as
    // it was.
    UINT count = 7;
    ASSERT_HR_OK(managers[i]->Compare(workspace(), registry, VARIANT_TRUE, &count, &answer));
    EXPECT_EQ(answer, c.expected) << i;
    EXPECT_EQ(count, 7u);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, TableVersionTest,
                         ::testing::Values(RecordCase{"none", std::nullopt, cdbVOCOlder},
                                           RecordCase{"first", tagCDBVersionData{92, 640, 2, 0}, cdbVOCOlder},
                                           RecordCase{"second", tagCDBVersionData{92, 640, 3, 0}, cdbVOCOlder},
                                           RecordCase{"below", tagCDBVersionData{9, 3, 0, 1397}, cdbVOCOlder},
                                           RecordCase{"current", tagCDBVersionData{9, 3, 0, 1398}, cdbVOCEqual},
                                           RecordCase{"above", tagCDBVersionData{9, 3, 0, 1399}, cdbVOCNewer},
                                           RecordCase{"major", tagCDBVersionData{10, 0, 0, 0}, cdbVOCNewer}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

using UpgradeTest = ModelsFixture;

std::set<std::string> columns_of(IWorkspace* workspace, const char16_t* table) {
  ComPtr<ITable> t;
  // The table is opened anew on each call, so columns added by an upgrade since the last one are
  // seen.
  EXPECT_HR_OK(CDRAVUtils::Workspace_OpenTable(workspace, Bstr(table), t.put()));
  ComPtr<IFields> fields;
  EXPECT_HR_OK(t->get_Fields(fields.put()));
  LONG n = 0;
  fields->get_FieldCount(&n);
  std::set<std::string> names;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    Bstr name;
    f->get_Name(name.put());
    std::string text = name.utf8();
    // Names are folded to upper case and kept in a set, so neither their case nor the order of the
    // columns affects a comparison.
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    names.insert(text);
  }
  return names;
}

TEST_F(UpgradeTest, TablesWithoutARecordGetTheirMissingColumnsAndTheCurrentVersion) {
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace())};
  // Older tables: the model table with CREATOR only, the others bare.
  for (const char* t : {"CKB_DATAMODEL", "CKB_DATAMODELVERSION", "CKB_DATASET"})
    sql_exec(std::string("DROP TABLE ") + t);
  sql_exec("CREATE TABLE CKB_DATAMODEL (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, CREATOR TEXT, NAME TEXT)");
  sql_exec("CREATE TABLE CKB_DATAMODELVERSION (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, MODELID TEXT)");
  sql_exec("CREATE TABLE CKB_DATASET (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, NAME TEXT)");
  cdb::CCDBToolVersionManager* registry = environment()->registry();
  ICDBUpgrade* managers[] = {library_->models.get(), library_->versions.get(), library_->datasets.get()};
  for (ICDBUpgrade* m : managers) {
    // Starting from cdbUEUnknown makes sure that a successful upgrade writes cdbUENone itself.
    cdbUpgradeError error = cdbUEUnknown;
    ASSERT_HR_OK(m->Upgrade(workspace(), registry, VARIANT_FALSE, nullptr, &error));
    EXPECT_EQ(error, cdbUENone);
    cdbVOCompare answer = cdbVOCDifferent;
    // The comparison reads the tool-version record, so an equal answer shows that the upgrade also
    // wrote the current version and did not just add columns.
    ASSERT_HR_OK(m->Compare(workspace(), registry, VARIANT_TRUE, nullptr, &answer));
    EXPECT_EQ(answer, cdbVOCEqual);
    // Run again: nothing left to do.
    ASSERT_HR_OK(m->Upgrade(workspace(), registry, VARIANT_FALSE, nullptr, &error));
  }
  // CREATOR was there from the start, so just the other three audit columns are added; trying to
  // add it again would clash with the existing one.
  EXPECT_EQ(columns_of(workspace(), u"CKB_DATAMODEL"),
            (std::set<std::string>{"OBJECTID", "GFID", "CREATOR", "NAME", "CREATION_DATE", "EDITOR", "LAST_MOD"}));
  // This table had no audit columns, so it gets all four, and WORKSPACEID besides.
  EXPECT_EQ(columns_of(workspace(), u"CKB_DATAMODELVERSION"),
            (std::set<std::string>{"OBJECTID", "GFID", "MODELID", "CREATOR", "CREATION_DATE", "EDITOR", "LAST_MOD",
                                   "WORKSPACEID"}));
  // The dataset table gets no audit columns.
  EXPECT_EQ(columns_of(workspace(), u"CKB_DATASET"),
            (std::set<std::string>{"OBJECTID", "GFID", "NAME", "FEATUREDATASETID", "FEATURETYPE", "GEOMETRYTYPE"}));
}

TEST_F(UpgradeTest, LegacyRecordsGetOnlyTheColumnsTheirLayoutLacked) {
  sql_exec("DROP TABLE CKB_DATASET");
  // The table is bare on purpose: any column an upgrade step adds shows up in the comparison of
  // the column sets.
  sql_exec("CREATE TABLE CKB_DATASET (OBJECTID INTEGER PRIMARY KEY, GFID TEXT, NAME TEXT)");
  cdb::CCDBToolVersionManager* registry = environment()->registry();
  ComPtr<IUID> tool;
  ASSERT_HR_OK(cdb::uid_of_guid(CLSID_CKBDatasetManager, tool));
  ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), {92, 640, 3, 0}));
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR_OK(library_->datasets->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(columns_of(workspace(), u"CKB_DATASET"), (std::set<std::string>{"OBJECTID", "GFID", "NAME"}));
  ASSERT_HR_OK(registry->UpdateToolVersion(tool.get(), {92, 640, 2, 0}));
  ASSERT_HR_OK(library_->datasets->Upgrade(workspace(), registry, VARIANT_TRUE, nullptr, &error));
  EXPECT_EQ(columns_of(workspace(), u"CKB_DATASET"),
            (std::set<std::string>{"OBJECTID", "GFID", "NAME", "FEATUREDATASETID", "FEATURETYPE", "GEOMETRYTYPE"}));
}

TEST_F(UpgradeTest, ArgumentsAndAMissingTableAreReported) {
  cdbVOCompare answer;
  // A null version manager gives DISP_E_EXCEPTION, while the null output pointer in the next check
  // gives E_POINTER, so callers cannot test for one code alone.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, library_->models->Compare(workspace(), nullptr, VARIANT_TRUE, nullptr, &answer),
                    u"Input tool version manager is Null");
  // The error source is expected to end in "Manag", and the error must name ICDBUpgrade, the
  // interface called, not the manager's own.
  EXPECT_ERROR_INFO(E_POINTER,
                    library_->versions->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.CKBModelVersionManag", ICDBUpgrade::iid);
  sql_exec("DROP TABLE CKB_DATAMODEL");
  // This time the value starts as cdbUENone, so the failing upgrade has to write cdbUEUnknown as
  // well as return an error; a caller that reads only the enumeration must not see success.
  cdbUpgradeError error = cdbUENone;
  EXPECT_TRUE(
      FAILED(library_->models->Upgrade(workspace(), environment()->registry(), VARIANT_TRUE, nullptr, &error)));
  EXPECT_EQ(error, cdbUEUnknown);
}

}  // namespace
}  // namespace drav::models::testing
