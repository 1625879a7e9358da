// CCDRInstance (coclass CDRInstance): a catalog instance that the
// production database maintains, one row of CDR_MAINTAINEDINSTANCE. The row
// names the instance by its catalog path (INSTANCEPATH, "" for a record of
// no instance) and says whether it holds data (POPULATED, an automation
// boolean); the live instance is found by path through the product
// library's "PCatEnvironment" when first asked for, and dropped whenever
// the path is read from the row again.
#pragma once

#include <Ondrel/production.h>
#include <Ondrel/catalog.h>

#include "drav/cdb/CDBObjectCollectionImpl.h"
#include "drav/cdb/CDBObjectImpl.h"
#include "drav/production/CDRModelVersion.h"
#include <drav/production/idl/production.h>

namespace drav::production {

class CCDRInstance final : public cdb::CCDBObjectImpl<CCDRInstance, ICDRInstance, CLSID_CDRInstance> {
  using Base = cdb::CCDBObjectImpl<CCDRInstance, ICDRInstance, CLSID_CDRInstance>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRInstance;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT InitNewInstance(IPCatInstance* instance, VARIANT_BOOL has_data, ICDBManager* manager,
                          IProductEnvironment* environment, IRowBuffer* row);
  HRESULT ResolvePCatInstance();
  HRESULT FindClassFields();
  HRESULT Sync(VARIANT_BOOL to_row) override;

  ONDREL_DECLARE_ICDRInstance

  const Bstr& path() const noexcept { return path_; }

 private:
  ~CCDRInstance() override = default;
  HRESULT SetInstance(IPCatInstance* instance);
  HRESULT ReadPopulated();
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, ICDRInstance::iid); }

  Bstr path_;
  VARIANT_BOOL populated_ = VARIANT_FALSE;
  ComPtr<IPCatInstance> resolved_;
  LONG idx_path_ = -1, idx_populated_ = -1;
};

class CCDRInstanceCollection final
    : public cdb::CCDBTypedCollection<CCDRInstanceCollection, ICDRInstanceCollection, CLSID_CDRInstanceCollection,
                                      ICDRInstance, ICDRInstanceCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRInstanceCollection;
  static constexpr std::string_view kItemMissing = "Output ICDRInstance is NULL";

 private:
  ~CCDRInstanceCollection() override = default;
};

}  // namespace drav::production
