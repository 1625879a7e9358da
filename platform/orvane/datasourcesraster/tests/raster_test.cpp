// Raster datasets on GDAL: a GeoTIFF's size, cells, extent, no-data value
// and coordinate system, read through the raster workspace; bad names and
// files that are not rasters are refused.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <fstream>

#include "drav/testing/private_folder.h"
#include "orvane/com/ptr.h"
#include "orvane/datasourcesraster/interfaces.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// Writes a small GeoTIFF and a text file posing as one into a private folder, then checks what the
// raster workspace makes of them. SetUp makes the files with plain GDAL calls and reaches the
// workspace through CoCreateInstance, so class registration is tested too. Each test starts from
// fresh files and its own workspace, which TearDown lets go before COM closes.
class Rasters : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    GDALAllRegister();
    // 4 x 3 cells of 2.5 from (100, 50) down, value col + 10 * row, nodata at (3, 2).
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), (folder.dir() + "/grid.tif").c_str(), 4, 3, 1,
                                 GDT_Float32, nullptr);
    // In GDAL's geotransform order; the last step is negative because rows run down from y = 50.
    double gt[6] = {100, 2.5, 0, 50, 0, -2.5};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    GDALSetSpatialRef(ds, srs);
    // The dataset keeps its own copy of the reference, so this one can go at once.
    OSRRelease(srs);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, -1);
    float cells[12];
    // Cell 6 lies in column 2, row 1 and gets 2 + 10 = 12, the value read back below.
    for (int i = 0; i < 12; ++i) cells[i] = static_cast<float>(i % 4 + 10 * (i / 4));
    // Cell 11 is column 3, row 2; its 23 gives way to the no-data value.
    cells[11] = -1;
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 3, cells, 4, 3, GDT_Float32, 0, 0), CE_None);
    // Closing writes out what GDAL still buffers; the workspace needs the finished file.
    GDALClose(ds);
    std::ofstream(folder.dir() + "/text.tif") << "not a raster";
    ComPtr<IWorkspaceFactory> factory;
    ASSERT_EQ(CoCreateInstance(CLSID_RasterWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER, IWorkspaceFactory::iid,
                               factory.put_void()),
              S_OK);
    ComPtr<IWorkspace> ws;
    ASSERT_EQ(factory->OpenFromFile(Bstr(folder.dir()), 0, ws.put()), S_OK);
    workspace = ws.as<IRasterWorkspace>();
    ASSERT_TRUE(workspace);
  }
  void TearDown() override {
    // The interface must be released while COM is still initialised.
    workspace = nullptr;
    CoUninitialize();
  }
  drav::testing::PrivateFolder folder{"rasters"};
  ComPtr<IRasterWorkspace> workspace;
};

TEST_F(Rasters, PropertiesCellsAndCoordinateSystem) {
  ComPtr<IRasterDataset> raster;
  // Given without extension, so this also covers the added ".tif".
  ASSERT_EQ(workspace->OpenRasterDataset(Bstr(u"grid"), raster.put()), S_OK);
  Bstr format;
  raster->get_Format(format.put());
  EXPECT_EQ(format.utf8(), "GTiff");
  auto props = raster.as<IRasterProps>();
  LONG w = 0, h = 0;
  props->get_Width(&w);
  props->get_Height(&h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  double cx = 0, cy = 0;
  props->GetCellSize(&cx, &cy);
  EXPECT_DOUBLE_EQ(cx, 2.5);
  EXPECT_DOUBLE_EQ(cy, 2.5);
  ComPtr<IEnvelope> extent;
  ASSERT_EQ(props->get_Extent(extent.put()), S_OK);
  double x0, y0, x1, y1;
  extent->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(x0, 100);
  // Three rows of 2.5 below the top: 50 - 7.5 = 42.5.
  EXPECT_DOUBLE_EQ(y0, 42.5);
  EXPECT_DOUBLE_EQ(x1, 110);
  EXPECT_DOUBLE_EQ(y1, 50);
  Variant nodata;
  props->get_NoDataValue(nodata.put());
  EXPECT_EQ(nodata.vt(), VT_R8);
  double v = 0;
  EXPECT_EQ(raster->GetCellValue(2, 1, &v), S_OK);
  EXPECT_DOUBLE_EQ(v, 12);
  // The no-data cell succeeds with S_FALSE, which a SUCCEEDED test would not tell from S_OK.
  EXPECT_EQ(raster->GetCellValue(3, 2, &v), S_FALSE);
  // One past the last column, 3.
  EXPECT_EQ(raster->GetCellValue(4, 0, &v), E_INVALIDARG);
  ComPtr<ISpatialReference> sr;
  raster.as<IGeoDataset>()->get_SpatialReference(sr.put());
  LONG code = 0;
  ASSERT_TRUE(sr);
  sr->get_FactoryCode(&code);
  // The code has survived the trip from the file through WKT into the platform's reference.
  EXPECT_EQ(code, 4326);
}

TEST_F(Rasters, BadNamesAndFilesAreRefused) {
  struct Case {
    const char16_t* name;
    HRESULT hr;
  };
  // The first three fail on the name alone. "none" becomes "none.tif", which does not exist, and
  // "text.tif" exists but is no raster, so the last two tell missing from unreadable.
  for (const Case& c : {Case{u"../grid.tif", E_INVALIDARG}, Case{u"", E_INVALIDARG}, Case{u"a/b.tif", E_INVALIDARG},
                        Case{u"none", ORV_E_DATASET_NOT_FOUND}, Case{u"text.tif", ORV_E_DATABASE}}) {
    SCOPED_TRACE(orvane::com::to_utf8(c.name));
    ComPtr<IRasterDataset> raster;
    EXPECT_EQ(workspace->OpenRasterDataset(Bstr(c.name), raster.put()), c.hr);
    // A failed open must leave the result null.
    EXPECT_FALSE(raster);
  }
}

}  // namespace
