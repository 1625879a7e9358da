// Test support of the persistence helpers: bytes as hex text, memory streams
// made from hex text, and small storable test classes served by the
// runtime's built-in class table (so that object streams can create them
// by CLSID when they load).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <orvane/com/activation.h>
#include <orvane/com/guid.h>
#include <orvane/com/stream.h>
#include <orvane/com/testing.h>
#include <orvane/system/interfaces.h>

#include "drav/core/StorableObjectImpl.h"

namespace drav::core::testing {

using orvane::com::Bstr;
using orvane::com::ComPtr;

inline std::string hex(const std::vector<BYTE>& bytes) {
  std::string out;
  char b[4];
  for (BYTE x : bytes) {
    std::snprintf(b, sizeof b, "%02X", x);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

inline std::vector<BYTE> unhex(const std::string& text) {
  std::vector<BYTE> out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline ComPtr<IStream> memory_stream(const std::vector<BYTE>& bytes = {}) {
  ComPtr<IStream> s;
  EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, s.put()));
  if (!bytes.empty()) {
    ULONG n = 0;
    EXPECT_HR(S_OK, s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  return s;
}

inline ComPtr<IStream> memory_stream(const std::string& hex_text) { return memory_stream(unhex(hex_text)); }

inline std::string hex_of(IStream* s) { return hex(orvane::com::stream_bytes(s)); }

inline ULONGLONG position(IStream* s) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

inline ComPtr<IPersistStreamHelper> stream_helper() {
  ComPtr<IPersistStreamHelper> h;
  EXPECT_HR(S_OK, CreatePersistStreamHelper(nullptr, IPersistStreamHelper::iid, h.put_void()));
  return h;
}

inline constexpr CLSID CLSID_TestStorable = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F60");
inline constexpr CLSID CLSID_TestStorableTwin = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F61");
inline constexpr CLSID CLSID_TestEmptyStorable = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F62");
inline constexpr CLSID CLSID_TestVariantThing = make_guid("5B7C2E90-4A1D-4C3B-8E6F-1D2C3B4A5F63");

// A storable object with a name (String) and a value (tagged VARIANT),
// written behind the base's version. The twin has the same layout under
// another CLSID.
template <const CLSID* Clsid>
class CTestStorableOf final : public StorableObjectImpl<CTestStorableOf<Clsid>> {
  using Base = StorableObjectImpl<CTestStorableOf<Clsid>>;

 public:
  Bstr name;
  orvane::com::Variant value;

  HRESULT FinalConstruct() {
    HRESULT hr = Base::FinalConstruct();
    this->clsid_ = *Clsid;
    return hr;
  }
  HRESULT Save(IStream* s, BOOL clear) override {
    HRESULT hr = Base::Save(s, clear);
    ULONG n = 0;
    if (SUCCEEDED(hr)) hr = this->stream_helper_->SaveString(s, name, &n);
    if (SUCCEEDED(hr)) hr = this->SaveVariantValue(s, value.get(), &n);
    return hr;
  }
  HRESULT Load(IStream* s) override {
    HRESULT hr = Base::Load(s);
    if (SUCCEEDED(hr)) hr = this->stream_helper_->ReadString(s, name.put());
    if (SUCCEEDED(hr)) hr = this->LoadVariantValue(s, value.put());
    return hr;
  }
  // Drops the helpers, as a failed construction step would leave them.
  void drop_helpers() {
    this->clone_helper_.reset();
    this->stream_helper_.reset();
  }

 private:
  ~CTestStorableOf() override = default;
};
using CTestStorable = CTestStorableOf<&CLSID_TestStorable>;
using CTestStorableTwin = CTestStorableOf<&CLSID_TestStorableTwin>;

// A storable class that adds nothing to the base.
class CTestEmptyStorable final : public StorableObjectImpl<CTestEmptyStorable> {
 public:
  HRESULT FinalConstruct() {
    HRESULT hr = StorableObjectImpl::FinalConstruct();
    clsid_ = CLSID_TestEmptyStorable;
    return hr;
  }

 private:
  ~CTestEmptyStorable() override = default;
};

// An object that persists only through the platform's variant persistence:
// its name as one VARIANT.
class CTestVariantThing final : public orvane::com::ComObject<CTestVariantThing, IPersistVariant, IPersist> {
 public:
  Bstr name;
  HRESULT GetClassID(CLSID* c) override {
    if (!c) return E_POINTER;
    *c = CLSID_TestVariantThing;
    return S_OK;
  }
  HRESULT get_ID(IUID** id) override {
    if (!id) return E_POINTER;
    ComPtr<IUID> uid;
    HRESULT hr = CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IUID::iid, uid.put_void());
    if (FAILED(hr)) return hr;
    orvane::com::Variant v(Bstr(orvane::com::guid_to_u16(CLSID_TestVariantThing)));
    if (FAILED(hr = uid->put_Value(*v.get()))) return hr;
    *id = uid.detach();
    return S_OK;
  }
  HRESULT Load(IVariantStream* s) override {
    orvane::com::Variant v;
    HRESULT hr = s->Read(v.put());
    if (FAILED(hr)) return hr;
    if (v.vt() != VT_BSTR) return E_FAIL;
    name = Bstr(orvane::com::bstr_view(v->bstrVal));
    return S_OK;
  }
  HRESULT Save(IVariantStream* s) override { return s->Write(*orvane::com::Variant(name).get()); }
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return orvane::com::create_object<CTestVariantThing>(riid, ppv);
  }

 private:
  ~CTestVariantThing() override = default;
};

// An object that does not persist at all.
class CTestPlain final : public orvane::com::ComObject<CTestPlain, ISupportErrorInfo> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }

 private:
  ~CTestPlain() override = default;
};

template <typename T>
ComPtr<T> make_storable() {
  ComPtr<T> object = orvane::com::make_object<T>();
  EXPECT_HR(S_OK, object->FinalConstruct());
  return object;
}

// Registers the test classes with the runtime's built-in class table.
inline void register_test_classes() {
  orvane::com::register_builtin_class(CLSID_TestStorable, u"DravTest.Storable", &create_storable<CTestStorable>);
  orvane::com::register_builtin_class(CLSID_TestStorableTwin, u"DravTest.StorableTwin",
                                      &create_storable<CTestStorableTwin>);
  orvane::com::register_builtin_class(CLSID_TestEmptyStorable, u"DravTest.EmptyStorable",
                                      &create_storable<CTestEmptyStorable>);
  orvane::com::register_builtin_class(CLSID_TestVariantThing, u"DravTest.VariantThing", &CTestVariantThing::create);
}

inline IPersist* persist_of(IUnknown* p) {
  IPersist* out = nullptr;
  p->QueryInterface(IPersist::iid, reinterpret_cast<void**>(&out));
  if (out) out->Release();  // borrowed: the caller holds the object
  return out;
}

}  // namespace drav::core::testing
