// Geodatabase access helpers of the utils library: small functions over the
// platform's workspaces, tables and dataset names.
//
// None of them throws (except find_user_table_name, below). Every platform
// call that fails inside one writes one line to the debugger output,
//   >>> Function .\sources\ao_utils::<qualified function name> failed in line <n>
// and the function then gives its empty result: a null pointer, an empty
// text, or an out list left empty (lists are filled privately and handed
// over only when the whole walk succeeded). An object that merely lacks an
// interface gives the empty result without a line; so does a name that
// matches no dataset.
//
// Texts are utils::wide_string. Pointers are borrowed; returned pointers
// belong to the caller. Threading: stateless; the platform objects are used on the
// caller's thread.
#pragma once

#include <vector>

#include "drav/core/wide_string.h"
#include "orvane/com/ptr.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace utils {

using orvane::com::ComPtr;

// The workspace of a table or feature class; null when the object is no
// dataset.
ComPtr<IWorkspace> get_table_workspace(IUnknown* object);
// The dataset's name as the workspace gives it (qualified in databases that
// qualify names).
wide_string get_table_name(ITable* table);
// The table part of the name, parsed with the workspace's SQL syntax; the
// full name when the workspace has none or the table part is empty.
wide_string get_table_short_name(ITable* table);
// The name of the object-ID field; empty for a table without one.
wide_string get_table_oid_field_name(ITable* table);

// Opens a table or feature class by a bare or qualified name; null when the
// name matches no dataset of that type.
ComPtr<ITable> open_table(IWorkspace* workspace, const wide_string& name);
ComPtr<IFeatureClass> open_feature_class(IWorkspace* workspace, const wide_string& name);
// Opens the workspace a name object names: from its path for file-system
// workspaces, from its connection properties for databases.
ComPtr<IWorkspace> open_workspace(IWorkspaceName* name);
// The path of a workspace; for a remote database, its connection file as
// "<folder>.gds\<file>" when it lies in a ".gds" folder, else the file name.
wide_string get_workspace_path(IWorkspace* workspace);
// In a remote database, the full name of the table called `name` (letter
// case ignored) that the connected user owns, else the first one found;
// `name` itself in other workspaces. Unlike the functions above this one
// lets a failure pass to its caller as orvane::com::ComError.
wide_string find_user_table_name(IWorkspace* workspace, const wide_string& name);

// Names of the workspace's tables and feature classes, in enumeration order
// (feature classes inside feature datasets first), by full or by
// unqualified name.
void get_table_names(IWorkspace* workspace, std::vector<wide_string>& names);
void get_table_short_names(IWorkspace* workspace, std::vector<wide_string>& names);
void get_feature_class_names(IWorkspace* workspace, std::vector<wide_string>& names);
void get_feature_class_short_names(IWorkspace* workspace, std::vector<wide_string>& names);
// Names of the text fields of a table, in field order.
void get_table_text_field_names(ITable* table, std::vector<wide_string>& names);

}  // namespace utils
