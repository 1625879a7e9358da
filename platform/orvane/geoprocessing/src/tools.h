// The platform's own tools that the geoprocessor runs by name, on GDAL/OGR:
//
//   CopyFeatures_management    in_features, out_feature_class
//   RasterToPoint_conversion   in_raster, out_point_features, [raster_field]
//                              one point per cell that has a value, with the
//                              fields POINTID and GRID_CODE (the cell value)
//   CreateConstantRaster_sa    out_raster, constant_value, data_type
//                              ("INTEGER" or "FLOAT"), cell_size, extent
//                              ("xmin ymin xmax ymax"); a GeoTIFF in the
//                              output coordinate system of the environment
//   AddField_management        in_table, field_name, field_type ("DOUBLE",
//                              "FLOAT", "LONG", "SHORT", "TEXT", "DATE"),
//                              [field_precision, field_scale, field_length]
//   PointToRaster              in_features, out_raster, value_field,
//                              [cell_assignment "MEAN" (default), "MAXIMUM",
//                              "MINIMUM", "SUM", "COUNT"], [priority_field],
//                              [cellsize]; a GeoTIFF whose cells are centred
//                              on the grid that starts at the lowest x and
//                              highest y of the points
//   Contour_sa                 in_raster, out_polyline_features,
//                              contour_interval, [base_contour]
//   ContourList_sa             in_raster, out_polyline_features,
//                              contour_values ("v1;v2;...")
//
// Contour lines carry the fields ID and CONTOUR (the level). Feature outputs
// are shapefiles, or feature classes of a local geodatabase written through
// its insert cursors; raster outputs are GeoTIFFs.
//
// Every run checks its arguments first (count, numbers, names, input exists,
// output does not exist unless overwriting is on) and writes nothing when a
// check fails; a run that fails later removes what it had written.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "objects.h"

namespace orvane::geoprocessing::detail {

struct ToolParameter {
  std::u16string_view name;
  bool required;
};

struct ToolRun;

struct PlatformTool {
  std::u16string_view name;
  std::vector<ToolParameter> parameters;
  HRESULT (*run)(ToolRun& run);
};

std::span<const PlatformTool> platform_tools();
const PlatformTool* find_platform_tool(std::u16string_view name);

// Runs a tool on its arguments (texts; "" or "#" for an optional one left
// out). Reports through `messages`; on success `outputs` holds the output
// datasets. A failing run returns a failing HRESULT with an error message.
HRESULT run_platform_tool(const PlatformTool& tool, const std::vector<std::u16string>& arguments,
                          ITrackCancel* track, IGPEnvironmentManager* environment, IGPMessages* messages,
                          std::vector<std::u16string>& outputs);

}  // namespace orvane::geoprocessing::detail
