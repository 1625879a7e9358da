// Forward declarations of the geodatabase library's interfaces and what
// all of them stand on (see orvane/geodatabase/interfaces.h).
#pragma once

#include "orvane/geodatabase/enums.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/system/interfaces.h"

struct IWorkspace;
struct IWorkspaceFactory;
struct IWorkspaceName;
struct IDataset;
struct IDatasetName;
struct IEnumDataset;
struct IEnumDatasetName;
struct IFeatureDataset;
struct ITable;
struct IFeatureClass;
struct IObjectClass;
struct IFields;
struct IField;
struct IGeometryDef;
struct IDomain;
struct IEnumDomain;
struct IRowBuffer;
struct IRow;
struct IFeature;
struct IFeatureBuffer;
struct ICursor;
struct IFeatureCursor;
struct IQueryFilter;
struct IQueryDef;
struct ISelectionSet;
struct IEnumIDs;
struct IEnumSubtype;
struct IVersion;
