// Dataset paths of geoprocessing values: parsing, existence, opening and
// deleting (see datasets.h).
#include "datasets.h"

#include <gdal.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/shapefile.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geoprocessing::detail {
namespace fs = std::filesystem;

namespace {

// Splits the text of a feature path once, in parse_feature_path, into kind, workspace and name;
// the existence, open and delete functions then work from that FeaturePath without checking it
// again, so parsing has to come first. Feature classes are opened through a workspace factory
// picked by kind, while shapefile existence is a plain file test and shapefile deletion goes to
// GDAL. The raster functions take a text or file name directly and use only the file system and
// GDAL. Functions returning HRESULT give a reason through com::report_error in many cases, whereas
// the yes/no functions turn failures into false.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
bool has_extension(const fs::path& p, std::string_view ext) { return lower(p.extension().string()) == ext; }

HRESULT refuse(std::string_view text, std::string_view why) {
  return com::report_error(E_INVALIDARG, "\"" + std::string(text) + "\": " + std::string(why));
}

HRESULT check_name(std::string_view whole, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return refuse(whole, "the dataset name is empty or not a name");
  if (name.find_first_of("/\\") != std::string_view::npos) return refuse(whole, "the dataset name holds a separator");
  return S_OK;
}

// Backslashes are turned into slashes before fs::path sees the text, because on systems where a
// backslash is an ordinary character "data\roads" would count as one component.
std::string normalise_separators(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

// Looks at whole components, so "a..b/roads" passes and "data/../roads" is refused. A trailing
// slash leaves an empty file name, which check_name refuses. The message quotes the path as the
// caller wrote it.
HRESULT check_output_path(std::string_view path) {
  const std::string p = normalise_separators(std::string(path));
  for (const auto& part : fs::path(p))
    if (part == "..") return refuse(path, "a dataset path may not step out of its folder with \"..\"");
  return check_name(path, fs::path(p).filename().string());
}

// Read out only after success: the final check can still refuse once the fields have been filled.
HRESULT parse_feature_path(std::u16string_view text, FeaturePath& out) {
  out = {};
  const std::string raw = com::to_utf8(text);
  if (raw.empty()) return refuse(raw, "no dataset named");
  if (HRESULT hr = check_output_path(raw); FAILED(hr)) return hr;
  const fs::path p(normalise_separators(raw));
  const fs::path parent = p.parent_path();
  // Only the direct parent decides the kind, and case does not matter: "City.GDB/roads" gives
  // workspace "City.GDB" and name "roads".
  if (has_extension(parent, ".mdb") || has_extension(parent, ".gdb")) {
    out.kind = FeaturePath::Kind::geodatabase;
    out.workspace = parent.string();
    out.name = p.filename().string();
    out.path = out.workspace + "/" + out.name;
    return S_OK;
  }
  out.kind = FeaturePath::Kind::shapefile;
  fs::path shp = p;
  // The extension is appended, not substituted, so "roads.v2" becomes "roads.v2.shp" and keeps its
  // full name.
  if (!has_extension(shp, ".shp")) shp += ".shp";
  out.path = shp.string();
  // A bare name has no parent, and the workspace factory needs a folder to open, so the current
  // one is named.
  out.workspace = parent.empty() ? std::string(".") : parent.string();
  out.name = shp.stem().string();
  // Checked again because removing the extension can spoil a name that passed before: "..shp" has
  // the stem ".".
  return check_name(raw, out.name);
}

namespace {
HRESULT open_workspace(const FeaturePath& path, IFeatureWorkspace** out) {
  *out = nullptr;
  ComPtr<IWorkspaceFactory> factory;
  HRESULT hr;
  if (path.kind == FeaturePath::Kind::geodatabase) {
    hr = geodatabase::create_workspace_factory(
        has_extension(path.workspace, ".mdb") ? geodatabase::LocalKind::personal : geodatabase::LocalKind::file,
        factory.put());
  } else {
    hr = geodatabase::shapefile::create_workspace_factory(factory.put());
  }
  if (FAILED(hr)) return hr;
  ComPtr<IWorkspace> ws;
  Bstr where(path.workspace);
  if (hr = factory->OpenFromFile(where, 0, ws.put()); FAILED(hr)) return hr;
  return ws->QueryInterface(IFeatureWorkspace::iid, reinterpret_cast<void**>(out));
}
}  // namespace

bool feature_class_exists(const FeaturePath& path) {
  std::error_code ec;
  // The .shp file alone decides, without opening a workspace.
  if (path.kind == FeaturePath::Kind::shapefile) return fs::is_regular_file(path.path, ec);
  if (!fs::exists(path.workspace, ec)) return false;
  ComPtr<IFeatureWorkspace> fw;
  // A workspace that cannot be opened counts as holding nothing; callers cannot tell this from a
  // missing class.
  if (FAILED(open_workspace(path, fw.put()))) return false;
  ComPtr<IWorkspace2> ws2 = ComPtr<IFeatureWorkspace>(fw).as<IWorkspace2>();
  VARIANT_BOOL exists = VARIANT_FALSE;
  Bstr name(path.name);
  if (!ws2 || FAILED(ws2->get_NameExists(halvexDatasetTypeFeatureClass, name, &exists))) return false;
  return exists != VARIANT_FALSE;
}

HRESULT open_feature_class(const FeaturePath& path, IFeatureClass** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IFeatureWorkspace> fw;
  if (HRESULT hr = open_workspace(path, fw.put()); FAILED(hr)) return hr;
  Bstr name(path.name);
  return fw->OpenFeatureClass(name, out);
}

HRESULT delete_feature_class(const FeaturePath& path) {
  if (path.kind == FeaturePath::Kind::shapefile) {
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver || GDALDeleteDataset(driver, path.path.c_str()) != CE_None)
      return com::report_error(E_FAIL, "Cannot delete " + path.path + ": " + CPLGetLastErrorMsg());
    return S_OK;
  }
  ComPtr<IFeatureClass> fc;
  if (HRESULT hr = open_feature_class(path, fc.put()); FAILED(hr)) return hr;
  ComPtr<IDataset> ds = ComPtr<IFeatureClass>(fc).as<IDataset>();
  if (!ds) return com::report_error(E_FAIL, "Cannot delete " + path.path);
  return ds->Delete();
}

// With no file called "dem", "dem" becomes "dem.tif"; a folder called "dem" does not prevent that.
// "dem.v2" already has an extension and stays as it is.
std::string raster_file(std::string_view text) {
  const std::string p = normalise_separators(std::string(text));
  std::error_code ec;
  if (fs::path(p).extension().empty() && !fs::is_regular_file(p, ec)) return p + ".tif";
  return p;
}

bool raster_exists(std::string_view text) {
  std::error_code ec;
  return fs::is_regular_file(raster_file(text), ec);
}

bool names_raster(std::string_view text) {
  const fs::path p(normalise_separators(std::string(text)));
  // Known extensions are settled without touching the disk, so an output that does not exist yet
  // is recognised too.
  for (const char* ext : {".tif", ".tiff", ".img", ".asc"})
    if (has_extension(p, ext)) return true;
  if (has_extension(p, ".shp")) return false;
  std::error_code ec;
  const std::string file = raster_file(text);
  if (!fs::is_regular_file(file, ec)) return false;
  // Identifying an arbitrary file may raise GDAL errors that mean nothing here. The quiet handler
  // goes on a stack, so each push needs its pop.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDriverH d = GDALIdentifyDriver(file.c_str(), nullptr);
  CPLPopErrorHandler();
  return d && GDALGetMetadataItem(d, GDAL_DCAP_RASTER, nullptr) != nullptr;
}

HRESULT delete_raster(const std::string& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return S_OK;
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDriverH d = GDALIdentifyDriver(file.c_str(), nullptr);
  const bool deleted = d && GDALDeleteDataset(d, file.c_str()) == CE_None;
  CPLPopErrorHandler();
  // A file GDAL does not recognise or cannot delete is removed as a plain file; only when that
  // fails too is an error reported.
  if (!deleted && !fs::remove(file, ec)) return com::report_error(E_FAIL, "Cannot delete " + file);
  return S_OK;
}

}  // namespace orvane::geoprocessing::detail
