// CCKBDataset (coclass CKBDataset): one dataset of a data model version (a
// feature dataset, feature class, topology, table or relationship class), a
// row of CKB_DATASET made by the dataset manager. Beyond the named-object
// columns it keeps
//
//   DATASETTYPE       ckbDatasetType        integer
//   FEATURETYPE       ckbFeatureType        integer (-1 for a new dataset)
//   GEOMETRYTYPE      ckbShapeType          integer (-1 for a new dataset)
//   MODELVERSIONID    GFID text of its model version (CKB_DATAMODELVERSION)
//   FEATUREDATASETID  GFID text of the feature dataset it belongs to, a row
//                     of the same table, or NULL
//   VERSION, ARCHIVE  flags, written as the 16-bit VARIANT_BOOL held; any
//                     integer other than 0 reads as VARIANT_TRUE
//
// The model version is looked up whenever the row is read; the parent
// feature dataset only when it is asked for, and then kept. Writing never
// resolves the parent: a dataset written back without its parent having
// been asked for keeps the stored FEATUREDATASETID.
#pragma once

#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <Ondrel/library.h>
#include <drav/library/idl/models.h>

namespace drav::models {

using cdb::Bstr;
using cdb::ComPtr;

class CCKBDatasetCollection final
    : public cdb::CCDBTypedCollection<CCKBDatasetCollection, ICKBDatasetCollection, CLSID_CKBDatasetCollection,
                                      ICKBDataset, ICKBDatasetCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBDatasetCollection;
  static constexpr std::string_view kItemMissing = "Output ICKBDataset is NULL";

 private:
  ~CCKBDatasetCollection() override = default;
};

class CCKBDataset final : public cdb::CCDBNamedObjectImpl<CCKBDataset, ICKBDataset, CLSID_CKBDataset> {
  using Base = cdb::CCDBNamedObjectImpl<CCKBDataset, ICKBDataset, CLSID_CKBDataset>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBDataset;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  // A new dataset of a model version; a null name or model version is
  // refused before anything is registered.
  HRESULT InitNewDataset(BSTR name, BSTR description, VARIANT_BOOL version, VARIANT_BOOL archive, ckbDatasetType type,
                         ICKBModelVersion* model_version, ICDBManager* manager, IProductEnvironment* environment,
                         IRowBuffer* row);
  HRESULT FindDatasetFields();
  HRESULT ReadDatasetFields();
  HRESULT ResolveFeatureDataset();
  HRESULT Sync(VARIANT_BOOL to_row) override;
  void ReleaseReferences() {
    parent_ = nullptr;
    model_version_ = nullptr;
  }

  ONDREL_DECLARE_ICKBDataset

 private:
  ~CCKBDataset() override = default;
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBDataset::iid); }

  VARIANT_BOOL version_flag_ = VARIANT_FALSE;
  VARIANT_BOOL archive_ = VARIANT_FALSE;
  ComPtr<ICKBModelVersion> model_version_;
  LONG dataset_type_ = 0;
  LONG feature_type_ = ckbFTOther;
  LONG shape_type_ = ckbShapeTypeOther;
  LONG idx_type_ = -1, idx_feature_type_ = -1, idx_geometry_type_ = -1, idx_model_version_ = -1, idx_parent_ = -1,
       idx_version_ = -1, idx_archive_ = -1;
  ComPtr<IUID> parent_id_;
  ComPtr<ICKBDataset> parent_;
};

}  // namespace drav::models
