// CDRAVPropertyValue: one named value with the database field type it
// belongs in; the entry of a property set, also creatable and persistable on
// its own.
//
// Persisted layout (PersistStreamHelper.h and StorableObjectImpl.h give the
// encodings):
//   Int32   storable base version, 0
//   Int32   value class version, 0
//   String  name (a null name is written absent)
//   Int32   field type
//   tagged VARIANT value
// Saving refuses a value the tagged format cannot carry (VT_CY, VT_ERROR,
// VT_DECIMAL, arrays, ...) with E_INVALIDARG before writing anything; dates
// are written with their payload. Loading reads every field before it
// replaces any: a stream that ends early or holds a refused tag fails and
// leaves the object as it was. A negative class version is not ours: the
// object stays as it was and loading succeeds.
#include <orvane/com/factory.h>

#include "drav/core/SettingsClasses.h"
#include "drav/core/StorableObjectImpl.h"
#include "settings_classes.h"
#include "storable.h"

namespace drav::core {

using orvane::com::Bstr;
using orvane::com::SupportErrorInfo;

namespace {

constexpr halvexFieldType kStringField = static_cast<halvexFieldType>(4);

class CDRAVPropertyValue final
    : public StorableObjectImpl<CDRAVPropertyValue, IDRAVPropertyValue, SupportErrorInfo<IDRAVPropertyValue>> {
  using Base = StorableObjectImpl<CDRAVPropertyValue, IDRAVPropertyValue, SupportErrorInfo<IDRAVPropertyValue>>;

 public:
  CDRAVPropertyValue() { VariantInit(&value_); }

  // The storable base's helpers, then the class identifier it persists. A
  // base without its helpers does not fail the creation; saving, loading
  // and cloning then fail as the base says.
  HRESULT FinalConstruct() {
    Base::FinalConstruct();
    clsid_ = CLSID_DRAVPropertyValue;
    return S_OK;
  }

  // ---------------------------------------------------------------- IDRAVPropertyValue

  ONDREL_DECLARE_IDRAVPropertyValue

  // ---------------------------------------------------------------- IPersistStream (base: class ID, IClone)

  HRESULT Save(IStream* pStm, BOOL clear_dirty) override {
    if (!pStm) return E_POINTER;
    if (FAILED(check_variant_value(value_))) return E_INVALIDARG;
    HRESULT hr = Base::Save(pStm, clear_dirty);
    if (SUCCEEDED(hr)) hr = storable::write_int32(pStm, kVersion);
    if (SUCCEEDED(hr)) hr = storable::write_string(pStm, name_.get());
    if (SUCCEEDED(hr)) hr = storable::write_int32(pStm, static_cast<std::int32_t>(type_));
    if (SUCCEEDED(hr)) hr = storable::save_variant(pStm, value_);
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT Load(IStream* pStm) override {
    if (!pStm) return E_POINTER;
    HRESULT hr = Base::Load(pStm);
    if (FAILED(hr)) return hr;
    std::int32_t version = -1;
    if (FAILED(hr = storable::read_int32(pStm, version))) return hr;
    if (version < 0) return S_OK;
    Bstr name;
    std::int32_t type = 0;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(hr = storable::read_string(pStm, name.put()))) return hr;
    if (FAILED(hr = storable::read_int32(pStm, type))) return hr;
    if (FAILED(hr = storable::load_variant(pStm, &value))) return hr;
    name_ = std::move(name);
    type_ = static_cast<halvexFieldType>(type);
    VariantClear(&value_);
    value_ = value;
    return S_OK;
  }

 private:
  ~CDRAVPropertyValue() override {
    VariantClear(&value_);
  }

  static constexpr std::int32_t kVersion = 0;

  Bstr name_;
  VARIANT value_;
  halvexFieldType type_ = kStringField;
};

HRESULT CDRAVPropertyValue::get_Type(halvexFieldType* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

HRESULT CDRAVPropertyValue::put_Type(halvexFieldType newVal) {
  type_ = newVal;
  return S_OK;
}

HRESULT CDRAVPropertyValue::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return name_.copy_to(pVal);
}

HRESULT CDRAVPropertyValue::put_Name(BSTR newVal) {
  Bstr copy;
  if (newVal) {
    copy = Bstr::attach(SysAllocStringLen(newVal, SysStringLen(newVal)));
    if (copy.is_null()) return E_OUTOFMEMORY;
  }
  name_ = std::move(copy);
  return S_OK;
}

HRESULT CDRAVPropertyValue::get_Value(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  return VariantCopy(pVal, &value_);
}

HRESULT CDRAVPropertyValue::put_Value(VARIANT newVal) {
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &newVal);
  if (FAILED(hr)) return hr;
  VariantClear(&value_);
  value_ = copy;
  return S_OK;
}

}  // namespace

HRESULT CreateDRAVPropertyValue(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CDRAVPropertyValue>(outer, riid, ppv);
}

}  // namespace drav::core
