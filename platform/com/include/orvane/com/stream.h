// C++ helpers over IStream for serialisers and tests.
#pragma once

#include <vector>

#include "orvane/com/ptr.h"

namespace orvane::com {

// All bytes of a stream, from its start to its end, whatever its seek
// position; the position is the same afterwards. Throws ComError when the
// stream fails (null stream: E_POINTER).
std::vector<BYTE> stream_bytes(IStream* stream);

}  // namespace orvane::com
