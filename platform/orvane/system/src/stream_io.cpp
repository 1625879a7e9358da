// Typed stream readers and writers and the tagged VARIANT format shared by
// the platform's persistence code (see orvane/system/stream_io.h).
#include "orvane/system/stream_io.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "nesting.h"
#include "orvane/com/object.h"
#include "orvane/system/factory.h"

namespace orvane::system::io {
namespace {

// Turns numbers, texts, GUIDs, VARIANTs and COM objects into little-endian bytes on an IStream and
// back. Scalars and counts pass through write_bytes and read_bytes, which turn short transfers
// into errors, while texts and fixed-width arrays are read through read_vector so that memory
// grows only as data arrives. A VARIANT is a 32-bit type tag followed by its payload; an array
// adds a lower bound and a count, a text its length, and -1 stands for null. Objects go to an
// IObjectStream, which is the given stream itself when it supports that interface. Readers must
// consume fields in the order the writers put them, since nothing marks field boundaries.
static_assert(std::endian::native == std::endian::little, "the stream formats assume a little-endian host");

// Longest text we accept from a stream, in UTF-16 units (matches the largest
// BSTR the runtime allocates comfortably; corrupt counts beyond it are refused).
constexpr std::int32_t kMaxTextUnits = 0x10000000;
// Keeps the byte size in read_array within a ULONG: 0x10000000 elements of 8 bytes make
// 0x80000000, which still fits in 32 bits. A higher limit or a wider element type needs that
// product checked again.
constexpr std::int32_t kMaxArrayElements = 0x10000000;
// Upper bound on how far read_vector grows its buffer ahead of the bytes it has actually received.
constexpr ULONG kReadChunk = 64 * 1024;

HRESULT corrupt(const char* what) {
  return com::report_error(ERROR_INVALID_DATA_HR, what, "ObjectStream");
}

// Payload width of the fixed-width types; 0 for the others.
ULONG fixed_width(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      return 8;
    default:
      return 0;
  }
}

// VT_VARIANT is allowed here but not in scalar_type_ok: a VARIANT may be an array element, yet not
// the direct type of another VARIANT. VT_EMPTY and VT_NULL are left out because they have no
// payload to store per element.
bool element_type_ok(VARTYPE vt) {
  return fixed_width(vt) != 0 || vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH || vt == VT_VARIANT;
}

bool scalar_type_ok(VARTYPE vt) {
  return vt == VT_EMPTY || vt == VT_NULL || fixed_width(vt) != 0 || vt == VT_BSTR || vt == VT_UNKNOWN ||
         vt == VT_DISPATCH;
}

// The address of a scalar VARIANT's value (all fixed-width members share it).
const void* value_address(const VARIANT& v) { return &v.llVal; }
void* value_address(VARIANT& v) { return &v.llVal; }

// Declared ahead because the calls form a cycle: write_array calls write_element, which calls
// write_variant for VT_VARIANT elements, which may call write_array again. The readers mirror
// this.
HRESULT write_element(IStream* s, VARTYPE vt, const void* element);
HRESULT read_element(IStream* s, VARTYPE vt, void* element);

HRESULT write_array(IStream* s, VARTYPE elem, SAFEARRAY* psa) {
  if (!psa) {  // a null array: lower bound 0, count -1
    HRESULT hr = write_i32(s, 0);
    return FAILED(hr) ? hr : write_i32(s, -1);
  }
  // SafeArrayGetDim is checked before any byte is written, because the format has room for one
  // lower bound and one count only.
  if (SafeArrayGetDim(psa) != 1) return com::report_error(DISP_E_BADVARTYPE, "Only one-dimensional arrays persist");
  LONG lb = 0, ub = -1;
  HRESULT hr = SafeArrayGetLBound(psa, 1, &lb);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(psa, 1, &ub);
  if (FAILED(hr)) return hr;
  // Bounds are inclusive, so 0 to 2 gives 3 elements, and an empty array with bounds 0 to -1 gives
  // 0. That keeps an empty array distinct from a null one, whose count is -1.
  LONG count = ub - lb + 1;
  if (FAILED(hr = write_i32(s, lb))) return hr;
  if (FAILED(hr = write_i32(s, count))) return hr;
  void* data = nullptr;
  if (FAILED(hr = SafeArrayAccessData(psa, &data))) return hr;
  ULONG size = SafeArrayGetElemsize(psa);
  // Steps by the array's own element size and stops at the first failure. The loop leaves the
  // error in hr instead of returning, so that the array is unlocked below on every path.
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i)
    hr = write_element(s, elem, static_cast<const BYTE*>(data) + static_cast<std::size_t>(i) * size);
  SafeArrayUnaccessData(psa);
  return hr;
}

HRESULT read_array(IStream* s, VARTYPE elem, SAFEARRAY** out) {
  *out = nullptr;
  std::int32_t lb = 0, count = 0;
  HRESULT hr = read_i32(s, lb);
  if (SUCCEEDED(hr)) hr = read_i32(s, count);
  if (FAILED(hr)) return hr;
  // The null array: the caller gets S_OK with *out still null, and the lower bound just read is
  // dropped.
  if (count == -1) return S_OK;
  if (count < 0 || count > kMaxArrayElements) return corrupt("The stream holds an array of impossible size");
  // The elements are read before the array is made, so a corrupt count
  // fails at the end of the stream instead of allocating it.
  std::vector<std::uint8_t> fixed;
  std::vector<com::Variant> items;
  // Fixed-width elements lie in the stream without gaps, exactly as they do in the array's memory,
  // so they can be read as one block. Three VT_I4 values are 12 bytes.
  if (ULONG w = fixed_width(elem)) {
    if (FAILED(hr = read_vector(s, static_cast<ULONG>(count) * w, fixed))) return hr;
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      com::Variant item;
      VARIANT* slot = item.put();
      // The tag is set before the value is read, so that the item owns its text or object once the
      // read succeeds. For VT_VARIANT elements read_variant fills in the whole slot, tag included.
      slot->vt = elem == VT_VARIANT ? static_cast<VARTYPE>(VT_EMPTY) : elem;
      slot->llVal = 0;
      hr = elem == VT_VARIANT ? read_variant(s, slot) : read_element(s, elem, value_address(*slot));
      if (FAILED(hr)) {
        // After a failed read the slot must not claim a payload, because the item's cleanup goes
        // by the tag.
        slot->vt = VT_EMPTY;
        return hr;
      }
      items.push_back(std::move(item));
    }
  }
  SAFEARRAY* psa = SafeArrayCreateVector(elem, lb, static_cast<ULONG>(count));
  if (!psa) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(hr = SafeArrayAccessData(psa, &data))) {
    SafeArrayDestroy(psa);
    return hr;
  }
  // An empty array also takes the else branch, whatever its element type, and the loop there runs
  // zero times.
  if (!fixed.empty()) {
    std::memcpy(data, fixed.data(), fixed.size());
  } else {
    ULONG size = SafeArrayGetElemsize(psa);
    // Moves each value bitwise into the new array without a second reference or text copy. VARIANT
    // elements move whole; texts and objects move as the single pointer held in the VARIANT's
    // value.
    for (std::int32_t i = 0; i < count; ++i) {
      VARIANT* item = items[static_cast<std::size_t>(i)].get();
      void* dst = static_cast<BYTE*>(data) + static_cast<std::size_t>(i) * size;
      if (elem == VT_VARIANT)
        std::memcpy(dst, item, sizeof(VARIANT));
      else
        std::memcpy(dst, value_address(*item), sizeof(void*));
      // Without this reset both the array and the item would free the same text or object.
      VariantInit(item);  // ownership moved into the array
    }
  }
  SafeArrayUnaccessData(psa);
  *out = psa;
  return S_OK;
}

// The element pointer may lead into array memory or to a VARIANT's value field; both hold the same
// representation, so one function serves arrays and scalars.
HRESULT write_element(IStream* s, VARTYPE vt, const void* element) {
  if (ULONG w = fixed_width(vt)) return write_bytes(s, element, w);
  switch (vt) {
    case VT_BSTR:
      return write_bstr(s, *static_cast<const BSTR*>(element));
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return save_object(s, *static_cast<IUnknown* const*>(element));
    case VT_VARIANT:
      return write_variant(s, *static_cast<const VARIANT*>(element));
    default:
      return com::report_error(DISP_E_BADVARTYPE, "This VARIANT type does not persist");
  }
}

// Overwrites the target without releasing what it held, so callers pass a zeroed slot.
HRESULT read_element(IStream* s, VARTYPE vt, void* element) {
  if (ULONG w = fixed_width(vt)) return read_bytes(s, element, w);
  switch (vt) {
    case VT_BSTR:
      return read_bstr(s, static_cast<BSTR*>(element));
    case VT_UNKNOWN:
      return load_object(s, IID_IUnknown, static_cast<void**>(element));
    case VT_DISPATCH:
      return load_object(s, IID_IDispatch, static_cast<void**>(element));
    case VT_VARIANT:
      return read_variant(s, static_cast<VARIANT*>(element));
    default:
      return corrupt("The stream holds an unknown VARIANT type");
  }
}

// Whether a VARIANT can be written, checked before the first byte goes out.
bool variant_persists(const VARIANT& v) {
  // Used on both sides: write_variant tests the value and read_variant tests the tag from the
  // stream, so the two accept the same set of types.
  VARTYPE vt = v.vt;
  if (vt & VT_BYREF) return false;
  // Takes the element type from the low 12 bits and refuses further flags. VT_ARRAY | VT_BSTR is
  // 0x2008, which gives element type 8 and no leftover bits.
  if (vt & VT_ARRAY)
    return element_type_ok(static_cast<VARTYPE>(vt & VT_TYPEMASK)) && (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0;
  return scalar_type_ok(vt);
}

}  // namespace

// ---------------------------------------------------------------- raw bytes

HRESULT write_bytes(IStream* s, const void* data, ULONG size) {
  if (!s) return E_POINTER;
  if (size == 0) return S_OK;
  ULONG written = 0;
  HRESULT hr = s->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  // A stream may report success after taking only part of the data, so the count is compared as
  // well.
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT read_bytes(IStream* s, void* data, ULONG size) {
  if (!s) return E_POINTER;
  if (size == 0) return S_OK;
  ULONG got = 0;
  HRESULT hr = s->Read(data, size, &got);
  if (FAILED(hr)) return hr;
  if (got != size) {
    // A short read may have filled part of the target; clearing it means callers never see half a
    // value.
    std::memset(data, 0, size);
    return corrupt("The stream ends before the value it should hold");
  }
  return S_OK;
}

HRESULT read_vector(IStream* s, ULONG size, std::vector<std::uint8_t>& out) {
  out.clear();
  while (out.size() < size) {
    // Asks for at most one chunk at a time. For 150000 bytes the pieces are 65536, 65536 and
    // 18928; if the stream ends in the first one, only 65536 bytes were ever allocated.
    ULONG piece = std::min<ULONG>(kReadChunk, size - static_cast<ULONG>(out.size()));
    std::size_t at = out.size();
    out.resize(at + piece);
    if (HRESULT hr = read_bytes(s, out.data() + at, piece); FAILED(hr)) {
      out.clear();
      return hr;
    }
  }
  return S_OK;
}

HRESULT write_u8(IStream* s, std::uint8_t v) { return write_bytes(s, &v, 1); }
HRESULT read_u8(IStream* s, std::uint8_t& v) { return read_bytes(s, &v, 1); }
HRESULT write_i32(IStream* s, std::int32_t v) { return write_bytes(s, &v, 4); }
HRESULT read_i32(IStream* s, std::int32_t& v) { return read_bytes(s, &v, 4); }
HRESULT write_u32(IStream* s, std::uint32_t v) { return write_bytes(s, &v, 4); }
HRESULT read_u32(IStream* s, std::uint32_t& v) { return read_bytes(s, &v, 4); }
HRESULT write_f64(IStream* s, double v) { return write_bytes(s, &v, 8); }
HRESULT read_f64(IStream* s, double& v) { return read_bytes(s, &v, 8); }
HRESULT write_guid(IStream* s, const GUID& g) { return write_bytes(s, &g, 16); }
HRESULT read_guid(IStream* s, GUID& g) { return read_bytes(s, &g, 16); }

// ---------------------------------------------------------------- texts

HRESULT write_bstr(IStream* s, BSTR text) {
  // Null is stored as -1 and an empty text as 0, so read_bstr can give back the same distinction.
  if (!text) return write_i32(s, -1);
  return write_text(s, com::bstr_view(text));
}

HRESULT write_text(IStream* s, std::u16string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxTextUnits))
    return com::report_error(E_INVALIDARG, "The text is too long to persist");
  // The count is in UTF-16 units, not bytes: "abc" is stored as the number 3 followed by 6 bytes.
  HRESULT hr = write_i32(s, static_cast<std::int32_t>(text.size()));
  if (FAILED(hr)) return hr;
  return write_bytes(s, text.data(), static_cast<ULONG>(text.size() * 2));
}

HRESULT read_text(IStream* s, std::u16string& text) {
  text.clear();
  std::int32_t n = 0;
  HRESULT hr = read_i32(s, n);
  if (FAILED(hr)) return hr;
  // A u16string has no null state, so a null text and an empty one both come back empty here. Use
  // read_bstr where the difference matters.
  if (n == -1) return S_OK;
  if (n < 0 || n > kMaxTextUnits) return corrupt("The stream holds a text of impossible length");
  std::vector<std::uint8_t> bytes;
  if (FAILED(hr = read_vector(s, static_cast<ULONG>(n) * 2, bytes))) return hr;
  text.resize(static_cast<std::size_t>(n));
  if (n) std::memcpy(text.data(), bytes.data(), bytes.size());
  return S_OK;
}

HRESULT read_bstr(IStream* s, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  std::int32_t n = 0;
  HRESULT hr = read_i32(s, n);
  if (FAILED(hr)) return hr;
  if (n == -1) return S_OK;
  if (n < 0 || n > kMaxTextUnits) return corrupt("The stream holds a text of impossible length");
  std::vector<std::uint8_t> bytes;
  if (FAILED(hr = read_vector(s, static_cast<ULONG>(n) * 2, bytes))) return hr;
  *text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(bytes.data()), static_cast<UINT>(n));
  return *text ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- VARIANT

HRESULT write_variant(IStream* s, const VARIANT& v) {
  if (!s) return E_POINTER;
  // Each level of nested values passes through here, so arrays of VARIANTs inside arrays of
  // VARIANTs reach the limit before they can exhaust the stack.
  detail::NestingGuard nesting;
  if (!nesting.ok()) return com::report_error(E_INVALIDARG, "The value nests too deeply to be saved");
  if (!variant_persists(v)) return com::report_error(DISP_E_BADVARTYPE, "This VARIANT type does not persist");
  // The 16-bit type is widened to 32 bits on the stream; read_variant checks the range before
  // narrowing it again.
  HRESULT hr = write_i32(s, v.vt);
  if (FAILED(hr)) return hr;
  if (v.vt & VT_ARRAY) return write_array(s, static_cast<VARTYPE>(v.vt & VT_TYPEMASK), v.parray);
  if (v.vt == VT_EMPTY || v.vt == VT_NULL) return S_OK;
  return write_element(s, v.vt, value_address(v));
}

HRESULT read_variant(IStream* s, VARIANT* v) {
  if (!s || !v) return E_POINTER;
  // Makes the target VT_EMPTY for every failure below. It does not free an old value, so the
  // caller must pass a VARIANT that owns nothing.
  VariantInit(v);
  detail::NestingGuard nesting;
  if (!nesting.ok()) return corrupt("The stream holds values nested too deeply");
  std::int32_t tag = 0;
  HRESULT hr = read_i32(s, tag);
  if (FAILED(hr)) return hr;
  // Without this check the cast below would drop the high bits, and a tag of 0x10003 would pass as
  // 3, which is VT_I4.
  if (tag < 0 || tag > 0xFFFF) return corrupt("The stream holds an unknown VARIANT type");
  VARIANT tmp;
  VariantInit(&tmp);
  tmp.vt = static_cast<VARTYPE>(tag);
  if (!variant_persists(tmp)) return corrupt("The stream holds an unknown VARIANT type");
  if (tmp.vt & VT_ARRAY) {
    SAFEARRAY* psa = nullptr;
    if (FAILED(hr = read_array(s, static_cast<VARTYPE>(tmp.vt & VT_TYPEMASK), &psa))) return hr;
    tmp.parray = psa;
  } else if (tmp.vt != VT_EMPTY && tmp.vt != VT_NULL) {
    // Types narrower than 8 bytes fill only part of the value, so the rest is zeroed first.
    tmp.llVal = 0;
    if (FAILED(hr = read_element(s, tmp.vt, value_address(tmp)))) return hr;
  }
  *v = tmp;
  return S_OK;
}

// ---------------------------------------------------------------- objects

namespace {
HRESULT object_stream_on(IStream* s, com::ComPtr<IObjectStream>& os) {
  if (!s) return E_POINTER;
  // If the stream is already an object stream, objects nested in a saved value continue on it.
  // Otherwise a new object stream is created on top of the plain one for this call.
  if (SUCCEEDED(s->QueryInterface(IID_IObjectStream, os.put_void())) && os) return S_OK;
  HRESULT hr = create_object_stream(os.put());
  if (FAILED(hr)) return hr;
  return os->putref_Stream(s);
}
}  // namespace

HRESULT save_object(IStream* s, IUnknown* object) {
  com::ComPtr<IObjectStream> os;
  HRESULT hr = object_stream_on(s, os);
  if (FAILED(hr)) return hr;
  return os->SaveObject(object);
}

HRESULT load_object(IStream* s, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  com::ComPtr<IObjectStream> os;
  HRESULT hr = object_stream_on(s, os);
  if (FAILED(hr)) return hr;
  return os->LoadObject(&riid, nullptr, reinterpret_cast<IUnknown**>(object));
}

// ---------------------------------------------------------------- blobs

HRESULT blob_bytes(IMemoryBlobStream* blob, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!blob) return E_POINTER;
  BYTE* data = nullptr;
  ULONG size = 0;
  HRESULT hr = blob->ExportToMemory(&data, &size);
  if (FAILED(hr)) return hr;
  if (data) out.assign(data, data + size);
  // The exported buffer belongs to this function, and CoTaskMemFree accepts null, so an empty
  // export needs no special case.
  CoTaskMemFree(data);
  return S_OK;
}

HRESULT make_blob(const std::uint8_t* data, std::size_t size, IMemoryBlobStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // ImportFromMemory takes a ULONG, so a larger size would be cut off by the cast below.
  if (size > 0xFFFFFFFFu) return E_INVALIDARG;
  com::ComPtr<IMemoryBlobStream> blob;
  HRESULT hr = create_memory_blob_stream(blob.put());
  if (FAILED(hr)) return hr;
  // With size 0 the import is skipped, so data may be null, as an empty vector's pointer can be.
  // The caller then gets an empty blob.
  if (size && FAILED(hr = blob->ImportFromMemory(data, static_cast<ULONG>(size)))) return hr;
  *out = blob.detach();
  return S_OK;
}

}  // namespace orvane::system::io
