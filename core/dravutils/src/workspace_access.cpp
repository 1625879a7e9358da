// Workspace and table access: the full name that a bare or partly qualified
// name stands for (the connected user first, then the owners of the
// workspace's attribute domains), opening tables and feature classes by it,
// building qualified names, taking a table's name apart, and lists of
// dataset names. Full names are split and built only by the workspace's
// ISQLSyntax, never here.
#include <orvane/system/interfaces.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::Bstr;
using orvane::com::ComError;
using orvane::com::ComPtr;
using orvane::com::Variant;
using namespace drav::core::dravutils;

namespace {

template <typename T>
HRESULT query(IUnknown* from, ComPtr<T>& out) {
  if (!from) return E_NOINTERFACE;
  HRESULT hr = from->QueryInterface(T::iid, out.put_void());
  if (SUCCEEDED(hr) && !out) return E_NOINTERFACE;
  return hr;
}

// The table part of a full name, by the workspace's syntax.
HRESULT table_part(ISQLSyntax* syntax, BSTR full_name, Bstr& table) {
  Bstr db, owner;
  return syntax->ParseTableName(full_name, db.put(), owner.put(), table.put());
}

// The text of a connection property, or empty when it is missing, empty or
// null, or cannot be read.
Bstr connection_property_text(IWorkspace* workspace, const char16_t* name) {
  ComPtr<IPropertySet> props;
  if (FAILED(workspace->get_ConnectionProperties(props.put())) || !props) return {};
  Variant value;
  if (FAILED(props->GetProperty(Bstr(name), value.put()))) return {};
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return {};
  if (value.vt() != VT_BSTR && FAILED(value.change_type(VT_BSTR))) return {};
  return Bstr(text_of(value->bstrVal));
}

HRESULT open_by_name(IWorkspace* workspace, BSTR name, halvexDatasetType type, void** out) {
  if (!workspace || !name || !out) return E_POINTER;
  *out = nullptr;
  Bstr full;
  HRESULT hr = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace, type, name, full.put());
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return E_FAIL;
  ComPtr<IFeatureWorkspace> fws;
  if (FAILED(query(workspace, fws))) return E_POINTER;
  if (type == halvexDatasetTypeFeatureClass) return fws->OpenFeatureClass(full, reinterpret_cast<IFeatureClass**>(out));
  return fws->OpenTable(full, reinterpret_cast<ITable**>(out));
}

}  // namespace

HRESULT CDRAVUtils::Workspace_FindQualifiedDatasetName(IWorkspace* pWorkspace, halvexDatasetType eDatasetType,
                                                       BSTR bstrName, BSTR* pbstrQualifiedName) {
  if (!pWorkspace || !bstrName || !pbstrQualifiedName) return E_POINTER;

  // First try: the connected user owns the dataset.
  Bstr connected_db;
  ComPtr<IDatabaseConnectionInfo> info;
  ComPtr<ISQLSyntax> syntax;
  ComPtr<IWorkspace2> names;
  if (SUCCEEDED(query(pWorkspace, info))) {
    Bstr user;
    HRESULT hr = info->get_ConnectedDatabase(connected_db.put());
    if (FAILED(hr)) return hr;
    hr = info->get_ConnectedUser(user.put());
    if (FAILED(hr)) return hr;
    if (FAILED(query(pWorkspace, syntax)) || FAILED(query(pWorkspace, names))) return E_POINTER;
    Bstr full;
    hr = syntax->QualifyTableName(connected_db, user, bstrName, full.put());
    if (FAILED(hr)) return hr;
    VARIANT_BOOL exists = VARIANT_FALSE;
    hr = names->get_NameExists(eDatasetType, full, &exists);
    if (FAILED(hr)) return hr;
    if (exists == VARIANT_TRUE) return write_bstr(full.view(), pbstrQualifiedName);
  }

  halvexWorkspaceType kind = halvexWorkspaceTypeFileSystem;
  HRESULT hr = pWorkspace->get_Type(&kind);
  if (FAILED(hr)) return hr;
  if (kind == halvexWorkspaceTypeFileSystem || kind == halvexWorkspaceTypeLocalDatabase)
    return write_bstr(text_of(bstrName), pbstrQualifiedName);
  if (kind != halvexWorkspaceTypeRemoteDatabase) return S_FALSE;

  // Second try: the owners of the workspace's attribute domains, skipping an
  // owner that repeats the one just tried.
  ComPtr<IWorkspaceDomains> domains_of;
  if (FAILED(query(pWorkspace, domains_of))) return E_POINTER;
  ComPtr<IEnumDomain> domains;
  hr = domains_of->get_Domains(domains.put());
  if (FAILED(hr)) return hr;
  if (!domains) return S_FALSE;
  if (!syntax && FAILED(query(pWorkspace, syntax))) return E_POINTER;
  if (!names && FAILED(query(pWorkspace, names))) return E_POINTER;

  Bstr table;
  bool parsed = false;
  std::u16string previous_owner;
  bool tried = false;
  for (;;) {
    ComPtr<IDomain> domain;
    hr = domains->Next(domain.put());
    if (FAILED(hr)) return hr;
    if (!domain) return S_FALSE;
    Bstr owner;
    if (FAILED(domain->get_Owner(owner.put()))) return S_FALSE;
    if (tried && owner.view() == previous_owner) continue;
    if (!parsed) {
      hr = table_part(syntax.get(), bstrName, table);
      if (FAILED(hr)) return hr;
      parsed = true;
    }
    Bstr full;
    hr = syntax->QualifyTableName(connected_db, owner, table, full.put());
    if (FAILED(hr)) return hr;
    VARIANT_BOOL exists = VARIANT_FALSE;
    hr = names->get_NameExists(eDatasetType, full, &exists);
    if (FAILED(hr)) return hr;
    if (exists == VARIANT_TRUE) return write_bstr(full.view(), pbstrQualifiedName);
    previous_owner = owner.str();
    tried = true;
  }
}

HRESULT CDRAVUtils::Workspace_OpenTable(IWorkspace* pWorkspace, BSTR bstrTableName, ITable** ppTable) {
  return open_by_name(pWorkspace, bstrTableName, halvexDatasetTypeTable, reinterpret_cast<void**>(ppTable));
}

HRESULT CDRAVUtils::Workspace_OpenFeatureClass(IWorkspace* pWorkspace, BSTR bstrFeatureClassName,
                                               IFeatureClass** ppFeatureClass) {
  return open_by_name(pWorkspace, bstrFeatureClassName, halvexDatasetTypeFeatureClass,
                      reinterpret_cast<void**>(ppFeatureClass));
}

HRESULT CDRAVUtils::Workspace_GetQualifiedName(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner,
                                               BSTR bstrDatabase, BSTR* pbstrQualifiedName) {
  if (!pWorkspace) return report(E_POINTER, u"Null input workspace.");
  if (SysStringLen(bstrTable) == 0) return report(E_INVALIDARG, u"Input table has 0 characters");
  if (!pbstrQualifiedName) return E_POINTER;
  try {
    halvexWorkspaceType kind = halvexWorkspaceTypeFileSystem;
    HRESULT hr = pWorkspace->get_Type(&kind);
    if (FAILED(hr)) return hr;
    if (kind == halvexWorkspaceTypeFileSystem || kind == halvexWorkspaceTypeLocalDatabase)
      return write_bstr(text_of(bstrTable), pbstrQualifiedName);
    if (kind != halvexWorkspaceTypeRemoteDatabase) return S_OK;
    ComPtr<ISQLSyntax> syntax;
    orvane::com::check(query(pWorkspace, syntax));
    Bstr table;
    hr = table_part(syntax.get(), bstrTable, table);
    if (FAILED(hr)) return hr;
    return syntax->QualifyTableName(bstrDatabase, bstrOwner, table, pbstrQualifiedName);
  } catch (const ComError&) {
    return report(E_FAIL, u"Unknown error occured, please check input parameters");
  }
}

HRESULT CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(IWorkspace* pWorkspace, BSTR bstrTable, BSTR bstrOwner,
                                                           BSTR* pbstrQualifiedName) {
  if (!pWorkspace) return report(E_POINTER, u"Null input workspace.");
  if (SysStringLen(bstrTable) == 0) return report(E_INVALIDARG, u"Input table has 0 characters");
  Bstr database(u"");
  halvexWorkspaceType kind = halvexWorkspaceTypeFileSystem;
  if (SUCCEEDED(pWorkspace->get_Type(&kind)) && kind == halvexWorkspaceTypeRemoteDatabase) {
    Bstr text = connection_property_text(pWorkspace, u"DATABASE");
    if (!text.empty()) database = text;
  }
  return Workspace_GetQualifiedName(pWorkspace, bstrTable, bstrOwner, database, pbstrQualifiedName);
}

HRESULT CDRAVUtils::Table_GetName(ITable* pTable, BSTR* pbstrName) {
  if (!pTable || !pbstrName) return S_OK;
  ComPtr<IDataset> dataset;
  if (FAILED(query(pTable, dataset))) return report(E_INVALIDARG, u"ITable failed QI to IDataset.");
  ComPtr<IWorkspace> workspace;
  HRESULT hr = dataset->get_Workspace(workspace.put());
  if (FAILED(hr)) return hr;
  if (!workspace) return report(E_INVALIDARG, u"IWorkspace retrieved from IDataset is NULL.");
  ComPtr<ISQLSyntax> syntax;
  if (FAILED(query(workspace.get(), syntax))) return report(E_INVALIDARG, u"IWorkspace failed to QI to ISQLSyntax");
  Bstr name;
  hr = dataset->get_Name(name.put());
  if (FAILED(hr)) return hr;
  if (name.empty()) return report(E_INVALIDARG, u"The length of the table name that was returned is 0");
  Bstr db, owner;
  return syntax->ParseTableName(name, db.put(), owner.put(), pbstrName);
}

HRESULT CDRAVUtils::Table_GetOwner(ITable* pTable, BSTR* pbstrOwner) {
  if (!pTable) return S_OK;
  if (!pbstrOwner) return E_POINTER;
  ComPtr<IDataset> dataset;
  if (FAILED(query(pTable, dataset))) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  dataset->get_Workspace(workspace.put());
  ComPtr<ISQLSyntax> syntax;
  if (FAILED(query(workspace.get(), syntax))) return E_POINTER;
  Bstr name, db, owner, table;
  dataset->get_Name(name.put());
  syntax->ParseTableName(name, db.put(), owner.put(), table.put());
  *pbstrOwner = owner.detach();
  return S_OK;
}

HRESULT CDRAVUtils::Table_GetDatabase(ITable* pTable, BSTR* pbstrDatabase) {
  if (!pTable) return S_OK;
  if (!pbstrDatabase) return E_POINTER;
  ComPtr<IDataset> dataset;
  if (FAILED(query(pTable, dataset))) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  dataset->get_Workspace(workspace.put());
  ComPtr<IDatabaseConnectionInfo> info;
  if (SUCCEEDED(query(workspace.get(), info))) {
    Bstr database;
    if (SUCCEEDED(info->get_ConnectedDatabase(database.put()))) *pbstrDatabase = database.detach();
  }
  return S_OK;
}

HRESULT CDRAVUtils::Table_GetQualifiedName(ITable* pTable, BSTR* pbstrQualifiedName) {
  if (!pTable) return report(E_INVALIDARG, u"The table pointer has not been initialized.");
  if (!pbstrQualifiedName) return report(E_INVALIDARG, u"The name pointer does not point to a BSTR.");
  SysFreeString(*pbstrQualifiedName);
  *pbstrQualifiedName = nullptr;
  ComPtr<IDataset> dataset;
  HRESULT hr = query(pTable, dataset);
  if (FAILED(hr)) return hr;
  return dataset->get_Name(pbstrQualifiedName);
}

HRESULT CDRAVUtils::Table_GetModelName(ITable* pTable, BSTR* pbstrModelName) {
  if (!pTable) return report(E_INVALIDARG, u"The table pointer has not been initialized.");
  if (!pbstrModelName) return report(E_INVALIDARG, u"The model name pointer does not point to a BSTR.");
  SysFreeString(*pbstrModelName);
  *pbstrModelName = nullptr;
  ComPtr<IModelInfo> model;
  HRESULT hr = query(pTable, model);
  if (FAILED(hr)) return hr;
  return model->get_ModelName(pbstrModelName);
}

HRESULT CDRAVUtils::DatasetName_GetUnqualifiedName(IDatasetName* pDatasetName, BSTR* pbstrName) {
  if (!pDatasetName) return report(E_INVALIDARG, u"The ipDatasetname has not been initialized.");
  if (!pbstrName) return E_POINTER;
  ComPtr<IWorkspaceName> workspace_name;
  HRESULT hr = pDatasetName->get_WorkspaceName(workspace_name.put());
  if (FAILED(hr)) return hr;
  ComPtr<IName> name_object;
  if (FAILED(query(workspace_name.get(), name_object)))
    return report(E_FAIL, u"Unable to get Workspace Name from ipDatasetName");
  ComPtr<IUnknown> workspace;
  hr = name_object->Open(workspace.put());
  if (FAILED(hr)) return hr;
  ComPtr<ISQLSyntax> syntax;
  if (FAILED(query(workspace.get(), syntax))) return report(E_FAIL, u"Unable to QI to ISQLSyntax ");
  Bstr name;
  hr = pDatasetName->get_Name(name.put());
  if (FAILED(hr)) return hr;
  if (name.empty()) {
    *pbstrName = nullptr;
    return S_OK;
  }
  Bstr table;
  hr = table_part(syntax.get(), name, table);
  if (FAILED(hr)) return hr;
  *pbstrName = table.detach();
  return S_OK;
}

HRESULT CDRAVUtils::EnumDatasetNames_GetCount(IEnumDatasetName* pEnumDatasetName, LONG* plCount) {
  if (!pEnumDatasetName) return report(E_INVALIDARG, u"The ipDatasetNames has not been initialized.");
  if (!plCount) return E_POINTER;
  HRESULT hr = pEnumDatasetName->Reset();
  if (FAILED(hr)) return hr;
  LONG count = 0;
  for (;;) {
    ComPtr<IDatasetName> name;
    hr = pEnumDatasetName->Next(name.put());
    if (FAILED(hr)) return hr;
    if (!name) break;
    ++count;
  }
  *plCount = count;
  return S_OK;
}

HRESULT CDRAVUtils::EnumDatasetName_FindDatasetsWithName(IEnumDatasetName* pEnumDatasetName, BSTR bstrName,
                                                         IEnumDatasetName** ppEnumDatasetName) {
  if (!ppEnumDatasetName)
    return report(E_INVALIDARG,
                  u"The return object pDatasetNames is null. (Does not point to a raw interface pointer)");
  *ppEnumDatasetName = nullptr;
  if (!pEnumDatasetName) return report(E_INVALIDARG, u"The ipDatasetnames has not been initialized.");
  if (!bstrName) return report(E_INVALIDARG, u"The name has not been initialized.");

  ComPtr<IEditEnumDatasetName> found;
  HRESULT hr = CoCreateInstance(CLSID_EnumDatasetName, nullptr, CLSCTX_ALL, IID_IEditEnumDatasetName, found.put_void());
  if (FAILED(hr)) return hr;
  if (!found) return report(E_INVALIDARG, kUnexpectedError);
  hr = pEnumDatasetName->Reset();
  if (FAILED(hr)) return hr;
  for (;;) {
    ComPtr<IDatasetName> name;
    hr = pEnumDatasetName->Next(name.put());
    if (FAILED(hr)) return hr;
    if (!name) break;
    // A name whose unqualified form cannot be taken is simply no match.
    Bstr unqualified;
    const HRESULT named = DatasetName_GetUnqualifiedName(name.get(), unqualified.put());
    if (FAILED(named)) SetErrorInfo(0, nullptr);  // not this call's failure
    if (SUCCEEDED(named) && !unqualified.empty() && unqualified.view() == text_of(bstrName)) {
      hr = found->AddName(name.get());
      if (FAILED(hr)) return hr;
    }
    ComPtr<IEnumDatasetName> subsets;
    if (SUCCEEDED(name->get_SubsetNames(subsets.put())) && subsets) {
      hr = found->AddNames(subsets.get());
      if (FAILED(hr)) return hr;
    }
  }
  ComPtr<IEnumDatasetName> result;
  if (FAILED(query(found.get(), result))) return report(E_INVALIDARG, kUnexpectedError);
  found->Reset();
  *ppEnumDatasetName = result.detach();
  return S_OK;
}
