// The geoprocessor: runs the platform tools (tools.h) and the tools of the
// registered function factories by name, and the result object of a run.
//
// A function tool runs as a host runs it: its parameters are made, the
// arguments become their values through each parameter's data type, the
// tool validates them, and only a clean validation leads to Execute. The
// environment's overwrite and add-to-map switches are restored after the
// run, whatever the tool did to them.
#include <cstdio>
#include <vector>

#include "objects.h"
#include "tools.h"

namespace orvane::geoprocessing::detail {
namespace {

// Runs a tool by name and collects what happened in a Result: a status, a message list and output
// texts. GeoProcessor::Execute turns the arguments into text, tries the platform tools first and
// then the registered function factories, and closes the Result with finish. Function tools pass
// through run_function, which guards the switches, and run_function_inner, which fills parameters,
// validates, executes and gathers outputs. Both classes need init to succeed before use, because
// their methods rely on the objects it creates. The environment manager lives as long as the
// GeoProcessor, so settings carry over from one run to the next.
class Result final : public com::ComObject<Result, IGeoProcessorResult> {
 public:
  // Must succeed before any other method is called: the message methods use messages_ without
  // testing it.
  HRESULT init() { return make(CLSID_GPMessages, messages_); }

  HRESULT get_Status(halvexJobStatus* status) override {
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  // The return value is the first output; a run without outputs gives VT_EMPTY and S_OK.
  HRESULT get_ReturnValue(VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (outputs_.empty()) return S_OK;
    return Variant(Bstr(outputs_.front())).copy_to(value);
  }
  HRESULT get_MessageCount(LONG* Count) override { return messages_->get_Count(Count); }
  HRESULT GetMessage(LONG index, BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    ComPtr<IGPMessage> m;
    if (HRESULT hr = messages_->GetMessage(index, m.put()); FAILED(hr)) return hr;
    return m->get_Description(text);
  }
  HRESULT get_Messages(IGPMessages** messages) override {
    if (!messages) return E_POINTER;
    return messages_.copy_to(messages);
  }
  HRESULT get_OutputCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(outputs_.size());
    return S_OK;
  }
  HRESULT GetOutput(LONG index, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (index < 0 || index >= static_cast<LONG>(outputs_.size()))
      return com::report_error(E_INVALIDARG, "Output index out of range");
    return Variant(Bstr(outputs_[index])).copy_to(value);
  }

  IGPMessages* messages() const { return messages_.get(); }
  // Called once the run is over; until then the status stays halvexJobNew. Outputs handed over
  // with a failure are dropped, so a failed result has an output count of zero.
  void finish(HRESULT hr, std::vector<std::u16string> outputs) {
    status_ = SUCCEEDED(hr) ? halvexJobSucceeded : halvexJobFailed;
    if (SUCCEEDED(hr)) outputs_ = std::move(outputs);
  }

 private:
  ComPtr<IGPMessages> messages_;
  halvexJobStatus status_ = halvexJobNew;
  std::vector<std::u16string> outputs_;
};

// A VARIANT argument as the text a tool reads.
std::u16string argument_text(const VARIANT& v) {
  switch (v.vt) {
    // Missing arguments become empty text, which run_function_inner treats as "leave the parameter
    // alone". VT_ERROR belongs here because automation clients pass it for an omitted optional
    // argument.
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR: return {};
    case VT_BSTR: return std::u16string(com::bstr_view(v.bstrVal));
    case VT_R8:
    case VT_R4: {
      char buf[64];
      // Seventeen significant digits let any double be read back unchanged, at the price of longer
      // text: 2.5 stays "2.5", but 0.1 becomes "0.10000000000000001".
      std::snprintf(buf, sizeof buf, "%.17g", v.vt == VT_R8 ? v.dblVal : double(v.fltVal));
      return com::to_u16(buf);
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      // punkVal serves for VT_DISPATCH too, since IDispatch derives from IUnknown and both
      // pointers share the union.
      ComPtr<IGPValue> value = ComPtr<IUnknown>(v.punkVal).as<IGPValue>();
      return value_text(value.get());
    }
    default: {
      // Converts a copy, so the caller's VARIANT keeps its type. A value that cannot be converted,
      // such as an array, ends up as empty text and is then handled like an omitted argument.
      Variant copy(v);
      return SUCCEEDED(copy.change_type(VT_BSTR)) ? std::u16string(com::bstr_view(copy->bstrVal)) : std::u16string();
    }
  }
}

// Types other than error and warning are added as plain messages, and each error carries the code
// -1.
void add_text(IGPMessages* m, halvexGPMessageType type, std::u16string_view text) {
  Bstr b(text);
  if (type == halvexGPMessageTypeError)
    m->AddError(-1, b);
  else if (type == halvexGPMessageTypeWarning)
    m->AddWarning(b);
  else
    m->AddMessage(b);
}

// Judges the whole list by its highest severity, relying on the enumeration rising with
// seriousness. The preset value means that a failed query reads as "no error".
bool has_error(IGPMessages* m) {
  halvexGPMessageSeverity s = halvexGPMessageSeverityInformative;
  m->get_MaxSeverity(&s);
  return s >= halvexGPMessageSeverityError;
}

class GeoProcessor final : public com::ComObject<GeoProcessor, IGeoProcessor> {
 public:
  HRESULT init() {
    if (HRESULT hr = make(CLSID_GPEnvironmentManager, environment_); FAILED(hr)) return hr;
    // settings_ is a second interface of the same manager, so a switch that a tool changes through
    // the manager it receives is visible here at once.
    settings_ = environment_.as<IGeoProcessorSettings>();
    return settings_ ? S_OK : E_NOINTERFACE;
  }

  HRESULT Execute(BSTR name, IVariantArray* parameters, ITrackCancel* trackCancel,
                  IGeoProcessorResult** result) override {
    // From the point where the Result is ready, the caller gets it even when the run fails,
    // because it holds the messages that explain the failure. Only a null result pointer or a
    // failure to set up the Result returns without one.
    if (!result) return E_POINTER;
    *result = nullptr;
    ComPtr<Result> res = com::make_object<Result>();
    if (!res) return E_OUTOFMEMORY;
    if (HRESULT hr = res->init(); FAILED(hr)) return hr;
    const std::u16string tool(com::bstr_view(name));
    std::vector<std::u16string> args;
    LONG n = 0;
    // Without an argument array n stays 0 and the tool runs with its defaults.
    if (parameters) parameters->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      Variant v;
      parameters->get_Element(i, v.put());
      args.push_back(argument_text(*v.get()));
    }
    std::u16string line = u"Executing: " + tool;
    // Empty arguments are shown as "#", so positions stay readable: "roads", "" and "10" are
    // logged as "roads # 10".
    for (auto& a : args) line += u" " + (a.empty() ? std::u16string(u"#") : a);
    add_text(res->messages(), halvexGPMessageTypeInformative, line);

    std::vector<std::u16string> outputs;
    HRESULT hr;
    // Platform tools come first, so a factory function with the same name is not reached through
    // Execute.
    if (const PlatformTool* platform = find_platform_tool(tool)) {
      hr = run_platform_tool(*platform, args, trackCancel, environment_.get(), res->messages(), outputs);
    } else {
      ComPtr<IGPFunction> function;
      std::u16string trouble;
      find_function(tool, function, trouble);
      if (!function) {
        // Factories that failed to load are mentioned only when the tool was not found, as one of
        // them may be the factory that offers it.
        if (!trouble.empty()) add_text(res->messages(), halvexGPMessageTypeWarning, trouble);
        add_text(res->messages(), halvexGPMessageTypeError, u"ERROR: Tool " + tool + u" not found.");
        hr = E_INVALIDARG;
      } else {
        hr = run_function(function.get(), tool, args, trackCancel, res->messages(), outputs);
      }
    }
    // The closing line goes in after the tool's own messages, and its type follows the outcome, so
    // a failed run ends with an error entry.
    add_text(res->messages(), SUCCEEDED(hr) ? halvexGPMessageTypeInformative : halvexGPMessageTypeError,
             SUCCEEDED(hr) ? u"Succeeded." : u"Failed to execute (" + tool + u").");
    res->finish(hr, std::move(outputs));
    *result = res.detach();
    // Set last, so that the error information the caller finds describes the whole run and not
    // some inner call.
    if (FAILED(hr)) com::report_error(hr, u"Failed to execute (" + tool + u")");
    return hr;
  }

  HRESULT get_OverwriteOutput(VARIANT_BOOL* overwrite) override { return settings_->get_OverwriteOutput(overwrite); }
  HRESULT put_OverwriteOutput(VARIANT_BOOL overwrite) override { return settings_->put_OverwriteOutput(overwrite); }

  HRESULT SetEnvironmentValue(BSTR name, VARIANT value) override {
    ComPtr<IGPEnvironment> env;
    if (HRESULT hr = environment_->FindEnvironment(name, env.put()); FAILED(hr)) return hr;
    // FindEnvironment answers S_OK with null for an unknown name, so the HRESULT test above does
    // not catch this case.
    if (!env)
      return com::report_error(E_INVALIDARG, u"Unknown environment setting " + std::u16string(com::bstr_view(name)));
    ComPtr<IGPValue> current;
    env->get_Value(current.put());
    // A value object passed as VT_UNKNOWN replaces the current one and is then shared with the
    // caller. Anything else, VT_DISPATCH included, is turned into text and written into the
    // existing value, which keeps its type and is seen by holders of that value.
    if (value.vt == VT_UNKNOWN)
      if (auto v = ComPtr<IUnknown>(value.punkVal).as<IGPValue>()) return env->putref_Value(v.get());
    Bstr text(argument_text(value));
    return current->SetAsText(text);
  }
  HRESULT GetEnvironmentValue(BSTR name, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    ComPtr<IGPEnvironment> env;
    if (HRESULT hr = environment_->FindEnvironment(name, env.put()); FAILED(hr)) return hr;
    if (!env)
      return com::report_error(E_INVALIDARG, u"Unknown environment setting " + std::u16string(com::bstr_view(name)));
    ComPtr<IGPValue> v;
    env->get_Value(v.put());
    return Variant(Bstr(value_text(v.get()))).copy_to(value);
  }
  HRESULT get_EnvironmentManager(IGPEnvironmentManager** manager) override {
    if (!manager) return E_POINTER;
    return environment_.copy_to(manager);
  }

  // Lists the platform tools first and then the functions of each factory that could be made.
  // Names are not compared, so a name offered twice appears twice.
  HRESULT ListTools(IVariantArray** names) override {
    if (!names) return E_POINTER;
    *names = nullptr;
    ComPtr<IVariantArray> list;
    if (HRESULT hr = make(CLSID_VarArray, list); FAILED(hr)) return hr;
    for (const PlatformTool& t : platform_tools()) list->Add(*Variant(Bstr(t.name)).get());
    std::u16string trouble;
    for (auto& factory : factories(&trouble)) {
      ComPtr<IEnumGPName> e;
      // A factory that loads but gives no names is passed over without being added to trouble.
      if (FAILED(factory->GetFunctionNames(e.put())) || !e) continue;
      for (ComPtr<IGPName> n; e->Next(n.put()) == S_OK && n;) {
        Bstr text;
        n->get_Name(text.put());
        list->Add(*Variant(text).get());
      }
    }
    *names = list.detach();
    if (trouble.empty()) return S_OK;
    // S_FALSE still comes with a complete array of the names that were found; the error
    // information says which factories are missing from it. Callers testing only for S_OK would
    // discard a usable list.
    com::report_error(S_FALSE, trouble);
    return S_FALSE;
  }

  // Builds a signature with optional parameters in braces, for example "Clip(in_features,
  // {tolerance})". Platform tools are described from their table, while a function has to be
  // created and asked for its parameters.
  HRESULT Usage(BSTR name, BSTR* usage) override {
    if (!usage) return E_POINTER;
    *usage = nullptr;
    const std::u16string tool(com::bstr_view(name));
    std::u16string text = tool + u"(";
    if (const PlatformTool* t = find_platform_tool(tool)) {
      for (std::size_t i = 0; i < t->parameters.size(); ++i) {
        const auto& p = t->parameters[i];
        text += (i ? u", " : u"") + (p.required ? std::u16string(p.name) : u"{" + std::u16string(p.name) + u"}");
      }
    } else {
      ComPtr<IGPFunction> function;
      std::u16string trouble;
      find_function(tool, function, trouble);
      ComPtr<IArray> params;
      if (!function || FAILED(function->get_ParameterInfo(params.put())))
        return com::report_error(E_INVALIDARG, u"Tool " + tool + u" not found");
      LONG n = 0;
      params->get_Count(&n);
      for (LONG i = 0; i < n; ++i) {
        ComPtr<IUnknown> u;
        params->get_Element(i, u.put());
        auto p = u.as<IGPParameter>();
        Bstr pname;
        // Preset to required, so a parameter that does not report its type is shown without
        // braces.
        halvexGPParameterType type = halvexGPParameterTypeRequired;
        if (p) p->get_Name(pname.put()), p->get_ParameterType(&type);
        // Derived parameters are set by the tool itself, so they are no part of what a caller
        // types.
        if (type == halvexGPParameterTypeDerived) continue;
        text += (i ? u", " : u"") + (type == halvexGPParameterTypeRequired ? pname.str() : u"{" + pname.str() + u"}");
      }
    }
    text += u")";
    return Bstr(text).copy_to(usage);
  }

 private:
  // The factories of the function-factory category that can be made; the
  // failures of those that cannot are described in `trouble`.
  std::vector<ComPtr<IGPFunctionFactory>> factories(std::u16string* trouble) {
    std::vector<ComPtr<IGPFunctionFactory>> out;
    ComPtr<ICatInformation> cats;
    // Without the category manager the list is empty and trouble stays untouched, so callers see
    // simply no functions.
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, ICatInformation::iid,
                                cats.put_void())))
      return out;
    ComPtr<IEnumGUID> e;
    if (FAILED(cats->EnumClassesOfCategories(1, &CATID_GPFunctionFactories, 0, nullptr, e.put())) || !e) return out;
    GUID clsid;
    ULONG got = 0;
    while (e->Next(1, &clsid, &got) == S_OK && got == 1) {
      ComPtr<IGPFunctionFactory> f;
      HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IGPFunctionFactory::iid, f.put_void());
      if (SUCCEEDED(hr) && f) {
        out.push_back(f);
      } else if (trouble) {
        // The text form of a GUID takes 38 characters with its braces, plus the terminator, so 40
        // is enough.
        OLECHAR text[40];
        StringFromGUID2(clsid, text, 40);
        // Read straight after the failed creation, before another call can replace the error
        // information.
        std::u16string why = com::current_error_description();
        *trouble += (trouble->empty() ? u"" : u"\n") + std::u16string(u"WARNING: the function factory ") +
                    std::u16string(text) + u" cannot be loaded" + (why.empty() ? std::u16string() : u": " + why);
      }
    }
    return out;
  }

  // Creates the factories anew on each call and takes the first one that returns a function, so
  // their enumeration order settles duplicates. trouble is filled with load failures even when the
  // search succeeds. Callers recognise a miss by out being null.
  void find_function(const std::u16string& name, ComPtr<IGPFunction>& out, std::u16string& trouble) {
    for (auto& f : factories(&trouble)) {
      Bstr b(name);
      if (SUCCEEDED(f->GetFunction(b, out.put())) && out) return;
    }
    out = nullptr;
  }

  // Saves and restores the switches around run_function_inner. The work is a separate method so
  // that each of its early returns still passes through the restoring lines. Only the two switches
  // are put back; other environment changes made by the tool remain.
  HRESULT run_function(IGPFunction* function, const std::u16string& tool, const std::vector<std::u16string>& args,
                       ITrackCancel* track, IGPMessages* messages, std::vector<std::u16string>& outputs) {
    VARIANT_BOOL overwrite = VARIANT_FALSE, add_to_map = VARIANT_TRUE;
    settings_->get_OverwriteOutput(&overwrite);
    settings_->get_AddOutputsToMap(&add_to_map);
    HRESULT hr = run_function_inner(function, tool, args, track, messages, outputs);
    settings_->put_OverwriteOutput(overwrite);
    settings_->put_AddOutputsToMap(add_to_map);
    return hr;
  }

  HRESULT run_function_inner(IGPFunction* function, const std::u16string& tool,
                             const std::vector<std::u16string>& args, ITrackCancel* track, IGPMessages* messages,
                             std::vector<std::u16string>& outputs) {
    ComPtr<IArray> params;
    if (HRESULT hr = function->get_ParameterInfo(params.put()); FAILED(hr) || !params) {
      add_text(messages, halvexGPMessageTypeError, u"ERROR: " + tool + u" gives no parameters");
      return FAILED(hr) ? hr : E_FAIL;
    }
    LONG n = 0;
    params->get_Count(&n);
    // Fewer arguments than parameters are accepted and the rest keep what the tool set up; more
    // are refused, since there would be no parameter to receive them.
    if (static_cast<LONG>(args.size()) > n) {
      add_text(messages, halvexGPMessageTypeError,
               u"ERROR: " + tool + u" takes at most " + com::to_u16(std::to_string(n)) + u" parameters");
      return E_INVALIDARG;
    }
    for (LONG i = 0; i < static_cast<LONG>(args.size()); ++i) {
      // An empty text or "#" keeps the parameter's own default. Skipping by position lets a caller
      // set the third argument without the second.
      if (args[i].empty() || args[i] == u"#") continue;
      ComPtr<IUnknown> u;
      params->get_Element(i, u.put());
      auto param = u.as<IGPParameter>();
      auto edit = u.as<IGPParameterEdit>();
      ComPtr<IGPDataType> type;
      if (param) param->get_DataType(type.put());
      ComPtr<IGPValue> value;
      Bstr text(args[i]);
      // The parameter's own data type parses the text, so the same "10" can become a number for
      // one parameter and a string for another. The first text it refuses ends the run before
      // validation, with the parameter named in the message.
      if (!edit || !type || FAILED(type->CreateValue(text, value.put()))) {
        Bstr pname;
        if (param) param->get_Name(pname.put());
        add_text(messages, halvexGPMessageTypeError,
                 u"ERROR: " + pname.str() + u": \"" + args[i] + u"\" is not a valid value (" +
                     com::current_error_description() + u")");
        return E_INVALIDARG;
      }
      edit->putref_Value(value.get());
    }
    // Validation writes to a list of its own, so its entries can be filtered before they join the
    // run's messages.
    ComPtr<IGPMessages> checked;
    if (HRESULT hr = function->Validate(params.get(), VARIANT_TRUE, environment_.get(), checked.put()); FAILED(hr)) {
      add_text(messages, halvexGPMessageTypeError,
               u"ERROR: validation of " + tool + u" failed: " + com::current_error_description());
      return hr;
    }
    // A tool may succeed without giving a list, which counts as having nothing to object to.
    if (checked) {
      LONG count = 0;
      checked->get_Count(&count);
      for (LONG i = 0; i < count; ++i) {
        ComPtr<IGPMessage> m;
        checked->GetMessage(i, m.put());
        halvexGPMessageType t = halvexGPMessageTypeEmpty;
        if (m) m->get_Type(&t);
        // Entries of the empty type carry nothing for the user and are left out; a message that
        // could not be fetched keeps that preset type and is skipped too.
        if (t != halvexGPMessageTypeEmpty) messages->Add(m.get());
      }
      // Tested after the copying, so the reasons for the refusal are already in the run's
      // messages.
      if (has_error(checked.get())) return E_INVALIDARG;
    }
    HRESULT hr = function->Execute(params.get(), track, environment_.get(), messages);
    // A tool that reports an error has failed, whatever it returned; and
    // E_INVALIDARG is kept for parameters refused before the run.
    if ((SUCCEEDED(hr) && has_error(messages)) || hr == E_INVALIDARG) hr = E_FAIL;
    // Ensures that a failed run holds at least one error entry. A tool that returned E_FAIL in
    // silence is reported with code 0x80004005.
    if (FAILED(hr) && !has_error(messages)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
      add_text(messages, halvexGPMessageTypeError, u"ERROR: " + tool + u" failed (" + com::to_u16(code) + u")");
    }
    if (SUCCEEDED(hr)) {
      // Outputs follow parameter order but skip empty values, so an output index is not a
      // parameter index: if the first of two output parameters is empty, the second becomes output
      // 0.
      for (LONG i = 0; i < n; ++i) {
        ComPtr<IUnknown> u;
        params->get_Element(i, u.put());
        auto p = u.as<IGPParameter>();
        halvexGPParameterDirection dir = halvexGPParameterDirectionInput;
        if (p) p->get_Direction(&dir);
        if (dir != halvexGPParameterDirectionOutput) continue;
        ComPtr<IGPValue> v;
        // p cannot be null here: without it the direction would have stayed input and the loop
        // would have moved on.
        p->get_Value(v.put());
        if (!value_empty(v.get())) outputs.push_back(value_text(v.get()));
      }
    }
    return hr;
  }

  // Both members refer to one object, created in init; replacing one without the other would make
  // the saved switches differ from those the tool sees.
  ComPtr<IGPEnvironmentManager> environment_;
  ComPtr<IGeoProcessorSettings> settings_;
};

}  // namespace

HRESULT create_geoprocessor(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<GeoProcessor> gp = com::make_object<GeoProcessor>();
  if (!gp) return E_OUTOFMEMORY;
  // init runs after construction because it can fail; the object is then released here and the
  // caller receives null.
  if (HRESULT hr = gp->init(); FAILED(hr)) return hr;
  return gp->QueryInterface(riid, ppv);
}

// A Result made this way has status halvexJobNew, no outputs and a fresh message list, because
// finish is not part of its COM interface and is called only by GeoProcessor::Execute.
HRESULT create_result(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<Result> r = com::make_object<Result>();
  if (!r) return E_OUTOFMEMORY;
  if (HRESULT hr = r->init(); FAILED(hr)) return hr;
  return r->QueryInterface(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
