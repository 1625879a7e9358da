// Local workspaces for tests: a new personal or file geodatabase in a
// folder of the test's own, opened.
//
//   ComPtr<IWorkspace> ws = drav::testing::make_local_workspace(folder_.dir(), "roads");
//   ASSERT_TRUE(ws);
#pragma once

#include <string>

#include <orvane/com/ptr.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::testing {

// The workspace `name` (".mdb" or ".gdb" added) made in `folder` and
// opened; null, with a failure of the running test, when it cannot be.
orvane::com::ComPtr<IWorkspace> make_local_workspace(
    const std::string& folder, const std::string& name,
    orvane::geodatabase::LocalKind kind = orvane::geodatabase::LocalKind::personal);

// The local workspace at `path` opened again (as another part of a program
// would open it); null, with a failure of the running test, when it cannot be.
orvane::com::ComPtr<IWorkspace> open_local_workspace(
    const std::u16string& path, orvane::geodatabase::LocalKind kind = orvane::geodatabase::LocalKind::personal);

}  // namespace drav::testing
