// Catalog areas of interest of 100 vertices on a product library, as a
// client reaches it (product_library.h), each timed in pairs (paired.h)
// against GDAL/OGR's GeoPackage driver through its C API doing the same work
// on the same polygons and columns:
//   - store: 10,000 areas made under one instance (each polygon built from
//     its coordinates) and stored, until the library is closed, against OGR
//     writing them in one transaction until the dataset is closed, with the
//     same durability (synchronous FULL and a write-ahead log, as the
//     library writes) and as GDAL comes (goal: within 1.5 times);
//   - read back: the instance's areas listed (RelatedAOIs) with every shape,
//     in a library just opened, against OGR reading every polygon of a
//     GeoPackage just opened (goal: within 1.5 times).
// Opening the library and the dataset is outside the times on both sides.
// Each repetition starts from a copy of a library made once (its file
// closed), so that every store finds the same table.
#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <orvane/geometry/factory.h>

#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "paired.h"
#include "product_library.h"
#include "ratio_reporter.h"

namespace {

using namespace drav::bench;
namespace fs = std::filesystem;

constexpr int kVertices = 100;
constexpr const char* kInstance = "S::TOPO::Se::P::I";

int count() { return sized(10000, 200); }

// The closed ring of area `i`: kVertices vertices round a centre of a grid
// of 100 columns, clockwise, in degrees.
std::vector<std::pair<double, double>> ring_of(int i) {
  const double cx = 10.0 + (i % 100) * 0.01, cy = 50.0 + (i / 100) * 0.01;
  std::vector<std::pair<double, double>> ring;
  ring.reserve(kVertices + 1);
  for (int k = 0; k < kVertices; ++k) {
    const double a = -2 * M_PI * k / kVertices;
    ring.emplace_back(cx + 0.004 * std::cos(a), cy + 0.004 * std::sin(a));
  }
  ring.push_back(ring.front());
  return ring;
}

std::string name_of(int i) { return "aoi " + std::to_string(i); }

// ---------------------------------------------------------------- ours

// The library made once down to the instance, closed; copied for each store.
const std::string& template_library() {
  static std::string path = [] {
    std::string made = create_library("aoi-template");
    if (!made.empty() && !add_catalog_path(made, {"S", "TOPO", "Se", "P", "I"})) made.clear();
    return made;
  }();
  return path;
}

std::string fresh_copy(const std::string& name) {
  const std::string path = Components::get().folder() + "/" + name + ".mdb";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ec);
  fs::copy_file(template_library(), path, ec);
  return ec ? std::string() : path;
}

ComPtr<ISpatialReference> wgs84() {
  ComPtr<ISpatialReference> sr;
  orvane::geometry::create_spatial_reference(4326, sr.put());
  return sr;
}

// The polygon of area `i`, built as a client builds it.
ComPtr<IGeometry> polygon_of(int i, ISpatialReference* sr) {
  ComPtr<IGeometry> polygon, ring;
  orvane::geometry::create_geometry(halvexGeometryPolygon, polygon.put());
  orvane::geometry::create_geometry(halvexGeometryRing, ring.put());
  ComPtr<IPointCollection> points = orvane::com::query<IPointCollection>(ring.get());
  ComPtr<IPoint> point;
  orvane::geometry::create_point(0, 0, point.put());
  for (const auto& [x, y] : ring_of(i)) {
    point->PutCoords(x, y);
    points->AddPoint(point.get(), nullptr, nullptr);
  }
  orvane::com::query<IGeometryCollection>(polygon.get())->AddGeometry(ring.get(), nullptr, nullptr);
  polygon->putref_SpatialReference(sr);
  return polygon;
}

// Creates the areas under the instance, stores them and closes the library.
HRESULT ours_store(OpenLibrary& lib, int n) {
  ComPtr<IPCatInstance> instance = lib.entry_as<IPCatInstance>(kInstance);
  if (!instance) return E_FAIL;
  ComPtr<ISpatialReference> sr = wgs84();
  const Bstr empty(u"");
  for (int i = 0; i < n; ++i) {
    ComPtr<IPCatAOI> aoi;
    if (HRESULT hr = instance->CreateAOI(Bstr(name_of(i)), empty, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE,
                                         polygon_of(i, sr.get()).get(), 50000, 25000, 10000, aoi.put());
        FAILED(hr))
      return hr;
  }
  instance = nullptr;
  if (HRESULT hr = lib.store(); FAILED(hr)) return hr;
  return lib.close();
}

// The instance's areas with every shape's vertices; their number, or -1.
long ours_read(OpenLibrary& lib, std::size_t& vertices) {
  ComPtr<IPCatInstance> instance = lib.entry_as<IPCatInstance>(kInstance);
  ComPtr<IPCatAOICollection> all;
  if (!instance || FAILED(instance->get_RelatedAOIs(all.put())) || !all) return -1;
  LONG n = 0;
  all->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPCatAOI> aoi;
    ComPtr<IGeometry> shape;
    if (FAILED(all->Item(i, aoi.put())) || FAILED(aoi->get_Shape(shape.put())) || !shape) return -1;
    LONG points = 0;
    if (ComPtr<IPointCollection> p = orvane::com::query<IPointCollection>(shape.get())) p->get_PointCount(&points);
    vertices += static_cast<std::size_t>(points);
  }
  return n;
}

// ---------------------------------------------------------------- OGR

// The same durability as the library's (a synced write-ahead log), or
// GDAL's own defaults.
void gdal_durability(bool same) {
  CPLSetConfigOption("OGR_SQLITE_SYNCHRONOUS", same ? "FULL" : nullptr);
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", same ? "WAL" : nullptr);
}

void remove_gpkg(const std::string& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
}

// A new GeoPackage with the layer and the area table's columns, untimed.
GDALDatasetH gdal_create(const std::string& file, OGRLayerH& layer) {
  remove_gpkg(file);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GPKG"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!ds) return nullptr;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 4326);
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  layer = GDALDatasetCreateLayer(ds, "AOI", srs, wkbPolygon, nullptr);
  OSRRelease(srs);
  for (const char* text : {"GFID", "NAME", "DESCRIPTION", "PARENTID", "PRODUCTID", "SERIESID", "CREATOR", "EDITOR"}) {
    OGRFieldDefnH f = OGR_Fld_Create(text, OFTString);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  for (const char* number : {"MAPSCALE", "REFERENCESCALE", "COMPILATIONSCALE"}) {
    OGRFieldDefnH f = OGR_Fld_Create(number, OFTReal);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  for (const char* date : {"CREATION_DATE", "LAST_MOD"}) {
    OGRFieldDefnH f = OGR_Fld_Create(date, OFTDateTime);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  return ds;
}

// The same areas in one transaction, until the dataset is closed.
bool gdal_store(GDALDatasetH ds, OGRLayerH layer, int n) {
  bool ok = GDALDatasetStartTransaction(ds, FALSE) == OGRERR_NONE;
  OGRFeatureDefnH def = OGR_L_GetLayerDefn(layer);
  for (int i = 0; i < n && ok; ++i) {
    OGRFeatureH feature = OGR_F_Create(def);
    char gfid[40];
    std::snprintf(gfid, sizeof gfid, "{%08X-0000-4000-8000-000000000000}", i);
    OGR_F_SetFieldString(feature, 0, gfid);
    OGR_F_SetFieldString(feature, 1, name_of(i).c_str());
    OGR_F_SetFieldString(feature, 2, "");
    OGR_F_SetFieldString(feature, 3, "{11111111-2222-3333-4444-555555555555}");
    OGR_F_SetFieldString(feature, 4, "{11111111-2222-3333-4444-555555555556}");
    OGR_F_SetFieldString(feature, 5, "{11111111-2222-3333-4444-555555555557}");
    OGR_F_SetFieldString(feature, 6, "bench");
    OGR_F_SetFieldString(feature, 7, "bench");
    OGR_F_SetFieldDouble(feature, 8, 50000);
    OGR_F_SetFieldDouble(feature, 9, 25000);
    OGR_F_SetFieldDouble(feature, 10, 10000);
    OGR_F_SetFieldDateTime(feature, 11, 2026, 5, 1, 10, 20, 30, 100);
    OGR_F_SetFieldDateTime(feature, 12, 2026, 5, 1, 10, 20, 30, 100);
    OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
    for (const auto& [x, y] : ring_of(i)) OGR_G_AddPoint_2D(ring, x, y);
    OGRGeometryH poly = OGR_G_CreateGeometry(wkbPolygon);
    OGR_G_AddGeometryDirectly(poly, ring);
    OGR_F_SetGeometryDirectly(feature, poly);
    ok = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
    OGR_F_Destroy(feature);
  }
  ok = GDALDatasetCommitTransaction(ds) == OGRERR_NONE && ok;
  GDALClose(ds);
  return ok;
}

// Every polygon of the layer with its vertices; their number.
long gdal_read(GDALDatasetH ds, std::size_t& vertices) {
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  long n = 0;
  for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f))
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
      if (OGRGeometryH ring = OGR_G_GetGeometryRef(g, 0))
        vertices += static_cast<std::size_t>(OGR_G_GetPointCount(ring));
      ++n;
    }
  return n;
}

// ---------------------------------------------------------------- benchmarks

void BM_AOIStoreInPairs(benchmark::State& state) {
  const bool same_durability = state.range(0) != 0;
  const int n = count();
  const std::string gpkg = Components::get().folder() + "/store.gpkg";
  PairedTimer timer;
  for (auto _ : state) {
    const std::string path = fresh_copy("aoi-store");
    if (path.empty()) return state.SkipWithError("no library");
    OpenLibrary lib(path);
    gdal_durability(same_durability);
    OGRLayerH layer = nullptr;
    GDALDatasetH ds = gdal_create(gpkg, layer);
    if (!lib.ok() || !ds) return state.SkipWithError("a side cannot be opened");
    HRESULT ours_hr = E_FAIL;
    bool base_ok = false;
    timer.run([&] { ours_hr = ours_store(lib, n); }, [&] { base_ok = gdal_store(ds, layer, n); });
    gdal_durability(false);
    if (FAILED(ours_hr) || !base_ok) return state.SkipWithError("a store failed");
    if (!closed(path)) return state.SkipWithError("the library was not closed");
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * n);
}

// The library and the GeoPackage that the read-backs read, each written
// once by its own side.
struct Sources {
  std::string library, gpkg;
};
const Sources& sources() {
  static Sources s = [] {
    Sources out;
    out.library = fresh_copy("aoi-read");
    {
      OpenLibrary lib(out.library);
      if (!lib.ok() || FAILED(ours_store(lib, count()))) out.library.clear();
    }
    out.gpkg = Components::get().folder() + "/read.gpkg";
    OGRLayerH layer = nullptr;
    GDALDatasetH ds = gdal_create(out.gpkg, layer);
    if (!ds || !gdal_store(ds, layer, count())) out.gpkg.clear();
    return out;
  }();
  return s;
}

void BM_AOIReadBackInPairs(benchmark::State& state) {
  const Sources& s = sources();
  if (s.library.empty() || s.gpkg.empty()) return state.SkipWithError("the sources cannot be written");
  const long n = count();
  PairedTimer timer;
  std::size_t vertices = 0;
  for (auto _ : state) {
    OpenLibrary lib(s.library);
    GDALDatasetH ds = GDALOpenEx(s.gpkg.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!lib.ok() || !ds) return state.SkipWithError("a side cannot be opened");
    long ours_n = -1, base_n = -1;
    timer.run([&] { ours_n = ours_read(lib, vertices); }, [&] { base_n = gdal_read(ds, vertices); });
    GDALClose(ds);
    if (ours_n != n || base_n != n) return state.SkipWithError("a side read other than every area");
  }
  benchmark::DoNotOptimize(vertices);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  GDALAllRegister();
  if (!Components::get().ok() || template_library().empty()) return 1;
  initialize_interleaved(argc, argv);
  const int reps = repetitions(), store_pairs = pairs(2), read_pairs = pairs(2);
  benchmark::RegisterBenchmark("BM_AOIStoreInPairs", BM_AOIStoreInPairs)
      ->Arg(1)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(store_pairs)
      ->Repetitions(reps)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_AOIReadBackInPairs", BM_AOIReadBackInPairs)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(read_pairs)
      ->Repetitions(reps)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
  const std::string synced = median_name("BM_AOIStoreInPairs/1", store_pairs, reps),
                    as_it_comes = median_name("BM_AOIStoreInPairs/0", store_pairs, reps),
                    read = median_name("BM_AOIReadBackInPairs", read_pairs, reps);
  const std::string n = std::to_string(count());
  const std::string l1 = "store " + n + " areas until closed / OGR, same durability (medians):",
                    l2 = "store " + n + " areas until closed / OGR as GDAL comes (medians):",
                    l3 = "read back " + n + " areas (RelatedAOIs) / OGR reading them (medians):";
  RatioReporter reporter({{synced.c_str(), nullptr, l1.c_str()},
                          {as_it_comes.c_str(), nullptr, l2.c_str()},
                          {read.c_str(), nullptr, l3.c_str()}});
  print_load("before");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_load("after");
  benchmark::Shutdown();
  return reporter.status();
}
