// What the backend-neutral objects (names, fields, domains, filters, the
// class table) need of the workspaces behind them. The local kinds, the
// SQLite (GeoPackage) files, define these in sqlite/; a server backend
// beside it answers the same calls for its own workspaces.
//
// All of them throw (fail) on error, as the code that calls them does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvane/com/ptr.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace orvane::geodatabase::detail {

// The kind a path names: a folder or a ".gdb" name is a file geodatabase.
LocalKind kind_of_path(const std::u16string& path);
// The workspace at a path, on the connection shared for that path.
com::ComPtr<IWorkspace> open_workspace(LocalKind kind, const std::u16string& path);
// The workspace factory class of a kind, asked for riid.
HRESULT create_workspace_factory_object(LocalKind kind, REFIID riid, void** ppv);

// A table or feature class of the workspace at a path, opened by name.
com::ComPtr<IUnknown> open_dataset(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                                   bool feature_class);
// What the current user may do with a table, and the grants kept for it.
LONG dataset_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name);
void grant_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                      std::u16string_view grantee, LONG privileges, bool with_grant);
void revoke_privileges(LocalKind kind, const std::u16string& workspace_path, const std::u16string& name,
                       std::u16string_view grantee, LONG privileges);

// The time the tests froze the server clock at (set_server_clock), or
// nothing when the clock runs: every kind of workspace answers it then.
std::optional<DATE> frozen_server_clock();

// The workspace factory of the remote kind (postgres/), asked for riid.
HRESULT create_remote_workspace_factory_object(REFIID riid, void** ppv);

// The stored domain of that name in a workspace handed out by a backend
// (null when it has none).
com::ComPtr<IDomain> workspace_domain(IWorkspace* workspace, std::u16string_view name);

}  // namespace orvane::geodatabase::detail
