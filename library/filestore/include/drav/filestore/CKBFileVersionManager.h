// CCKBFileVersionManager (coclass CKBFileVersionManager): the manager of
// CKB_FILEVERSION. It looks versions up by ID and by file, creates them
// from local files, gives them up (reference count 0), removes what nothing
// references at its clean-up, and keeps the chunks of its contents store in
// step with its pending changes: Store deletes the chunks of the versions
// whose deletion it writes, Cancel those of the versions it discards.
#pragma once

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include "drav/filestore/CKBFileVersion.h"

namespace drav::filestore {

class CCKBFileVersionManager final
    : public cdb::CCDBManagerImpl<CCKBFileVersionManager, ICKBFileVersionManager, CLSID_CKBFileVersionManager,
                                  ICDBUpgrade, ICKBFileVersionManagerAdmin, IProductCleanup> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFileVersionManager;

  CCKBFileVersionManager();

  // IComponent and ICDBManager
  HRESULT Initialize(IProductEnvironment* environment) override;
  HRESULT Store() override;
  HRESULT Cancel() override;
  HRESULT Clear() override;

  ONDREL_DECLARE_ICKBFileVersionManager

  // ICKBFileVersionManagerAdmin
  HRESULT get_FileDataManager(ICKBFileDataManager** store) override;

  ONDREL_DECLARE_IProductCleanup

  ONDREL_DECLARE_ICDBUpgrade

  // Files stored as a zip archive under a name of another type (plan.zip of
  // type mxd) get the name of their type and are checked in again. The
  // library is reached through an environment of its own on the workspace,
  // which is shut down afterwards and never saved; this manager stays as it
  // was.
  HRESULT RepairZipFiles(ITrackCancel* tracker, IWorkspace* workspace);
  HRESULT RepairZipFile(ICKBFileVersion* version, ICKBFileManager* files);

  CCKBFileDataManager* store() const { return store_.get(); }

 private:
  ~CCKBFileVersionManager() override = default;
  HRESULT EnsureOpen();
  template <typename Keys>
  HRESULT DeleteChunksOfKeys(const Keys& keys);

  ComPtr<CCKBFileDataManager> store_;
};

}  // namespace drav::filestore
