// Catalog areas of interest on a personal geodatabase, timed in pairs
// (paired.h): 10,000 areas of interest of 100 vertices each created under
// one instance, stored, and read back with their shapes by a new manager,
// against GDAL/OGR's GeoPackage driver writing the same polygons with the
// same columns into a GeoPackage through its C API in one transaction and
// reading them back (goal: within 1.5 times).
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "aoi_doubles.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "interleaved.h"
#include "paired.h"
#include "ratio_reporter.h"

namespace {

using namespace drav::cdb;
using namespace drav::cdb::testing;
using namespace drav::catalog::testing;
using drav::catalog::CPCatAOIManager;
namespace gdb = orvane::geodatabase;

constexpr int kAOIs = 10000;
constexpr int kVertices = 100;

std::string& folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/aoibench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// A closed clockwise ring of kVertices vertices round (cx, cy).
std::vector<std::pair<double, double>> ring_at(double cx, double cy) {
  std::vector<std::pair<double, double>> ring;
  for (int i = 0; i < kVertices; ++i) {
    const double a = -2 * M_PI * i / kVertices;
    ring.emplace_back(cx + 400 * std::cos(a), cy + 400 * std::sin(a));
  }
  ring.push_back(ring.front());
  return ring;
}

struct Library {
  ComPtr<IWorkspace> workspace;
  ComPtr<TestEnvironment> environment;
  ComPtr<TestCatalog> catalog{orvane::com::make_object<TestCatalog>()};
  ComPtr<TestLibrary> library{orvane::com::make_object<TestLibrary>()};
  ComPtr<TestExtraction> extraction{orvane::com::make_object<TestExtraction>()};
  ComPtr<TestInstances> instances{orvane::com::make_object<TestInstances>()};
  ComPtr<TestAOIInstance> instance;
  std::vector<ComPtr<IPolygon>> shapes;
};

Library& library() {
  static Library lib = [] {
    Library l;
    ComPtr<IWorkspaceFactory> factory;
    gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put());
    ComPtr<IWorkspaceName> wsname;
    factory->Create(Bstr(folder()), Bstr("aois.mdb"), nullptr, 0, wsname.put());
    Bstr p;
    wsname->get_PathName(p.put());
    factory->OpenFromFile(p, 0, l.workspace.put());
    create_layer_tables(l.workspace.get());
    create_aoi_class(l.workspace.get(), u"PCAT_TOPO_AOI");
    l.environment = make_environment(l.workspace.get());
    ComPtr<IUID> id;
    uid_of_guid(CLSID_PCatAOIManager, id);
    l.environment->registry()->UpdateToolVersion(id.get(), tagCDBVersionData{9, 3, 0, 1398});
    l.environment->add_component(u"PCatEnvironment", l.catalog.get());
    l.environment->add_component(u"PLEnvironment", l.library.get());
    l.environment->add_component(u"PNEnvironment", l.extraction.get());
    l.instance = make_instance();
    l.instances->items = {l.instance};
    for (int i = 0; i < kAOIs; ++i) l.shapes.push_back(polygon(ring_at((i % 100) * 1000.0, (i / 100) * 1000.0)));
    return l;
  }();
  return lib;
}

// Ours: created, stored, and read back whole by a new manager.
HRESULT ours(Library& l, const std::vector<Bstr>& names) {
  ComPtr<CPCatAOIManager> writer = orvane::com::make_object<CPCatAOIManager>();
  if (HRESULT hr = writer->InitializeManagerForClass(Bstr(u"TOPO"), l.instances.get(), l.environment.get()); FAILED(hr))
    return hr;
  const Bstr empty(u"");
  for (int i = 0; i < kAOIs; ++i) {
    ComPtr<IPCatAOI> aoi;
    if (HRESULT hr = writer->CreateAOI(
            names[static_cast<std::size_t>(i)], empty, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, l.instance.get(),
            ComPtr<IGeometry>(l.shapes[static_cast<std::size_t>(i)]).get(), 50000, 25000, 10000, aoi.put());
        FAILED(hr))
      return hr;
  }
  if (HRESULT hr = writer->Store(); FAILED(hr)) return hr;
  ComPtr<CPCatAOIManager> reader = orvane::com::make_object<CPCatAOIManager>();
  if (HRESULT hr = reader->InitializeManagerForClass(Bstr(u"TOPO"), l.instances.get(), l.environment.get()); FAILED(hr))
    return hr;
  ComPtr<IPCatAOICollection> all;
  if (HRESULT hr = reader->GetAll(all.put()); FAILED(hr)) return hr;
  LONG count = 0;
  all->get_Count(&count);
  if (count != kAOIs) return E_FAIL;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPCatAOI> aoi;
    ComPtr<IGeometry> shape;
    if (FAILED(all->Item(i, aoi.put())) || FAILED(aoi->get_Shape(shape.put())) || !shape) return E_FAIL;
  }
  return S_OK;
}

// The baseline: the same polygons and columns through OGR's C API.
bool baseline(const std::vector<Bstr>& names, const std::string& file) {
  std::filesystem::remove(file);
  GDALDriverH driver = GDALGetDriverByName("GPKG");
  GDALDatasetH ds = GDALCreate(driver, file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!ds) return false;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 3857);
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "AOI", srs, wkbPolygon, nullptr);
  OSRRelease(srs);
  for (const char* text : {"GFID", "NAME", "PARENTID", "PRODUCTID", "SERIESID", "CREATOR", "EDITOR"}) {
    OGRFieldDefnH f = OGR_Fld_Create(text, OFTString);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  for (const char* text : {"MAPSCALE", "REFERENCESCALE", "COMPILATIONSCALE"}) {
    OGRFieldDefnH f = OGR_Fld_Create(text, OFTReal);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  GDALDatasetStartTransaction(ds, FALSE);
  OGRFeatureDefnH def = OGR_L_GetLayerDefn(layer);
  for (int i = 0; i < kAOIs; ++i) {
    OGRFeatureH feature = OGR_F_Create(def);
    OGR_F_SetFieldString(feature, 0, "{00000000-0000-0000-0000-000000000000}");
    OGR_F_SetFieldString(feature, 1, names[static_cast<std::size_t>(i)].utf8().c_str());
    OGR_F_SetFieldString(feature, 2, "{11111111-2222-3333-4444-555555555555}");
    OGR_F_SetFieldDouble(feature, 7, 50000);
    OGR_F_SetFieldDouble(feature, 8, 25000);
    OGR_F_SetFieldDouble(feature, 9, 10000);
    OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
    for (const auto& [x, y] : ring_at((i % 100) * 1000.0, (i / 100) * 1000.0)) OGR_G_AddPoint_2D(ring, x, y);
    OGRGeometryH poly = OGR_G_CreateGeometry(wkbPolygon);
    OGR_G_AddGeometryDirectly(poly, ring);
    OGR_F_SetGeometryDirectly(feature, poly);
    const OGRErr made = OGR_L_CreateFeature(layer, feature);
    OGR_F_Destroy(feature);
    if (made != OGRERR_NONE) {
      GDALClose(ds);
      return false;
    }
  }
  GDALDatasetCommitTransaction(ds);
  GDALClose(ds);
  ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  if (!ds) return false;
  layer = GDALDatasetGetLayer(ds, 0);
  int read = 0;
  for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f))
    if (OGR_F_GetGeometryRef(f)) ++read;
  GDALClose(ds);
  return read == kAOIs;
}

void BM_AOIsWrittenAndReadInPairs(benchmark::State& state) {
  Library& l = library();
  static const std::vector<Bstr> names = [] {
    std::vector<Bstr> out;
    for (int i = 0; i < kAOIs; ++i) out.emplace_back("aoi " + std::to_string(i));
    return out;
  }();
  const std::string file = folder() + "/baseline.gpkg";
  drav::bench::PairedTimer timer;
  for (auto _ : state) {
    ComPtr<ITable> table;
    l.environment->OpenTable(Bstr(u"PCAT_TOPO_AOI"), table.put());
    table->DeleteSearchedRows(nullptr);
    HRESULT ours_hr = S_OK;
    bool base_ok = true;
    timer.run([&] { ours_hr = ours(l, names); }, [&] { base_ok = baseline(names, file); });
    if (FAILED(ours_hr) || !base_ok) state.SkipWithError("a side failed");
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * kAOIs);
}

BENCHMARK(BM_AOIsWrittenAndReadInPairs)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  GDALAllRegister();
  drav::bench::initialize_interleaved(argc, argv);
  drav::bench::RatioReporter reporter(
      {{"BM_AOIsWrittenAndReadInPairs/iterations:2/repeats:3/real_time_median", nullptr,
        "10,000 areas of interest of 100 vertices stored and read / OGR's GeoPackage driver (medians):"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
