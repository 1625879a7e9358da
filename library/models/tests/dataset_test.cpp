// Datasets and their manager: the flags as written and read, the parent
// feature dataset kept through a write, lookups by model version, name and
// parent, deletion by parent, and refused creations.
#include <gtest/gtest.h>

#include "models_fixture.h"

namespace drav::models::testing {
namespace {

// Each test starts with one model that has two versions, so that lookups and deletions for
// version_ can be checked against datasets of other_version_.
class DatasetTest : public OnBothBackends<ModelsFixture> {
 protected:
  void SetUp() override {
    ModelsFixture::SetUp();
    // A skip or fatal failure in the base set-up returns only from that call, so without this
    // check the lines below would run on a half-made fixture.
    if (IsSkipped() || HasFatalFailure()) return;
    model_ = new_model(u"Roads");
    version_ = new_version(model_.get(), {1, 0, 0, 0});
    other_version_ = new_version(model_.get(), {2, 0, 0, 0});
  }
  void TearDown() override {
    // The references are dropped before the base tears down, so the fixture holds no model or
    // version beyond that point.
    model_ = nullptr;
    version_ = other_version_ = nullptr;
    ModelsFixture::TearDown();
  }
  ComPtr<ICKBDataset> create(std::u16string_view name, ckbDatasetType type, ICKBModelVersion* version = nullptr) {
    ComPtr<ICKBDataset> dataset;
    // A function that returns a value cannot use the ASSERT macros, so a failed creation is
    // recorded and the test goes on with whatever pointer came back. With no version given, the
    // dataset goes under version_.
    EXPECT_HR_OK(library_->datasets->CreateDataset(Bstr(name), Bstr(u""), VARIANT_FALSE, VARIANT_FALSE, type,
                                                   version ? version : version_.get(), dataset.put()));
    return dataset;
  }
  // The dataset of a GFID as another run of the host reads it.
  ComPtr<ICKBDataset> reload(ICKBDataset* dataset, Other& other) {
    // Only the ID is carried across, so the result comes from the other library's own manager.
    ComPtr<IUID> id;
    EXPECT_HR_OK(dataset->get_ID(id.put()));
    ComPtr<ICKBDataset> loaded;
    EXPECT_HR_OK(other.library->datasets->GetDataset(id.get(), loaded.put()));
    return loaded;
  }
  ComPtr<ICKBModel> model_;
  ComPtr<ICKBModelVersion> version_, other_version_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(DatasetTest);

std::vector<std::u16string> names_of(ICKBDatasetCollection* datasets) {
  LONG n = 0;
  EXPECT_HR_OK(datasets->get_Count(&n));
  std::vector<std::u16string> names;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ICKBDataset> d;
    EXPECT_HR_OK(datasets->Item(i, d.put()));
    Bstr name;
    d->get_Name(name.put());
    names.push_back(name.str());
  }
  // Sorting frees the tests from the collection's order. Duplicates stay in the vector, so a
  // dataset listed twice still fails a comparison.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(DatasetTest, ANewDatasetHasNoFeatureOrShapeTypeAndItsValuesReachTheRow) {
  ComPtr<ICKBDataset> roads = create(u"ROADS", ckbDTFeatureClass);
  // Both start with a value other than the expected one, so a getter that succeeds without writing
  // its output is caught.
  ckbFeatureType feature = ckbFTSimple;
  ckbShapeType shape = ckbShapeTypePoint;
  ASSERT_HR_OK(roads->get_FeatureType(&feature));
  ASSERT_HR_OK(roads->get_ShapeType(&shape));
  EXPECT_EQ(feature, ckbFTOther);
  EXPECT_EQ(shape, ckbShapeTypeOther);
  ASSERT_HR_OK(roads->put_ShapeType(ckbShapeTypePolyline));
  // The flag is given as 1, not as VARIANT_TRUE (-1), to show that the row keeps the number it was
  // given: VERSION holds 1 while ARCHIVE, set with VARIANT_TRUE, holds -1.
  ASSERT_HR_OK(roads->put_Version(1));
  ASSERT_HR_OK(roads->put_Archive(VARIANT_TRUE));
  ASSERT_HR_OK(library_->Store());
  // FEATURETYPE was never set, so its -1 is ckbFTOther as stored; GEOMETRYTYPE 1 is the polyline
  // set above.
  EXPECT_EQ(sql_rows("CKB_DATASET", "NAME, DATASETTYPE, FEATURETYPE, GEOMETRYTYPE, VERSION, ARCHIVE, MODELVERSIONID"),
            (std::vector<std::vector<std::string>>{
                {"ROADS", "5", "-1", "1", "1", "-1", orvane::com::to_utf8(key_of(version_.get()))}}));
}

TEST_P(DatasetTest, AnyIntegerOtherThanZeroReadsAsTrue) {
  ComPtr<ICKBDataset> roads = create(u"ROADS", ckbDTFeatureClass);
  ASSERT_HR_OK(library_->Store());
  // The row is changed behind library_, so a second library has to read it. The 5 must come back
  // as exactly VARIANT_TRUE (-1), since the check below compares for equality.
  sql_exec("UPDATE CKB_DATASET SET VERSION = 5, ARCHIVE = 0");
  Other later = second_library();
  ComPtr<ICKBDataset> loaded = reload(roads.get(), later);
  VARIANT_BOOL version = VARIANT_FALSE, archive = VARIANT_TRUE;
  ASSERT_HR_OK(loaded->get_Version(&version));
  ASSERT_HR_OK(loaded->get_Archive(&archive));
  EXPECT_EQ(version, VARIANT_TRUE);
  EXPECT_EQ(archive, VARIANT_FALSE);
  ComPtr<ICKBModelVersion> its;
  ASSERT_HR_OK(loaded->get_CKBModelVersion(its.put()));
  // The two version objects belong to different libraries, so their keys are compared and not
  // their pointers.
  EXPECT_EQ(key_of(its.get()), key_of(version_.get()));
}

TEST_P(DatasetTest, AStoredParentSurvivesAWriteThatNeverAskedForIt) {
  ComPtr<ICKBDataset> transport = create(u"Transport", ckbDTFeatureDataset);
  ComPtr<ICKBDataset> roads = create(u"ROADS", ckbDTFeatureClass), loose = create(u"LOOSE", ckbDTTable);
  ASSERT_HR_OK(roads->put_FeatureDataset(transport.get()));
  ASSERT_HR_OK(library_->Store());

  Other later = second_library();
  ComPtr<ICKBDataset> loaded = reload(roads.get(), later);
  // Only the flag is touched, and the parent is not asked for until after the store. Asking for it
  // here would hide a write that loses a parent known only by its stored key.
  ASSERT_HR_OK(loaded->put_Version(VARIANT_TRUE));
  ASSERT_HR_OK(later.library->Store());
  const std::string parent = orvane::com::to_utf8(key_of(transport.get()));
  auto rows = sql_rows("CKB_DATASET", "NAME, FEATUREDATASETID");
  // The query names no order, so the rows are sorted by their first column, the name.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{{"LOOSE", "<null>"}, {"ROADS", parent}, {"Transport", "<null>"}}));
  ComPtr<ICKBDataset> its_parent;
  ASSERT_HR_OK(loaded->get_FeatureDataset(its_parent.put()));
  EXPECT_EQ(key_of(its_parent.get()), key_of(transport.get()));
  ComPtr<ICKBDataset> none;
  // A dataset stored without a parent answers with success and a null pointer, so callers have to
  // test the pointer.
  ASSERT_HR_OK(reload(loose.get(), later)->get_FeatureDataset(none.put()));
  EXPECT_FALSE(none);
  // A parent whose row has gone is no parent.
  sql_exec("DELETE FROM CKB_DATASET WHERE NAME = 'Transport'");
  // The second library has already handed out this parent, so a third one reads the table after
  // the deletion. ROADS still holds the key of the lost row, and the getter must succeed with
  // null.
  Other third = second_library();
  ASSERT_HR_OK(reload(roads.get(), third)->get_FeatureDataset(none.put()));
  EXPECT_FALSE(none);
}

TEST_P(DatasetTest, DatasetsAreFoundByModelVersionNameAndParent) {
  ComPtr<ICKBDataset> transport = create(u"Transport", ckbDTFeatureDataset);
  ComPtr<ICKBDataset> roads = create(u"ROADS", ckbDTFeatureClass), rails = create(u"RAILS", ckbDTFeatureClass);
  // This dataset has the same name under the other version, so it must not turn up in the
  // version's list or be the answer to the search by name.
  ComPtr<ICKBDataset> elsewhere = create(u"ROADS", ckbDTFeatureClass, other_version_.get());
  ASSERT_HR_OK(roads->put_FeatureDataset(transport.get()));
  ASSERT_HR_OK(rails->put_FeatureDataset(transport.get()));
  ASSERT_HR_OK(library_->Store());

  Other later = second_library();
  CCKBDatasetManager* datasets = later.library->datasets.get();
  ComPtr<ICKBModelVersion> version;
  ComPtr<IUID> id;
  ASSERT_HR_OK(version_->get_ID(id.put()));
  // The version is fetched through the second library, so the object passed to its dataset manager
  // comes from that library too.
  ASSERT_HR_OK(later.library->versions->GetModelVersion(id.get(), version.put()));
  ComPtr<ICKBDatasetCollection> of_version;
  ASSERT_HR_OK(datasets->GetDatasetsByModelVersion(version.get(), of_version.put()));
  EXPECT_EQ(names_of(of_version.get()), (std::vector<std::u16string>{u"RAILS", u"ROADS", u"Transport"}));
  ComPtr<ICKBDataset> found;
  // The search for "roads" must find "ROADS", so names match without regard to case; the key check
  // rules out the namesake of the other version.
  ASSERT_HR_OK(datasets->GetDatasetsByModelVersionAndName(version.get(), Bstr(u"roads"), found.put()));
  EXPECT_EQ(key_of(found.get()), key_of(roads.get()));
  // A name that is not there is no error: the call succeeds and clears the result of the search
  // before.
  ASSERT_HR_OK(datasets->GetDatasetsByModelVersionAndName(version.get(), Bstr(u"CANALS"), found.put()));
  EXPECT_FALSE(found);
  ComPtr<ICKBDatasetCollection> none;
  // A null version gives an empty collection, while a null parent feature dataset is refused with
  // E_POINTER at the end of this test.
  ASSERT_HR_OK(datasets->GetDatasetsByModelVersion(nullptr, none.put()));
  EXPECT_TRUE(names_of(none.get()).empty());

  ComPtr<ICKBDataset> parent;
  ASSERT_HR_OK(datasets->GetDatasetsByModelVersionAndName(version.get(), Bstr(u"Transport"), parent.put()));
  ComPtr<ICKBDatasetCollection> members;
  ASSERT_HR_OK(datasets->GetDatasetsByFeatureDataset(parent.get(), members.put()));
  EXPECT_EQ(names_of(members.get()), (std::vector<std::u16string>{u"RAILS", u"ROADS"}));
  ASSERT_HR_OK(datasets->DeleteDatasetsByFeatureDataset(parent.get()));
  ComPtr<ICKBDatasetCollection> left;
  ASSERT_HR_OK(datasets->GetAll(left.put()));
  // Nothing has been stored since the deletion, yet both members are gone from the list. The ROADS
  // left is the one of other_version_, and the parent itself stays.
  EXPECT_EQ(names_of(left.get()), (std::vector<std::u16string>{u"ROADS", u"Transport"}));
  EXPECT_EQ(datasets->GetDatasetsByFeatureDataset(nullptr, members.put()), E_POINTER);
}

TEST_P(DatasetTest, DeletionsByModelVersionAndSingleOnesHideTheDatasets) {
  ComPtr<ICKBDataset> roads = create(u"ROADS", ckbDTFeatureClass), rails = create(u"RAILS", ckbDTFeatureClass);
  ComPtr<ICKBDataset> elsewhere = create(u"CANALS", ckbDTFeatureClass, other_version_.get());
  ASSERT_HR_OK(library_->Store());
  ComPtr<IUID> id;
  ASSERT_HR_OK(rails->get_ID(id.put()));
  ASSERT_HR_OK(library_->datasets->DeleteDataset(rails.get()));
  ComPtr<ICKBDataset> gone;
  // The deletion is still pending, but the lookup must already miss. S_FALSE counts as success, so
  // the exact code is compared.
  EXPECT_EQ(library_->datasets->GetDataset(id.get(), gone.put()), S_FALSE);
  EXPECT_FALSE(gone);
  // A null version is accepted and must not be taken to mean all versions, as CANALS has to
  // survive to the end. In the next call one of the version's two datasets is already deleted.
  ASSERT_HR_OK(library_->datasets->DeleteDatasetsByModelVersion(nullptr));
  ASSERT_HR_OK(library_->datasets->DeleteDatasetsByModelVersion(version_.get()));
  ASSERT_HR_OK(library_->Store());
  EXPECT_EQ(sql_rows("CKB_DATASET", "NAME"), (std::vector<std::vector<std::string>>{{"CANALS"}}));
}

TEST_P(DatasetTest, RefusedCreationsRegisterNothing) {
  ComPtr<ICKBDataset> dataset;
  // The text is checked along with the code, because a null version and a null name both give
  // E_POINTER and only the message tells them apart.
  EXPECT_ERROR_INFO(E_POINTER,
                    library_->datasets->CreateDataset(Bstr(u"ROADS"), Bstr(u""), VARIANT_FALSE, VARIANT_FALSE,
                                                      ckbDTTable, nullptr, dataset.put()),
                    u"Input CKBModelVersion object is NULL");
  EXPECT_ERROR_INFO(E_POINTER,
                    library_->datasets->CreateDataset(nullptr, Bstr(u""), VARIANT_FALSE, VARIANT_FALSE, ckbDTTable,
                                                      version_.get(), dataset.put()),
                    u"Input Name string is NULL");
  ComPtr<ICKBDatasetCollection> all;
  ASSERT_HR_OK(library_->datasets->GetAll(all.put()));
  EXPECT_TRUE(names_of(all.get()).empty());
  ComPtr<ICKBDataset> item;
  // Valid indexes run from 0 to the count less one, so in an empty collection 0 is already out of
  // bounds.
  EXPECT_ERROR_INFO(E_INVALIDARG, all->Item(0, item.put()), u"Input index out of bounds");
}

}  // namespace
}  // namespace drav::models::testing
