// IPersistStream and IClone for the property value and property set: the
// storable base's version field, and copying and comparing through the
// objects' serialised bytes. Stands in for the shared storable base until
// the persistence helpers exist; the bytes are the same.
//
//   Clone        saves the object and loads a new object of its class
//   Assign       loads the source's saved data into this object
//   IsEqual      VARIANT_TRUE with S_OK when both serialise to the same
//                bytes, else VARIANT_FALSE with S_FALSE
//   IsIdentical  the same object
#pragma once

#include <cstring>
#include <vector>

#include <orvane/system/interfaces.h>

#include "stream_format.h"

namespace drav::core::storable {

// The base's own field: an Int32 persistence version, always 0.
inline HRESULT save_base(IStream* s) { return stream_format::write_int32(s, 0); }
inline HRESULT load_base(IStream* s) {
  std::int32_t version = 0;
  return stream_format::read_int32(s, version);
}

inline HRESULT clone(IPersist* self, IClone** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<std::uint8_t> bytes;
  HRESULT hr = stream_format::object_to_bytes(self, bytes);
  if (FAILED(hr)) return hr;
  orvane::com::ComPtr<IPersist> copy;
  if (FAILED(hr = stream_format::object_from_bytes(bytes.data(), bytes.size(), copy.put()))) return hr;
  if (!copy) return E_FAIL;
  return copy->QueryInterface(IClone::iid, reinterpret_cast<void**>(out));
}

inline HRESULT assign(IPersistStream* self, IClone* source) {
  if (!source) return E_POINTER;
  orvane::com::ComPtr<IPersist> persist;
  HRESULT hr = source->QueryInterface(IPersist::iid, persist.put_void());
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> bytes;
  if (FAILED(hr = stream_format::object_to_bytes(persist.get(), bytes))) return hr;
  // The object record: class identifier (16 bytes), length (4), the data.
  if (bytes.size() < 20) return E_FAIL;
  orvane::com::ComPtr<IStream> stream;
  if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return hr;
  ULONG written = 0;
  if (FAILED(hr = stream->Write(bytes.data() + 20, static_cast<ULONG>(bytes.size() - 20), &written))) return hr;
  LARGE_INTEGER zero{};
  if (FAILED(hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return hr;
  return self->Load(stream.get());
}

inline HRESULT is_equal(IPersist* self, IClone* other, VARIANT_BOOL* equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  orvane::com::ComPtr<IPersist> persist;
  HRESULT hr = other->QueryInterface(IPersist::iid, persist.put_void());
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> a, b;
  if (FAILED(hr = stream_format::object_to_bytes(self, a))) return hr;
  if (FAILED(hr = stream_format::object_to_bytes(persist.get(), b))) return hr;
  if (a != b) return S_FALSE;
  *equal = VARIANT_TRUE;
  return S_OK;
}

inline HRESULT is_identical(IPersist* self, IClone* other, VARIANT_BOOL* identical) {
  if (!other || !identical) return E_POINTER;
  orvane::com::ComPtr<IPersist> persist;
  other->QueryInterface(IPersist::iid, persist.put_void());
  *identical = persist.get() == self ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace drav::core::storable
