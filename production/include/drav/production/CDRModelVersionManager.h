// CCDRModelVersionManager (coclass CDRModelVersionManager): the manager of
// CDR_DATAMODELVERSION, the data model versions of the product library that
// a production database supports. It reads the whole table once and
// answers from its cache; a version counts as supported when a record's
// library version compares equal to it (same model, same numbers). Made in
// place by the production database environment.
#pragma once

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>
#include <Ondrel/production.h>

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/production/CDRModelVersion.h"
#include "drav/production/creators.h"

namespace drav::production {

class CCDRModelVersionManager final : public cdb::CCDBManagerImpl<CCDRModelVersionManager, ICDRModelVersionManager,
                                                                  CLSID_CDRModelVersionManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRModelVersionManager;

  CCDRModelVersionManager();

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICDRModelVersionManager

  ONDREL_DECLARE_ICDBUpgrade

  // Also follows other writers' additions and deletions once the whole
  // table was read.
  HRESULT Clear() override;

  HRESULT EnsureLoaded();
  HRESULT RepairAuditFields(IWorkspace* workspace);

 private:
  ~CCDRModelVersionManager() override = default;
  HRESULT LibraryVersions(ICKBModel* model, ComPtr<ICKBModelVersionCollection>& out);
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, ICDRModelVersionManager::iid); }

  bool rows_read_ = false;
};

}  // namespace drav::production
