// What the workspace factories over plain folders share (shapefiles,
// rasters): a folder is the workspace, its connection property "DATABASE"
// is the folder's path, and the factory opens any folder that exists.
// Part of the build tree only; not installed.
//
//   class Factory final : public com::ComObject<Factory, FolderWorkspaceFactory<Factory>> {
//     static HRESULT open_folder(const std::string& folder, IWorkspace** out);
//     HRESULT Create(...) override;
//     static constexpr const char* source = "...";   // error-information source
//   };
#pragma once

#include <filesystem>
#include <string>

#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/memory_relationship.h"
#include "orvane/system/factory.h"

namespace orvane::geodatabase {

// Connection properties {"DATABASE": folder}.
inline HRESULT folder_connection_properties(const std::string& folder, IPropertySet** props) {
  if (!props) return E_POINTER;
  *props = nullptr;
  com::ComPtr<IPropertySet> p;
  if (HRESULT hr = system::create_property_set(p.put()); FAILED(hr)) return hr;
  p->SetProperty(com::Bstr(u"DATABASE"), *com::Variant(com::Bstr(folder)).get());
  *props = p.detach();
  return S_OK;
}

template <typename Derived>
struct FolderWorkspaceFactory : IWorkspaceFactory {
  using base_type = IWorkspaceFactory::base_type;
  static constexpr IID iid = IWorkspaceFactory::iid;

  HRESULT GetWorkspaceName(BSTR, BSTR, IWorkspaceName** name) override {
    if (name) *name = nullptr;
    return com::report_error(E_NOTIMPL, "Workspace names of folders are not offered", Derived::source);
  }
  HRESULT IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) override {
    if (!isWorkspace) return E_POINTER;
    std::error_code ec;
    *isWorkspace = std::filesystem::is_directory(com::to_utf8(com::bstr_view(fileName)), ec) ? VARIANT_TRUE
                                                                                             : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Open(IPropertySet* props, OLE_HANDLE hWnd, IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    if (!props) return com::report_error(E_INVALIDARG, "No connection properties", Derived::source);
    com::Variant db;
    props->GetProperty(com::Bstr(u"DATABASE"), db.put());
    if (db.vt() != VT_BSTR)
      return com::report_error(E_INVALIDARG, "The connection properties name no DATABASE folder", Derived::source);
    return OpenFromFile(db->bstrVal, hWnd, workspace);
  }
  HRESULT OpenFromFile(BSTR fileName, OLE_HANDLE, IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    const std::string folder = com::to_utf8(com::bstr_view(fileName));
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
      return com::report_error(ORV_E_WORKSPACE_NOT_FOUND, "\"" + folder + "\" is not a folder", Derived::source);
    return Derived::open_folder(folder, workspace);
  }
  HRESULT get_WorkspaceType(halvexWorkspaceType* type) override {
    if (!type) return E_POINTER;
    *type = halvexWorkspaceTypeFileSystem;
    return S_OK;
  }

 protected:
  ~FolderWorkspaceFactory() = default;
};

}  // namespace orvane::geodatabase
