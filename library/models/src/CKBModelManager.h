// CCKBModelManager (coclass CKBModelManager): the manager of CKB_DATAMODEL.
// It reads the whole table into its cache at first use, creates, finds,
// lists and deletes data models, and brings the table and its tool-version
// record up to the current version. Made in place by the product library
// environment.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include "CKBModel.h"

namespace drav::models {

class CCKBModelManager final
    : public cdb::CCDBManagerImpl<CCKBModelManager, ICKBModelManager, CLSID_CKBModelManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBModelManager;
  static constexpr const IID& kIID = ICKBModelManager::iid;

  CCKBModelManager() { set_identity(u"CKBModelManager", true); }

  // The whole table into the cache, once it has been read completely.
  HRESULT EnsureLoaded();
  HRESULT AddAuditFields(IWorkspace* workspace);

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Shutdown() override;

  ONDREL_DECLARE_ICKBModelManager

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CCKBModelManager() override = default;
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBModelManager::iid); }
  bool loaded_ = false;
};

}  // namespace drav::models
