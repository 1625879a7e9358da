// The base of the unit conversion and rounding classes: one dual interface
// served from the type library, ISupportErrorInfo for that interface only,
// aggregation, and the way these classes report failures.
//
//   class CInterval final : public UnitsObject<CInterval, IInterval> {
//    public:
//     static constexpr const char* kProgId = "OndrelCOM.Interval.1";
//     ONDREL_DECLARE_IInterval
//   };
//   HRESULT CreateInterval(IUnknown* o, REFIID r, void** p) { return CInterval::create(o, r, p); }
//
// Aggregation: the interfaces delegate IUnknown to the controlling unknown
// (the outer object, or the object's own non-delegating unknown when it
// stands alone), which owns the reference count. QueryInterface answers
// exactly the class's interface, IDispatch, ISupportErrorInfo and IUnknown;
// bases of the interface (IInterval below IMapping) are not answered.
#pragma once

#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include <Ondrel.h>
#include <orvane/com/component.h>
#include <orvane/com/dispatch.h>
#include <orvane/com/object.h>

#include "drav/measure/Units.h"

namespace drav::measure::detail {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Converts a double to a 32-bit integer, saturating outside the range (and 0
// for NaN), so that out-of-range values never reach an undefined conversion.
inline LONG to_int32(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(v);
}

// A copy of a BSTR that keeps null as null and every unit of the text.
inline Bstr copy_of(BSTR b) { return b ? Bstr(orvane::com::bstr_view(b)) : Bstr(); }

// Stores a value into an [out] pointer.
template <typename T>
HRESULT put_out(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

template <typename Derived, typename Itf>
class UnitsObject : public OndrelDispatch<Itf>, public ISupportErrorInfo {
 public:
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) Derived();
    if (!object) return E_OUTOFMEMORY;
    if (outer) object->outer_ = outer;
    // The first reference is the inner unknown's; the query adds the caller's.
    HRESULT hr = object->inner_.QueryInterface(riid, ppv);
    object->inner_.Release();
    return hr;
  }

  // A stand-alone object for code of this group.
  static ComPtr<Itf> make() {
    ComPtr<Itf> p;
    create(nullptr, Itf::iid, p.put_void());
    return p;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == Itf::iid ? S_OK : S_FALSE; }

 protected:
  UnitsObject() : inner_(this), outer_(&inner_) {
    orvane::com::this_module().objects.fetch_add(1, std::memory_order_relaxed);
  }
  virtual ~UnitsObject() { orvane::com::this_module().objects.fetch_sub(1, std::memory_order_relaxed); }

  // Sets error information with the class's ProgID and interface.
  static HRESULT error(HRESULT hr, std::string_view description) {
    return orvane::com::report_error(hr, description, Derived::kProgId, Itf::iid);
  }

  // Failure text followed by the line that names the method.
  static std::string in_method(std::string_view text, std::string_view method) {
    std::string s(text);
    s += "\nError occurred in ";
    s += method;
    return s;
  }

  // The boundary of a method that catches failures: whatever is raised
  // inside (a ComError with a text, running out of memory, any other
  // failure) is reported with its text after `prefix`, a line break and the
  // method; a ComError keeps its code, everything else becomes E_FAIL.
  template <typename F>
  static HRESULT catching(std::string_view method, F&& body, std::string_view prefix = {}) noexcept {
    const auto described = [&](std::string_view text) { return in_method(std::string(prefix) += text, method); };
    return orvane::com::boundary({Itf::iid, Derived::kProgId, "Unknown failure.", E_FAIL}, [&]() -> HRESULT {
      try {
        return body();
      } catch (const orvane::com::ComError& e) {
        throw orvane::com::ComError(e.hr(), described(e.what()));
      } catch (const std::bad_alloc&) {
        throw orvane::com::ComError(E_FAIL, described("Out of memory."));
      } catch (const std::exception& e) {
        throw orvane::com::ComError(E_FAIL, described(e.what()));
      }
    });
  }

 private:
  // The non-delegating unknown: the object's identity and reference count.
  struct Inner final : IUnknown {
    explicit Inner(UnitsObject* object) : self(object) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown*>(this);
      else if (riid == Itf::iid)
        *ppv = static_cast<Itf*>(self);
      else if (riid == IID_IDispatch)
        *ppv = static_cast<IDispatch*>(static_cast<Itf*>(self));
      else if (riid == IID_ISupportErrorInfo)
        *ppv = static_cast<ISupportErrorInfo*>(self);
      else
        return E_NOINTERFACE;
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(refs.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override {
      const LONG n = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (n == 0) {
        refs.store(1, std::memory_order_relaxed);  // stabilise during destruction
        delete self;
      }
      return static_cast<ULONG>(n);
    }
    UnitsObject* self;
    std::atomic<LONG> refs{1};
  };

  Inner inner_;
  IUnknown* outer_;
};

// Index texts shared by the collections and lists.
inline constexpr std::string_view kIndexOutOfRange = "Index out of range.";

}  // namespace drav::measure::detail
