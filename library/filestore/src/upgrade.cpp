#include "drav/filestore/upgrade.h"

#include <vector>


#include "drav/core/CDRAVUtils.h"

namespace drav::filestore {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

HRESULT strings_of(IBSTRArray* list, std::vector<Bstr>& out) {
  LONG count = 0;
  if (HRESULT hr = list->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    Bstr text;
    if (HRESULT hr = list->GetString(i, text.put()); FAILED(hr)) return hr;
    out.push_back(std::move(text));
  }
  return S_OK;
}

bool same_name(const Bstr& a, const Bstr& b) {
  return VarBstrCmp(a.get(), b.get(), 0, NORM_IGNORECASE) == VARCMP_EQ;
}

}  // namespace

HRESULT RenameTableFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class, IBSTRArray* from,
                          IBSTRArray* to, VARIANT_BOOL copy_and_drop) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  if (!from || !to) return E_POINTER;
  std::vector<Bstr> old_names, new_names;
  if (HRESULT hr = strings_of(from, old_names); FAILED(hr)) return hr;
  if (HRESULT hr = strings_of(to, new_names); FAILED(hr)) return hr;
  if (old_names.size() != new_names.size()) return E_INVALIDARG;

  ComPtr<ITable> table;
  if (feature_class == VARIANT_TRUE) {
    ComPtr<IFeatureClass> features;
    if (FAILED(CDRAVUtils::Workspace_OpenFeatureClass(workspace, table_name, features.put())) || !features)
      return S_FALSE;
    table = ComPtr<ITable>(features);
  } else if (FAILED(CDRAVUtils::Workspace_OpenTable(workspace, table_name, table.put())) || !table) {
    return S_FALSE;
  }
  ComPtr<IClass> klass(table);
  if (!klass) return E_NOINTERFACE;
  ComPtr<IFields> fields;
  if (HRESULT hr = klass->get_Fields(fields.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = fields->get_FieldCount(&count); FAILED(hr)) return hr;
  if (count < 1) return E_FAIL;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(i, field.put()); FAILED(hr)) return hr;
    Bstr name;
    if (HRESULT hr = field->get_Name(name.put()); FAILED(hr)) return hr;
    for (std::size_t j = 0; j < old_names.size(); ++j) {
      if (!same_name(name, old_names[j])) continue;
      ComPtr<IClone> original(field), copy;
      if (!original) return E_NOINTERFACE;
      if (HRESULT hr = original->Clone(copy.put()); FAILED(hr)) return hr;
      ComPtr<IFieldEdit> edit(copy);
      if (!edit) return E_NOINTERFACE;
      if (HRESULT hr = edit->put_Name(new_names[j].get()); FAILED(hr)) return hr;
      ComPtr<IField> renamed(copy);
      if (HRESULT hr = klass->AddField(renamed.get()); FAILED(hr)) return hr;
      if (copy_and_drop == VARIANT_TRUE)
        if (HRESULT hr = CopyFieldValues(old_names[j].get(), new_names[j].get(), table.get()); FAILED(hr)) return hr;
    }
  }
  if (copy_and_drop == VARIANT_TRUE) {
    for (const Bstr& name : old_names) {
      ComPtr<IFields> now;
      if (HRESULT hr = klass->get_Fields(now.put()); FAILED(hr)) return hr;
      LONG at = -1;
      if (FAILED(now->FindField(name.get(), &at)) || at < 0) continue;
      ComPtr<IField> old;
      if (HRESULT hr = now->get_Field(at, old.put()); FAILED(hr)) return hr;
      if (HRESULT hr = klass->DeleteField(old.get()); FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CopyFieldValues(BSTR source, BSTR target, ITable* table) {
  if (!source || !target) return E_INVALIDARG;
  if (!table) return E_POINTER;
  ComPtr<ICursor> cursor;
  if (HRESULT hr = table->Search(nullptr, VARIANT_FALSE, cursor.put()); FAILED(hr)) return hr;
  LONG from = -1, to = -1;
  for (;;) {
    ComPtr<IRow> row;
    HRESULT next = cursor->NextRow(row.put());
    if (next != S_OK || !row) return FAILED(next) ? next : S_OK;
    if (from < 0 || to < 0) {
      ComPtr<IFields> fields;
      if (HRESULT hr = row->get_Fields(fields.put()); FAILED(hr)) return hr;
      if (HRESULT hr = fields->FindField(source, &from); FAILED(hr)) return hr;
      if (HRESULT hr = fields->FindField(target, &to); FAILED(hr)) return hr;
      if (from < 0 || to < 0) return E_INVALIDARG;
    }
    Variant value;
    if (HRESULT hr = row->get_Value(from, value.put()); FAILED(hr)) return hr;
    if (HRESULT hr = row->put_Value(to, *value.get()); FAILED(hr)) return hr;
    if (HRESULT hr = row->Store(); FAILED(hr)) return hr;
  }
}

HRESULT step_progressor(ITrackCancel* tracker, ComPtr<IStepProgressor>& steps) {
  steps = nullptr;
  if (!tracker) return S_OK;
  ComPtr<IProgressor> progressor;
  if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
  if (progressor) steps = ComPtr<IStepProgressor>(progressor);
  return S_OK;
}

}  // namespace drav::filestore
