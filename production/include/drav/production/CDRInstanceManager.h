// CCDRInstanceManager (coclass CDRInstanceManager): the manager of
// CDR_MAINTAINEDINSTANCE, the catalog instances a production database
// maintains. Records are read whole into the cache once; whether an
// instance is maintained is asked of the stored rows (by its catalog path,
// bound as a literal). Made in place by the production database
// environment.
#pragma once

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/production/CDRInstance.h"
#include "drav/production/creators.h"

namespace drav::production {

class CCDRInstanceManager final
    : public cdb::CCDBManagerImpl<CCDRInstanceManager, ICDRInstanceManager, CLSID_CDRInstanceManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CDRInstanceManager;

  CCDRInstanceManager();

  HRESULT Initialize(IProductEnvironment* environment) override;

  ONDREL_DECLARE_ICDRInstanceManager

  ONDREL_DECLARE_ICDBUpgrade

  // Also follows other writers' additions and deletions once the whole
  // table was read.
  HRESULT Clear() override;

  HRESULT EnsureLoaded();
  HRESULT RepairAuditFields(IWorkspace* workspace);

 private:
  ~CCDRInstanceManager() override = default;
  static HRESULT own_fail(HRESULT hr, std::string_view text) { return fail(hr, text, ICDRInstanceManager::iid); }

  bool rows_read_ = false;
};

}  // namespace drav::production
