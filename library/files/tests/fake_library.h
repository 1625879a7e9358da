// The library environment as the file store's classes see it in tests:
// it gives the file and file-version managers the test puts in.
#pragma once

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
#include <orvane/com/object.h>

namespace drav::library::testing {

using orvane::com::ComObject;
using orvane::com::ComPtr;

#ifndef NOT_USED
#define NOT_USED(signature) \
  HRESULT signature override { return E_NOTIMPL; }
#endif

class FakeLibrary final : public ComObject<FakeLibrary, IPLEnvironment> {
 public:
  ComPtr<ICKBFileManager> files;
  ComPtr<ICKBFileVersionManager> versions;
  HRESULT get_CKBFileManager(ICKBFileManager** out) override { return files.copy_to(out); }
  HRESULT get_CKBFileVersionManager(ICKBFileVersionManager** out) override { return versions.copy_to(out); }
  NOT_USED(get_CurrentUser(ICKBUser**))
  NOT_USED(get_CKBModelManager(ICKBModelManager**))
  NOT_USED(get_CKBModelVersionManager(ICKBModelVersionManager**))
  NOT_USED(get_CKBSpatialRefManager(ICKBSpatialRefManager**))
  NOT_USED(get_CKBDatabaseManager(ICKBDatabaseManager**))
  NOT_USED(get_CKBUserManager(ICKBUserManager**))
  NOT_USED(get_CKBDatasetManager(ICKBDatasetManager**))
  NOT_USED(get_MLEntryManager(IMLEntryManager**))
  NOT_USED(get_MLRelationshipManager(IMLRelationshipManager**))
  NOT_USED(get_MLMapper(IMLMapper**))
  NOT_USED(FindComponentByCLSID(BSTR, IComponent**))
  NOT_USED(FindComponentByName(BSTR, IComponent**))
  NOT_USED(get_Managers(IProductManagerCollection**))
  NOT_USED(get_ID(BSTR*))
  NOT_USED(get_Name(BSTR*))
  NOT_USED(Store())
  NOT_USED(Cancel())
  NOT_USED(Initialize(IProductEnvironment*))
  NOT_USED(Shutdown())
  NOT_USED(Refresh(VARIANT_BOOL))
};

}  // namespace drav::library::testing
