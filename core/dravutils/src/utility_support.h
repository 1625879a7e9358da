// What the utility operations of CDRAVUtils share: reporting a message as
// error information of the utility class, the texts that several
// operations use, small BSTR and text helpers, and the local clock (frozen
// by tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <orvane/com/com.h>
#include <orvane/com/boundary.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"

namespace drav::core::dravutils {

// `from` as interface T; null when `from` is null or does not offer T.
template <typename T>
orvane::com::ComPtr<T> as(IUnknown* from) {
  orvane::com::ComPtr<T> out;
  if (from) from->QueryInterface(T::iid, out.put_void());
  return out;
}

// The ProgID of the utility class, the source of every message.
inline constexpr std::u16string_view kSource = PROGID_DRAVUtils;
inline constexpr std::string_view kSourceUtf8 = PROGID_DRAVUtils_UTF8;
inline constexpr std::u16string_view kUnexpectedError =
    u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.";

// Sets error information (message, the utility class's ProgID, IID_IDRAVUtils)
// and returns hr.
HRESULT report(HRESULT hr, std::u16string_view message);

// The code reported for a failure of an object the utility called: the
// failure's own code when it is interface-specific (0x80040200 and above in
// FACILITY_ITF), else 0x80040200.
inline HRESULT facade_code(HRESULT hr) noexcept {
  const bool interface_code = HRESULT_FACILITY(hr) == FACILITY_ITF && FAILED(hr) && HRESULT_CODE(hr) >= 0x200;
  return interface_code ? hr : DRAV_HR(0x80040200);
}

// The boundary of a utility operation: a ComError is reported with its
// text under facade_code of its code, anything else as E_FAIL "Unhandled
// Exception".
template <typename Body>
HRESULT facade_boundary(Body&& body) noexcept {
  return orvane::com::boundary({IID_IDRAVUtils, kSourceUtf8, "Unhandled Exception", E_FAIL}, [&]() -> HRESULT {
    try {
      return body();
    } catch (const orvane::com::ComError& e) {
      throw orvane::com::ComError(facade_code(e.hr()), e.what());
    } catch (...) {
      throw orvane::com::ComError(E_FAIL, "Unhandled Exception");
    }
  });
}

// A BSTR's text; a null BSTR reads as the empty text.
inline std::u16string_view text_of(BSTR b) { return orvane::com::bstr_view(b); }
// A new BSTR holding the text; null when memory ran out.
BSTR alloc_bstr(std::u16string_view text);
// Writes a new BSTR of the text into *out: S_OK or E_OUTOFMEMORY (then
// *out is untouched).
HRESULT write_bstr(std::u16string_view text, BSTR* out);

// The current local date and time (what GetLocalTime answers), or the time
// frozen by set_local_clock_for_testing.
SYSTEMTIME local_now();
void set_local_clock_for_testing(std::optional<SYSTEMTIME> frozen);

// The processor-clock reading that the random sequence is seeded from (none:
// the clock itself); the next random operation seeds the sequence anew.
void set_processor_clock_for_testing(std::optional<std::uint32_t> reading);

}  // namespace drav::core::dravutils
