// The environment manager: the named environment settings of a host and its
// two switches (overwrite outputs, add outputs to the map).
#include <vector>

#include "objects.h"

namespace orvane::geoprocessing::detail {
namespace {

// Holds a fixed list of named settings, each an Environment object whose value can be replaced,
// next to two boolean switches. create_environment_manager runs init to fill the list before any
// interface is given out, and nothing adds or removes entries later. Callers look an entry up by
// name or index and change it through the object they receive, so a change is seen by everyone
// using the same manager. The switches are reached through a second interface of that same object.
class Environment final : public com::ComObject<Environment, IGPEnvironment> {
 public:
  explicit Environment(std::u16string_view name) : name_(name) {}
  HRESULT get_Name(BSTR* Name) override { return name_.copy_to(Name); }
  HRESULT get_Value(IGPValue** Value) override {
    if (!Value) return E_POINTER;
    *Value = nullptr;
    return value_.copy_to(Value);
  }
  // Keeps a reference to the caller's object, with no check of its type; null clears the setting.
  HRESULT putref_Value(IGPValue* Value) override {
    value_ = Value;
    return S_OK;
  }

 private:
  Bstr name_;
  ComPtr<IGPValue> value_;
};

constexpr std::u16string_view kEnvironments[] = {u"outputCoordinateSystem", u"cartographicCoordinateSystem"};

class EnvironmentManager final
    : public com::ComObject<EnvironmentManager, IGPEnvironmentManager, IGeoProcessorSettings> {
 public:
  HRESULT init() {
    for (auto name : kEnvironments) {
      ComPtr<Environment> env = com::make_object<Environment>(name);
      if (!env) return E_OUTOFMEMORY;
      // Each setting starts with a coordinate system object, so that
      // GeoProcessor::SetEnvironmentValue has a value to write text into.
      ComPtr<IGPValue> value;
      if (HRESULT hr = make(CLSID_GPCoordinateSystem, value); FAILED(hr)) return hr;
      env->putref_Value(value.get());
      environments_.emplace_back(env.get());
    }
    return S_OK;
  }

  // Names are found without regard to case, as hosts spell them both ways.
  HRESULT FindEnvironment(BSTR name, IGPEnvironment** environment) override {
    // An unknown name is not a failure: the result is S_OK with a null environment, so callers
    // must test the pointer as well.
    if (!environment) return E_POINTER;
    *environment = nullptr;
    const std::u16string wanted = lower(com::bstr_view(name));
    for (auto& env : environments_) {
      Bstr n;
      env->get_Name(n.put());
      if (lower(n.view()) == wanted) return env.copy_to(environment);
    }
    return S_OK;
  }
  HRESULT get_EnvironmentCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(environments_.size());
    return S_OK;
  }
  HRESULT GetEnvironment(LONG index, IGPEnvironment** environment) override {
    if (!environment) return E_POINTER;
    *environment = nullptr;
    // Indexes start at zero; with the two names above, 0 and 1 are valid.
    if (index < 0 || index >= static_cast<LONG>(environments_.size()))
      return com::report_error(E_INVALIDARG, "Environment index out of range");
    return environments_[index].copy_to(environment);
  }

  HRESULT get_OverwriteOutput(VARIANT_BOOL* overwrite) override { return flag(overwrite_, overwrite); }
  HRESULT put_OverwriteOutput(VARIANT_BOOL overwrite) override {
    // Any nonzero value counts as true and reads back as VARIANT_TRUE, so putting 1 returns -1.
    overwrite_ = overwrite != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_AddOutputsToMap(VARIANT_BOOL* add) override { return flag(add_to_map_, add); }
  HRESULT put_AddOutputsToMap(VARIANT_BOOL add) override {
    add_to_map_ = add != VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Folds only A to Z, which is enough for the ASCII names in kEnvironments; other characters must
  // match exactly.
  static std::u16string lower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return r;
  }
  static HRESULT flag(bool v, VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::vector<ComPtr<IGPEnvironment>> environments_;
  // Overwriting has to be switched on by the host, while adding outputs to the map is on from the
  // start.
  bool overwrite_ = false;
  bool add_to_map_ = true;
};

}  // namespace

HRESULT create_environment_manager(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<EnvironmentManager> m = com::make_object<EnvironmentManager>();
  if (!m) return E_OUTOFMEMORY;
  if (HRESULT hr = m->init(); FAILED(hr)) return hr;
  // QueryInterface takes the caller's own reference; the one held by m ends on return, so an
  // unsupported riid also frees the object.
  return m->QueryInterface(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
