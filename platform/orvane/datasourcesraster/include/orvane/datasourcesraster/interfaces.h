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

#include "orvane/geodatabase/interfaces.h"

struct IRasterDataset;

// Rasters of a folder. OpenRasterDataset of a missing file is
// ORV_E_DATASET_NOT_FOUND.
#define ORVANE_DECLARED_IRasterWorkspace
struct IRasterWorkspace : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("97E89530-B4A1-5D29-95A7-32D08D1C0620");
  virtual HRESULT OpenRasterDataset(BSTR name, IRasterDataset** dataset) = 0;

 protected:
  ~IRasterWorkspace() = default;
};

// A raster file: its format (the GDAL driver's short name, "GTiff") and
// path. The object also answers IRasterProps, IGeoDataset and IDataset.
#define ORVANE_DECLARED_IRasterDataset
struct IRasterDataset : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("EDDB1804-BB37-52FF-8D5F-BB9AABE16D4B");
  virtual HRESULT get_Format(BSTR* format) = 0;
  virtual HRESULT get_CompleteName(BSTR* path) = 0;
  virtual HRESULT get_BandCount(LONG* count) = 0;
  // The value of band 1 at a cell (column and row from the upper left);
  // S_FALSE and the no-data value for a cell without a value; E_INVALIDARG
  // outside the raster.
  virtual HRESULT GetCellValue(LONG column, LONG row, double* value) = 0;

 protected:
  ~IRasterDataset() = default;
};

// Size and placement of a raster: cells across and down, the cell size in
// x and y, the extent, and the no-data value of band 1 (VT_EMPTY when it
// has none).
#define ORVANE_DECLARED_IRasterProps
struct IRasterProps : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B56E1496-F79F-5BFA-AA0D-C07D74CE39A3");
  virtual HRESULT get_Width(LONG* width) = 0;
  virtual HRESULT get_Height(LONG* height) = 0;
  virtual HRESULT GetCellSize(double* x, double* y) = 0;
  virtual HRESULT get_Extent(IEnvelope** extent) = 0;
  virtual HRESULT get_NoDataValue(VARIANT* value) = 0;

 protected:
  ~IRasterProps() = default;
};

inline constexpr CLSID CLSID_RasterWorkspaceFactory = make_guid("736C0B98-0352-50C2-B5D2-9ED13015ED0E");

namespace orvane::datasourcesraster {
// The raster workspace factory (IWorkspaceFactory over folders).
HRESULT create_raster_workspace_factory(IWorkspaceFactory** factory);
// A raster file opened directly, by its path.
HRESULT open_raster_dataset(std::u16string_view path, IRasterDataset** dataset);
}  // namespace orvane::datasourcesraster

// A program that sees these declarations also loads the library that serves
// the class (see orvane/system/interfaces.h for why).
[[gnu::used]] inline HRESULT (*const orvane_raster_library_anchor)(IWorkspaceFactory**) =
    &orvane::datasourcesraster::create_raster_workspace_factory;
