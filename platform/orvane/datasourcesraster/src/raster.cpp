// Raster workspaces and raster datasets on GDAL (see
// orvane/datasourcesraster/interfaces.h).
#include <cpl_conv.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/datasourcesraster/interfaces.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/folder_workspace.h"
#include "orvane/geodatabase/ogr_bridge.h"
#include "orvane/geometry/factory.h"
#include "orvane/system/factory.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/com/class_server.h"
#include "orvane/datasourcesraster/idl/registration.h"

namespace orvane::datasourcesraster {
namespace {

namespace fs = std::filesystem;
using com::Bstr;
using com::ComPtr;
using com::Variant;
using geodatabase::ogr::Dataset;
using geodatabase::ogr::gdal_error;

// Opens raster files through GDAL and serves their size, placement, coordinate system and
// first-band values through the platform's interfaces. A name opened in a workspace and a path
// opened directly both end in open_file, which tests the file, opens it read-only and runs init on
// the new RasterDataset before handing it out. The dataset then answers from the GDAL handle, band
// and geotransform it keeps. A workspace holds nothing but its folder path, so factories and
// datasets make new ones on request.
constexpr const char* kSource = PROGID_RasterWorkspaceFactory_UTF8;
// The platform's dataset-type code of a raster dataset.
constexpr halvexDatasetType kRasterDatasetType = static_cast<halvexDatasetType>(12);
HRESULT fail(HRESULT hr, const std::string& text) { return com::report_error(hr, text, kSource); }

// Lives in two steps: the constructor cannot return an HRESULT, so it gathers the handles and init
// reports what is missing. No method may run before init has succeeded, since GetCellValue and
// get_NoDataValue use band_ untested.
class RasterDataset final : public com::ComObject<RasterDataset, IRasterDataset, IRasterProps, IGeoDataset, IDataset> {
 public:
  RasterDataset(std::string path, Dataset ds) : path_(std::move(path)), ds_(std::move(ds)) {
    GDALGetGeoTransform(ds_.get(), gt_);
    // GDAL counts bands from 1. A dataset without bands gives null here, which init turns into an
    // error.
    band_ = GDALGetRasterBand(ds_.get(), 1);
  }

  HRESULT init() {
    if (!band_) return fail(ORV_E_DATABASE, path_ + " holds no band");
    // The reference crosses from GDAL to the platform as WKT text. A failure on the way is not an
    // error: it leaves sr_ empty for the fallback below.
    if (const OGRSpatialReferenceH srs = GDALGetSpatialRef(ds_.get())) {
      char* wkt = nullptr;
      if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) {
        ComPtr<ISpatialReferenceFactory> f;
        if (SUCCEEDED(geometry::create_spatial_reference_factory(f.put())))
          f->CreateFromWKT(Bstr(std::string(wkt)), sr_.put());
      }
      // GDAL allocated the text, so GDAL's own free must release it; a null pointer is accepted.
      CPLFree(wkt);
    }
    // Covers a file without a reference as well as one whose WKT the factory refused, so such
    // rasters still open.
    if (!sr_) geometry::create_unknown_coordinate_system(sr_.put());
    return S_OK;
  }

  // IRasterDataset
  HRESULT get_Format(BSTR* format) override {
    return Bstr(std::string(GDALGetDriverShortName(GDALGetDatasetDriver(ds_.get())))).copy_to(format);
  }
  HRESULT get_CompleteName(BSTR* path) override { return Bstr(path_).copy_to(path); }
  HRESULT get_BandCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = GDALGetRasterCount(ds_.get());
    return S_OK;
  }
  // Reads one cell of the first band, converted to double whatever type the file stores. S_FALSE
  // marks a no-data cell, and value then holds the no-data number itself, so callers must compare
  // with S_OK and not just test SUCCEEDED.
  HRESULT GetCellValue(LONG column, LONG row, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    // Columns and rows count from 0 at the raster's first cell: with 4 columns, 3 is the last one
    // accepted.
    if (column < 0 || row < 0 || column >= GDALGetRasterXSize(ds_.get()) || row >= GDALGetRasterYSize(ds_.get()))
      return fail(E_INVALIDARG, "The cell lies outside the raster");
    if (GDALRasterIO(band_, GF_Read, column, row, 1, 1, value, 1, 1, GDT_Float64, 0, 0) != CE_None)
      return fail(ORV_E_DATABASE, "Cannot read " + path_ + ": " + gdal_error());
    // GDAL returns a number even when the band defines no no-data value; has tells the two cases
    // apart.
    int has = 0;
    const double nodata = GDALGetRasterNoDataValue(band_, &has);
    return (has && *value == nodata) ? S_FALSE : S_OK;
  }

  // IRasterProps
  HRESULT get_Width(LONG* width) override {
    if (!width) return E_POINTER;
    *width = GDALGetRasterXSize(ds_.get());
    return S_OK;
  }
  HRESULT get_Height(LONG* height) override {
    if (!height) return E_POINTER;
    *height = GDALGetRasterYSize(ds_.get());
    return S_OK;
  }
  HRESULT GetCellSize(double* x, double* y) override {
    if (!x || !y) return E_POINTER;
    *x = std::abs(gt_[1]), *y = std::abs(gt_[5]);
    return S_OK;
  }
  // The box around the four corners of the grid, so it also encloses a rotated or sheared raster
  // and does not depend on the sign of the steps.
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    const double w = GDALGetRasterXSize(ds_.get()), h = GDALGetRasterYSize(ds_.get());
    // The corners in the order origin, end of the first row, end of the first column, opposite
    // corner. For 4 x 3 cells of 2.5 from (100, 50) down, xs is 100, 110, 100, 110 and ys is 50,
    // 50, 42.5, 42.5, giving (100, 42.5)-(110, 50).
    const double xs[] = {gt_[0], gt_[0] + w * gt_[1], gt_[0] + h * gt_[2], gt_[0] + w * gt_[1] + h * gt_[2]};
    const double ys[] = {gt_[3], gt_[3] + w * gt_[4], gt_[3] + h * gt_[5], gt_[3] + w * gt_[4] + h * gt_[5]};
    ComPtr<IEnvelope> env;
    if (HRESULT hr = geometry::create_envelope(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                               *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4), env.put());
        FAILED(hr))
      return hr;
    env->putref_SpatialReference(sr_.get());
    *extent = env.detach();
    return S_OK;
  }
  HRESULT get_NoDataValue(VARIANT* value) override {
    if (!value) return E_POINTER;
    // VariantInit overwrites without freeing, so the caller must pass a variant that owns nothing.
    // It stays VT_EMPTY, still with S_OK, when the band has no no-data value.
    VariantInit(value);
    int has = 0;
    const double nodata = GDALGetRasterNoDataValue(band_, &has);
    if (has) value->vt = VT_R8, value->dblVal = nodata;
    return S_OK;
  }

  // IGeoDataset (get_Extent is IRasterProps's)
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = nullptr;
    return sr_.copy_to(sr);
  }

  // IDataset
  HRESULT get_Name(BSTR* name) override { return Bstr(fs::path(path_).filename().string()).copy_to(name); }
  HRESULT get_FullName(IName** fullName) override {
    if (fullName) *fullName = nullptr;
    return fail(E_NOTIMPL, "Raster dataset names are not offered");
  }
  HRESULT get_Type(halvexDatasetType* type) override {
    if (!type) return E_POINTER;
    *type = kRasterDatasetType;
    return S_OK;
  }
  // Succeeds with a null enumerator, so callers must test the pointer as well as the result.
  HRESULT get_Subsets(IEnumDataset** subsets) override {
    if (!subsets) return E_POINTER;
    *subsets = nullptr;
    return S_OK;
  }
  // Defined after Workspace, whose complete type it needs.
  HRESULT get_Workspace(IWorkspace** workspace) override;
  HRESULT CanDelete(VARIANT_BOOL* canDelete) override {
    if (!canDelete) return E_POINTER;
    *canDelete = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Delete() override { return fail(E_NOTIMPL, "Raster datasets are not deleted here"); }

 private:
  std::string path_;
  Dataset ds_;
  // Belongs to ds_ and is valid only while that dataset is open; it is not released separately.
  GDALRasterBandH band_ = nullptr;
  // GDAL's order: x origin, x step per column, x step per row, y origin, y step per column, y step
  // per row.
  double gt_[6] = {0, 1, 0, 0, 0, -1};
  ComPtr<ISpatialReference> sr_;
};

// The common end of both ways to open a raster. It writes *out only on success, so callers clear
// it first.
HRESULT open_file(const std::string& file, IRasterDataset** out) {
  // The static's initialiser registers the GDAL drivers once, on the first call, even when several
  // threads arrive together.
  static const bool ready = [] {
    GDALAllRegister();
    return true;
  }();
  (void)ready;
  std::error_code ec;
  // Tells a missing file from one GDAL cannot read, and keeps folders and GDAL's non-file dataset
  // names away from GDALOpenEx. The error_code form does not throw on a file system error.
  if (!fs::is_regular_file(file, ec)) return fail(ORV_E_DATASET_NOT_FOUND, "No raster " + file);
  // Keeps GDAL from printing a failed open, while the message is still recorded for gdal_error.
  // The push and the pop must stay paired around the call.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  Dataset ds(GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  CPLPopErrorHandler();
  if (!ds) return fail(ORV_E_DATABASE, file + " is not a raster GDAL reads: " + gdal_error());
  ComPtr<RasterDataset> r = com::make_object<RasterDataset>(file, std::move(ds));
  if (!r) return E_OUTOFMEMORY;
  // On failure r lets go of the half-made dataset; detach below passes its reference to the
  // caller.
  if (HRESULT hr = r->init(); FAILED(hr)) return hr;
  *out = static_cast<IRasterDataset*>(r.detach());
  return S_OK;
}

class Workspace final : public com::ComObject<Workspace, IWorkspace, IRasterWorkspace> {
 public:
  explicit Workspace(std::string folder) : folder_(std::move(folder)) {}
  HRESULT get_ConnectionProperties(IPropertySet** props) override {
    return geodatabase::folder_connection_properties(folder_, props);
  }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) override {
    return create_raster_workspace_factory(factory);
  }
  // Clears the result before failing, so a caller that ignores the HRESULT finds null and not a
  // stale pointer.
  HRESULT get_Datasets(halvexDatasetType, IEnumDataset** datasets) override {
    if (datasets) *datasets = nullptr;
    return fail(E_NOTIMPL, "Listing the rasters of a folder is not offered");
  }
  HRESULT get_DatasetNames(halvexDatasetType, IEnumDatasetName** names) override {
    if (names) *names = nullptr;
    return fail(E_NOTIMPL, "Listing the rasters of a folder is not offered");
  }
  HRESULT get_PathName(BSTR* path) override { return Bstr(folder_).copy_to(path); }
  HRESULT get_Type(halvexWorkspaceType* type) override {
    if (!type) return E_POINTER;
    *type = halvexWorkspaceTypeFileSystem;
    return S_OK;
  }
  HRESULT OpenRasterDataset(BSTR name, IRasterDataset** dataset) override {
    if (!dataset) return E_POINTER;
    *dataset = nullptr;
    const std::string n = com::to_utf8(com::bstr_view(name));
    // Both kinds of slash are refused on every platform, and "." and ".." would name a folder, so
    // the joined path stays directly inside folder_.
    if (n.empty() || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos)
      return fail(E_INVALIDARG, "\"" + n + "\" is not a raster name");
    std::string file = (fs::path(folder_) / n).string();
    std::error_code ec;
    // An existing file without extension wins: "grid" opens "grid" if there is one, else
    // "grid.tif". A name that has an extension, such as "grid.v2", is taken as it stands.
    if (fs::path(n).extension().empty() && !fs::is_regular_file(file, ec)) file += ".tif";
    return open_file(file, dataset);
  }

 private:
  std::string folder_;
};

// Makes a new workspace on each call, so two calls do not give the same object. A path without a
// folder part, such as "grid.tif", has an empty parent and becomes ".".
HRESULT RasterDataset::get_Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  std::string folder = fs::path(path_).parent_path().string();
  return com::create_object<Workspace>(IWorkspace::iid, reinterpret_cast<void**>(workspace),
                                       folder.empty() ? std::string(".") : folder);
}

class WorkspaceFactory final
    : public com::ComObject<WorkspaceFactory, geodatabase::FolderWorkspaceFactory<WorkspaceFactory>> {
 public:
  // This and open_folder are public statics, which the base template can reach through its class
  // argument without an object.
  static constexpr const char* source = kSource;
  static HRESULT open_folder(const std::string& folder, IWorkspace** workspace) {
    return com::create_object<Workspace>(IWorkspace::iid, reinterpret_cast<void**>(workspace), folder);
  }
  HRESULT Create(BSTR, BSTR, IPropertySet*, OLE_HANDLE, IWorkspaceName** name) override {
    if (name) *name = nullptr;
    return fail(E_NOTIMPL, "Raster folders are made as folders");
  }
};

// Aggregation is refused: the object cannot be made part of an outer one.
HRESULT create_factory_class(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<WorkspaceFactory>(riid, ppv);
}

// Its initialiser registers the class as a side effect while the globals are set up; the bool only
// gives that call a place to run.
[[maybe_unused]] const bool registered = [] {
  com::register_builtin_class(CLSID_RasterWorkspaceFactory, PROGID_RasterWorkspaceFactory, create_factory_class);
  return true;
}();

}  // namespace

HRESULT create_raster_workspace_factory(IWorkspaceFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return com::create_object<WorkspaceFactory>(IWorkspaceFactory::iid, reinterpret_cast<void**>(factory));
}

HRESULT open_raster_dataset(std::u16string_view path, IRasterDataset** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  return open_file(com::to_utf8(path), dataset);
}

}  // namespace orvane::datasourcesraster

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneDataSourcesRasterClasses)
