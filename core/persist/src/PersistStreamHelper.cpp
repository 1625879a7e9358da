// PersistStreamHelper: the stream format of the storable classes (see
// PersistStreamHelper.h for the byte layout). The methods live in the base
// PersistStreamHelperImpl; the class adds nothing.
#include "drav/core/PersistStreamHelper.h"

#include <Ondrel/core.h>

#include <bit>
#include <cstring>
#include <new>
#include <string>

#include <orvane/com/object.h>
#include <orvane/com/factory.h>
#include <orvane/system/interfaces.h>

#include "drav/core/platform_objects.h"

namespace drav::core {
namespace {

using orvane::com::ComPtr;
using orvane::com::report_error;

// Writes and reads the values that storable objects consist of, in a fixed binary form, on a
// stream the caller supplies. Numbers and GUIDs go out as their memory image through save_value
// and come back through read_value, which is why the build stops here on a machine with another
// byte order. Strings and optional objects begin with a presence byte, and objects themselves go
// through an object stream found or made by object_stream_on. The helper has no fields: the stream
// position is the only state, so reads must follow the order of the writes.
static_assert(std::endian::native == std::endian::little, "the stream format is little-endian");

// Strings are read in pieces of this many code units, so that a corrupt
// count costs no more memory than the stream actually delivers.
constexpr ULONG kReadPiece = 32768;

// Covers the case in which Read itself reports success but delivers too few bytes; failures of
// Read keep their own HRESULT.
HRESULT stream_ended() {
  return report_error(ERROR_INVALID_DATA_HR, "The stream ended inside a value", "", IPersistStreamHelper::iid);
}

HRESULT write_bytes(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  // A write that succeeds but stores fewer bytes is turned into a failure, so half a value never
  // counts as saved.
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// All `size` bytes or a failure; `data` is written only on success.
HRESULT read_bytes(IStream* stream, void* data, ULONG size) {
  ULONG got = 0;
  HRESULT hr = stream->Read(data, size, &got);
  if (FAILED(hr)) return hr;
  // The byte count decides, not the HRESULT, because a stream may answer a read at its end with
  // S_OK or S_FALSE.
  return got == size ? S_OK : stream_ended();
}

// T must be a plain value without pointers or padding, since its bytes are the format. `*count` is
// 0 after a failure and sizeof(T) after success, for example 4 for a LONG.
template <typename T>
HRESULT save_value(IStream* stream, T value, ULONG* count) {
  if (!stream || !count) return E_POINTER;
  *count = 0;
  HRESULT hr = write_bytes(stream, &value, sizeof(T));
  if (SUCCEEDED(hr)) *count = sizeof(T);
  return hr;
}

template <typename T>
HRESULT read_value(IStream* stream, T* value) {
  if (!stream || !value) return E_POINTER;
  // Reading goes into a local first, so the caller's variable keeps its old value when the stream
  // ends early.
  T read{};
  HRESULT hr = read_bytes(stream, &read, sizeof(T));
  if (SUCCEEDED(hr)) *value = read;
  return hr;
}

// The object stream to save an object through: the stream itself when it is
// one (so that all objects written through it share it), else a new one
// attached to it.
HRESULT object_stream_on(IStream* stream, ComPtr<IObjectStream>& out) {
  // Save and read both come through here. Passing an object stream as `stream` is therefore what
  // makes several objects share one; with a plain stream, each call gets its own.
  if (SUCCEEDED(stream->QueryInterface(IObjectStream::iid, out.put_void())) && out) return S_OK;
  HRESULT hr = create_platform_object(CLSID_ObjectStream, out);
  if (FAILED(hr)) return hr;
  if (!out) return E_NOINTERFACE;
  return out->putref_Stream(stream);
}

// Only the low 32 bits are used. SaveObject takes the difference of two such sizes, and unsigned
// subtraction stays right across the 4 GB mark: from 0xFFFFFFF0 to 0x00000010 gives 0x20.
ULONG stream_size(IStream* stream) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return 0;
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  return stat.cbSize.u.LowPart;
}

template <typename Derived>
class PersistStreamHelperImpl
    : public orvane::com::ComObject<Derived, IPersistStreamHelper,
                                    orvane::com::SupportErrorInfo<IPersistStreamHelper>> {
 public:
  ONDREL_DECLARE_IPersistStreamHelper

 protected:
  ~PersistStreamHelperImpl() override = default;
};

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveObjectSafely(IStream* stream, IPersist* object, ULONG* count) {
  // A null object is valid input here, unlike in SaveObject: it is stored as the single byte 00
  // and gives a count of 1.
  if (!stream || !count) return E_POINTER;
  *count = 0;
  ULONG presence = 0;
  HRESULT hr = SaveBoolean(stream, object ? VARIANT_TRUE : VARIANT_FALSE, &presence);
  if (FAILED(hr) || !object) {
    if (SUCCEEDED(hr)) *count = presence;
    return hr;
  }
  ULONG bytes = 0;
  hr = SaveObject(stream, object, &bytes);
  // The presence byte is part of the count: an object of 40 bytes gives 41.
  if (SUCCEEDED(hr)) *count = presence + bytes;
  return hr;
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadObjectSafely(IStream* stream, IPersist** object) {
  if (!stream || !object) return E_POINTER;
  *object = nullptr;
  VARIANT_BOOL present = VARIANT_FALSE;
  HRESULT hr = ReadBoolean(stream, &present);
  // An absent object returns the successful HRESULT of ReadBoolean with `*object` null, so callers
  // that need an object must test the pointer as well.
  if (FAILED(hr) || present != VARIANT_TRUE) return hr;
  return ReadObject(stream, object);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveBoolean(IStream* stream, VARIANT_BOOL value, ULONG* count) {
  if (!stream || !count) return E_POINTER;
  *count = 0;
  // VARIANT_TRUE is -1, so a C-style 1 is refused here instead of being stored as true or false by
  // chance.
  if (value != VARIANT_TRUE && value != VARIANT_FALSE)
    return report_error(E_INVALIDARG, "A Boolean is VARIANT_TRUE or VARIANT_FALSE", "", IPersistStreamHelper::iid);
  // The 16-bit VARIANT_BOOL shrinks to one byte in the stream, 01 or 00.
  return save_value<BYTE>(stream, value == VARIANT_TRUE ? 0x01 : 0x00, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadBoolean(IStream* stream, VARIANT_BOOL* value) {
  if (!stream || !value) return E_POINTER;
  BYTE b = 0;
  HRESULT hr = read_value(stream, &b);
  // Only 01 is true. Another byte, such as FF, reads as false and is no error.
  if (SUCCEEDED(hr)) *value = b == 0x01 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// Takes four bytes, the lowest first: 258 is stored as 02 01 00 00. Null arguments are caught in
// save_value.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveInt32(IStream* stream, LONG value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadInt32(IStream* stream, LONG* value) { return read_value(stream, value); }

// Takes 16 bytes as the struct lies in memory, so the leading numeric fields appear reversed
// against the printed form: a first field of 00112233 is stored as 33 22 11 00.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveGuid(IStream* stream, GUID value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadGuid(IStream* stream, GUID* value) { return read_value(stream, value); }

// Any value from 0 to 255 is stored as it is, while SaveBoolean restricts its byte to 00 and 01.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveByte(IStream* stream, BYTE value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadByte(IStream* stream, BYTE* value) { return read_value(stream, value); }

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveString(IStream* stream, BSTR text, ULONG* count) {
  // Null and empty text stay distinct: null is 00 with a count of 1, empty text is 01 00 00 00 00
  // with a count of 5. The text "ab" is 01, then 02 00 00 00, then 61 00 62 00, a count of 9.
  if (!stream || !count) return E_POINTER;
  *count = 0;
  try {
    ULONG part = 0;
    HRESULT hr = SaveBoolean(stream, text ? VARIANT_TRUE : VARIANT_FALSE, &part);
    if (FAILED(hr) || !text) {
      if (SUCCEEDED(hr)) *count = part;
      return hr;
    }
    // The length comes from the BSTR's own prefix, so null characters inside the text are counted
    // and stored too.
    const UINT n = SysStringLen(text);
    if (n > static_cast<UINT>(kMaxStreamStringLength))
      return report_error(E_INVALIDARG, "Cannot save a string larger than 1 million characters", "",
                          IPersistStreamHelper::iid);
    // The stored number counts 16-bit units, not bytes or characters; a character outside the
    // basic plane counts as 2.
    if (FAILED(hr = SaveInt32(stream, static_cast<LONG>(n), &part))) return hr;
    // The units as consecutive Chars, in one write.
    if (n && FAILED(hr = write_bytes(stream, text, n * sizeof(OLECHAR)))) return hr;
    *count = 1 + 4 + 2 * n;
    return S_OK;
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadString(IStream* stream, BSTR* text) {
  if (!stream || !text) return E_POINTER;
  *text = nullptr;
  try {
    VARIANT_BOOL present = VARIANT_FALSE;
    HRESULT hr = ReadBoolean(stream, &present);
    // A stored null ends here with success and `*text` null.
    if (FAILED(hr) || present != VARIANT_TRUE) return hr;
    LONG n = 0;
    if (FAILED(hr = ReadInt32(stream, &n))) return hr;
    // The check comes before any unit is read, and uses the same limit as SaveString, so a string
    // that could be saved can be read back.
    if (n > kMaxStreamStringLength)
      return report_error(E_FAIL, "Invalid String was read, probably this stream is corrupt", "",
                          IPersistStreamHelper::iid);
    // A negative count is read as an empty text and consumes no units.
    if (n < 0) n = 0;
    std::u16string units;
    // The buffer grows only after the piece before it has arrived: 70000 units are read as 32768,
    // 32768 and 4464. If the stream ends on the way, the units read so far are dropped and `*text`
    // stays null.
    for (ULONG left = static_cast<ULONG>(n); left > 0;) {
      const ULONG piece = std::min(left, kReadPiece);
      const std::size_t at = units.size();
      units.resize(at + piece);
      if (FAILED(hr = read_bytes(stream, units.data() + at, piece * sizeof(OLECHAR)))) return hr;
      left -= piece;
    }
    // For a length of 0 this still allocates a BSTR, which keeps the empty text apart from null.
    // The caller frees the result with SysFreeString.
    BSTR result = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    if (!result) return E_OUTOFMEMORY;
    *text = result;
    return S_OK;
  } catch (const orvane::com::ComError& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Takes two bytes, the same as an Int16 of equal bits; nothing in the stream tells the two apart,
// so the reader has to know which one was written.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveChar(IStream* stream, USHORT value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadChar(IStream* stream, USHORT* value) { return read_value(stream, value); }

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveInt16(IStream* stream, SHORT value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadInt16(IStream* stream, SHORT* value) { return read_value(stream, value); }

// Takes eight bytes, the lowest first.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveInt64(IStream* stream, LONGLONG value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadInt64(IStream* stream, LONGLONG* value) {
  return read_value(stream, value);
}

// The eight bytes of the double are stored without conversion, so no digits are lost on the way
// through a stream.
template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveDouble(IStream* stream, DOUBLE value, ULONG* count) {
  return save_value(stream, value, count);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadDouble(IStream* stream, DOUBLE* value) {
  return read_value(stream, value);
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::SaveObject(IStream* stream, IPersist* object, ULONG* count) {
  if (!stream || !object || !count) return E_POINTER;
  *count = 0;
  ComPtr<IObjectStream> objects;
  HRESULT hr = object_stream_on(stream, objects);
  if (FAILED(hr)) return hr;
  // SaveObject of the object stream reports no byte count, so the size of `stream` is taken before
  // and after: 120 and 161 give 41.
  const ULONG before = stream_size(stream);
  hr = objects->SaveObject(object);
  // The reference is given up before the size is taken again, so a temporary object stream is gone
  // by then.
  objects.reset();
  if (SUCCEEDED(hr)) *count = stream_size(stream) - before;
  return hr;
}

template <typename Derived>
HRESULT PersistStreamHelperImpl<Derived>::ReadObject(IStream* stream, IPersist** object) {
  if (!stream || !object) return E_POINTER;
  *object = nullptr;
  ComPtr<IObjectStream> objects;
  HRESULT hr = object_stream_on(stream, objects);
  if (FAILED(hr)) return hr;
  IUnknown* loaded = nullptr;
  // LoadObject creates the object and returns a reference, which passes to the caller through
  // `*object`.
  hr = objects->LoadObject(&IID_IPersist, nullptr, &loaded);
  if (FAILED(hr)) return hr;
  // LoadObject hands out the interface asked for.
  *object = reinterpret_cast<IPersist*>(loaded);
  return hr;
}

// Supplies the concrete type that the base template and `creator` need; its private destructor
// leaves the object's end to Release.
class CPersistStreamHelper final : public PersistStreamHelperImpl<CPersistStreamHelper> {
 private:
  ~CPersistStreamHelper() override = default;
};

}  // namespace

HRESULT CreatePersistStreamHelper(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPersistStreamHelper>(outer, riid, ppv);
}

// Reads the same bytes as ReadObjectSafely, but the caller chooses the interface, so an object can
// be loaded directly as IDispatch, for example, without a further query.
HRESULT read_object_safely_as(IPersistStreamHelper* helper, IStream* stream, REFIID riid, void** object) {
  if (!helper || !stream || !object) return E_POINTER;
  *object = nullptr;
  VARIANT_BOOL present = VARIANT_FALSE;
  HRESULT hr = helper->ReadBoolean(stream, &present);
  // Success with `*object` null means that a null object was stored.
  if (FAILED(hr) || present != VARIANT_TRUE) return hr;
  ComPtr<IObjectStream> objects;
  if (FAILED(hr = object_stream_on(stream, objects))) return hr;
  IUnknown* loaded = nullptr;
  // The pointer is typed as IUnknown but is the `riid` interface, so the caller may cast `*object`
  // to that interface and must release it.
  if (FAILED(hr = objects->LoadObject(&riid, nullptr, &loaded))) return hr;
  *object = loaded;
  return S_OK;
}

}  // namespace drav::core
