// The geoprocessing parameter helpers of the utility facade: build a
// tool's parameter, find a parameter or its value by name in a tool's list.
#include "drav/core/CDRAVUtils.h"

#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

#include "utility_support.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// All four server kinds, as the tools ask for platform objects.
constexpr DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | 0x10;

// A failure of an object the helper made or queried: such failures carry
// no text of their own.
HRESULT object_failure(HRESULT hr) {
  return dravutils::report(dravutils::facade_code(hr), u"Unknown Error");
}

HRESULT unhandled() { return dravutils::report(E_FAIL, u"Unhandled Exception"); }

// The index of the first parameter named `name`, -1 when none is; a failure
// for an element that is not a parameter.
HRESULT find_parameter(IArray* list, BSTR name, ComPtr<IGPParameter>& found) {
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> element;
    list->get_Element(i, element.put());
    ComPtr<IGPParameter> parameter;
    if (element) {
      const HRESULT hr = element->QueryInterface(IGPParameter::iid, parameter.put_void());
      if (FAILED(hr) && hr != E_NOINTERFACE) return object_failure(hr);
    }
    // An element that is not a parameter ends the scan at its first use.
    if (!parameter) return object_failure(E_POINTER);
    Bstr element_name;
    parameter->get_Name(element_name.put());
    if (VarBstrCmp(element_name.get(), name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
      found = parameter;
      return S_OK;
    }
  }
  return S_OK;
}

}  // namespace
}  // namespace drav::core

using namespace drav::core;

HRESULT CDRAVUtils::GPParameter_Create(BSTR bstrName, BSTR bstrDisplayName, halvexGPParameterDirection paramDirection,
                           halvexGPParameterType paramType, IGPDataType* ipGPDataType, VARIANT_BOOL boolEnabled,
                           IGPParameter** ipGPParam) {
  if (!ipGPParam || !ipGPDataType) return unhandled();
  ComPtr<IGPParameterEdit> edit;
  HRESULT hr = CoCreateInstance(CLSID_GPParameter, nullptr, kAnyContext, IGPParameterEdit::iid, edit.put_void());
  if (FAILED(hr) && hr != E_NOINTERFACE) return object_failure(hr);
  if (!edit) return object_failure(E_POINTER);
  edit->put_Direction(paramDirection);
  edit->put_DisplayName(bstrDisplayName);
  edit->put_Enabled(boolEnabled);
  edit->put_Name(bstrName);
  edit->put_ParameterType(paramType);
  ComPtr<IGPValue> value;
  ipGPDataType->CreateValue(Bstr(u""), value.put());
  edit->putref_DataType(ipGPDataType);
  edit->putref_Value(value.get());
  ComPtr<IGPParameter> parameter;
  hr = edit->QueryInterface(IGPParameter::iid, parameter.put_void());
  if (FAILED(hr) && hr != E_NOINTERFACE) return object_failure(hr);
  if (!parameter) return object_failure(E_POINTER);
  *ipGPParam = parameter.detach();
  return S_OK;
}

HRESULT CDRAVUtils::GPParameter_GetByName(IArray* ipParamValues, BSTR bstrName, IGPParameter** ipGPParam) {
  if (!ipParamValues || !ipGPParam) return unhandled();
  ComPtr<IGPParameter> found;
  if (HRESULT hr = find_parameter(ipParamValues, bstrName, found); FAILED(hr)) return hr;
  if (found) {
    if (*ipGPParam) (*ipGPParam)->Release();
    *ipGPParam = found.detach();
  }
  return S_OK;
}

HRESULT CDRAVUtils::GPValue_GetByName(IArray* ipParamValues, BSTR bstrName, IGPValue** ipGPValue) {
  if (!ipParamValues || !ipGPValue) return unhandled();
  ComPtr<IGPUtilities> utilities;
  HRESULT hr = CoCreateInstance(CLSID_GPUtilities, nullptr, kAnyContext, IGPUtilities::iid, utilities.put_void());
  if (FAILED(hr) && hr != E_NOINTERFACE) return object_failure(hr);
  if (!utilities) return object_failure(E_POINTER);
  ComPtr<IGPParameter> found;
  if (hr = find_parameter(ipParamValues, bstrName, found); FAILED(hr)) return hr;
  if (found) {
    ComPtr<IGPValue> value;
    utilities->UnpackGPValue(found.get(), value.put());
    if (*ipGPValue) (*ipGPValue)->Release();
    *ipGPValue = value.detach();
  }
  return S_OK;
}

