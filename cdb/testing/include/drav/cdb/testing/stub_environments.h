// Stand-ins for a product environment and for its domain environments in
// tests: each member answers "not implemented" (the component members of
// a domain environment succeed) until a test's class overrides the members
// it needs.
#pragma once

#include <Ondrel/framework.h>
#include <Ondrel/library.h>
#include <Ondrel/mapping.h>
#include <orvane/com/object.h>

namespace drav::cdb::testing {

// A product environment (IProductEnvironment, or a library or production
// database derived from it) whose members all answer E_NOTIMPL.
template <typename T, typename I = IProductEnvironment>
class StubProductEnvironment : public orvane::com::ComObject<T, I> {
 public:
  ONDREL_STUB_IProductEnvironment

 protected:
  ~StubProductEnvironment() override = default;
};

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
  ONDREL_STUB_IEnvironment

 protected:
  ~StubDomainEnvironment() override = default;
};

// The product library's environment ("PLEnvironment") with no managers.
template <typename T>
class StubLibraryEnvironment : public StubDomainEnvironment<T, IPLEnvironment> {
 public:
  HRESULT get_Name(BSTR* out) override { return orvane::com::Bstr(u"PLEnvironment").copy_to(out); }
  ONDREL_STUB_IPLEnvironment

 protected:
  ~StubLibraryEnvironment() override = default;
};

}  // namespace drav::cdb::testing
