// Failures inside the workspace-document classes: thrown as ComError and
// turned into the method's HRESULT and error information at its boundary.
#pragma once

#include <string>
#include <string_view>

#include "orvane/com/object.h"

namespace orvane::geodatabase::xml {

[[noreturn]] inline void fail(HRESULT hr, std::string message) { throw orvane::com::ComError(hr, std::move(message)); }

// Ends the work with a failing platform call, its own description appended.
inline void call(HRESULT hr, const std::string& context) {
  if (SUCCEEDED(hr)) return;
  const std::string d = orvane::com::to_utf8(orvane::com::current_error_description());
  fail(hr, d.empty() ? context : context + ": " + d);
}

inline std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace orvane::geodatabase::xml
