// The stream-format values of the settings store and the property classes;
// see stream_format.h for the byte layout.
#include "stream_format.h"

#include <bit>
#include <cstring>

#include <orvane/system/factory.h>

namespace drav::core::stream_format {
namespace {

using orvane::com::ComPtr;

// Writes and reads booleans, integers, strings, objects and VARIANTs as raw little-endian bytes
// with no padding between them. The typed functions rest on write_raw and read_raw, which turn a
// short transfer into an error. Values carry no names or positions, so a reader must make the
// matching calls in the order of the writes. A VARIANT is a 32-bit type tag followed by its
// payload, and save_variant and load_variant must agree on the payload of each tag. Objects go
// through an IObjectStream laid over the plain stream.
static_assert(std::endian::native == std::endian::little, "the stream format is little-endian");

// Nested VT_VARIANT values deeper than this are refused (a cycle through
// pvarVal would otherwise never end).
constexpr int kMaxNesting = 16;

// IStream::Write may succeed with fewer bytes than asked, so a short count is reported as a full
// medium.
HRESULT write_raw(IStream* s, const void* data, ULONG size) {
  if (!s) return E_POINTER;
  ULONG written = 0;
  HRESULT hr = s->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT read_raw(IStream* s, void* data, ULONG size) {
  if (!s) return E_POINTER;
  ULONG got = 0;
  HRESULT hr = s->Read(data, size, &got);
  if (FAILED(hr)) return hr;
  // At the end of a stream Read can succeed with too few bytes; this check is what detects
  // truncated data.
  return got == size ? S_OK : ERROR_INVALID_DATA_HR;
}

// Copies the value's memory as it is, so T must be a plain fixed-size type; changing T at a call
// changes the stream layout.
template <typename T>
HRESULT write_value(IStream* s, T value) {
  return write_raw(s, &value, sizeof(T));
}

template <typename T>
HRESULT read_value(IStream* s, T& value) {
  // Reading into a temporary keeps the caller's value unchanged when the read fails or comes up
  // short.
  T tmp{};
  HRESULT hr = read_raw(s, &tmp, sizeof(T));
  if (SUCCEEDED(hr)) value = tmp;
  return hr;
}

HRESULT new_object_stream(IStream* s, ComPtr<IObjectStream>& out) {
  if (!s) return E_POINTER;
  // A stream that already is an object stream is used as it is, so that all
  // objects written through it share it.
  if (SUCCEEDED(s->QueryInterface(IObjectStream::iid, out.put_void())) && out) return S_OK;
  HRESULT hr = orvane::system::create_object_stream(out.put());
  if (FAILED(hr)) return hr;
  if (!out) return E_OUTOFMEMORY;
  // The wrapper is made anew for each call on a plain stream, so objects saved by separate calls
  // then do not share an object stream.
  return out->putref_Stream(s);
}

// Decides whether save_variant can write the value, without writing anything. The type must match
// exactly, so arrays and by-reference variants end in the default case. An object must be non-null
// and offer IPersist.
bool persists(const VARIANT& v, int depth) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_I8:
    case VT_INT:
    case VT_UINT:
      return true;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unk = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
      if (!unk) return false;
      ComPtr<IPersist> persist;
      return SUCCEEDED(unk->QueryInterface(IPersist::iid, persist.put_void())) && persist;
    }
    case VT_VARIANT:
      // The outermost value has depth 0, so up to 16 VT_VARIANT wrappers pass; load_variant
      // applies the same limit.
      return depth < kMaxNesting && v.pvarVal && persists(*v.pvarVal, depth + 1);
    default:
      return false;
  }
}

// Call this only after persists() accepted the value: the VT_VARIANT case follows pvarVal without
// a null or depth check. The tag goes first because the reader chooses the payload by it.
HRESULT save_variant(IStream* s, const VARIANT& v) {
  HRESULT hr = write_int32(s, static_cast<std::int32_t>(v.vt));
  if (FAILED(hr)) return hr;
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    case VT_I2:
    case VT_UI2:
      return write_value<std::int16_t>(s, v.iVal);
    case VT_I4:
    case VT_UI4:
      return write_int32(s, v.lVal);
    case VT_R4:
      // A float is stored as a double. Every float value fits a double exactly, so narrowing it on
      // reading restores it.
      return write_value<double>(s, static_cast<double>(v.fltVal));
    case VT_R8:
      return write_value<double>(s, v.dblVal);
    case VT_DATE:
      return write_value<double>(s, v.date);
    case VT_BSTR:
      return write_string(s, v.bstrVal);
    case VT_BOOL:
      return write_bool(s, v.boolVal != VARIANT_FALSE);
    case VT_I1:
      // Stored as a 16-bit unit with a zero high byte. The cast to uint8_t stops sign extension:
      // -1 is written as 0x00FF, and the reader's mask and cast turn it back into -1.
      return write_value<std::uint16_t>(s, static_cast<std::uint8_t>(v.cVal));
    case VT_UI1:
      return write_value<std::uint8_t>(s, v.bVal);
    case VT_I8:
      return write_value<std::int64_t>(s, v.llVal);
    case VT_INT:
    case VT_UINT:
      // INT and UINT take eight bytes, unlike the four of VT_I4. A UINT of 0xFFFFFFFF is
      // sign-extended as -1, and cutting it to 32 bits on reading gives the same bits back.
      return write_value<std::int64_t>(s, static_cast<std::int64_t>(v.intVal));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unk = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
      ComPtr<IPersist> persist;
      if (!unk || FAILED(unk->QueryInterface(IPersist::iid, persist.put_void())) || !persist) return E_INVALIDARG;
      return save_object_safely(s, persist.get());
    }
    case VT_VARIANT:
      // The wrapper's tag stays in the stream before the inner value. A VT_VARIANT around the
      // VT_I4 value 5 is written as the three 32-bit numbers 12, 3 and 5.
      return save_variant(s, *v.pvarVal);
    default:
      return E_INVALIDARG;
  }
}

// Builds the result in the local `r` and copies it to `*v` at the end. On failure `*v` keeps the
// VT_EMPTY that load_variant_value gave it.
HRESULT load_variant(IStream* s, VARIANT* v, int depth) {
  std::int32_t tag = 0;
  HRESULT hr = read_int32(s, tag);
  if (FAILED(hr)) return hr;
  VARIANT r;
  VariantInit(&r);
  switch (tag) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_I2:
    case VT_UI2:
      hr = read_value<std::int16_t>(s, r.iVal);
      break;
    case VT_I4:
    case VT_UI4:
      hr = read_int32(s, r.lVal);
      break;
    case VT_R4: {
      double d = 0;
      hr = read_value<double>(s, d);
      r.fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8:
      hr = read_value<double>(s, r.dblVal);
      break;
    case VT_DATE:
      hr = read_value<double>(s, r.date);
      break;
    case VT_BSTR:
      hr = read_string(s, &r.bstrVal);
      break;
    case VT_BOOL: {
      bool b = false;
      hr = read_bool(s, b);
      r.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_I1: {
      std::uint16_t unit = 0;
      hr = read_value<std::uint16_t>(s, unit);
      r.cVal = static_cast<CHAR>(unit & 0xFF);
      break;
    }
    case VT_UI1:
      hr = read_value<std::uint8_t>(s, r.bVal);
      break;
    case VT_I8:
      hr = read_value<std::int64_t>(s, r.llVal);
      break;
    case VT_INT:
    case VT_UINT: {
      std::int64_t wide = 0;
      hr = read_value<std::int64_t>(s, wide);
      r.intVal = static_cast<INT>(wide);
      break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      ComPtr<IPersist> object;
      hr = read_object_safely(s, object.put());
      if (SUCCEEDED(hr) && object) {
        // The stream holds only an IPersist object, so the interface that the tag promises has to
        // be queried again.
        if (tag == VT_DISPATCH)
          object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&r.pdispVal));
        else
          object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&r.punkVal));
      }
      break;
    }
    case VT_VARIANT:
      // The nested value is the value itself: a VARIANT read from a stream
      // has no storage of its own to refer to.
      if (depth >= kMaxNesting) return E_INVALIDARG;
      return load_variant(s, v, depth + 1);
    default:
      return E_INVALIDARG;
  }
  if (FAILED(hr)) {
    VariantClear(&r);
    return hr;
  }
  // The type is set only after the payload was read, so `r` never claims a payload that did not
  // arrive. The struct copy that follows hands any string or interface pointer to the caller, so
  // `r` must not be cleared after it.
  r.vt = static_cast<VARTYPE>(tag);
  *v = r;
  return S_OK;
}

}  // namespace

HRESULT write_bool(IStream* s, bool value) { return write_value<std::uint8_t>(s, value ? 1 : 0); }

HRESULT read_bool(IStream* s, bool& value) {
  std::uint8_t byte = 0;
  HRESULT hr = read_value(s, byte);
  // Only the byte 1 counts as true; any other value reads as false.
  if (SUCCEEDED(hr)) value = byte == 1;
  return hr;
}

HRESULT write_int32(IStream* s, std::int32_t value) { return write_value(s, value); }
HRESULT read_int32(IStream* s, std::int32_t& value) { return read_value(s, value); }

// The leading flag keeps a null BSTR apart from an empty one: null is the single byte 0, empty is
// the byte 1 and a zero length. "AB" takes nine bytes: the flag, the length 2 in four bytes, and
// two 16-bit units. The length counts units, not bytes, and no terminator is written.
HRESULT write_string(IStream* s, BSTR text) {
  if (!text) return write_bool(s, false);
  HRESULT hr = write_bool(s, true);
  if (FAILED(hr)) return hr;
  const UINT n = SysStringLen(text);
  if (n > static_cast<UINT>(kMaxStringLength)) return E_INVALIDARG;
  if (FAILED(hr = write_int32(s, static_cast<std::int32_t>(n)))) return hr;
  return n ? write_raw(s, text, n * 2) : S_OK;
}

HRESULT read_string(IStream* s, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  bool present = false;
  HRESULT hr = read_bool(s, present);
  if (FAILED(hr)) return hr;
  if (!present) return S_OK;
  std::int32_t n = 0;
  if (FAILED(hr = read_int32(s, n))) return hr;
  // The length is checked before the allocation, so a damaged stream cannot ask for a huge buffer.
  // A negative length is read as an empty string.
  if (n > kMaxStringLength) return E_FAIL;
  if (n < 0) n = 0;
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (!b) return E_OUTOFMEMORY;
  // The characters are read straight into the new BSTR, which must be freed here on failure
  // because the caller has not received it yet.
  if (n && FAILED(hr = read_raw(s, b, static_cast<ULONG>(n) * 2))) {
    SysFreeString(b);
    return hr;
  }
  *text = b;
  return S_OK;
}

HRESULT save_object(IStream* s, IPersist* object) {
  if (!s || !object) return E_POINTER;
  ComPtr<IObjectStream> os;
  HRESULT hr = new_object_stream(s, os);
  if (FAILED(hr)) return hr;
  return os->SaveObject(object);
}

HRESULT read_object(IStream* s, IPersist** object) {
  if (!s || !object) return E_POINTER;
  *object = nullptr;
  ComPtr<IObjectStream> os;
  HRESULT hr = new_object_stream(s, os);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> loaded;
  if (FAILED(hr = os->LoadObject(&IPersist::iid, nullptr, loaded.put()))) return hr;
  // A load that succeeds without an object is passed on as success with a null `*object`, so
  // callers must test the pointer too.
  if (!loaded) return S_OK;
  return loaded->QueryInterface(IPersist::iid, reinterpret_cast<void**>(object));
}

// Puts a presence flag before the object, so null can be saved: it takes one byte and returns
// success. Data written this way must be read with read_object_safely, because read_object does
// not expect the flag.
HRESULT save_object_safely(IStream* s, IPersist* object) {
  HRESULT hr = write_bool(s, object != nullptr);
  if (FAILED(hr) || !object) return hr;
  return save_object(s, object);
}

HRESULT read_object_safely(IStream* s, IPersist** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  bool present = false;
  HRESULT hr = read_bool(s, present);
  if (FAILED(hr) || !present) return hr;
  return read_object(s, object);
}

bool variant_persists(const VARIANT& v) { return persists(v, 0); }

HRESULT save_variant_value(IStream* s, const VARIANT& v) {
  if (!s) return E_INVALIDARG;
  // The whole value is checked before the first byte is written, so an unsupported type nested
  // inside a VT_VARIANT leaves the stream untouched.
  if (!variant_persists(v)) return E_INVALIDARG;
  return save_variant(s, v);
}

HRESULT load_variant_value(IStream* s, VARIANT* v) {
  if (!s || !v) return E_INVALIDARG;
  VariantInit(v);
  return load_variant(s, v, 0);
}

// Uses save_object, without a presence flag, so a null object fails with E_POINTER. The stream
// must be rewound before its content is copied out.
HRESULT object_to_bytes(IPersist* object, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = save_object(stream.get(), object))) return hr;
  STATSTG stat{};
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return hr;
  LARGE_INTEGER zero{};
  if (FAILED(hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return hr;
  bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  return bytes.empty() ? S_OK : read_raw(stream.get(), bytes.data(), static_cast<ULONG>(bytes.size()));
}

// Reverses object_to_bytes: the bytes go into a memory stream, which is rewound and given to
// read_object. The caller releases the object returned.
HRESULT object_from_bytes(const std::uint8_t* data, std::size_t size, IPersist** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(hr)) return hr;
  if (size && FAILED(hr = write_raw(stream.get(), data, static_cast<ULONG>(size)))) return hr;
  LARGE_INTEGER zero{};
  if (FAILED(hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return hr;
  return read_object(stream.get(), object);
}

}  // namespace drav::core::stream_format
