// Class factories and the exports of an in-process server.
//
//   static const orvane::com::ClassEntry kClasses[] = {
//       {CLSID_Thing, orvane::com::creator<CThing>},
//   };
//   extern "C" DRAV_COM_API HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p) {
//     return orvane::com::get_class_object(kClasses, c, i, p);
//   }
//   extern "C" DRAV_COM_API HRESULT DllCanUnloadNow() { return orvane::com::can_unload_now(); }
//
// creator<T> makes a class derived from AggregatableObject on its own or,
// given an outer object and asked for IUnknown, aggregated into it (asked
// for anything else then, CLASS_E_NOAGGREGATION). Any other class refuses
// aggregation unless it declares
//   static HRESULT create(IUnknown* outer, REFIID riid, void** ppv);
// which then receives every request, outer object included. A class with
//   HRESULT FinalConstruct();
// has it called once it is made (aggregated, after it knows its outer
// object); its failure is the creator's.
//
// Everything here is inline and hidden: it must run in the library that
// serves the classes, whose this_module() the factory's objects and
// LockServer count in.
#pragma once

#include <new>
#include <span>

#include "orvane/com/object.h"

namespace orvane::com {

using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

namespace detail {
template <typename T>
concept creates_itself = requires(IUnknown* o, REFIID r, void** p) {
  { T::create(o, r, p) } -> std::same_as<HRESULT>;
};
template <typename T>
concept has_final_construct = requires(T& t) {
  { t.FinalConstruct() } -> std::same_as<HRESULT>;
};
template <typename T>
concept aggregatable = requires(T& t, IUnknown* outer) {
  t.aggregate_into(outer);
  { t.inner_unknown() } -> std::same_as<IUnknown*>;
};

// The second step of construction, which may fail; the caller releases the
// object unseen when it does.
template <typename T>
HRESULT final_construct(T& object) {
  if constexpr (has_final_construct<T>)
    return object.FinalConstruct();
  else
    return S_OK;
}
}  // namespace detail

// The create function of class T for a factory or a class table.
template <typename T>
[[gnu::visibility("hidden")]] HRESULT creator(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if constexpr (detail::creates_itself<T>) {
    return T::create(outer, riid, ppv);
  } else if constexpr (detail::aggregatable<T>) {
    // An outer object keeps the inner unknown, so that is what it asks for.
    if (outer && riid != IUnknown::iid) return CLASS_E_NOAGGREGATION;
    T* made = new (std::nothrow) T();
    if (!made) return E_OUTOFMEMORY;
    const ComPtr<IUnknown> inner(made->inner_unknown());  // owns the object until the query
    made->aggregate_into(outer);
    if (HRESULT hr = detail::final_construct(*made); FAILED(hr)) return hr;
    return inner->QueryInterface(riid, ppv);
  } else {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<T> object = make_object<T>();
    if (!object) return E_OUTOFMEMORY;
    if (HRESULT hr = detail::final_construct(*object); FAILED(hr)) return hr;
    return object->QueryInterface(riid, ppv);
  }
}

class [[gnu::visibility("hidden")]] ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(CreateFunction create) noexcept : create_(create) {}

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // An aggregated object must be asked for IUnknown first.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return create_(pUnkOuter, riid, ppvObject);
  }

  HRESULT LockServer(BOOL fLock) override {
    if (fLock)
      this_module().locks.fetch_add(1);
    else
      this_module().locks.fetch_sub(1);
    return S_OK;
  }

 private:
  ~ClassFactory() override = default;
  CreateFunction create_;
};

struct ClassEntry {
  CLSID clsid;
  CreateFunction create;
};

// DllGetClassObject over a table: a factory for a listed CLSID, asked for
// `riid`; CLASS_E_CLASSNOTAVAILABLE for any other CLSID.
[[gnu::visibility("hidden")]] inline HRESULT get_class_object(std::span<const ClassEntry> classes, REFCLSID rclsid,
                                                              REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& entry : classes)
    if (entry.clsid == rclsid) return create_object<ClassFactory>(riid, ppv, entry.create);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// DllCanUnloadNow: S_OK when this library has no live objects and no
// LockServer locks, else S_FALSE.
[[gnu::visibility("hidden")]] inline HRESULT can_unload_now() noexcept {
  return this_module().can_unload() ? S_OK : S_FALSE;
}

}  // namespace orvane::com
