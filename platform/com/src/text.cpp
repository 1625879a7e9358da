// Text conversion of the runtime's holders, and COM identity.
#include "orvane/com/ptr.h"
#include "orvane/os/text.h"

namespace orvane::com {

// One conversion for the whole platform: the OS services' own.
std::u16string to_u16(std::string_view s) { return orvane::os::to_u16(s); }
std::string to_utf8(std::u16string_view s) { return orvane::os::to_utf8(s); }

bool same_object(IUnknown* a, IUnknown* b) noexcept {
  if (!a || !b) return a == b;
  ComPtr<IUnknown> ua, ub;
  a->QueryInterface(IUnknown::iid, ua.put_void());
  b->QueryInterface(IUnknown::iid, ub.put_void());
  return ua.get() == ub.get();
}

}  // namespace orvane::com
