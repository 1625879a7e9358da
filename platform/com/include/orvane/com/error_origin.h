// Who reports a failure: the interface and source that a method's error
// information names, and what an exception of no known kind is reported as.
// The boundary of a method (orvane/com/boundary.h) and the index checks of
// a list (orvane/com/item_list.h) take it.
#pragma once

#include <string_view>

#include "orvane/com/types.h"

namespace orvane::com {

// Who reports a failure that reaches a boundary, and what an exception of
// no known kind is reported as.
struct ErrorOrigin {
  IID iid = GUID_NULL;
  std::string_view source = {};
  std::string_view unexpected = "Unexpected failure";
  HRESULT unexpected_hr = E_UNEXPECTED;
};

}  // namespace orvane::com
