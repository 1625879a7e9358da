// Stand-ins for the domain environments of a product environment in tests:
// each member answers "not implemented" (the component members succeed)
// until a test's class overrides the members it needs.
#pragma once

#include <Ondrel.h>
#include <orvane/com/object.h>

namespace drav::cdb::testing {

// A domain environment whose component members do nothing; its own
// interface's members are the stand-in's.
template <typename T, typename I>
class StubDomainEnvironment : public orvane::com::ComObject<T, I> {
 public:
  HRESULT get_ID(BSTR*) override { return E_NOTIMPL; }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT FindComponentByCLSID(BSTR, IComponent**) override { return E_NOTIMPL; }
  HRESULT FindComponentByName(BSTR, IComponent**) override { return E_NOTIMPL; }
  HRESULT get_Managers(IProductManagerCollection**) override { return E_NOTIMPL; }

 protected:
  ~StubDomainEnvironment() override = default;
};

// The product library's environment ("PLEnvironment") with no managers.
template <typename T>
class StubLibraryEnvironment : public StubDomainEnvironment<T, IPLEnvironment> {
 public:
  HRESULT get_Name(BSTR* out) override { return orvane::com::Bstr(u"PLEnvironment").copy_to(out); }
  HRESULT get_CurrentUser(ICKBUser**) override { return E_NOTIMPL; }
  HRESULT get_CKBFileManager(ICKBFileManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBFileVersionManager(ICKBFileVersionManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBModelManager(ICKBModelManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBModelVersionManager(ICKBModelVersionManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBSpatialRefManager(ICKBSpatialRefManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBDatabaseManager(ICKBDatabaseManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBUserManager(ICKBUserManager**) override { return E_NOTIMPL; }
  HRESULT get_CKBDatasetManager(ICKBDatasetManager**) override { return E_NOTIMPL; }
  HRESULT get_MLEntryManager(IMLEntryManager**) override { return E_NOTIMPL; }
  HRESULT get_MLRelationshipManager(IMLRelationshipManager**) override { return E_NOTIMPL; }
  HRESULT get_MLMapper(IMLMapper**) override { return E_NOTIMPL; }

 protected:
  ~StubLibraryEnvironment() override = default;
};

}  // namespace drav::cdb::testing
