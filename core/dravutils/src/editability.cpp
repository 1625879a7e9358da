// Editability, edit sessions and versions: whether a table can be edited by
// this connection, dataset privileges, the edit state of a workspace and its
// version, stopping a versioned edit session whose version others moved on,
// the connected user, versioned topologies, high precision, and the
// connection to the local SQL Server Express instance with its port
// fallback.
#include <string>

#include <orvane/os/locale.h>
#include <orvane/system/interfaces.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using namespace drav::core::dravutils;

namespace {

// A version redefined by another session while this one edited.
constexpr HRESULT kVersionRedefined = DRAV_HR(0x80041105);
// The SQL Server Express instance did not answer at its default address.
constexpr HRESULT kServerNotReachedAtDefault = DRAV_HR(0x80042502);
constexpr LONG kDefaultExpressPort = 2301;
constexpr LONG kAllPrivileges = 15;

}  // namespace

HRESULT CDRAVUtils::Table_IsEditable(ITable* ipTable, VARIANT_BOOL* bIsEditable) {
  if (!ipTable) return report(E_INVALIDARG, u"The input table pointer has not been initialized.");
  if (!bIsEditable) return E_POINTER;
  VARIANT_BOOL answer = VARIANT_FALSE;
  auto dataset = as<IDataset>(ipTable);
  if (!dataset) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  HRESULT hr = dataset->get_Workspace(workspace.put());
  if (FAILED(hr)) return hr;
  if (!workspace) return E_POINTER;
  halvexWorkspaceType kind{};
  hr = workspace->get_Type(&kind);
  if (FAILED(hr)) return hr;

  bool ask_dataset = false;
  if (kind == halvexWorkspaceTypeRemoteDatabase) {
    ComPtr<IName> full_name;
    hr = dataset->get_FullName(full_name.put());
    if (FAILED(hr)) return hr;
    auto privilege = as<ISQLPrivilege>(full_name.get());
    if (!privilege) return E_POINTER;
    LONG privileges = -1;
    hr = privilege->get_SQLPrivileges(&privileges);
    if (FAILED(hr)) return hr;
    answer = privileges >= kAllPrivileges ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (kind == halvexWorkspaceTypeLocalDatabase) {
    Bstr path;
    hr = workspace->get_PathName(path.put());
    if (FAILED(hr)) return hr;
    VARIANT_BOOL read_only = VARIANT_TRUE;
    hr = CDRAVUtils::File_IsReadOnly(path, &read_only);
    if (FAILED(hr)) return hr;
    ask_dataset = read_only != VARIANT_TRUE;
  } else if (kind == halvexWorkspaceTypeFileSystem) {
    ask_dataset = true;
  }
  if (ask_dataset) {
    auto edit = as<IDatasetEdit>(ipTable);
    if (!edit) return E_POINTER;
    hr = edit->IsEditable(&answer);
    if (FAILED(hr)) return hr;
    answer = answer == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  }
  *bIsEditable = answer;
  return S_OK;
}

HRESULT CDRAVUtils::DatasetName_CheckPrivileges(IName* ipName, LONG lPrivilegesChecked, VARIANT_BOOL* bHasPriviliges) {
  if (!ipName) return report(E_INVALIDARG, u"The ipName pointer has not been initialized.");
  if (!bHasPriviliges) return E_POINTER;
  *bHasPriviliges = VARIANT_FALSE;
  auto privilege = as<ISQLPrivilege>(ipName);
  if (!privilege) return S_OK;
  LONG granted = 0;
  privilege->get_SQLPrivileges(&granted);
  if (lPrivilegesChecked >= 1 && lPrivilegesChecked <= kAllPrivileges &&
      (granted & lPrivilegesChecked) == lPrivilegesChecked)
    *bHasPriviliges = VARIANT_TRUE;
  return S_OK;
}

HRESULT CDRAVUtils::Workspace_IsEditing(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal) {
  if (!pWorkspace) return report(E_INVALIDARG, u"Input workspace is invalid");
  if (!bRetVal) return E_POINTER;
  auto edit = as<IWorkspaceEdit>(pWorkspace);
  if (!edit) return E_POINTER;
  return edit->IsBeingEdited(bRetVal);
}

HRESULT CDRAVUtils::Workspace_IsEditingDefault(IWorkspace* pWorkspace, VARIANT_BOOL* bRetVal) {
  if (!pWorkspace) return report(E_INVALIDARG, u"Input workspace is invalid");
  if (!bRetVal) return E_POINTER;
  *bRetVal = VARIANT_FALSE;
  auto version = as<IVersion>(pWorkspace);
  if (!version) return S_OK;
  auto versioned = as<IVersionedWorkspace>(pWorkspace);
  if (!versioned) return E_POINTER;
  ComPtr<IVersion> default_version;
  HRESULT hr = versioned->get_DefaultVersion(default_version.put());
  if (FAILED(hr)) return hr;
  if (!default_version) return E_POINTER;
  Bstr default_name, name;
  hr = default_version->get_VersionName(default_name.put());
  if (FAILED(hr)) return hr;
  hr = version->get_VersionName(name.put());
  if (FAILED(hr)) return hr;
  *bRetVal = default_name.view() == name.view() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDRAVUtils::Workspace_StopEditingVersioned(IWorkspaceEdit* ipEditWorkspace) {
  if (!ipEditWorkspace) return E_POINTER;
  const HRESULT saved = ipEditWorkspace->StopEditing(VARIANT_TRUE);
  if (SUCCEEDED(saved)) return S_OK;

  if (saved == kVersionRedefined) {
    if (auto version = as<IVersion>(ipEditWorkspace)) {
      // Reconcile the version against itself, taking in what the other
      // session posted, and save once more.
      Bstr name;
      HRESULT hr = version->get_VersionName(name.put());
      if (FAILED(hr)) return hr;
      auto version_edit = as<IVersionEdit>(ipEditWorkspace);
      if (!version_edit) return E_POINTER;
      VARIANT_BOOL conflicts = VARIANT_FALSE;
      hr = version_edit->Reconcile(name, &conflicts);
      if (FAILED(hr)) return hr;
      return ipEditWorkspace->StopEditing(VARIANT_TRUE);
    }
  }
  // The save failed: the edits are discarded to end the session, and the
  // caller is told that they were not saved.
  const HRESULT discarded = ipEditWorkspace->StopEditing(VARIANT_FALSE);
  if (FAILED(discarded))
    return report(saved, u"The edits could not be saved, and the edit session could not be stopped.");
  return report(saved, u"The edits could not be saved and have been discarded.");
}

HRESULT CDRAVUtils::Workspace_IsConnectedAsUser(IWorkspace* ipWorkspace, BSTR sUser, VARIANT_BOOL* bIsConnected) {
  if (!sUser) return report(E_INVALIDARG, u"Input string is invalid");
  if (!ipWorkspace)
    return report(E_POINTER, u"The return object (ipWorkspace) is null. (Does not point to a raw interface pointer)");
  if (!bIsConnected) return E_POINTER;
  *bIsConnected = VARIANT_FALSE;
  halvexWorkspaceType kind{};
  HRESULT hr = ipWorkspace->get_Type(&kind);
  if (FAILED(hr)) return hr;
  if (kind != halvexWorkspaceTypeRemoteDatabase) return S_OK;
  ComPtr<IPropertySet> props;
  hr = ipWorkspace->get_ConnectionProperties(props.put());
  if (FAILED(hr)) return hr;
  if (!props) return E_POINTER;
  Variant user;
  hr = props->GetProperty(Bstr(u"USER"), user.put());
  if (FAILED(hr)) return hr;
  if (user.vt() == VT_EMPTY || user.vt() == VT_NULL) return S_OK;
  hr = user.change_type(VT_BSTR);
  if (FAILED(hr)) return hr;
  // Only the stored name is upper-cased: a user given in lower case never matches.
  if (orvane::os::to_upper(text_of(user->bstrVal)) == text_of(sUser)) *bIsConnected = VARIANT_TRUE;
  return S_OK;
}

HRESULT CDRAVUtils::Dataset_HasVersionedTopology(IDataset* ipDataset, VARIANT_BOOL* bHasVersionedTopology) {
  if (!bHasVersionedTopology) return E_POINTER;
  *bHasVersionedTopology = VARIANT_FALSE;
  if (!ipDataset) return E_POINTER;
  auto container = as<ITopologyContainer>(ipDataset);
  if (!container) return S_OK;
  LONG count = -1;
  container->get_TopologyCount(&count);
  if (count < 1) {
    *bHasVersionedTopology = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ITopology> topology;
    hr = container->get_Topology(i, topology.put());
    if (FAILED(hr)) return hr;
    ComPtr<IWorkspace> workspace;
    hr = ipDataset->get_Workspace(workspace.put());
    if (FAILED(hr)) return hr;
    if (!workspace) return E_POINTER;
    halvexWorkspaceType kind{};
    hr = workspace->get_Type(&kind);
    if (FAILED(hr)) return hr;
    if (kind != halvexWorkspaceTypeRemoteDatabase) continue;
    if (auto version = as<IVersion>(workspace.get())) version->RefreshVersion();
    auto versioned = as<IVersionedObject>(topology.get());
    if (!versioned) return S_OK;
    VARIANT_BOOL registered = VARIANT_FALSE;
    versioned->get_IsRegisteredAsVersioned(&registered);
    if (registered != VARIANT_TRUE) return S_OK;
  }
  *bHasVersionedTopology = VARIANT_TRUE;
  return hr;
}

HRESULT CDRAVUtils::Workspace_SupportsHighPrecision(IWorkspace* ipWorkspace, VARIANT_BOOL* bSupportsHighPrecision) {
  if (!ipWorkspace) return report(E_POINTER, u"Null Workspace");
  if (!bSupportsHighPrecision) return report(E_INVALIDARG, u"The return object (bSupportsHighPrecision) is null.");
  *bSupportsHighPrecision = VARIANT_FALSE;
  halvexWorkspaceType kind{};
  HRESULT hr = ipWorkspace->get_Type(&kind);
  if (FAILED(hr)) return hr;
  if (kind == halvexWorkspaceTypeFileSystem) return S_OK;
  auto release = as<IGeodatabaseRelease>(ipWorkspace);
  if (!release) return S_OK;
  LONG major = 0, minor = 0;
  release->get_MajorVersion(&major);
  release->get_MinorVersion(&minor);
  if (major > 2 || (major == 2 && minor >= 2)) *bSupportsHighPrecision = VARIANT_TRUE;
  return S_OK;
}

HRESULT CDRAVUtils::Dataset_IsHighPrecision(IDataset* ipDataset, VARIANT_BOOL* bIsHighPrecision) {
  if (!ipDataset) return report(E_POINTER, u"Null Dataset");
  if (!bIsHighPrecision) return report(E_INVALIDARG, u"The return object (bIsHighPrecision) is null.");
  *bIsHighPrecision = VARIANT_FALSE;
  auto geo = as<IGeoDataset>(ipDataset);
  if (!geo) return S_OK;
  ComPtr<ISpatialReference> sr;
  HRESULT hr = geo->get_SpatialReference(sr.put());
  if (FAILED(hr)) return hr;
  auto precision = as<IControlPrecision2>(sr.get());
  if (!precision) return S_OK;
  VARIANT_BOOL high = VARIANT_FALSE;
  hr = precision->get_IsHighPrecision(&high);
  if (FAILED(hr)) return hr;
  *bIsHighPrecision = high == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(BSTR sWorkstation, IDataServerManager** ipDSM) {
  if (!ipDSM) return E_POINTER;
  *ipDSM = nullptr;
  ComPtr<IDataServerManager> dsm;
  HRESULT hr = CoCreateInstance(CLSID_DataServerManager, nullptr, CLSCTX_ALL, IID_IDataServerManager, dsm.put_void());
  if (FAILED(hr)) return hr;
  if (!dsm) return E_POINTER;

  const std::u16string server = std::u16string(text_of(sWorkstation)) + u"\\sqlexpress";
  hr = dsm->put_ServerName(Bstr(server));
  if (FAILED(hr)) return hr;
  hr = dsm->Connect();
  if (SUCCEEDED(hr)) {
    *ipDSM = dsm.detach();
    return S_OK;
  }
  if (hr != kServerNotReachedAtDefault) return hr;

  // The instance does not listen on its default address: connect on the
  // port kept in the settings, storing the usual port the first time.
  ComPtr<IPropertyManager> settings;
  hr = CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_ALL, IID_IPropertyManager, settings.put_void());
  if (FAILED(hr)) return hr;
  if (!settings) return E_POINTER;
  const Bstr folder(u"DRAV FRAMEWORK"), property(u"SQL EXPRESS SERVER PORT");
  VARIANT_BOOL exists = VARIANT_FALSE;
  hr = settings->DoesPropertyExist(folder, property, &exists);
  if (FAILED(hr)) return hr;
  LONG port = kDefaultExpressPort;
  if (exists == VARIANT_TRUE) {
    hr = settings->GetLongProperty(folder, property, &port);
    if (FAILED(hr)) return hr;
  } else {
    hr = settings->SetLongProperty(folder, property, kDefaultExpressPort);
    if (FAILED(hr)) return hr;
  }
  const std::string digits = std::to_string(port);
  hr = dsm->put_ServerName(Bstr(server + u"," + std::u16string(digits.begin(), digits.end())));
  if (FAILED(hr)) return hr;
  hr = dsm->Connect();
  if (FAILED(hr)) return hr;
  *ipDSM = dsm.detach();
  return S_OK;
}
