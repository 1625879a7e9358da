// The tagged VARIANT value of the storable objects (see StorableObjectImpl.h
// for the table of tags and payloads).
#include <string>

#include "drav/core/StorableObjectImpl.h"

namespace drav::core {
namespace {

using orvane::com::ComPtr;
using orvane::com::report_error;

// A VT_VARIANT chain longer than this is refused (a cycle through pvarVal
// would otherwise never end).
constexpr int kMaxNesting = 32;

// The types accepted by both check_variant_value and load_variant_value. Flagged types match no
// case: VT_BYREF | VT_I4 is 0x4003, not 3. The parameter is a LONG because the loader tests the
// raw 32-bit tag before narrowing it; a tag of 0x10003 would otherwise pass as VT_I4. A type added
// here also needs a case in save and in load_variant_value, or their default branch refuses it.
bool stored_type(LONG tag) {
  switch (tag) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

HRESULT refused(LONG tag) {
  return report_error(E_INVALIDARG, "A VARIANT of type " + std::to_string(tag) + " cannot be stored", "",
                      IPersistStream::iid);
}

}  // namespace

// Every refusal of the writer, checked along the whole VT_VARIANT chain
// before the first byte is written, so a refused value leaves no stray tag.
HRESULT check_variant_value(const VARIANT& value) {
  const VARIANT* v = &value;
  // Steps through the chain until v is the innermost value, which alone is examined below. Depths
  // 0 to 31 pass, so 32 nested VT_VARIANT levels are accepted and the 33rd is refused.
  for (int depth = 0; v->vt == VT_VARIANT; ++depth) {
    if (!v->pvarVal || depth >= kMaxNesting)
      return report_error(E_INVALIDARG, "The VT_VARIANT value refers to no value", "", IPersistStream::iid);
    v = v->pvarVal;
  }
  // Objects are stored through IPersist, so a null pointer or an object without that interface is
  // refused here. save repeats the query and relies on this answer.
  if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
    IUnknown* unknown = v->vt == VT_UNKNOWN ? v->punkVal : v->pdispVal;
    ComPtr<IPersist> object;
    if (!unknown || FAILED(unknown->QueryInterface(IPersist::iid, object.put_void())) || !object)
      return report_error(E_INVALIDARG, "The object of the VARIANT does not persist (IPersist)", "",
                          IPersistStream::iid);
  }
  if (!stored_type(static_cast<LONG>(v->vt))) return refused(static_cast<LONG>(v->vt));
  // For example, a boolVal of 1 is refused, although C++ code would take it as true.
  if (v->vt == VT_BOOL && v->boolVal != VARIANT_TRUE && v->boolVal != VARIANT_FALSE)
    return report_error(E_INVALIDARG, "A Boolean is VARIANT_TRUE or VARIANT_FALSE", "", IPersistStream::iid);
  return S_OK;
}

namespace {

// Writes the type tag and then the payload, adding the bytes of both to total. The value must have
// passed check_variant_value, because pvarVal and the object pointers are dereferenced here
// without a null test.
HRESULT save(IPersistStreamHelper* helper, IStream* stream, const VARIANT& value, ULONG& total) {
  ComPtr<IPersist> object;
  if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH)
    (value.vt == VT_UNKNOWN ? value.punkVal : value.pdispVal)->QueryInterface(IPersist::iid, object.put_void());

  ULONG count = 0;
  const LONG tag = static_cast<LONG>(value.vt);  // the VARTYPE, zero-extended
  HRESULT hr = helper->SaveInt32(stream, tag, &count);
  if (FAILED(hr)) return hr;
  total += count;

  count = 0;
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: hr = helper->SaveInt16(stream, value.iVal, &count); break;
    // Unsigned values travel as the signed type of the same width with their bits kept: 65535 is
    // written as -1, and the loader casts it back to 65535. VT_UI4 does the same with 32 bits.
    case VT_UI2: hr = helper->SaveInt16(stream, static_cast<SHORT>(value.uiVal), &count); break;
    case VT_I4: hr = helper->SaveInt32(stream, value.lVal, &count); break;
    case VT_UI4: hr = helper->SaveInt32(stream, static_cast<LONG>(value.ulVal), &count); break;
    // Widening a float to double is exact, so the loader's narrowing gives back the same number.
    case VT_R4: hr = helper->SaveDouble(stream, static_cast<double>(value.fltVal), &count); break;
    case VT_R8: hr = helper->SaveDouble(stream, value.dblVal, &count); break;
    case VT_DATE: hr = helper->SaveDouble(stream, value.date, &count); break;
    case VT_BSTR: hr = helper->SaveString(stream, value.bstrVal, &count); break;
    case VT_DISPATCH:
    case VT_UNKNOWN: hr = helper->SaveObjectSafely(stream, object.get(), &count); break;
    case VT_BOOL: hr = helper->SaveBoolean(stream, value.boolVal, &count); break;
    // Each level adds its own tag: a VT_I4 inside a VT_VARIANT is written as 12, 3 and the number.
    // The recursive call adds its bytes to total itself, hence the direct return.
    case VT_VARIANT: return save(helper, stream, *value.pvarVal, total);
    // The cast through BYTE prevents sign extension: -1 becomes 0x00FF and not 0xFFFF.
    case VT_I1: hr = helper->SaveChar(stream, static_cast<USHORT>(static_cast<BYTE>(value.cVal)), &count); break;
    case VT_UI1: hr = helper->SaveByte(stream, value.bVal, &count); break;
    case VT_I8: hr = helper->SaveInt64(stream, value.llVal, &count); break;
    case VT_INT:
    // Both types are read through intVal and sign-extended, so a VT_UINT of 4294967295 is stored
    // as the 64-bit value -1. The loader's mask of the low 32 bits restores it.
    case VT_UINT: hr = helper->SaveInt64(stream, static_cast<LONGLONG>(value.intVal), &count); break;
    default: return refused(tag);
  }
  if (SUCCEEDED(hr)) total += count;
  return hr;
}

}  // namespace

HRESULT save_variant_value(IPersistStreamHelper* helper, IStream* stream, const VARIANT* value, ULONG* count) {
  if (!helper) return E_POINTER;
  // Cleared before the other checks, so a failed call reports 0 even if some bytes had already
  // reached the stream. The caller may pass null when the count is of no interest.
  if (count) *count = 0;
  if (!stream || !value) return E_INVALIDARG;
  HRESULT hr = check_variant_value(*value);
  if (FAILED(hr)) return hr;
  ULONG total = 0;
  hr = save(helper, stream, *value, total);
  if (SUCCEEDED(hr) && count) *count = total;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT load_variant_value(IPersistStreamHelper* helper, IStream* stream, VARIANT* value) {
  if (!helper || !value) return E_POINTER;
  // VariantInit only marks the value as empty and frees nothing, so the caller must pass a VARIANT
  // that owns no string or object. After a failure from here on, the caller still finds VT_EMPTY.
  VariantInit(value);
  if (!stream) return E_INVALIDARG;
  LONG tag = 0;
  HRESULT hr = helper->ReadInt32(stream, &tag);
  if (FAILED(hr)) return hr;
  // Tag 12 is refused too: the VARIANT being read has no storage for the
  // value it would refer to.
  if (!stored_type(tag) || tag == VT_VARIANT) return refused(tag);

  VARIANT read{};  // a zeroed value: an object member stays null when nothing was read
  // The type is set before the payload is read, so that VariantClear in the failure path knows
  // which member to free.
  read.vt = static_cast<VARTYPE>(tag);
  switch (tag) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: hr = helper->ReadInt16(stream, &read.iVal); break;
    case VT_UI2: {
      SHORT v = 0;
      hr = helper->ReadInt16(stream, &v);
      read.uiVal = static_cast<USHORT>(v);
      break;
    }
    case VT_I4: hr = helper->ReadInt32(stream, &read.lVal); break;
    case VT_UI4: {
      LONG v = 0;
      hr = helper->ReadInt32(stream, &v);
      read.ulVal = static_cast<ULONG>(v);
      break;
    }
    case VT_R4: {
      double v = 0;
      hr = helper->ReadDouble(stream, &v);
      read.fltVal = static_cast<float>(v);
      break;
    }
    case VT_R8: hr = helper->ReadDouble(stream, &read.dblVal); break;
    case VT_DATE: hr = helper->ReadDouble(stream, &read.date); break;
    case VT_BSTR: hr = helper->ReadString(stream, &read.bstrVal); break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      ComPtr<IPersist> object;
      hr = helper->ReadObjectSafely(stream, object.put());
      // A stored null object is valid and keeps its type with a null pointer. Otherwise
      // QueryInterface gives read a reference of its own, since the one held by object ends with
      // this block.
      if (SUCCEEDED(hr) && object) {
        if (tag == VT_DISPATCH)
          object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&read.pdispVal));
        else
          object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&read.punkVal));
      }
      break;
    }
    case VT_BOOL: hr = helper->ReadBoolean(stream, &read.boolVal); break;
    case VT_I1: {
      USHORT v = 0;
      hr = helper->ReadChar(stream, &v);
      read.cVal = static_cast<CHAR>(v & 0xFF);
      break;
    }
    case VT_UI1: hr = helper->ReadByte(stream, &read.bVal); break;
    case VT_I8: hr = helper->ReadInt64(stream, &read.llVal); break;
    case VT_INT:
    case VT_UINT: {
      LONGLONG v = 0;
      hr = helper->ReadInt64(stream, &v);
      read.llVal = 0;
      // A stored -1 becomes 0xFFFFFFFF. intVal and uintVal share these bits, so a VT_INT shows -1
      // and a VT_UINT shows 4294967295.
      read.uintVal = static_cast<UINT>(static_cast<ULONGLONG>(v) & 0xFFFFFFFFu);
      break;
    }
    default: return refused(tag);
  }
  if (FAILED(hr)) {
    VariantClear(&read);
    return hr;
  }
  *value = read;
  // read is deliberately not cleared after the plain copy: its string or object reference now
  // belongs to the caller, who releases it with VariantClear.
  return S_OK;
}

HRESULT report_missing_clone_helper() {
  return report_error(E_FAIL, "NULL Clone helper, did you call FinalConstruct?", "", IPersist::iid);
}

}  // namespace drav::core
