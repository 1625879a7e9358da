/*
 * Opens the product library environment of a workspace through the framework extension, and
 * fetches the file version manager from such an environment. A process-wide opener, when set,
 * takes the place of the normal route.
 */
#include "drav/filestore/library_environment.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <drav/cdb/library_managers.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::filestore {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {
EnvironmentOpener& opener() {
  static EnvironmentOpener instance;
  return instance;
}
}  // namespace

void set_environment_opener_for_testing(EnvironmentOpener replacement) { opener() = std::move(replacement); }

HRESULT OpenProductLibraryEnvironment(IWorkspace* workspace, IProductEnvironment** environment) {
  if (!environment) return E_POINTER;
  *environment = nullptr;
  if (!workspace) return E_POINTER;
  // Comes after the null checks and the clearing of the result, so a replacement opener can rely
  // on both. Setting an empty opener brings the normal route back.
  if (opener()) return opener()(workspace, environment);
  // Stays empty when the workspace has no IDatabaseConnectionInfo; Initialize then gets the empty
  // owner.
  Bstr owner(u"");
  ComPtr<IDatabaseConnectionInfo> info{ComPtr<IWorkspace>(workspace)};
  if (info)
    if (HRESULT hr = info->get_ConnectedUser(owner.put()); FAILED(hr)) return hr;
  ComPtr<IFrameworkExtension> engine;
  if (HRESULT hr = CoCreateInstance(CLSID_DRAVFrameworkEngineExtension, nullptr, CLSCTX_ALL, IFrameworkExtension::iid,
                                    engine.put_void());
      FAILED(hr))
    return hr;
  ComPtr<IProductLibrary> library;
  if (HRESULT hr = engine->get_ProductLibrary(library.put()); FAILED(hr)) return hr;
  if (!library) return E_POINTER;
  // The library is handed out only once initialized; on failure the ComPtr releases it and the
  // caller's pointer stays null.
  if (HRESULT hr = library->Initialize(owner.get(), workspace); FAILED(hr)) return hr;
  *environment = library.detach();
  return S_OK;
}

HRESULT library_file_version_manager(IProductEnvironment* environment, ComPtr<ICKBFileVersionManager>& versions) {
  return cdb::library_manager(environment, &IPLEnvironment::get_CKBFileVersionManager, versions);
}

}  // namespace drav::filestore
