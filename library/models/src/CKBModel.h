// CCKBModel (coclass CKBModel): a data model of the product library, one
// row of CKB_DATAMODEL (the named-object columns only). It keeps no
// versions itself: every version request goes to the library's model
// version manager, found once through the environment's "PLEnvironment"
// component and kept for the model's life. CCKBModelCollection is the
// ordered list in which the model manager hands models out.
//
// Both are made in place by the model manager; neither has a class object.
#pragma once

#include <drav/cdb/CDBNamedObjectImpl.h>
#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <Ondrel/library.h>
#include <drav/library/idl/models.h>

namespace drav::models {

using cdb::Bstr;
using cdb::ComPtr;

class CCKBModelCollection final
    : public cdb::CCDBTypedCollection<CCKBModelCollection, ICKBModelCollection, CLSID_CKBModelCollection, ICKBModel,
                                      ICKBModelCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBModelCollection;
  static constexpr std::string_view kItemMissing = "Output ICKBModel is NULL";

 private:
  ~CCKBModelCollection() override = default;
};

class CCKBModel final : public cdb::CCDBNamedObjectImpl<CCKBModel, ICKBModel, CLSID_CKBModel> {
  using Base = cdb::CCDBNamedObjectImpl<CCKBModel, ICKBModel, CLSID_CKBModel>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBModel;

  // Any success of the generic load is S_OK.
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  // The library's model version manager, looked up once.
  HRESULT GetModelVersionManager();
  // Lets go of the model version manager (at the manager's shut-down).
  void ReleaseReferences() { versions_ = nullptr; }

  ONDREL_DECLARE_ICKBModel

 private:
  ~CCKBModel() override = default;
  ComPtr<ICKBModelVersionManager> versions_;
};

}  // namespace drav::models
