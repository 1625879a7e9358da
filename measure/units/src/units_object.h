// The base of the unit conversion and rounding classes: one dual interface
// served from the type library, ISupportErrorInfo for that interface only,
// aggregation, and the way these classes report failures.
//
//   class CInterval final : public UnitsObject<CInterval, IInterval> {
//    public:
//     static constexpr const char* kProgId = "OndrelCOM.Interval.1";
//     ONDREL_DECLARE_IInterval
//   };
//   HRESULT CreateInterval(IUnknown* o, REFIID r, void** p) { return orvane::com::creator<CInterval>(o, r, p); }
//
// QueryInterface answers exactly the class's interface, IDispatch,
// ISupportErrorInfo and IUnknown; bases of the interface (IInterval below
// IMapping) are not answered.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include <Ondrel/shared.h>
#include <orvane/com/boundary.h>
#include <orvane/com/dispatch.h>
#include <orvane/com/factory.h>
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
class UnitsObject : public orvane::com::AggregatableObject<Derived, OndrelDispatch<Itf>, ISupportErrorInfo> {
 public:
  static constexpr bool kListedInterfacesOnly = true;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == Itf::iid ? S_OK : S_FALSE; }

 protected:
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
};

// Index texts shared by the collections and lists.
inline constexpr std::string_view kIndexOutOfRange = "Index out of range.";

}  // namespace drav::measure::detail
