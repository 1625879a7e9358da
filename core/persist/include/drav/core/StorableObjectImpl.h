// StorableObjectImpl: the persistence base of the COM classes that store
// their fields through IPersistStreamHelper calls of their own (the property
// set and property value, the areas of interest, the map arrays, ...). It
// gives them IPersistStream and IClone, and the tagged VARIANT value format.
//
//   class CThing final : public drav::core::StorableObjectImpl<CThing, IThing> {
//    public:
//     HRESULT FinalConstruct() {                       // construction step
//       HRESULT hr = StorableObjectImpl::FinalConstruct();
//       clsid_ = CLSID_Thing;
//       return hr;
//     }
//     HRESULT Load(IStream* s) override {               // base first, then the fields
//       HRESULT hr = StorableObjectImpl::Load(s);
//       ...
//     }
//   };
//   ... drav::core::create_storable<CThing>(outer, riid, ppv)
//
// Stream layout: the base writes a persistence version Int32 0; the derived
// class writes its fields behind it. A class that adds nothing persists as
// 00 00 00 00.
//
// IPersistStream: GetClassID gives clsid_; IsDirty is always S_FALSE; Load
// reads the Int32 version (not used) and Save writes 0, each returning that
// call's HRESULT; GetSizeMax is E_NOTIMPL. IClone works through the clone
// helper on the object's IPersist: Clone (a new object loaded from this
// one's bytes), Assign, IsEqual (equal serialisations; S_FALSE when they
// differ) and IsIdentical (the same object). Without its helpers (when the
// construction step failed) Clone reports "NULL Clone helper, did you call
// FinalConstruct?" (E_FAIL, for IPersist) and the other methods give
// E_POINTER.
//
// Tagged VARIANT value: an Int32 tag (the VARTYPE, zero-extended), then
//
//   0, 1    VT_EMPTY, VT_NULL     nothing
//   2, 18   VT_I2, VT_UI2         Int16
//   3, 19   VT_I4, VT_UI4         Int32
//   4       VT_R4                 Double (widened; narrowed on reading)
//   5       VT_R8                 Double
//   7       VT_DATE               Double (the date as it stands)
//   8       VT_BSTR               String
//   9       VT_DISPATCH           Object, safely (through IPersist; read back as IDispatch)
//   11      VT_BOOL               Boolean
//   12      VT_VARIANT            the tagged value of the VARIANT that pvarVal points at
//   13      VT_UNKNOWN            Object, safely (through IPersist; read back as IUnknown)
//   16      VT_I1                 Char, the value in its low byte (high byte 0)
//   17      VT_UI1                Byte
//   20      VT_I8                 Int64
//   22, 23  VT_INT, VT_UINT       Int64 of the sign-extended 32-bit value; read back into 32 bits
//
// Every other type (VT_CY, VT_ERROR, VT_DECIMAL, VT_UI8, 24 and above,
// arrays and references), a VT_BOOL other than VARIANT_TRUE or
// VARIANT_FALSE, an object that is null or does not answer IPersist, and a
// VT_VARIANT without a target (or nested deeper than 32 levels) are refused
// with E_INVALIDARG before anything is written. A stored tag of a refused
// type, and tag 12 (which a VARIANT cannot hold without storage of its own),
// read as E_INVALIDARG with the VARIANT left VT_EMPTY.
#pragma once

#include <Ondrel/core.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>
#include <orvane/system/interfaces.h>

#include "drav/core/CloneHelper.h"
#include "drav/core/PersistStreamHelper.h"

namespace drav::core {

// The tagged VARIANT value through `helper`. `count` receives the number of
// bytes written (tag and payload) when the whole value is written.
HRESULT save_variant_value(IPersistStreamHelper* helper, IStream* stream, const VARIANT* value, ULONG* count);
// S_OK when save_variant_value would write `value`, else its refusal
// (E_INVALIDARG with error information); writes nothing.
HRESULT check_variant_value(const VARIANT& value);
// `value` is initialised to VT_EMPTY first and stays so on failure.
HRESULT load_variant_value(IPersistStreamHelper* helper, IStream* stream, VARIANT* value);

// Reports "NULL Clone helper, did you call FinalConstruct?".
HRESULT report_missing_clone_helper();

template <typename Derived, typename... Interfaces>
class StorableObjectImpl : public orvane::com::ComObject<Derived, Interfaces..., IPersistStream, IClone> {
 public:
  // Construction step: releases the helpers held, creates a
  // PersistStreamHelper and a CloneHelper, clears the class identifier.
  // E_FAIL when either helper could not be made (the other is kept).
  HRESULT FinalConstruct() {
    stream_helper_.reset();
    clone_helper_.reset();
    HRESULT a = CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, stream_helper_.put_void());
    HRESULT b = CreateCloneHelper(nullptr, ICloneHelper::iid, clone_helper_.put_void());
    clsid_ = CLSID_NULL;
    return a == S_OK && b == S_OK ? S_OK : E_FAIL;
  }

  // ------------------------------------------------------------ IPersistStream

  HRESULT GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = clsid_;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* pStm) override {
    if (!stream_helper_) return E_POINTER;
    LONG version = 0;
    return stream_helper_->ReadInt32(pStm, &version);
  }
  HRESULT Save(IStream* pStm, BOOL) override {
    if (!stream_helper_) return E_POINTER;
    ULONG count = 0;
    return stream_helper_->SaveInt32(pStm, 0, &count);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

  // ------------------------------------------------------------ IClone

  HRESULT Clone(IClone** clone) override {
    if (!clone_helper_) return report_missing_clone_helper();
    if (!clone) return E_POINTER;
    *clone = nullptr;
    orvane::com::ComPtr<IPersist> copy;
    HRESULT hr = clone_helper_->Clone(self(), copy.put());
    if (FAILED(hr)) return hr;
    return copy->QueryInterface(IClone::iid, reinterpret_cast<void**>(clone));
  }
  HRESULT Assign(IClone* src) override {
    if (!clone_helper_ || !src) return E_POINTER;
    orvane::com::ComPtr<IPersist> source = orvane::com::ComPtr<IClone>(src).template as<IPersist>();
    if (!source) return E_INVALIDARG;
    return clone_helper_->Assign(source.get(), self());
  }
  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override {
    if (!clone_helper_ || !other || !equal) return E_POINTER;
    orvane::com::ComPtr<IPersist> target = orvane::com::ComPtr<IClone>(other).template as<IPersist>();
    if (!target) return E_INVALIDARG;
    return clone_helper_->IsEqual(self(), target.get(), equal);
  }
  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
    if (!clone_helper_ || !other || !identical) return E_POINTER;
    orvane::com::ComPtr<IPersist> target = orvane::com::ComPtr<IClone>(other).template as<IPersist>();
    if (!target) return E_INVALIDARG;
    return clone_helper_->IsIdentical(self(), target.get(), identical);
  }

  // ------------------------------------------------------------ tagged VARIANT values

  HRESULT SaveVariantValue(IStream* stream, const VARIANT* value, ULONG* count) {
    if (!stream_helper_) return E_POINTER;
    return save_variant_value(stream_helper_.get(), stream, value, count);
  }
  HRESULT LoadVariantValue(IStream* stream, VARIANT* value) {
    if (!stream_helper_) return E_POINTER;
    return load_variant_value(stream_helper_.get(), stream, value);
  }

 protected:
  ~StorableObjectImpl() override = default;

  IPersist* self() noexcept { return static_cast<IPersistStream*>(this); }

  CLSID clsid_ = CLSID_NULL;
  orvane::com::ComPtr<ICloneHelper> clone_helper_;
  orvane::com::ComPtr<IPersistStreamHelper> stream_helper_;
};

// Creates a storable class T (no aggregation): makes the object, runs its
// construction step (T::FinalConstruct), and hands it out as `riid`; a
// failing construction step is the result.
template <typename T>
HRESULT create_storable(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  orvane::com::ComPtr<T> object = orvane::com::make_object<T>();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->FinalConstruct();
  if (FAILED(hr)) return hr;
  return object->QueryInterface(riid, ppv);
}

}  // namespace drav::core
