#include "manager_support.h"

#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/geodatabase.h>

namespace drav::models {

HRESULT new_upgrade_fields(std::initializer_list<NewField> fields, ComPtr<IFields>& out) {
  out = nullptr;
  ComPtr<IFieldsEdit> list;
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, list.put_void());
      FAILED(hr))
    return hr;
  for (const NewField& f : fields) {
    ComPtr<IFieldEdit> field;
    if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = field->put_Name(Bstr(f.name)); FAILED(hr)) return hr;
    if (HRESULT hr = field->put_Type(f.type); FAILED(hr)) return hr;
    if (HRESULT hr = field->put_IsNullable(VARIANT_TRUE); FAILED(hr)) return hr;
    if (HRESULT hr = list->AddField(field.get()); FAILED(hr)) return hr;
  }
  out = ComPtr<IFields>(list);
  return out ? S_OK : E_NOINTERFACE;
}

HRESULT EnsureAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class) {
  if (!workspace || !table_name) return E_POINTER;
  // The table must be there: opening it is the check.
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> fc;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, table_name, fc.put()); FAILED(hr)) return hr;
  } else {
    ComPtr<ITable> table;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, table_name, table.put()); FAILED(hr)) return hr;
  }
  ComPtr<IFields> fields;
  if (HRESULT hr = new_upgrade_fields({{u"CREATOR", halvexFieldTypeString},
                                       {u"CREATION_DATE", halvexFieldTypeDate},
                                       {u"EDITOR", halvexFieldTypeString},
                                       {u"LAST_MOD", halvexFieldTypeDate}},
                                      fields);
      FAILED(hr))
    return hr;
  return cdb::AddMissingFields(fields.get(), table_name, feature_class, workspace);
}

HRESULT begin_upgrade_progress(ITrackCancel* tracker, unsigned text_id, ComPtr<IStepProgressor>& stepper) {
  stepper = nullptr;
  if (!tracker) return S_OK;
  ComPtr<IProgressor> progressor;
  if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
  stepper = ComPtr<IStepProgressor>(progressor);
  if (!stepper) return S_OK;
  return stepper->put_Message(Bstr(strings::load_string(text_id)));
}

void release_cache(cdb::ManagerCore& core) {
  core.cache_.clear();
  core.changed_.clear();
  core.created_.clear();
  core.deleted_.clear();
}

}  // namespace drav::models
