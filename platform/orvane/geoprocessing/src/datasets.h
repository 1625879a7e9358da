// Where datasets named by geoprocessing values live, and how they are opened.
//
// A feature class is named by a path:
//   <folder>/<name>[.shp]              a shapefile (".shp" added when missing);
//   <workspace>.mdb/<name>, <workspace>.gdb/<name>
//                                      a feature class of a local geodatabase.
// A raster is named by the path of a GeoTIFF; a name without extension is
// the file itself when it exists, else the same name with ".tif" (which is
// also what an output without extension is written as).
//
// Dataset names become file names, so a name with a path separator or a
// ".." component, or an empty one, is refused before anything is touched.
#pragma once

#include <string>
#include <string_view>

#include "objects.h"

namespace orvane::geoprocessing::detail {

struct FeaturePath {
  enum class Kind { shapefile, geodatabase } kind = Kind::shapefile;
  std::string path;       // the .shp file, or the workspace followed by "/" and the name
  std::string workspace;  // the folder of the shapefile, or the geodatabase
  std::string name;       // the dataset name (a shapefile's without ".shp")
};

// E_INVALIDARG with error information for an unusable path.
HRESULT parse_feature_path(std::u16string_view text, FeaturePath& out);
bool feature_class_exists(const FeaturePath& path);

// Refuses ".." components and an empty final name.
HRESULT check_output_path(std::string_view path);
// The file a raster name stands for (see above).
std::string raster_file(std::string_view text);
bool raster_exists(std::string_view text);
// Whether a text names a raster rather than features: a raster extension
// (.tif, .tiff, .img, .asc) or an existing file that GDAL reads as a raster.
bool names_raster(std::string_view text);

// Opens a feature class through the platform's workspaces (shapefiles
// through the shapefile workspace factory, geodatabases through theirs).
HRESULT open_feature_class(const FeaturePath& path, IFeatureClass** out);

// Deletes a dataset that is about to be written over (a shapefile with its
// side files, a geodatabase feature class, a raster file).
HRESULT delete_feature_class(const FeaturePath& path);
HRESULT delete_raster(const std::string& file);

}  // namespace orvane::geoprocessing::detail
