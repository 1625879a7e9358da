// The system's geoprocessing function factory (see DRAVGPFunctionFactory.h).
//
// It holds one instance of each tool, made when the factory is made, in a
// platform object array, and answers lookups by the tools' own names:
// case-sensitive, as the host's automation string comparison under the
// user's default locale, a null name equal to an empty one. None of its
// members sets error information; a name that matches no tool is E_FAIL.
#include "drav/gpfactory/DRAVGPFunctionFactory.h"

#include <Ondrel/framework.h>
#include <Ondrel/measure.h>

#include <drav/core/string_table.h>
#include <orvane/com/object.h>
#include <orvane/system/interfaces.h>

namespace drav::gpfactory {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Serves lookups of two geoprocessing tools from a small object array that is filled once, while
// the factory is being made. Creation runs in two steps: the object is allocated, then
// final_construct loads the texts and makes both tools, and only after that succeeds does the
// caller get an interface. GetFunction and GetFunctionName share the private search in find, and
// GetFunctionNames walks the array and sends the name of each tool back through GetFunctionName.
// No lookup changes the array, so the tools and their order stay the same for the life of a
// factory.
constexpr DWORD kContext = 0x17;  // in-process server and handler, local and remote server

// SupportErrorInfo names only IDRAVGPFunctionFactory, so a caller that holds IGPFunctionFactory
// and asks InterfaceSupportsErrorInfo about it gets S_FALSE.
class CDRAVGPFunctionFactory final
    : public orvane::com::ComObject<CDRAVGPFunctionFactory, IDRAVGPFunctionFactory, IGPFunctionFactory,
                                    orvane::com::SupportErrorInfo<IDRAVGPFunctionFactory>> {
 public:
  // Does the work that can fail, since a constructor could not return an HRESULT. The array has to
  // exist before the first add_tool, which adds to it. The order of the two add_tool calls fixes
  // the indices, calculator 0 and isolines 1, and with them the order in which GetFunctionNames
  // lists the tools.
  HRESULT final_construct() {
    name_ = Bstr(drav::strings::load_string(kFactoryNameId));
    alias_ = Bstr(drav::strings::load_string(kFactoryAliasId));
    if (HRESULT hr = CoCreateInstance(CLSID_Array, nullptr, kContext, IArray::iid, tools_.put_void()); FAILED(hr))
      return hr;
    if (HRESULT hr = add_tool(CLSID_WMMCalculator, "WMMCalculator", "magnetic calculator"); FAILED(hr)) return hr;
    return add_tool(CLSID_WMMIsolineGPFunction, "WMMIsolineGPFunction", "magnetic isoline tool");
  }

  // IGPFunctionFactory
  HRESULT get_CLSID(IUID** clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = nullptr;
    ComPtr<IUID> uid;
    if (HRESULT hr = CoCreateInstance(CLSID_UID, nullptr, kContext, IUID::iid, uid.put_void()); FAILED(hr)) return hr;
    // The braced text of a GUID is 38 characters, 39 with the terminating null, so 40 is enough;
    // StringFromGUID2 returns 0 when the buffer is too short.
    OLECHAR text[40];
    if (StringFromGUID2(CLSID_DRAVGPFunctionFactory, text, 40) == 0) return E_FAIL;
    // The identifier is stored as string text in a variant, so a reader gets a VT_BSTR back from
    // get_Value.
    uid->put_Value(*Variant(Bstr(text)).get());
    *clsid = uid.detach();
    return S_OK;
  }
  HRESULT get_Name(BSTR* Name) override { return name_.copy_to(Name); }
  HRESULT get_Alias(BSTR* Alias) override { return alias_.copy_to(Alias); }

  // Hands out the factory's own instance of the tool, not a new one, so callers that ask for the
  // same name share one object. The output is cleared first and set only on success; detach passes
  // the reference taken by find to the caller.
  HRESULT GetFunction(BSTR Name, IGPFunction** function) override {
    if (!function) return E_POINTER;
    *function = nullptr;
    ComPtr<IGPFunction> tool;
    if (HRESULT hr = find(Name, tool); hr != S_OK) return hr;
    *function = tool.detach();
    return S_OK;
  }

  // Finds the tool, then asks it for its full name and returns that object through its
  // IGPFunctionName interface. The factory builds no name itself, so a tool whose full name lacks
  // that interface makes the call fail with the HRESULT of the query.
  HRESULT GetFunctionName(BSTR Name, IGPName** name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    ComPtr<IGPFunction> tool;
    if (HRESULT hr = find(Name, tool); hr != S_OK) return hr;
    ComPtr<IName> full;
    if (HRESULT hr = tool->get_FullName(full.put()); FAILED(hr)) return hr;
    ComPtr<IGPFunctionName> fn;
    if (HRESULT hr = full.query(fn); FAILED(hr)) return hr;
    *name = fn.detach();
    return S_OK;
  }

  // Builds a new enumerator on each call. A tool that yields no name object is left out and the
  // result is still S_OK, so a caller learns of a gap only from the list itself.
  HRESULT GetFunctionNames(IEnumGPName** names) override {
    if (!names) return E_POINTER;
    *names = nullptr;
    ComPtr<IEnumGPName> list;
    if (HRESULT hr = CoCreateInstance(CLSID_EnumGPName, nullptr, kContext, IEnumGPName::iid, list.put_void());
        FAILED(hr))
      return hr;
    ComPtr<IEnumGPNameEdit> edit = list.as<IEnumGPNameEdit>();
    LONG count = 0;
    tools_->get_Count(&count);
    // The test of edit ends the loop at once when the enumerator cannot be edited; the caller then
    // gets it with nothing added. A count left at 0 has the same effect.
    for (LONG i = 0; i < count && edit; ++i) {
      ComPtr<IUnknown> u;
      tools_->get_Element(i, u.put());
      ComPtr<IGPFunction> tool = u.as<IGPFunction>();
      Bstr tool_name;
      if (tool) tool->get_Name(tool_name.put());
      ComPtr<IGPName> n;
      if (SUCCEEDED(GetFunctionName(tool_name, n.put())) && n) edit->Add(n.get());
    }
    *names = list.detach();
    return S_OK;
  }

  // Accepts a null pointer, and clears a given one so that the caller never reads a stale value
  // next to E_NOTIMPL.
  HRESULT GetFunctionEnvironments(IUnknown** environments) override {
    if (environments) *environments = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Makes one tool and appends it to tools_. The class name and the plain description serve only
  // the error text; lookups go by the name the tool itself reports.
  HRESULT add_tool(REFCLSID clsid, const char* class_name, const char* what) {
    ComPtr<IGPFunction> tool;
    HRESULT hr = CoCreateInstance(clsid, nullptr, kContext, IGPFunction::iid, tool.put_void());
    if (FAILED(hr)) {
      // The description left by the failed creation has to be read before report_error puts the
      // factory's own message in its place. It is appended after a colon when there is one.
      std::string why = orvane::com::to_utf8(orvane::com::current_error_description());
      return orvane::com::report_error(hr,
                                       std::string("The ") + what + " (" + class_name +
                                           ") of the DRAV Plintor Tools is not available in this installation" +
                                           (why.empty() ? std::string() : ": " + why),
                                       VIPROGID_DRAVGPFunctionFactory_UTF8, IID_IDRAVGPFunctionFactory);
    }
    return tools_->Add(tool.get());
  }

  // S_OK and the first tool of that name; E_FAIL when none has it.
  HRESULT find(BSTR name, ComPtr<IGPFunction>& out) {
    LONG count = 0;
    if (HRESULT hr = tools_->get_Count(&count); FAILED(hr)) return hr;
    if (count < 1) return E_FAIL;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IUnknown> u;
      if (HRESULT hr = tools_->get_Element(i, u.put()); FAILED(hr)) return hr;
      ComPtr<IGPFunction> tool;
      // A tool that cannot be queried or named ends the search with its own HRESULT, even if a
      // later one would have matched; GetFunctionNames skips such a tool instead.
      if (HRESULT hr = u.query(tool); FAILED(hr)) return hr;
      Bstr tool_name;
      if (HRESULT hr = tool->get_Name(tool_name.put()); FAILED(hr)) return hr;
      // VARCMP_EQ is 1, not 0, so the result has to be compared with the constant and cannot be
      // tested like that of strcmp. Flags of 0 leave out NORM_IGNORECASE, which is why
      // "magneticisolines" does not find "MagneticIsolines".
      if (VarBstrCmp(name, tool_name, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
        out = tool;
        return S_OK;
      }
    }
    return E_FAIL;
  }

  // Filled only by final_construct; the index of a tool is its place in every listing.
  ComPtr<IArray> tools_;
  Bstr name_, alias_;
};

}  // namespace

HRESULT CreateDRAVGPFunctionFactory(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CDRAVGPFunctionFactory> f = orvane::com::make_object<CDRAVGPFunctionFactory>();
  if (!f) return E_OUTOFMEMORY;
  // A failure here returns with *ppv still null, and f releases the half-made object along with
  // any tool it already holds.
  if (HRESULT hr = f->final_construct(); FAILED(hr)) return hr;
  // The caller's reference comes from QueryInterface and f drops its own on return, so an
  // unsupported riid leaves nothing alive.
  return f->QueryInterface(riid, ppv);
}

}  // namespace drav::gpfactory
