/*
 * Builds the lists of new columns that table upgrades add, and passes audit columns and cache
 * release on to the shared table code.
 */
#include "manager_support.h"

#include <drav/core/CDRAVUtils.h>
#include <drav/core/string_table.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

namespace drav::models {

HRESULT new_upgrade_fields(std::initializer_list<NewField> fields, ComPtr<IFields>& out) {
  out = nullptr;
  ComPtr<IFieldsEdit> list;
  // The list is filled through its edit interface; out was cleared first, so a return from here or
  // from the loop leaves the caller with null and not with a partly filled list.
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
  // The conversion asks the finished list for IFields, and a list without that interface gives a
  // null pointer, which is reported as E_NOINTERFACE.
  out = ComPtr<IFields>(list);
  return out ? S_OK : E_NOINTERFACE;
}

HRESULT EnsureAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class) {
  if (!workspace || !table_name) return E_POINTER;
  return cdb::AddAuditFields(workspace, table_name, feature_class);
}

void release_cache(cdb::ManagerCore& core) { core.forget_all(); }

}  // namespace drav::models
