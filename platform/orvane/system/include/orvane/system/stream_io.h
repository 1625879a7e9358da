// Small typed readers and writers over IStream, shared by the persistence
// code of the platform libraries (property sets, object and variant streams,
// geometries, spatial references).
//
// Numbers are little-endian. Writers fail when the stream takes fewer bytes
// than given; readers fail with ERROR_INVALID_DATA_HR when the stream ends
// early, so a truncated stream is never read as zeros. Texts are written as
// an Int32 count of UTF-16 units (-1 for a null text) and the units.
//
// Tagged VARIANT values: an Int32 tag holding the VARTYPE, then a payload:
// none for VT_EMPTY/VT_NULL; the value's bytes for the fixed-width types
// (VT_I1, VT_UI1: 1; VT_I2, VT_UI2, VT_BOOL: 2; VT_I4, VT_UI4, VT_INT,
// VT_UINT, VT_ERROR, VT_R4: 4; VT_I8, VT_UI8, VT_R8, VT_DATE, VT_CY: 8);
// a text for VT_BSTR; an object for VT_UNKNOWN/VT_DISPATCH, written through
// an object stream (null allowed); for a one-dimensional array of any of
// these (VT_ARRAY | type), its lower bound and element count as Int32 and
// each element's payload. Other types are refused with DISP_E_BADVARTYPE
// before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvane/system/interfaces.h"

namespace orvane::system::io {

HRESULT write_bytes(IStream* s, const void* data, ULONG size);
HRESULT read_bytes(IStream* s, void* data, ULONG size);
// Reads `size` bytes into `out` in pieces, so a corrupt length fails at the
// end of the stream instead of allocating it up front.
HRESULT read_vector(IStream* s, ULONG size, std::vector<std::uint8_t>& out);

HRESULT write_u8(IStream* s, std::uint8_t v);
HRESULT read_u8(IStream* s, std::uint8_t& v);
HRESULT write_i32(IStream* s, std::int32_t v);
HRESULT read_i32(IStream* s, std::int32_t& v);
HRESULT write_u32(IStream* s, std::uint32_t v);
HRESULT read_u32(IStream* s, std::uint32_t& v);
HRESULT write_f64(IStream* s, double v);
HRESULT read_f64(IStream* s, double& v);
HRESULT write_guid(IStream* s, const GUID& g);
HRESULT read_guid(IStream* s, GUID& g);

// A null BSTR is written as count -1 and read back as null.
HRESULT write_bstr(IStream* s, BSTR text);
HRESULT read_bstr(IStream* s, BSTR* text);
HRESULT write_text(IStream* s, std::u16string_view text);
HRESULT read_text(IStream* s, std::u16string& text);

HRESULT write_variant(IStream* s, const VARIANT& v);
// `v` receives the value (the caller clears it); on failure it is VT_EMPTY.
HRESULT read_variant(IStream* s, VARIANT* v);

// Objects inside a stream, as IObjectStream writes them: the object stream
// given (when `s` answers IObjectStream) or a new one attached to `s`.
HRESULT save_object(IStream* s, IUnknown* object);
HRESULT load_object(IStream* s, REFIID riid, void** object);

// The bytes of a memory blob stream, and a new memory blob stream holding
// bytes (positioned at its start).
HRESULT blob_bytes(IMemoryBlobStream* blob, std::vector<std::uint8_t>& out);
HRESULT make_blob(const std::uint8_t* data, std::size_t size, IMemoryBlobStream** out);

}  // namespace orvane::system::io
