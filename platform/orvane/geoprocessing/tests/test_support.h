// Shared pieces of the geoprocessing tests: running a tool on the
// geoprocessor, reading its messages, running GDAL's own command-line
// readers on what a tool wrote, and small synthetic inputs.
#pragma once

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "drav/testing/private_folder.h"
#include "orvane/com/ptr.h"
#include "orvane/geoprocessing/geoprocessing.h"

namespace gptest {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Starts out as a failure with no output, so a run that gives no result object can't be taken for
// a good one.
struct RunResult {
  HRESULT hr = E_FAIL;
  halvexJobStatus status = halvexJobNew;
  std::vector<std::string> messages;
  std::vector<std::string> outputs;
  std::string all() const {
    std::string s;
    for (auto& m : messages) s += m + "\n";
    return s;
  }
  // Searches the messages joined by newlines, so a part is found whichever message holds it.
  bool says(const std::string& part) const { return all().find(part) != std::string::npos; }
};

inline ComPtr<IGeoProcessor> geoprocessor() {
  ComPtr<IGeoProcessor> gp;
  EXPECT_EQ(CoCreateInstance(CLSID_GeoProcessor, nullptr, CLSCTX_INPROC_SERVER, IGeoProcessor::iid, gp.put_void()),
            S_OK);
  return gp;
}

// Runs a tool without a cancel tracker and copies code, status, messages and outputs out of the
// result, so tests need not hold the result object. A failing run is not a test failure here;
// callers judge `hr` themselves.
inline RunResult run(IGeoProcessor* gp, const std::string& tool, const std::vector<Variant>& args) {
  ComPtr<IVariantArray> params;
  EXPECT_EQ(CoCreateInstance(CLSID_VarArray, nullptr, CLSCTX_INPROC_SERVER, IVariantArray::iid, params.put_void()),
            S_OK);
  for (auto& a : args) params->Add(*a.get());
  RunResult r;
  ComPtr<IGeoProcessorResult> result;
  r.hr = gp->Execute(Bstr(tool), params.get(), nullptr, result.put());
  // Without a result object only `hr` is known, and the status stays at new.
  if (!result) return r;
  result->get_Status(&r.status);
  LONG n = 0;
  result->get_MessageCount(&n);
  for (LONG i = 0; i < n; ++i) {
    Bstr t;
    result->GetMessage(i, t.put());
    r.messages.push_back(t.utf8());
  }
  result->get_OutputCount(&n);
  for (LONG i = 0; i < n; ++i) {
    Variant v;
    result->GetOutput(i, v.put());
    // Outputs have to be strings, because the text is read straight from the variant's string
    // member.
    r.outputs.push_back(orvane::com::to_utf8(v->bstrVal));
  }
  return r;
}

// Output of a command; the exit status goes to *status.
inline std::string command(const std::string& line, int* status = nullptr) {
  std::string out;
  // Error output is merged in, so a failing reader's complaint shows up in the test's message. If
  // the shell can't be started, the text is empty and `status` keeps the caller's value, which is
  // why callers start it at -1.
  if (std::FILE* p = ::popen((line + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // This is the raw wait status, not the exit code: 0 means success, but an exit code of 1 reads
    // as 256 on POSIX systems.
    const int rc = ::pclose(p);
    if (status) *status = rc;
  }
  return out;
}

// `command -v` prints where a program is found, so its name in the output means it is there.
inline bool have(const char* program) {
  return command(std::string("command -v ") + program).find(program) != std::string::npos;
}

// The number of contour lines at each CONTOUR value, as ogrinfo reads a
// contour output.
inline std::map<double, int> contour_levels(const std::string& file) {
  std::map<double, int> out;
  // The file name stands in single quotes, so blanks are fine but a single quote in the path would
  // end it early.
  const std::string listing = command("ogrinfo -ro -al -q '" + file + "'");
  static const std::regex level(R"(CONTOUR \(Real\) = ([-0-9.eE+]+))");
  // Counts lines, not just levels: two separate rings at 20 give {20: 2}.
  for (std::sregex_iterator i(listing.begin(), listing.end(), level), end; i != end; ++i)
    ++out[std::stod((*i)[1].str())];
  return out;
}

// A float GeoTIFF of cols x rows cells of size 1 from (0, rows) down, with
// the value f(col, row) at each cell centre; NaN cells become nodata -9999.
inline void write_raster(const std::string& file, int cols, int rows, const std::function<double(int, int)>& f,
                         int epsg = 32633) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), file.c_str(), cols, rows, 1, GDT_Float32, nullptr);
  ASSERT_NE(ds, nullptr);
  // The row step is negative, as rows run downwards from the top edge at y = rows. In a raster of
  // 3 x 2 cells, cell (0, 0) is centred on (0.5, 1.5) and cell (2, 1) on (2.5, 0.5).
  double gt[6] = {0, 1, 0, double(rows), 0, -1};
  GDALSetGeoTransform(ds, gt);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, epsg);
  GDALSetSpatialRef(ds, srs);
  // The dataset took its own copy, so this reference can go at once.
  OSRRelease(srs);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  GDALSetRasterNoDataValue(band, -9999);
  // Widened before multiplying, so a large raster can't overflow int.
  std::vector<float> cells(std::size_t(cols) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double v = f(c, r);
      cells[std::size_t(r) * cols + c] = std::isnan(v) ? -9999.0f : static_cast<float>(v);
    }
  ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, cells.data(), cols, rows, GDT_Float32, 0, 0), CE_None);
  // Closing is what flushes the cells to disk; a tool reading the file earlier could find it
  // incomplete.
  GDALClose(ds);
}

// A point shapefile with one double field "VAL".
inline void write_points(const std::string& file, const std::vector<std::tuple<double, double, double>>& points) {
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(ds, nullptr);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, std::filesystem::path(file).stem().c_str(), nullptr, wkbPoint, nullptr);
  OGRFieldDefnH fd = OGR_Fld_Create("VAL", OFTReal);
  // A shapefile stores numbers as text of fixed width, so the width and the 10 decimals limit what
  // can be read back.
  OGR_Fld_SetWidth(fd, 24), OGR_Fld_SetPrecision(fd, 10);
  OGR_L_CreateField(layer, fd, TRUE);
  OGR_Fld_Destroy(fd);
  for (auto [x, y, v] : points) {
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldDouble(f, 0, v);
    OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(g, 0, x, y);
    // The feature takes over the geometry here and frees it with itself, so `g` must not be
    // destroyed separately.
    OGR_F_SetGeometryDirectly(f, g);
    ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
}

// Band 1 of a raster as doubles, row by row.
inline std::vector<double> read_raster(const std::string& file, int* cols, int* rows, double* nodata = nullptr) {
  GDALDatasetH ds = GDALOpen(file.c_str(), GA_ReadOnly);
  // An unreadable file gives an empty vector and leaves the out values alone.
  if (!ds) return {};
  *cols = GDALGetRasterXSize(ds), *rows = GDALGetRasterYSize(ds);
  std::vector<double> v(std::size_t(*cols) * *rows);
  GDALRasterBandH band = GDALGetRasterBand(ds, 1);
  if (nodata) *nodata = GDALGetRasterNoDataValue(band, nullptr);
  // A failed read also ends in an empty vector, so callers should check the size or the dimensions
  // before indexing.
  if (GDALRasterIO(band, GF_Read, 0, 0, *cols, *rows, v.data(), *cols, *rows, GDT_Float64, 0, 0) != CE_None) v.clear();
  GDALClose(ds);
  return v;
}

}  // namespace gptest
