// The shapefile backend of the geodatabase interfaces: a workspace is a
// folder, each feature class one shapefile in it (name.shp with its .shx,
// .dbf and .prj), read and written through OGR's shapefile driver.
//
// What differs from the local geodatabases:
//   - the object ID is the record number "FID" (from 0), the shape field is
//     "Shape"; attribute field names are at most 10 characters;
//   - a where clause is evaluated by OGR's own attribute filter (its SQL
//     dialect, evaluated in memory; no database runs it); one it cannot read
//     fails the search with ORV_E_WHERE_CLAUSE;
//   - edits are written at once: an edit session and its operations are
//     kept as state only, and StopEditing(FALSE) cannot take written
//     changes back (it returns ORV_E_NOT_SUPPORTED when there were any);
//   - tables without shapes (dBase files), feature datasets, domains,
//     subtypes and selections are not offered (E_NOTIMPL / E_NOINTERFACE).
// Dataset names are file names: a name with a path separator, a ".." or
// nothing at all is refused with ORV_E_INVALID_NAME.
//
// Threading: apartment model; one cursor at a time per feature class object
// (a cursor sets the class's filter and reading position).
#pragma once

#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/shapefile/idl/coclasses.h"

namespace orvane::geodatabase::shapefile {

HRESULT create_workspace_factory(IWorkspaceFactory** factory);

}  // namespace orvane::geodatabase::shapefile
