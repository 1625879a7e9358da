// The few value kinds of the storable-object stream format that the settings
// store and the property set and value classes write: Booleans, 32-bit
// integers, strings, objects (through the platform's object stream), objects
// saved "safely" (behind a presence byte) and tagged VARIANT values.
//
// The bytes are those of the shared stream format, so that this module can be
// replaced by the persist-stream helper without changing a stored byte:
//
//   Boolean          1 byte, 0x01 true / 0x00 false; on reading only 0x01 is true
//   Int32            4 bytes, little-endian
//   Int16 / Int64    2 / 8 bytes, little-endian
//   Double           8 bytes, IEEE 754 binary64
//   Char             2 bytes, one UTF-16 unit
//   Byte             1 byte
//   String           presence Boolean; when present an Int32 count n
//                    (0..1,000,000) and n UTF-16 units; null = 00,
//                    empty = 01 00 00 00 00
//   Object           what the platform's object stream writes: the CLSID
//                    (16 bytes), a 4-byte length and the object's own Save
//   Object, safely   presence Boolean, then an Object when present
//
// Tagged VARIANT value: an Int32 tag (the VARTYPE) and its payload:
//
//   0, 1   VT_EMPTY, VT_NULL        none
//   2, 18  VT_I2, VT_UI2            Int16
//   3, 19  VT_I4, VT_UI4            Int32
//   4      VT_R4                    Double (widened; narrowed on reading)
//   5      VT_R8                    Double
//   7      VT_DATE                  Double (the OLE date)
//   8      VT_BSTR                  String
//   9      VT_DISPATCH              Object, safely (read back as IDispatch)
//   11     VT_BOOL                  Boolean
//   12     VT_VARIANT               the tagged value the VARIANT refers to
//   13     VT_UNKNOWN               Object, safely (read back as IUnknown)
//   16     VT_I1                    Char, low byte is the value
//   17     VT_UI1                   Byte
//   20     VT_I8                    Int64
//   22, 23 VT_INT, VT_UINT          Int64 (sign-extended 32-bit value)
//
// Every other type (VT_CY, VT_ERROR, VT_DECIMAL, VT_UI8, arrays, by-reference
// values, ...) has no payload in this format and is refused with E_INVALIDARG
// before anything is written, so a refused value never leaves a stray tag.
// VT_DATE carries its 8-byte date so that dates survive a save and a load.
//
// Every function returns the first failing HRESULT of the stream; a read
// that gets fewer bytes than it asked for fails with
// ERROR_INVALID_DATA_HR rather than returning zeros.
#pragma once

#include <cstdint>
#include <vector>

#include <orvane/com/com.h>

namespace drav::core::stream_format {

inline constexpr std::int32_t kMaxStringLength = 1000000;

HRESULT write_bool(IStream* s, bool value);
HRESULT read_bool(IStream* s, bool& value);
HRESULT write_int32(IStream* s, std::int32_t value);
HRESULT read_int32(IStream* s, std::int32_t& value);

// A null BSTR is written absent. A string longer than kMaxStringLength is
// refused with E_INVALIDARG after its presence byte.
HRESULT write_string(IStream* s, BSTR text);
// `text` receives a new BSTR (null for an absent string); the caller frees it.
// A stored count above kMaxStringLength gives E_FAIL; a negative one reads
// as the empty string.
HRESULT read_string(IStream* s, BSTR* text);

// The object as the platform's object stream writes it; the object must
// persist (IPersistStream).
HRESULT save_object(IStream* s, IPersist* object);
HRESULT read_object(IStream* s, IPersist** object);
HRESULT save_object_safely(IStream* s, IPersist* object);
HRESULT read_object_safely(IStream* s, IPersist** object);

// True when the tagged format can write `v` (see the table above).
bool variant_persists(const VARIANT& v);
HRESULT save_variant_value(IStream* s, const VARIANT& v);
// `v` is initialised to VT_EMPTY first and stays so on failure.
HRESULT load_variant_value(IStream* s, VARIANT* v);

// All bytes of a new memory stream into which `object` was saved with
// save_object, and the object read back from such bytes.
HRESULT object_to_bytes(IPersist* object, std::vector<std::uint8_t>& bytes);
HRESULT object_from_bytes(const std::uint8_t* data, std::size_t size, IPersist** object);

}  // namespace drav::core::stream_format
