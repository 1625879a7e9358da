// The settings classes' fields and copies through the shared stream helper
// (see storable.h).
#include "storable.h"

namespace drav::core::storable {

using orvane::com::ComPtr;

namespace {

// Forwards the settings classes' stream reads and writes to one process-wide IPersistStreamHelper,
// which stream_helper() makes on first use. The public functions fetch it on each call and turn a
// missing helper into E_OUTOFMEMORY before they touch the stream. object_to_bytes and
// object_from_bytes are a pair that passes an object through a temporary memory stream, using
// write_raw and rewind around the helper's calls.
HRESULT write_raw(IStream* s, const void* data, ULONG size) {
  ULONG written = 0;
  HRESULT hr = s->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT rewind(IStream* s) {
  LARGE_INTEGER zero{};
  return s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

// The static is initialised once, even when several threads arrive together. A null from a failed
// creation is kept as well, so later calls do not try again.
IPersistStreamHelper* stream_helper() {
  // Held for the life of the process: the helper keeps no state, and a
  // static owner would release it after the module's objects are gone.
  static IPersistStreamHelper* const helper = [] {
    IPersistStreamHelper* made = nullptr;
    if (FAILED(CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, reinterpret_cast<void**>(&made))))
      return static_cast<IPersistStreamHelper*>(nullptr);
    return orvane::com::keep_for_library(made);
  }();
  return helper;
}

HRESULT write_int32(IStream* s, LONG value) {
  IPersistStreamHelper* h = stream_helper();
  ULONG count = 0;
  return h ? h->SaveInt32(s, value, &count) : E_OUTOFMEMORY;
}

HRESULT read_int32(IStream* s, LONG& value) {
  IPersistStreamHelper* h = stream_helper();
  return h ? h->ReadInt32(s, &value) : E_OUTOFMEMORY;
}

HRESULT write_string(IStream* s, BSTR text) {
  IPersistStreamHelper* h = stream_helper();
  // The helper reports a byte count through this argument; it is received here and dropped.
  ULONG count = 0;
  return h ? h->SaveString(s, text, &count) : E_OUTOFMEMORY;
}

HRESULT read_string(IStream* s, BSTR* text) {
  IPersistStreamHelper* h = stream_helper();
  return h ? h->ReadString(s, text) : E_OUTOFMEMORY;
}

HRESULT save_object_safely(IStream* s, IPersist* object) {
  IPersistStreamHelper* h = stream_helper();
  ULONG count = 0;
  return h ? h->SaveObjectSafely(s, object, &count) : E_OUTOFMEMORY;
}

HRESULT read_object_safely(IStream* s, IPersist** object) {
  IPersistStreamHelper* h = stream_helper();
  return h ? h->ReadObjectSafely(s, object) : E_OUTOFMEMORY;
}

HRESULT save_variant(IStream* s, const VARIANT& value) {
  IPersistStreamHelper* h = stream_helper();
  return h ? save_variant_value(h, s, &value, nullptr) : E_OUTOFMEMORY;
}

HRESULT load_variant(IStream* s, VARIANT* value) {
  IPersistStreamHelper* h = stream_helper();
  return h ? load_variant_value(h, s, value) : E_OUTOFMEMORY;
}

// Saves into a memory stream, asks the stream for its size and copies that many bytes out. `bytes`
// is cleared first, so an early failure leaves no old content in it.
HRESULT object_to_bytes(IPersist* object, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  IPersistStreamHelper* h = stream_helper();
  if (!h) return E_OUTOFMEMORY;
  ComPtr<IStream> stream;
  // TRUE makes the stream own its memory, which is freed with the last reference.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(hr)) return hr;
  ULONG count = 0;
  if (FAILED(hr = h->SaveObject(stream.get(), object, &count))) return hr;
  STATSTG stat{};
  if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) return hr;
  // Saving leaves the position behind the written data; without going back to the start the read
  // below would find nothing.
  if (FAILED(hr = rewind(stream.get()))) return hr;
  bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
  if (bytes.empty()) return S_OK;
  ULONG got = 0;
  if (FAILED(hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got))) return hr;
  // A read can succeed and still deliver fewer bytes, so the count is checked too.
  return got == bytes.size() ? S_OK : ERROR_INVALID_DATA_HR;
}

// The caller owns the object returned. `*object` is set to null before the work starts, so a
// failure on the way to ReadObject leaves it null.
HRESULT object_from_bytes(const std::uint8_t* data, std::size_t size, IPersist** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IPersistStreamHelper* h = stream_helper();
  if (!h) return E_OUTOFMEMORY;
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
  if (FAILED(hr)) return hr;
  // With size 0 nothing is written and `data` is not used; ReadObject then works on an empty
  // stream.
  if (size && FAILED(hr = write_raw(stream.get(), data, static_cast<ULONG>(size)))) return hr;
  if (FAILED(hr = rewind(stream.get()))) return hr;
  return h->ReadObject(stream.get(), object);
}

}  // namespace drav::core::storable
