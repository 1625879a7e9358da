// How the library fails: internal code throws com::ComError (code and
// message), and every COM method runs its body inside guarded(), which turns
// that into the method's HRESULT and the thread's error information. No
// exception leaves a method.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "orvane/com/boundary.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"

namespace orvane::geodatabase::detail {

// Source named in error information.
inline constexpr std::string_view kErrorSource = "Orvane.Geodatabase";

[[noreturn]] inline void fail(HRESULT hr, std::string message) { throw com::ComError(hr, std::move(message)); }

// For failing calls on other objects whose error information is already
// set: keeps that information and passes the code on.
inline HRESULT check_call(HRESULT hr) { return com::raise_failed(hr); }

#define ORV_REQUIRE_POINTER(p, what)                                                     \
  do {                                                                                   \
    if (!(p)) ::orvane::geodatabase::detail::fail(E_POINTER, "Output " what " is NULL"); \
  } while (0)

// Runs `body` (returning HRESULT) and reports what it throws.
template <typename Body>
HRESULT guarded(REFIID iid, Body&& body) noexcept {
  return com::boundary({iid, kErrorSource}, body);
}

}  // namespace orvane::geodatabase::detail
