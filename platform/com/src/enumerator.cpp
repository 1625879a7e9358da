// The GUID enumerator that the runtime's own classes hand out.
#include "orvane/com/enumerator.h"

namespace orvane::com {

ComPtr<IEnumGUID> make_guid_enum(std::vector<GUID> guids) { return make_enumerator<IEnumGUID, GUID>(std::move(guids)); }

}  // namespace orvane::com
