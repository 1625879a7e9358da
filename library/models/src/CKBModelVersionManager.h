// CCKBModelVersionManager (coclass CKBModelVersionManager): the manager of
// CKB_DATAMODELVERSION. It reads the whole table into its cache at first
// use, finds versions by ID, lists all of them or those of one model (the
// stored ones, as the table has them), creates and deletes versions, and
// brings older layouts of its table up to date. Made in place by the
// product library environment.
#pragma once

#include <drav/cdb/CDBManagerImpl.h>

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include "CKBModelVersion.h"

namespace drav::models {

class CCKBModelVersionManager final : public cdb::CCDBManagerImpl<CCKBModelVersionManager, ICKBModelVersionManager,
                                                                  CLSID_CKBModelVersionManager, ICDBUpgrade> {
 public:
  static constexpr std::u16string_view kProgID = cdb::without_version(PROGID_CKBModelVersionManager);
  static constexpr const IID& kIID = ICKBModelVersionManager::iid;

  CCKBModelVersionManager() { set_identity(u"CKBModelVersionManager", true); }

  HRESULT EnsureLoaded();
  HRESULT AddAuditFields(IWorkspace* workspace);
  HRESULT AddWorkspaceIdField(IWorkspace* workspace);

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Shutdown() override;

  ONDREL_DECLARE_ICKBModelVersionManager

  ONDREL_DECLARE_ICDBUpgrade

 private:
  ~CCKBModelVersionManager() override = default;
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBModelVersionManager::iid); }
  // Takes a version whose creation failed half way out of the pending set.
  void Withdraw(CCKBModelVersion* version);
  bool loaded_ = false;
};

}  // namespace drav::models
