// The trace line of a failing platform call, and the raise that follows it.
#include "drav/core/utils_trace.h"

#include <orvane/com/ptr.h>
#include <orvane/os/ui.h>

#include "drav/core/wide_string.h"

namespace utils {

void trace_failure(const char16_t* source, const char16_t* function, int line) {
  wide_string text;
  text.format(u">>> Function %s::%s failed in line %d\n", source, function, line);
  OutputDebugStringW(text.c_str());
}

HRESULT check_traced(HRESULT hr, const char16_t* source, const char16_t* function, int line) {
  if (FAILED(hr)) {
    trace_failure(source, function, line);
    throw orvane::com::ComError(hr);
  }
  return hr;
}

}  // namespace utils
