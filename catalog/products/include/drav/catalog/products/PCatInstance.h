// CPCatInstance: an instance, the fifth level of the catalog: a row of its
// class's table "PCAT_" + class + "_INSTANCE" below a product, the parent
// of areas of interest. Besides the entry's columns it holds
//
//   ROTATIONANGLE       the rotation (a double; null loads as 0)
//   SPATIALREFERENCEID  the library spatial reference (counted)
//   ENTRYTYPEID         its instance type, an entry type
//   DATABASEID          the library database (counted; tables not yet
//                       upgraded lack the column: kept in memory only)
//   PARENTID, SERIESID  its product and that product's series
//
// The counts of the spatial reference and the database change with the
// Store that writes the row (linked_objects.h). Visibility is the
// product's: an instance is visible exactly when its product is, and its
// Visible flag is the product's.
#pragma once

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/products/linked_objects.h"

namespace drav::catalog {

class CPCatInstance final : public CPCatEntryImpl<CPCatInstance, IPCatInstance, CLSID_PCatInstance, IPCatCountedLinks> {
  using Base = CPCatEntryImpl<CPCatInstance, IPCatInstance, CLSID_PCatInstance, IPCatCountedLinks>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatInstance;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IPCatInstance::iid ? S_OK : Base::InterfaceSupportsErrorInfo(riid);
  }

  // ------------------------------------------------------------ class operations
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewInstance(BSTR name, BSTR description, VARIANT_BOOL visible, DOUBLE rotation, IPCatProduct* parent,
                          ICKBSpatialRef* spatial_ref, ICKBDatabase* database, IPCatEntryType* type,
                          ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row);
  HRESULT LoadSpatialReference() { return fetch_spatial_ref(this->environment_, spatial_ref_); }
  HRESULT LoadInstanceType() { return fetch_entry_type(this->catalog_, type_); }
  HRESULT LoadDatabase() { return fetch_database(this->environment_, database_); }

  // ------------------------------------------------------------ IPCatEntry
  HRESULT get_ParentEntry(IPCatEntry** out) override;
  HRESULT get_Visible(VARIANT_BOOL* out) override;
  HRESULT put_Visible(VARIANT_BOOL visible) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;

  // ------------------------------------------------------------ IPCatInstance
  ONDREL_DECLARE_IPCatInstance

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override;

  // ------------------------------------------------------------ IPCatCountedLinks
  HRESULT GetCountedLinks(std::vector<CountedLink>* links) override;
  HRESULT LinksCommitted() override;

 private:
  ~CPCatInstance() override = default;
  HRESULT find_instance_fields();
  HRESULT read_own_columns();
  HRESULT parent_product(ComPtr<IPCatProduct>& out);

  DOUBLE rotation_ = 0;
  Link<ICKBSpatialRef> spatial_ref_;
  Link<IPCatEntryType> type_;
  Link<ICKBDatabase> database_;
  std::u16string series_key_;  // the GFID of the product's series
  bool fields_found_ = false;
  LONG idx_rotation_ = -1, idx_spatial_ref_ = -1, idx_type_ = -1, idx_parent_ = -1, idx_series_ = -1,
       idx_database_ = -1;
};

}  // namespace drav::catalog
