// IDispatch from type information, for objects of dual and IDispatch-based
// interfaces:
//
//   class CInterval final
//       : public orvane::com::ComObject<CInterval, OndrelDispatch<IInterval>> {
//    public:
//     ONDREL_DECLARE_IInterval
//   };
//
// DispatchImpl<Itf, Library> derives from Itf and implements its four
// IDispatch methods from Itf's ITypeInfo, found by Itf::iid in the type
// library that `Library::get(ITypeLib**)` hands out:
//   - GetTypeInfoCount: 1; GetTypeInfo(0): that ITypeInfo, another index
//     DISP_E_BADINDEX;
//   - GetIDsOfNames: names compare without regard to case, unknown ones give
//     DISP_E_UNKNOWNNAME; a riid other than IID_NULL DISP_E_UNKNOWNINTERFACE;
//   - Invoke: ITypeInfo::Invoke on this object's Itf (see DispInvoke in
//     typeinfo.h for conversions and errors), which reaches the member's
//     vtable slot, so the class implements the members only once.
// When the library cannot be loaded every method returns that failure.
//
// Library sources: RegisteredTypeLib<LibId, Major, Minor> loads a registered
// library (LoadRegTypeLib, language-neutral) once per process; TableTypeLib
// serves a table linked into the caller (tests, or a library of its own).
#pragma once

#include <mutex>

#include "orvane/com/ptr.h"
#include "orvane/com/typeinfo.h"

namespace orvane::com {

template <const GUID& LibId, WORD Major = 1, WORD Minor = 0>
struct RegisteredTypeLib {
  static HRESULT get(ITypeLib** pp) {
    static std::mutex mutex;
    static ITypeLib* cached = nullptr;  // kept for the process
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::lock_guard lock(mutex);
    if (!cached) {
      HRESULT hr = LoadRegTypeLib(LibId, Major, Minor, 0, &cached);
      if (FAILED(hr)) return hr;  // not cached: a later call tries again
    }
    cached->AddRef();
    *pp = cached;
    return S_OK;
  }
};

template <const typelib::Library* (*Table)()>
struct TableTypeLib {
  static HRESULT get(ITypeLib** pp) { return DravCreateTypeLib(Table(), pp); }
};

template <typename Itf, typename Library>
class DispatchImpl : public Itf {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }

  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    ComPtr<ITypeInfo> info;
    HRESULT hr = type_info(info);
    if (FAILED(hr)) return hr;
    *ppTInfo = info.detach();
    return S_OK;
  }

  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> info;
    HRESULT hr = type_info(info);
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(rgszNames, cNames, rgDispId);
  }

  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> info;
    HRESULT hr = type_info(info);
    if (FAILED(hr)) return hr;
    return info->Invoke(static_cast<Itf*>(this), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                        puArgErr);
  }

 protected:
  ~DispatchImpl() = default;

 private:
  static HRESULT type_info(ComPtr<ITypeInfo>& out) {
    static std::mutex mutex;
    static ITypeInfo* cached = nullptr;  // holds its library for the process
    std::lock_guard lock(mutex);
    if (!cached) {
      ComPtr<ITypeLib> lib;
      HRESULT hr = Library::get(lib.put());
      if (FAILED(hr)) return hr;
      hr = lib->GetTypeInfoOfGuid(Itf::iid, &cached);
      if (FAILED(hr)) return hr;
    }
    out = cached;
    return S_OK;
  }
};

}  // namespace orvane::com
