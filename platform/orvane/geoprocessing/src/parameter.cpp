// The geoprocessing parameter: what a tool declares of one argument and the
// value it holds.
#include "objects.h"

namespace orvane::geoprocessing::detail {
namespace {

// Holds the declaration of one argument together with its current value and state flags.
// IGPParameter reads it and IGPParameterEdit changes it. Objects such as the data type, value and
// domain are kept by reference, so they are shared with whoever set them, and nothing here checks
// that the value fits the data type or domain.
class Parameter final : public com::ComObject<Parameter, IGPParameter, IGPParameterEdit> {
 public:
  HRESULT get_Name(BSTR* Name) override { return name_.copy_to(Name); }
  HRESULT get_DisplayName(BSTR* DisplayName) override { return display_.copy_to(DisplayName); }
  HRESULT get_Direction(halvexGPParameterDirection* Direction) override {
    if (!Direction) return E_POINTER;
    *Direction = direction_;
    return S_OK;
  }
  HRESULT get_ParameterType(halvexGPParameterType* Type) override {
    if (!Type) return E_POINTER;
    *Type = type_;
    return S_OK;
  }
  HRESULT get_DataType(IGPDataType** Type) override { return out(data_type_, Type); }
  HRESULT get_Value(IGPValue** Value) override { return out(value_, Value); }
  HRESULT get_Domain(IGPDomain** Domain) override { return out(domain_, Domain); }
  HRESULT get_Enabled(VARIANT_BOOL* Enabled) override { return flag(enabled_, Enabled); }
  HRESULT get_Altered(VARIANT_BOOL* Altered) override { return flag(altered_, Altered); }
  HRESULT get_HasBeenValidated(VARIANT_BOOL* Validated) override { return flag(validated_, Validated); }
  HRESULT get_Category(BSTR* Category) override { return category_.copy_to(Category); }
  HRESULT get_Dependencies(IGPStringList** Dependencies) override { return out(dependencies_, Dependencies); }
  HRESULT get_ControlCLSID(IUID** ControlCLSID) override { return out(control_, ControlCLSID); }

  HRESULT put_Name(BSTR Name) override { return text(name_, Name); }
  HRESULT put_DisplayName(BSTR DisplayName) override { return text(display_, DisplayName); }
  HRESULT put_Direction(halvexGPParameterDirection Direction) override {
    // Only the two directions are accepted; a refused value leaves the earlier direction in place.
    if (Direction != halvexGPParameterDirectionInput && Direction != halvexGPParameterDirectionOutput)
      return com::report_error(E_INVALIDARG, "Unknown parameter direction");
    direction_ = Direction;
    return S_OK;
  }
  HRESULT put_ParameterType(halvexGPParameterType Type) override {
    // A range test that relies on the parameter types being consecutive, with Required first and
    // Derived last.
    if (Type < halvexGPParameterTypeRequired || Type > halvexGPParameterTypeDerived)
      return com::report_error(E_INVALIDARG, "Unknown parameter type");
    type_ = Type;
    return S_OK;
  }
  HRESULT putref_DataType(IGPDataType* Type) override {
    data_type_ = Type;
    return S_OK;
  }
  // Setting a value marks the parameter altered and not yet validated.
  HRESULT putref_Value(IGPValue* Value) override {
    // Null is accepted and removes the value, which also counts as a change. Code that sets a
    // value on its own behalf must reset Altered afterwards, and HasBeenValidated has to be set
    // after the value, since this call clears it.
    value_ = Value;
    altered_ = true;
    validated_ = false;
    return S_OK;
  }
  HRESULT putref_Domain(IGPDomain* Domain) override {
    domain_ = Domain;
    return S_OK;
  }
  HRESULT put_Enabled(VARIANT_BOOL Enabled) override { return set(enabled_, Enabled); }
  HRESULT put_Altered(VARIANT_BOOL Altered) override { return set(altered_, Altered); }
  HRESULT put_HasBeenValidated(VARIANT_BOOL Validated) override { return set(validated_, Validated); }
  HRESULT put_Category(BSTR Category) override { return text(category_, Category); }
  HRESULT putref_Dependencies(IGPStringList* Dependencies) override {
    dependencies_ = Dependencies;
    return S_OK;
  }
  HRESULT AddDependency(BSTR name) override {
    // The list is made on the first dependency. If one was set through putref_Dependencies, the
    // name goes into that same list, so its other holders see it as well.
    if (!dependencies_)
      if (HRESULT hr = make(CLSID_GPStringList, dependencies_); FAILED(hr)) return hr;
    return dependencies_->Add(name);
  }
  HRESULT putref_ControlCLSID(IUID* ControlCLSID) override {
    control_ = ControlCLSID;
    return S_OK;
  }

 private:
  // Shared by the object getters. The out pointer is cleared before copy_to, so the caller never
  // keeps an old pointer.
  template <typename T>
  static HRESULT out(const ComPtr<T>& p, T** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return p.copy_to(pp);
  }
  static HRESULT flag(bool v, VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Anything but VARIANT_FALSE counts as true. A caller passing 1 therefore reads back
  // VARIANT_TRUE, which is -1.
  static HRESULT set(bool& v, VARIANT_BOOL b) {
    v = b != VARIANT_FALSE;
    return S_OK;
  }
  static HRESULT text(Bstr& v, BSTR b) {
    v = Bstr(com::bstr_view(b));
    return S_OK;
  }

  // The defaults describe a required input parameter that is enabled, unaltered and not yet
  // validated. The object pointers start null, meaning that nothing has been declared.
  Bstr name_ = Bstr(u"");
  Bstr display_ = Bstr(u"");
  Bstr category_ = Bstr(u"");
  halvexGPParameterDirection direction_ = halvexGPParameterDirectionInput;
  halvexGPParameterType type_ = halvexGPParameterTypeRequired;
  ComPtr<IGPDataType> data_type_;
  ComPtr<IGPValue> value_;
  ComPtr<IGPDomain> domain_;
  ComPtr<IGPStringList> dependencies_;
  ComPtr<IUID> control_;
  bool enabled_ = true;
  bool altered_ = false;
  bool validated_ = false;
};

}  // namespace

// Aggregation is refused; otherwise the caller gets a parameter with the defaults above, to be
// filled in through IGPParameterEdit.
HRESULT create_parameter(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<Parameter>(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
