// Stand-ins for the domain environments of a product environment in tests:
// each member answers "not implemented" (the component members succeed)
// until a test's class overrides the members it needs.
#pragma once

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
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
  ONDREL_DECLARE_IEnvironment

 protected:
  ~StubDomainEnvironment() override = default;
};

template <typename T, typename I>
HRESULT StubDomainEnvironment<T, I>::FindComponentByCLSID(BSTR, IComponent**) { return E_NOTIMPL; }

template <typename T, typename I>
HRESULT StubDomainEnvironment<T, I>::FindComponentByName(BSTR, IComponent**) { return E_NOTIMPL; }

template <typename T, typename I>
HRESULT StubDomainEnvironment<T, I>::get_Managers(IProductManagerCollection**) { return E_NOTIMPL; }

// The product library's environment ("PLEnvironment") with no managers.
template <typename T>
class StubLibraryEnvironment : public StubDomainEnvironment<T, IPLEnvironment> {
 public:
  HRESULT get_Name(BSTR* out) override { return orvane::com::Bstr(u"PLEnvironment").copy_to(out); }
  ONDREL_DECLARE_IPLEnvironment

 protected:
  ~StubLibraryEnvironment() override = default;
};

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CurrentUser(ICKBUser**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBFileManager(ICKBFileManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBFileVersionManager(ICKBFileVersionManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBModelManager(ICKBModelManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBModelVersionManager(ICKBModelVersionManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBSpatialRefManager(ICKBSpatialRefManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBDatabaseManager(ICKBDatabaseManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBUserManager(ICKBUserManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_CKBDatasetManager(ICKBDatasetManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_MLEntryManager(IMLEntryManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_MLRelationshipManager(IMLRelationshipManager**) { return E_NOTIMPL; }

template <typename T>
HRESULT StubLibraryEnvironment<T>::get_MLMapper(IMLMapper**) { return E_NOTIMPL; }

}  // namespace drav::cdb::testing
