// The geoprocessing utilities: unpacking parameter values, basic validation
// of values against a tool's parameters, datasets named by values, and the
// edit session a tool opens on a feature class's workspace.
#include "datasets.h"
#include "objects.h"
#include "orvane/datasourcesraster/interfaces.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geoprocessing::detail {
namespace {

// Tells by interface query whether the value names a dataset. kind is written only by a successful
// get_Kind, so callers read it only after this returns true.
bool is_dataset(IGPValue* value, halvexGPDatasetKind* kind) {
  ComPtr<IGPDatasetValue> d = ComPtr<IGPValue>(value).as<IGPDatasetValue>();
  return d && SUCCEEDED(d->get_Kind(kind));
}

// The test order matters: kind has no initial value, so is_dataset must succeed before it is
// compared. A value that is no dataset, or an empty one, counts as not existing.
bool dataset_exists(IGPValue* value) {
  halvexGPDatasetKind kind;
  if (!is_dataset(value, &kind) || value_empty(value)) return false;
  const std::u16string text = value_text(value);
  if (kind == halvexGPDatasetRasterDataset || kind == halvexGPDatasetRasterLayer)
    return raster_exists(com::to_utf8(text));
  // A field's text is not looked up as a path; a non-empty field value always counts as existing.
  // That is why check leaves fields out of its existence tests.
  if (kind == halvexGPDatasetField) return true;
  FeaturePath path;
  return SUCCEEDED(parse_feature_path(text, path)) && feature_class_exists(path);
}

// The only state kept between calls is the edit session in edit_ and started_, set by
// BeginFeatureClassEdit and cleared by EndFeatureClassEdit. The other methods work from their
// arguments alone.
class Utilities final : public com::ComObject<Utilities, IGPUtilities> {
 public:
  // Accepts either a parameter, whose current value is returned, or a value, which is handed back
  // as it is. InternalValidate relies on this, so its values array may mix both kinds.
  HRESULT UnpackGPValue(IUnknown* parameterOrValue, IGPValue** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!parameterOrValue) return com::report_error(E_INVALIDARG, "No parameter or value to unpack");
    ComPtr<IUnknown> unk(parameterOrValue);
    if (auto p = unk.as<IGPParameter>()) return p->get_Value(value);
    if (auto v = unk.as<IGPValue>()) return v.copy_to(value);
    return com::report_error(E_INVALIDARG, "The object is neither a parameter nor a value");
  }

  // Returns S_OK even when parameters are invalid; the caller must read the messages to learn
  // that. A failing HRESULT means validation itself could not be carried out, and then *messages
  // stays null.
  HRESULT InternalValidate(IArray* parameters, IArray* values, VARIANT_BOOL updateValues, VARIANT_BOOL openDatasets,
                           IGPEnvironmentManager* environment, IGPMessages** messages) override {
    if (!messages) return E_POINTER;
    *messages = nullptr;
    if (!parameters || !values) return com::report_error(E_INVALIDARG, "Parameters and values are both needed");
    LONG n = 0, nv = 0;
    parameters->get_Count(&n);
    values->get_Count(&nv);
    ComPtr<IGPMessages> out;
    if (HRESULT hr = make(CLSID_GPMessages, out); FAILED(hr)) return hr;
    // Without an environment, or with one that has no geoprocessor settings, overwriting counts as
    // off, so an existing output is reported as an error.
    bool overwrite = false;
    if (auto s = ComPtr<IGPEnvironmentManager>(environment).as<IGeoProcessorSettings>()) {
      VARIANT_BOOL o = VARIANT_FALSE;
      s->get_OverwriteOutput(&o);
      overwrite = o != VARIANT_FALSE;
    }
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IUnknown> pu, vu;
      parameters->get_Element(i, pu.put());
      ComPtr<IGPParameter> param = pu.as<IGPParameter>();
      if (!param) return com::report_error(E_INVALIDARG, "An element of the parameter list is not a parameter");
      ComPtr<IGPValue> value;
      // When there are fewer values than parameters, value stays null and check treats the
      // parameter as empty. With three parameters and two values, i = 2 skips get_Element, and a
      // required third parameter gets "Value is required".
      if (i < nv && SUCCEEDED(values->get_Element(i, vu.put())) && vu) UnpackGPValue(vu.get(), value.put());
      std::u16string error = check(param.get(), value.get(), openDatasets != VARIANT_FALSE, overwrite);
      ComPtr<IGPMessage> m;
      // A parameter that passes still gets a message, of the empty type, so message i belongs to
      // parameter i. Adding errors only would break that match.
      if (HRESULT hr =
              make_message(error.empty() ? halvexGPMessageTypeEmpty : halvexGPMessageTypeError, 0, error, m.put());
          FAILED(hr))
        return hr;
      out->Add(m.get());
      // Only elements of the values array that are themselves parameters can be marked; plain
      // values have no such flag. The mark is set whether or not the check found an error.
      if (updateValues != VARIANT_FALSE)
        if (auto vp = vu.as<IGPParameterEdit>()) vp->put_HasBeenValidated(VARIANT_TRUE);
    }
    *messages = out.detach();
    return S_OK;
  }

  HRESULT Exists(IGPValue* value, VARIANT_BOOL* exists) override {
    if (!exists) return E_POINTER;
    *exists = VARIANT_FALSE;
    if (!value) return com::report_error(E_INVALIDARG, "No value");
    halvexGPDatasetKind kind;
    // A value that names no dataset, such as a number, exists as soon as it is not empty.
    const bool found = is_dataset(value, &kind) ? dataset_exists(value) : !value_empty(value);
    *exists = found ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  HRESULT OpenDataset(IGPValue* value, IUnknown** dataset) override {
    if (!dataset) return E_POINTER;
    *dataset = nullptr;
    halvexGPDatasetKind kind;
    if (!value || !is_dataset(value, &kind) || value_empty(value))
      return com::report_error(E_INVALIDARG, "The value names no dataset");
    // Rasters are opened here; any other kind goes to DecodeFeatureClass, which rejects whatever
    // is not a feature class or layer.
    if (kind == halvexGPDatasetRasterDataset || kind == halvexGPDatasetRasterLayer) return open_raster(value, dataset);
    ComPtr<IFeatureClass> fc;
    if (HRESULT hr = DecodeFeatureClass(value, fc.put(), nullptr); FAILED(hr)) return hr;
    *dataset = fc.detach();
    return S_OK;
  }

  HRESULT DecodeFeatureClass(IGPValue* value, IFeatureClass** featureClass, IQueryFilter** filter) override {
    if (!featureClass) return E_POINTER;
    *featureClass = nullptr;
    // No filter is ever produced: a caller that asks for one gets null, for layers too.
    if (filter) *filter = nullptr;
    halvexGPDatasetKind kind;
    if (!value || !is_dataset(value, &kind) ||
        (kind != halvexGPDatasetFeatureClass && kind != halvexGPDatasetFeatureLayer))
      return com::report_error(E_INVALIDARG, "The value names no feature class");
    FeaturePath path;
    if (HRESULT hr = parse_feature_path(value_text(value), path); FAILED(hr)) return hr;
    if (!feature_class_exists(path))
      return com::report_error(E_FAIL, "Dataset " + path.path + " does not exist or is not supported");
    return open_feature_class(path, featureClass);
  }

  HRESULT BeginFeatureClassEdit(IUnknown* featureClass) override {
    ComPtr<IDataset> ds = ComPtr<IUnknown>(featureClass).as<IDataset>();
    if (!ds) return com::report_error(E_INVALIDARG, "The object is not a dataset");
    ComPtr<IWorkspace> ws;
    if (HRESULT hr = ds->get_Workspace(ws.put()); FAILED(hr)) return hr;
    ComPtr<IWorkspaceEdit> edit = ws.as<IWorkspaceEdit>();
    if (!edit) return com::report_error(E_NOINTERFACE, "The workspace cannot be edited");
    VARIANT_BOOL editing = VARIANT_FALSE;
    edit->IsBeingEdited(&editing);
    // An edit session that is already open is joined, not restarted. started_ then becomes false,
    // which tells EndFeatureClassEdit to leave it open.
    if (!editing)
      if (HRESULT hr = edit->StartEditing(VARIANT_FALSE); FAILED(hr)) return hr;
    // Stored only after StartEditing has succeeded, so a failed begin leaves the earlier state
    // untouched.
    edit_ = edit;
    started_ = !editing;
    return S_OK;
  }
  HRESULT StartEditOperation(IWorkspaceEdit* edit) override {
    if (!edit) return com::report_error(E_INVALIDARG, "No workspace to edit");
    return edit->StartEditOperation();
  }
  HRESULT StopEditOperation(IWorkspaceEdit* edit, BSTR) override {
    if (!edit) return com::report_error(E_INVALIDARG, "No workspace to edit");
    return edit->StopEditOperation();
  }
  // Ends only a session that BeginFeatureClassEdit opened: a caller's own
  // session stays open.
  HRESULT EndFeatureClassEdit(VARIANT_BOOL discard) override {
    // Both members are cleared before anything can fail, so a second call finds no session and
    // returns S_OK.
    ComPtr<IWorkspaceEdit> edit = std::move(edit_);
    const bool started = std::exchange(started_, false);
    if (!edit || !started) return S_OK;
    VARIANT_BOOL in_op = VARIANT_FALSE;
    edit->IsInEditOperation(&in_op);
    // An operation still open is closed before the session ends, in the same sense: discard aborts
    // it and stops without saving, otherwise it is completed and the edits are saved.
    if (in_op) discard ? edit->AbortEditOperation() : edit->StopEditOperation();
    return edit->StopEditing(discard ? VARIANT_FALSE : VARIANT_TRUE);
  }

 private:
  static HRESULT open_raster(IGPValue* value, IUnknown** dataset);

  // The error text of basic validation for one parameter ("" when fine).
  static std::u16string check(IGPParameter* param, IGPValue* value, bool open, bool overwrite) {
    // Messages start with the display name, or with the plain name when the display name is empty.
    Bstr name;
    param->get_DisplayName(name.put());
    if (name.empty()) param->get_Name(name.put());
    const std::u16string who = name.str();
    halvexGPParameterType type = halvexGPParameterTypeRequired;
    halvexGPParameterDirection dir = halvexGPParameterDirectionInput;
    param->get_ParameterType(&type);
    param->get_Direction(&dir);
    // Derived parameters are set by the tool, not the caller, so they pass unchecked, even when
    // empty.
    if (type == halvexGPParameterTypeDerived) return {};
    // An empty value ends the check here: an error for a required parameter, fine for others. The
    // tests below can therefore count on a non-empty value.
    if (value_empty(value)) return type == halvexGPParameterTypeRequired ? who + u": Value is required" : u"";
    ComPtr<IGPDataType> dt;
    param->get_DataType(dt.put());
    VARIANT_BOOL valid = VARIANT_TRUE;
    // Only a clear "not valid" answer is an error; if ValidateValue itself fails, the check goes
    // on.
    if (dt && SUCCEEDED(dt->ValidateValue(value, &valid)) && !valid) return who + u": Invalid value type";
    // An input's domain limits what it takes; an output's lists choices
    // (a new field name, a new feature class), which its tool extends.
    ComPtr<IGPDomain> domain;
    if (dir == halvexGPParameterDirectionInput) param->get_Domain(domain.put());
    if (domain) {
      ComPtr<IGPMessage> m;
      // The domain's own description becomes the error text. A refusal that comes without a
      // message is let through.
      if (domain->MemberOf(value, m.put()) == S_FALSE && m) {
        Bstr t;
        m->get_Description(t.put());
        return who + u": " + t.str();
      }
    }
    halvexGPDatasetKind kind;
    // Inputs must exist and outputs must not, unless overwriting is on. For an output that already
    // exists, overwrite = false gives "already exists" and overwrite = true gives no error.
    if (open && is_dataset(value, &kind) && kind != halvexGPDatasetField) {
      const std::u16string text = value_text(value);
      const bool exists = dataset_exists(value);
      if (dir == halvexGPParameterDirectionInput && !exists)
        return who + u": Dataset " + text + u" does not exist or is not supported";
      if (dir == halvexGPParameterDirectionOutput && exists && !overwrite)
        return who + u": Dataset " + text + u" already exists";
    }
    return {};
  }

  ComPtr<IWorkspaceEdit> edit_;
  bool started_ = false;
};

HRESULT Utilities::open_raster(IGPValue* value, IUnknown** dataset) {
  ComPtr<IRasterDataset> raster;
  // The value's text passes through raster_file first, in UTF-8, and the resulting name is turned
  // back to UTF-16 for opening.
  if (HRESULT hr = datasourcesraster::open_raster_dataset(com::to_u16(raster_file(com::to_utf8(value_text(value)))),
                                                          raster.put());
      FAILED(hr))
    return hr;
  *dataset = raster.detach();
  return S_OK;
}

}  // namespace

// Aggregation is refused: a non-null outer object gets CLASS_E_NOAGGREGATION and nothing is
// created.
HRESULT create_utilities(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<Utilities>(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
