// Contour benchmark: contour lines of a 2,000 x 2,000 raster at one interval
// through the geoprocessor's Contour_sa tool, against GDAL's own
// gdal_contour program on the same raster and interval in the same run.
// Both write a shapefile, and then a geodatabase: the tool a feature class
// of a personal geodatabase (a GeoPackage file), gdal_contour a GeoPackage.
// The tool's time includes its checks of the arguments and the output.
// Prints the ratios.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geoprocessing/geoprocessing.h"
#include "ratio_reporter.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace fs = std::filesystem;

constexpr int kSize = 2000;
constexpr double kInterval = 10.0;

const std::string& folder() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "contour-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

// A surface of hills and valleys (values about 0 to 400), so that each level
// gives many lines of some length.
const std::string& raster() {
  static const std::string file = [] {
    GDALAllRegister();
    std::string path = folder() + "/surface.tif";
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kSize, kSize, 1, GDT_Float32, nullptr);
    double gt[6] = {500000, 10, 0, 4000000 + 10.0 * kSize, 0, -10};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(ds, srs);
    OSRRelease(srs);
    std::vector<float> row(kSize);
    for (int r = 0; r < kSize; ++r) {
      for (int c = 0; c < kSize; ++c)
        row[c] = static_cast<float>(200 + 120 * std::sin(c / 97.0) * std::cos(r / 131.0) +
                                    60 * std::sin((c + r) / 53.0) + 0.01 * (c + r));
      if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, r, kSize, 1, row.data(), kSize, 1, GDT_Float32, 0, 0) !=
          CE_None)
        std::abort();
    }
    GDALClose(ds);
    return path;
  }();
  return file;
}

// The tool's output: the shapefile, or (range 1) a feature class of a
// personal geodatabase made before anything is timed.
std::string tool_output(benchmark::State& state) {
  if (state.range(0) == 0) return folder() + "/tool.shp";
  const std::string workspace = folder() + "/contours.mdb";
  if (!fs::exists(workspace)) {
    ComPtr<IWorkspaceFactory> factory;
    ComPtr<IWorkspaceName> name;
    if (FAILED(CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IWorkspaceFactory::iid, factory.put_void())) ||
        FAILED(factory->Create(Bstr(folder()), Bstr(u"contours.mdb"), nullptr, 0, name.put())))
      return {};
  }
  return workspace + "/Contours";
}

void BM_ContourTool(benchmark::State& state) {
  ComPtr<IGeoProcessor> gp;
  if (FAILED(CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, gp.put_void())))
    return state.SkipWithError("no geoprocessor");
  gp->put_OverwriteOutput(VARIANT_TRUE);
  const std::string out = tool_output(state);
  if (out.empty()) return state.SkipWithError("the geodatabase cannot be made");
  for (auto _ : state) {
    ComPtr<IVariantArray> args;
    CoCreateInstance(CLSID_VarArray, nullptr, CLSCTX_INPROC_SERVER, IVariantArray::iid, args.put_void());
    args->Add(*Variant(raster().c_str()).get());
    args->Add(*Variant(out.c_str()).get());
    args->Add(*Variant(kInterval).get());
    ComPtr<IGeoProcessorResult> result;
    if (gp->Execute(Bstr(u"Contour_sa"), args.get(), nullptr, result.put()) != S_OK)
      return state.SkipWithError("Contour_sa failed");
  }
}

// gdal_contour into a shapefile, or (range 1) into a GeoPackage.
void BM_GdalContour(benchmark::State& state) {
  const bool geopackage = state.range(0) == 1;
  const std::string out = folder() + (geopackage ? "/gdal.gpkg" : "/gdal.shp");
  const std::string command = "gdal_contour -q " + std::string(geopackage ? "-f GPKG -nln Contours " : "") + "-i " +
                              std::to_string(kInterval) + " -a CONTOUR '" + raster() + "' '" + out +
                              "' >/dev/null 2>&1";
  for (auto _ : state) {
    std::error_code ec;
    if (geopackage)
      fs::remove(out, ec);
    else
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) fs::remove(folder() + "/gdal" + ext, ec);
    if (std::system(command.c_str()) != 0) return state.SkipWithError("gdal_contour failed");
  }
}

BENCHMARK(BM_ContourTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GdalContour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);


}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  benchmark::Initialize(&argc, argv);
  raster();  // made before anything is timed
  drav::bench::RatioReporter reporter(
      {{"BM_ContourTool/0/iterations:3", "BM_GdalContour/0/iterations:3",
        "Contour_sa / gdal_contour, 2,000 x 2,000 cells, shapefile:"},
       {"BM_ContourTool/1/iterations:3", "BM_GdalContour/1/iterations:3",
        "Contour_sa / gdal_contour, 2,000 x 2,000 cells, geodatabase:"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
