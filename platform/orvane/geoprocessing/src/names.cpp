// Tool names: the function name object that a factory hands out for each of
// its tools, and the enumeration of such names.
#include <vector>

#include "objects.h"

namespace orvane::geoprocessing::detail {
namespace {

// Describes one tool by its texts and the factory that can make it. It can be listed and passed
// around without creating the function, which happens in Open.
class FunctionName final : public com::ComObject<FunctionName, IGPFunctionName, IName> {
 public:
  HRESULT get_Name(BSTR* Name) override { return name_.copy_to(Name); }
  HRESULT put_Name(BSTR Name) override { return text(name_, Name); }
  HRESULT get_DisplayName(BSTR* Name) override { return display_.copy_to(Name); }
  HRESULT put_DisplayName(BSTR Name) override { return text(display_, Name); }
  HRESULT get_Category(BSTR* Category) override { return category_.copy_to(Category); }
  HRESULT put_Category(BSTR Category) override { return text(category_, Category); }
  HRESULT get_Description(BSTR* Description) override { return description_.copy_to(Description); }
  HRESULT put_Description(BSTR Description) override { return text(description_, Description); }
  HRESULT get_Factory(IUnknown** Factory) override {
    if (!Factory) return E_POINTER;
    *Factory = nullptr;
    return factory_.copy_to(Factory);
  }
  HRESULT putref_Factory(IUnknown* Factory) override {
    // Any object, or null, is accepted here; whether it really is a function factory is asked only
    // in Open.
    factory_ = Factory;
    return S_OK;
  }
  HRESULT get_HelpFile(BSTR* HelpFile) override { return help_.copy_to(HelpFile); }
  HRESULT put_HelpFile(BSTR HelpFile) override { return text(help_, HelpFile); }

  // IName: the name string is the tool's name; Open asks the factory for it.
  HRESULT get_NameString(BSTR* NameString) override { return name_.copy_to(NameString); }
  HRESULT put_NameString(BSTR NameString) override { return text(name_, NameString); }
  // Turns the name into a function: queries the stored factory for IGPFunctionFactory and asks it
  // for the function called name_. The out pointer is set to null first and filled only on
  // success, so each failure leaves it null.
  HRESULT Open(IUnknown** ppUnk) override {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    ComPtr<IGPFunctionFactory> factory = factory_.as<IGPFunctionFactory>();
    if (!factory) return com::report_error(E_FAIL, "The tool name has no function factory to open it with");
    ComPtr<IGPFunction> function;
    if (HRESULT hr = factory->GetFunction(name_, function.put()); FAILED(hr)) return hr;
    *ppUnk = function.detach();
    return S_OK;
  }

 private:
  // Shared by the text setters. The new Bstr is built from a view of the caller's string.
  static HRESULT text(Bstr& v, BSTR b) {
    v = Bstr(com::bstr_view(b));
    return S_OK;
  }
  // name_ serves both get_Name and get_NameString, so a change through either interface shows in
  // the other.
  Bstr name_ = Bstr(u""), display_ = Bstr(u""), category_ = Bstr(u""), description_ = Bstr(u""),
       help_ = Bstr(u"");
  ComPtr<IUnknown> factory_;
};

// A list of names with a single read position, filled through the edit interface and read with
// Next. Callers sharing one object share the position, so each reader should call Reset first.
class EnumName final : public com::ComObject<EnumName, IEnumGPName, IEnumGPNameEdit> {
 public:
  HRESULT Next(IGPName** name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // S_FALSE with a null name marks the end. It also passes SUCCEEDED, so loops must compare with
    // S_OK.
    if (next_ >= names_.size()) return S_FALSE;
    return names_[next_++].copy_to(name);
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Add(IGPName* name) override {
    if (!name) return com::report_error(E_INVALIDARG, "A null name cannot be added");
    // Appending does not move the read position: a name added after Next has answered S_FALSE is
    // returned by the following call.
    names_.emplace_back(name);
    return S_OK;
  }

 private:
  std::vector<ComPtr<IGPName>> names_;
  std::size_t next_ = 0;
};

}  // namespace

HRESULT create_function_name(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<FunctionName>(riid, ppv);
}
// Creates an empty enumeration; the names are then put in through IEnumGPNameEdit.
HRESULT create_enum_name(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<EnumName>(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
