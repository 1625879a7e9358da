// A product library environment of its own on a workspace, for the
// upgrades that must reach the library's managers while the library that
// runs them is not yet connected: a new engine extension's product
// library, initialised with the workspace's connected user as owner. It is
// never saved (the user's persisted library stays as it was); the caller
// shuts it down when done.
#pragma once

#include <functional>

#include <Ondrel/library.h>
#include <orvane/com/ptr.h>

namespace drav::filestore {

HRESULT OpenProductLibraryEnvironment(IWorkspace* workspace, IProductEnvironment** environment);

// The library's file-version manager ("PLEnvironment"'s); E_POINTER when
// the environment has none.
HRESULT library_file_version_manager(IProductEnvironment* environment,
                                     orvane::com::ComPtr<ICKBFileVersionManager>& versions);

// Tests without a registered engine give the environment to use.
using EnvironmentOpener = std::function<HRESULT(IWorkspace*, IProductEnvironment**)>;
void set_environment_opener_for_testing(EnvironmentOpener opener);

}  // namespace drav::filestore
