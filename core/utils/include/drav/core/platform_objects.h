// Creation of the platform's classes (UID, property set, memory blob and
// object streams, XML stream, reader, writer and serializer) by CLSID, as
// the core services create them: CoCreateInstance for any class context.
// The platform libraries register their classes with the COM runtime when
// they are loaded; their interface headers keep them loaded with every
// program that includes them.
#pragma once

#include <orvane/com/ptr.h>

namespace drav::core {

HRESULT create_platform_object(REFCLSID clsid, REFIID riid, void** ppv);

template <typename T>
HRESULT create_platform_object(REFCLSID clsid, orvane::com::ComPtr<T>& out) {
  return create_platform_object(clsid, T::iid, out.put_void());
}

}  // namespace drav::core
