// The boundary of a component's method and the checks inside it.
//
//   HRESULT CThing::Do(BSTR name) {
//     return boundary({IThing::iid, kSource}, [&] {
//       check(platform_call(), kSource, u"CThing::Do");   // traced, then thrown
//       ComPtr<IOther> other = query<IOther>(unknown);     // null if not offered
//       return S_OK;
//     });
//   }
//
// Failures travel as ComError from where they are found to the method's
// boundary, which turns them into the method's HRESULT and the thread's
// error information. No exception leaves a method.
#pragma once

#include <new>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <version>

#include "orvane/com/error_origin.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"

namespace orvane::com {

// Where a call stands, taken as a default argument. clang 14 with GCC's
// library has no std::source_location; there the line is taken alone.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept { return SourceLocation(line); }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr explicit SourceLocation(unsigned line) noexcept : line_(line) {}
  unsigned line_;
};
#endif

// ---------------------------------------------------------------- boundary

// Runs `body` (returning HRESULT, or nothing for S_OK) and ends what it
// throws: a ComError with a message sets the error information to it; one
// without a message keeps the information its thrower left and passes its
// code on; running out of memory is E_OUTOFMEMORY; any other exception is
// `origin.unexpected_hr` with its text (or `origin.unexpected`).
template <typename Body>
HRESULT boundary(const ErrorOrigin& origin, Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const ComError& e) {
    if (*e.what()) return report_error(e.hr(), std::string_view(e.what()), origin.source, origin.iid);
    return e.hr();
  } catch (const std::bad_alloc&) {
    return report_error(E_OUTOFMEMORY, std::string_view("Out of memory"), origin.source, origin.iid);
  } catch (const std::exception& e) {
    return report_error(origin.unexpected_hr, std::string_view(e.what()), origin.source, origin.iid);
  } catch (...) {
    return report_error(origin.unexpected_hr, origin.unexpected, origin.source, origin.iid);
  }
}

// Runs `body` (returning HRESULT) and ends what it throws without touching
// the thread's error information: a ComError is its code, running out of
// memory E_OUTOFMEMORY, anything else `unexpected_hr`. The boundary of a
// method that reports by its HRESULT alone, or whose failing callee has set
// the error information already.
template <typename Body>
HRESULT quiet_boundary(Body&& body, HRESULT unexpected_hr = E_FAIL) noexcept {
  try {
    return body();
  } catch (const ComError& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return unexpected_hr;
  }
}

// Runs `body` and gives its value, or `R{}` whatever it throws: the
// boundary of a helper whose answer to any failure is an empty result.
template <typename R, typename Body>
R value_or_empty(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return R{};
  }
}

// ---------------------------------------------------------------- checks

// Throws ComError(hr, message) when `hr` failed; returns `hr` otherwise (so
// S_FALSE stays visible). For a call whose callee has set the error
// information (or traced) already, leave the message empty.
inline HRESULT raise_failed(HRESULT hr, std::string message = {}) {
  if (FAILED(hr)) throw ComError(hr, std::move(message));
  return hr;
}

// Writes the trace line of a failing call to the debugger output,
//
//   ">>> Function <source>::<function> failed in line <line>\n"
//
// (source: the module's source path such as ".\sources\guid_utils";
// function: the qualified name such as "utils::uid_from_guid").
void trace_failure(std::u16string_view source, std::u16string_view function, unsigned line);

// The traced check: for a failing `hr`, the trace line with the line of the
// call, then ComError(hr) without a message. Returns `hr` otherwise.
inline HRESULT check(HRESULT hr, std::u16string_view source, std::u16string_view function,
                     SourceLocation where = SourceLocation::current()) {
  if (FAILED(hr)) {
    trace_failure(source, function, where.line());
    throw ComError(hr);
  }
  return hr;
}

// ---------------------------------------------------------------- interfaces

// The object as interface I: null for a null object or one that does not
// offer I; any other failure of QueryInterface is thrown.
template <typename I>
ComPtr<I> query(IUnknown* object) {
  ComPtr<I> out;
  if (!object) return out;
  const HRESULT hr = object->QueryInterface(I::iid, out.put_void());
  if (FAILED(hr) && hr != E_NOINTERFACE) throw ComError(hr);
  return out;
}

}  // namespace orvane::com
