// The platform's raster datasets on GDAL: a folder of raster files is a
// raster workspace, each GeoTIFF (or other raster GDAL reads) a raster
// dataset with its size, cell size, extent, no-data value and spatial
// reference, and the values of its first band.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h);
// [out] arguments are checked for null and cleared first; failures set
// error information. A dataset name is a file name in the workspace's
// folder ("name.tif", or "name" for "name" or "name.tif"): a name with a
// path separator or "..", or an empty one, is refused with E_INVALIDARG.
#pragma once

#include "orvane/geodatabase/interfaces/workspaces.h"

struct IRasterDataset;

// The interfaces of this header, generated from platform/orvane/datasourcesraster/idl/interfaces.idl.
#include "orvane/datasourcesraster/idl/interfaces.h"
#include "orvane/datasourcesraster/idl/coclasses.h"

namespace orvane::datasourcesraster {
// The raster workspace factory (IWorkspaceFactory over folders).
HRESULT create_raster_workspace_factory(IWorkspaceFactory** factory);
// A raster file opened directly, by its path.
HRESULT open_raster_dataset(std::u16string_view path, IRasterDataset** dataset);
}  // namespace orvane::datasourcesraster
