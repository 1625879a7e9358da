// The catalog environment makes every catalog manager in place, not through
// a class factory; each manager's library defines its maker. A maker hands
// out a new, uninitialised manager (the environment initialises it through
// IComponent::Initialize or one of the IPCat*Init interfaces of admin.h).
#pragma once

#include <Ondrel/catalog.h>

namespace drav::catalog {

// solutions/: solutions and series
HRESULT make_solution_manager(IPCatSolutionManager** out);
HRESULT make_series_manager(IPCatSeriesManager** out);
// classes/: catalog classes
HRESULT make_class_manager(IPCatClassManager** out);
// versions/: class versions, entry types, masking rules
HRESULT make_class_version_manager(IPCatClassVersionManager** out);
HRESULT make_entry_type_manager(IPCatEntryTypeManager** out);
HRESULT make_masking_rule_manager(IMTMaskingRuleManager** out);
// permissions/
HRESULT make_permission_manager(IPCatPermissionManager** out);
// relationships/: model-version, class-version-dataset and entry-file links
HRESULT make_relationship_manager(IPCatRelationshipManager** out);
HRESULT make_class_version_dataset_relationship_manager(IPCatClassVersionDatasetRelationshipManager** out);
HRESULT make_entry_file_relationship_manager(IPCatEntryFileRelationshipManager** out);
// products/: products and instances
HRESULT make_product_manager(IPCatProductManager** out);
HRESULT make_instance_manager(IPCatInstanceManager** out);
// aoi/: areas of interest
HRESULT make_aoi_manager(IPCatAOIManager** out);
// the manager that removes the retired scale-band table on upgrade
HRESULT make_scale_band_manager(IPCatScaleBandManager** out);

}  // namespace drav::catalog
