// CCDRModelVersion (coclass CDRModelVersion): a data model version of the
// product library that the production database supports, one row of
// CDR_DATAMODELVERSION. The row names the library's version by its GFID
// (MODELVERSIONID, null for a record without one); the live version is
// looked up through the product library's "PLEnvironment" when first
// needed and held until the stored text changes.
#pragma once

#include <Ondrel/library.h>
#include <Ondrel/production.h>

#include "drav/cdb/CDBObjectCollectionImpl.h"
#include "drav/cdb/CDBObjectImpl.h"
#include <drav/production/idl/production.h>

namespace drav::production {

using cdb::Bstr;
using cdb::ComPtr;
using cdb::Variant;

// The product library of a production database's environment (through its
// framework extension); E_POINTER where a link of the road is missing.
HRESULT product_library_of(IProductEnvironment* environment, ComPtr<IProductEnvironment>& library);

class CCDRModelVersion final : public cdb::CCDBObjectImpl<CCDRModelVersion, ICDRModelVersion, CLSID_CDRModelVersion> {
  using Base = cdb::CCDBObjectImpl<CCDRModelVersion, ICDRModelVersion, CLSID_CDRModelVersion>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRModelVersion;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewModelVersion(ICKBModelVersion* version, ICDBManager* manager, IProductEnvironment* environment,
                              IRowBuffer* row);
  HRESULT ResolveModelVersion();
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICDRModelVersion

  // The record's model-version id (null when it has none), for tests.
  IUID* model_version_id() const noexcept { return version_id_.get(); }

 private:
  ~CCDRModelVersion() override = default;
  HRESULT FindColumn();
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, ICDRModelVersion::iid); }

  ComPtr<IUID> version_id_;
  ComPtr<ICKBModelVersion> resolved_;
  LONG idx_version_ = -1;
};

class CCDRModelVersionCollection final
    : public cdb::CCDBTypedCollection<CCDRModelVersionCollection, ICDRModelVersionCollection,
                                      CLSID_CDRModelVersionCollection, ICDRModelVersion,
                                      ICDRModelVersionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRModelVersionCollection;
  static constexpr std::string_view kItemMissing = "Output ICDRModelVersion is NULL";

 private:
  ~CCDRModelVersionCollection() override = default;
};

}  // namespace drav::production
