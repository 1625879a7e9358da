// IPersistStream and IClone for the property value and property set, and
// the fields they and the settings tree write. Every byte goes through the
// shared PersistStreamHelper and the storable objects' tagged VARIANT value
// (PersistStreamHelper.h and StorableObjectImpl.h give the layout); these
// functions only drop the byte counts the settings classes do not use.
//
//   Clone        saves the object and loads a new object of its class
//   Assign       loads the source's saved data into this object
//   IsEqual      VARIANT_TRUE with S_OK when both serialise to the same
//                bytes, else VARIANT_FALSE with S_FALSE
//   IsIdentical  the same object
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

// The storable base's own field: an Int32 persistence version, always 0.
inline HRESULT save_base(IStream* s) { return write_int32(s, 0); }
inline HRESULT load_base(IStream* s) {
  LONG version = 0;
  return read_int32(s, version);
}

HRESULT clone(IPersist* self, IClone** out);
HRESULT assign(IPersistStream* self, IClone* source);
HRESULT is_equal(IPersist* self, IClone* other, VARIANT_BOOL* equal);
HRESULT is_identical(IPersist* self, IClone* other, VARIANT_BOOL* identical);

}  // namespace drav::core::storable
