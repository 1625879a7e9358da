// Local workspaces for tests.
#include "drav/testing/local_workspace.h"

#include <gtest/gtest.h>

namespace drav::testing {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Turns a failed HRESULT into a non-fatal gtest failure holding the step's name and the code in
// hex, so a helper can return null and leave it to the test to check the pointer. Success codes
// other than S_OK, such as S_FALSE, pass as well.
bool succeeded(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  ADD_FAILURE() << what << " failed with 0x" << std::hex << static_cast<unsigned>(hr);
  return false;
}

ComPtr<IWorkspaceFactory> factory_of(orvane::geodatabase::LocalKind kind) {
  ComPtr<IWorkspaceFactory> factory;
  if (!succeeded(orvane::geodatabase::create_workspace_factory(kind, factory.put()), "making the workspace factory"))
    return nullptr;
  return factory;
}

}  // namespace

ComPtr<IWorkspace> make_local_workspace(const std::string& folder, const std::string& name,
                                        orvane::geodatabase::LocalKind kind) {
  ComPtr<IWorkspaceFactory> factory = factory_of(kind);
  if (!factory) return nullptr;
  ComPtr<IWorkspaceName> workspace_name;
  // Both name strings are temporaries, so their BSTRs live until this whole call has ended and no
  // longer.
  if (!succeeded(factory->Create(Bstr(folder), Bstr(name), nullptr, 0, workspace_name.put()), "creating the workspace"))
    return nullptr;
  Bstr path;
  // The path comes from the name object that Create filled in, not from joining folder and name
  // here, so the open below uses what the factory reports.
  workspace_name->get_PathName(path.put());
  ComPtr<IWorkspace> workspace;
  if (!succeeded(factory->OpenFromFile(path.get(), 0, workspace.put()), "opening the new workspace")) return nullptr;
  return workspace;
}

ComPtr<IWorkspace> open_local_workspace(const std::u16string& path, orvane::geodatabase::LocalKind kind) {
  ComPtr<IWorkspaceFactory> factory = factory_of(kind);
  if (!factory) return nullptr;
  ComPtr<IWorkspace> workspace;
  if (!succeeded(factory->OpenFromFile(Bstr(path).get(), 0, workspace.put()), "opening the workspace")) return nullptr;
  return workspace;
}

}  // namespace drav::testing
