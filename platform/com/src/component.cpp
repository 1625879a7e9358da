// The trace line of a failing call.
#include "orvane/com/boundary.h"

#include <string>

#include "orvane/os/ui.h"

namespace orvane::com {

void trace_failure(std::u16string_view source, std::u16string_view function, unsigned line) {
  std::u16string text = u">>> Function ";
  text += source;
  text += u"::";
  text += function;
  text += u" failed in line ";
  for (char c : std::to_string(line)) text += static_cast<char16_t>(c);
  text += u"\n";
  OutputDebugStringW(text.c_str());
}

}  // namespace orvane::com
