/*
 * Keeps one dataset in step with its table row, both ways. InitFromRow and Sync without
 * VARIANT_TRUE fill the members from the row through ReadDatasetFields; Sync with VARIANT_TRUE
 * writes them back, and both paths first need the column positions from FindDatasetFields. The
 * property setters change only the member and then call object_changed, so a new value reaches the
 * row at the next writing Sync. The parent is held in two forms, the ID from the row and the
 * object itself, and ResolveFeatureDataset turns the first into the second through the dataset
 * manager.
 */
#include "drav/models/CKBDataset.h"

#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <cstdint>

#include "manager_support.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::models {

using orvane::com::Variant;

namespace {

// An integer value of any width; false for NULL and every other kind.
bool integer_of(const Variant& value, LONG& out) {
  // On false, out is left untouched, and the callers rely on that to tell "no number" from 0.
  switch (value.vt()) {
    case VT_I1: out = value->cVal; return true;
    case VT_UI1: out = value->bVal; return true;
    case VT_I2: out = value->iVal; return true;
    case VT_UI2: out = value->uiVal; return true;
    case VT_I4: out = value->lVal; return true;
    case VT_UI4: out = static_cast<LONG>(value->ulVal); return true;
    case VT_I8:
      // A 64-bit value must fit a LONG: 3000000000 is above 2147483647, so it is refused rather
      // than cut down.
      if (value->llVal < INT32_MIN || value->llVal > INT32_MAX) return false;
      out = static_cast<LONG>(value->llVal);
      return true;
    default: return false;
  }
}

}  // namespace

// Looks up the positions of the seven columns once per object. idx_type_ stands for all of them:
// while it is -1 the lookup is still to be done, and after that the call costs nothing. Without a
// field set there is nothing to search, hence E_FAIL.
HRESULT CCKBDataset::FindDatasetFields() {
  if (idx_type_ != -1) return S_OK;
  if (!fields_) return E_FAIL;
  static const Bstr type(u"DATASETTYPE"), feature(u"FEATURETYPE"), geometry(u"GEOMETRYTYPE"),
      model_version(u"MODELVERSIONID"), parent(u"FEATUREDATASETID"), version(u"VERSION"), archive(u"ARCHIVE");
  return find_fields(fields_.get(), {{type, &idx_type_},
                                     {feature, &idx_feature_type_},
                                     {geometry, &idx_geometry_type_},
                                     {model_version, &idx_model_version_},
                                     {parent, &idx_parent_},
                                     {version, &idx_version_},
                                     {archive, &idx_archive_}});
}

// Fills the members from the row in the order numbers, model version, parent ID, flags. An error
// returns at once, and the members read before it keep their new values.
HRESULT CCKBDataset::ReadDatasetFields() {
  if (HRESULT hr = FindDatasetFields(); FAILED(hr)) return hr;
  for (auto [index, member] : {std::pair{idx_type_, &dataset_type_}, std::pair{idx_feature_type_, &feature_type_},
                               std::pair{idx_geometry_type_, &shape_type_}}) {
    Variant value;
    if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    LONG number = 0;
    // A NULL column leaves the member as it was; in a freshly made object that is the default from
    // the class declaration.
    if (integer_of(value, number)) *member = number;
  }
  Variant model_version;
  if (HRESULT hr = row_->get_Value(idx_model_version_, model_version.put()); FAILED(hr)) return hr;
  model_version_ = nullptr;
  // The old model version is already dropped here, so a NULL or empty key leaves the dataset with
  // none. The version manager is fetched only for a row that has a key.
  if (model_version.vt() == VT_BSTR && SysStringLen(model_version->bstrVal) != 0) {
    ComPtr<ICKBModelVersionManager> versions;
    if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBModelVersionManager, versions);
        FAILED(hr))
      return hr;
    ComPtr<IUID> id;
    // A key that is no GUID text names no model version.
    if (SUCCEEDED(cdb::new_uid(model_version, id)))
      if (HRESULT hr = versions->GetModelVersion(id.get(), model_version_.put()); FAILED(hr)) return hr;
  }
  Variant parent;
  if (HRESULT hr = row_->get_Value(idx_parent_, parent.put()); FAILED(hr)) return hr;
  parent_id_ = nullptr;
  if (parent.vt() == VT_BSTR && SysStringLen(parent->bstrVal) != 0) {
    ComPtr<IUID> id;
    // Only the ID is kept. Fetching the parent here would load a second row of the same table
    // while this one is still being read.
    if (SUCCEEDED(cdb::new_uid(parent, id))) parent_id_ = id;
  }
  for (auto [index, member] : {std::pair{idx_version_, &version_flag_}, std::pair{idx_archive_, &archive_}}) {
    Variant value;
    if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    LONG number = 0;
    // Any number but 0 counts as set: a stored 1 and a stored -1 both become VARIANT_TRUE, which
    // is -1, so a 1 is written back as -1.
    if (integer_of(value, number)) *member = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT CCKBDataset::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  // The base must go first: ReadDatasetFields works on row_, fields_ and environment_, none of
  // which this class sets itself.
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return ReadDatasetFields();
}

HRESULT CCKBDataset::InitNewDataset(BSTR name, BSTR description, VARIANT_BOOL version, VARIANT_BOOL archive,
                                    ckbDatasetType type, ICKBModelVersion* model_version, ICDBManager* manager,
                                    IProductEnvironment* environment, IRowBuffer* row) {
  if (!name) return fail(E_POINTER, "Input Name string is NULL", ICDBNamedObject::iid);
  if (!model_version) return err(E_POINTER, "Input CKBModelVersion object is NULL");
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  // From here on only members are set. The values go into the row's own columns when Sync is
  // called with VARIANT_TRUE.
  version_flag_ = version;
  archive_ = archive;
  dataset_type_ = type;
  model_version_ = model_version;
  feature_type_ = ckbFTOther;
  shape_type_ = ckbShapeTypeOther;
  parent_ = nullptr;
  parent_id_ = nullptr;
  return S_OK;
}

// Copies between members and row, the base columns first in either direction.
HRESULT CCKBDataset::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  // Only VARIANT_TRUE (-1) means writing; every other value, a plain 1 included, takes the reading
  // branch.
  if (to_row != VARIANT_TRUE) {
    (void)ReadDatasetFields();
    return S_OK;
  }
  if (HRESULT hr = FindDatasetFields(); FAILED(hr)) return hr;
  // The cast picks the 16-bit form of the Variant, so the column receives -1 or 0 as held.
  if (HRESULT hr = row_->put_Value(idx_version_, Variant(static_cast<SHORT>(version_flag_))); FAILED(hr)) return hr;
  if (HRESULT hr = row_->put_Value(idx_archive_, Variant(static_cast<SHORT>(archive_))); FAILED(hr)) return hr;
  for (auto [index, value] : {std::pair{idx_type_, dataset_type_}, std::pair{idx_feature_type_, feature_type_},
                              std::pair{idx_geometry_type_, shape_type_}})
    if (HRESULT hr = row_->put_Value(index, Variant(value)); FAILED(hr)) return hr;
  // Starting from NULL clears the column for a dataset without a model version, instead of leaving
  // the old key in the row.
  Variant model_version = Variant::null();
  if (model_version_) {
    ComPtr<IUID> id;
    if (HRESULT hr = model_version_->get_ID(id.put()); FAILED(hr)) return hr;
    if (id)
      if (HRESULT hr = id->get_Value(model_version.put()); FAILED(hr)) return hr;
  }
  if (HRESULT hr = row_->put_Value(idx_model_version_, model_version); FAILED(hr)) return hr;
  // An object without an ID is what put_FeatureDataset leaves behind, so the ID is asked of the
  // new parent now. If the ID came from the row it is used as it stands, and no parent has to be
  // loaded.
  if (parent_ && !parent_id_)
    if (HRESULT hr = parent_->get_ID(parent_id_.put()); FAILED(hr)) return hr;
  Variant parent = Variant::null();
  // With neither object nor ID the column is written as NULL, which is how a parent is removed.
  if (parent_id_)
    if (HRESULT hr = parent_id_->get_Value(parent.put()); FAILED(hr)) return hr;
  return row_->put_Value(idx_parent_, parent);
}

// Does nothing when the parent object is already held or when there is no ID to look up. Otherwise
// the manager that made this dataset is asked, which needs manager_ to offer ICKBDatasetManager.
HRESULT CCKBDataset::ResolveFeatureDataset() {
  if (parent_ || !parent_id_) return S_OK;
  ComPtr<ICKBDatasetManager> datasets;
  if (!manager_ || FAILED(manager_->QueryInterface(ICKBDatasetManager::iid, datasets.put_void())) || !datasets)
    return E_POINTER;
  HRESULT hr = datasets->GetDataset(parent_id_.get(), parent_.put());
  // GetDataset answers S_FALSE when it finds no such dataset. That becomes S_OK with parent_ still
  // null, so the lookup is repeated at the next request.
  return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------- ICKBDataset

HRESULT CCKBDataset::get_CKBModelVersion(ICKBModelVersion** out) {
  if (!out) return err(E_POINTER, "Output CKBModelVersion is NULL");
  return model_version_.copy_to(out);
}

HRESULT CCKBDataset::get_Version(VARIANT_BOOL* out) {
  if (!out) return err(E_POINTER, "Output boolean is NULL");
  *out = version_flag_;
  return S_OK;
}

HRESULT CCKBDataset::put_Version(VARIANT_BOOL value) {
  // The member is set before object_changed is called, here and in the other setters.
  version_flag_ = value;
  return object_changed();
}

HRESULT CCKBDataset::get_Archive(VARIANT_BOOL* out) {
  if (!out) return err(E_POINTER, "Output boolean is NULL");
  *out = archive_;
  return S_OK;
}

HRESULT CCKBDataset::put_Archive(VARIANT_BOOL value) {
  archive_ = value;
  return object_changed();
}

HRESULT CCKBDataset::get_DatasetType(ckbDatasetType* out) {
  if (!out) return err(E_POINTER, "Output enum is NULL");
  *out = static_cast<ckbDatasetType>(dataset_type_);
  return S_OK;
}

HRESULT CCKBDataset::put_DatasetType(ckbDatasetType value) {
  dataset_type_ = value;
  return object_changed();
}

HRESULT CCKBDataset::get_FeatureType(ckbFeatureType* out) {
  if (!out) return err(E_POINTER, "Output enum is NULL");
  *out = static_cast<ckbFeatureType>(feature_type_);
  return S_OK;
}

HRESULT CCKBDataset::put_FeatureType(ckbFeatureType value) {
  feature_type_ = value;
  return object_changed();
}

HRESULT CCKBDataset::get_ShapeType(ckbShapeType* out) {
  if (!out) return err(E_POINTER, "Output enum is NULL");
  *out = static_cast<ckbShapeType>(shape_type_);
  return S_OK;
}

HRESULT CCKBDataset::put_ShapeType(ckbShapeType value) {
  shape_type_ = value;
  return object_changed();
}

HRESULT CCKBDataset::get_FeatureDataset(ICKBDataset** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Success does not promise a parent: a caller has to test the result for null, as HasParent in
  // the manager does.
  if (HRESULT hr = ResolveFeatureDataset(); FAILED(hr)) return hr;
  return parent_.copy_to(out);
}

HRESULT CCKBDataset::put_FeatureDataset(ICKBDataset* parent) {
  parent_ = parent;
  // Clearing the ID makes Sync take it from the new parent; a kept ID would be written in place of
  // the new one. With a null parent both forms are empty, and Sync writes NULL.
  parent_id_ = nullptr;
  return object_changed();
}

}  // namespace drav::models
