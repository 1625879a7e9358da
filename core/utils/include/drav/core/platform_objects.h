// Creation of the platform's classes (UID, property set, memory blob and
// object streams, XML stream, reader, writer and serializer) by CLSID, as
// the core services create them. The system and XML libraries, which the
// core links, are called directly (no registration needed); any other class
// goes through CoCreateInstance for any class context, which finds a loaded
// library's classes or those the registry hive names.
#pragma once

#include <orvane/com/ptr.h>

namespace drav::core {

HRESULT create_platform_object(REFCLSID clsid, REFIID riid, void** ppv);

template <typename T>
HRESULT create_platform_object(REFCLSID clsid, orvane::com::ComPtr<T>& out) {
  return create_platform_object(clsid, T::iid, out.put_void());
}

}  // namespace drav::core
