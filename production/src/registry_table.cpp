#include "drav/production/registry_table.h"

#include "drav/core/CDRAVUtils.h"
#include "drav/core/string_table.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::production {

HRESULT has_last_mod_field(IWorkspace* workspace, const char16_t* table, VARIANT_BOOL feature_class, bool& has,
                           std::u16string_view progid) {
  has = false;
  if (!workspace) return cdb::report(E_POINTER, "Input IWorkspace cannot be NULL", progid, ICDBManager::iid);
  cdb::ComPtr<IClass> opened;
  if (feature_class == VARIANT_TRUE) {
    cdb::ComPtr<IFeatureClass> fc;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, cdb::Bstr(table), fc.put()); FAILED(hr))
      return hr;
    opened = cdb::ComPtr<IClass>(fc);
  } else {
    cdb::ComPtr<ITable> t;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, cdb::Bstr(table), t.put()); FAILED(hr)) return hr;
    opened = cdb::ComPtr<IClass>(t);
  }
  if (!opened) return E_POINTER;
  LONG index = -1;
  if (HRESULT hr = opened->FindField(cdb::Bstr(u"LAST_MOD"), &index); FAILED(hr)) return hr;
  has = index >= 0;
  return S_OK;
}

HRESULT check_registry_table(IProductEnvironment* environment, const char16_t* table) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (HRESULT hr = environment->TableExists(cdb::Bstr(table), &exists); FAILED(hr)) return hr;
  return exists == VARIANT_TRUE ? S_OK : E_FAIL;
}

}  // namespace drav::production
