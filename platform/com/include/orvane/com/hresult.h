// Symbolic names of HRESULTs, for logs and test output.
#pragma once

#include <cstddef>
#include <string>

#include "orvane/com/types.h"

namespace orvane::com {

// "E_INVALIDARG", "S_OK", ... for the codes of types.h; any other code as
// eight hexadecimal digits, "0x8004D00A".
std::string hresult_name(HRESULT hr);

// A library's own codes in the message table: their names for hresult_name
// and their texts for DravFormatMessage, so that a tool prints words for
// them too. The table must last as long as the process (a constant array,
// registered when the library is loaded); registering one table again
// changes nothing, and the runtime's own codes keep their texts.
struct MessageText {
  HRESULT hr;
  const char* name;
  const char16_t* text;
};
bool register_messages(const MessageText* table, std::size_t count);

}  // namespace orvane::com
