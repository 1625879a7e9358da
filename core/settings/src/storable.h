// The fields that the property value, the property set and the settings
// tree write (their IPersistStream and IClone come from the storable base,
// StorableObjectImpl). Every byte goes through the shared
// PersistStreamHelper and the storable objects' tagged VARIANT value
// (PersistStreamHelper.h and StorableObjectImpl.h give the layout); these
// functions only drop the byte counts the settings classes do not use.
#pragma once

#include <cstdint>
#include <vector>

#include <orvane/system/interfaces.h>

#include "drav/core/StorableObjectImpl.h"

namespace drav::core::storable {

// The process's stream helper (stateless, made once); null when it could
// not be made, and every function below then fails with E_OUTOFMEMORY.
IPersistStreamHelper* stream_helper();

HRESULT write_int32(IStream* s, LONG value);
HRESULT read_int32(IStream* s, LONG& value);
HRESULT write_string(IStream* s, BSTR text);
// `text` receives a new BSTR (null for an absent string).
HRESULT read_string(IStream* s, BSTR* text);
HRESULT save_object_safely(IStream* s, IPersist* object);
HRESULT read_object_safely(IStream* s, IPersist** object);
HRESULT save_variant(IStream* s, const VARIANT& value);
// `value` is initialised to VT_EMPTY first and stays so on failure.
HRESULT load_variant(IStream* s, VARIANT* value);

// All bytes of a new memory stream into which `object` was saved as an
// Object, and the object read back from such bytes.
HRESULT object_to_bytes(IPersist* object, std::vector<std::uint8_t>& bytes);
HRESULT object_from_bytes(const std::uint8_t* data, std::size_t size, IPersist** object);

}  // namespace drav::core::storable
