// Schema compare and upgrade helpers shared by the product environments and
// their domain environments: the environment's own version record, the
// schema documents of the install folder and the grants of imported tables.
#pragma once

#include <string>

#include <Ondrel/shared.h>
#include <orvane/com/ptr.h>

namespace drav::environments {

// Compares the version record of the environment `own` (its CLSID) in the
// registry with `current`. count is 1 for a missing record, a null record
// or a legacy text ("92.640.2.0", "92.640.3.0"), else 0.
HRESULT CompareOwnVersion(REFCLSID own, IProductEnvironment* environment, ICDBToolVersionManager* registry, UINT* count,
                          cdbVOCompare* compare);
// Writes the environment's record with the product environment's version.
HRESULT RecordEnvironmentVersion(REFCLSID own, IProductEnvironment* environment, ICDBToolVersionManager* registry);

// <install folder><folder><name>_GX.xml, joined as they are; E_INVALIDARG
// for an empty name. Backslashes of the parts are read as separators.
HRESULT GetSchemaDocumentPath(const std::u16string& folder, const std::u16string& name, std::u16string& path);
// Imports a schema document into the workspace and grants what it created
// (tables opened through `environment`). A document that is not installed
// is reported as S_FALSE: nothing was imported.
HRESULT ImportSchemaDocument(const std::u16string& path, IWorkspace* workspace, VARIANT_BOOL schema_only,
                             IProductEnvironment* environment);
// Grants every listed table to the role "CKB_USERS": select on
// PCAT_PERMISSION, select, update, insert and delete on the others. A
// database without that role gets no grants, and a warning message box
// (kNoTeamRoleWarning) says so; the import itself stands.
HRESULT GrantImportedTables(IBSTRArray* names, IProductEnvironment* environment);
inline constexpr char16_t kNoTeamRoleWarning[] =
    u"The database has no role \"CKB_USERS\": the imported tables are not granted to it, and other users cannot "
    u"use them. Create the role, then grant the tables to it.";

inline constexpr char16_t kSchemaFolder[] = u"Framework\\Schema\\Workspace";

}  // namespace drav::environments
