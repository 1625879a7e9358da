// The platform tools on GDAL/OGR (see tools.h).
//
// Every tool works on OGR layers and GDAL rasters. A feature output in a
// local geodatabase is built in an OGR memory layer first and then written
// through the geodatabase's own insert cursors (commit_output), so the
// geodatabase keeps its metadata; a geodatabase input is read through its
// cursors into a memory layer the same way (open_input).
#include "tools.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "datasets.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/ogr_bridge.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/gpkg_blob.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace orvane::geoprocessing::detail {
namespace fs = std::filesystem;

// What one run has to work with, and what it reports.
struct ToolRun {
  // The pointers are borrowed from the caller of run_platform_tool and must outlive the run. track
  // and environment are tested for null before use; messages is not, so it must be set.
  const PlatformTool* tool = nullptr;
  std::vector<std::u16string> args;
  ITrackCancel* track = nullptr;
  IGPEnvironmentManager* environment = nullptr;
  IGPMessages* messages = nullptr;
  // False unless the environment settings turn it on; then the output checks let an existing
  // dataset pass, and it is deleted when the output is created.
  bool overwrite = false;
  // Paths of finished outputs, added after a successful commit or edit. The caller gets them only
  // if the whole run succeeds.
  std::vector<std::u16string> outputs;

  // An index past the end gives an empty text, so tools may ask for optional trailing arguments
  // that were left out.
  std::string arg(std::size_t i) const { return i < args.size() ? com::to_utf8(args[i]) : std::string(); }
  // An argument counts as given if it is present, not empty and not "#", the mark for a default.
  // arg() still returns "#" as it stands, so optional arguments need this test first.
  bool given(std::size_t i) const { return i < args.size() && !args[i].empty() && args[i] != u"#"; }

  // Posts the error and returns E_FAIL, so a tool can report and leave in one statement.
  HRESULT fail(std::string_view text) const {
    Bstr b("ERROR: " + std::string(text));
    messages->AddError(-1, b);
    return E_FAIL;
  }
  // A parameter refused as given (missing, too many, not of its type): the
  // geoprocessor answers E_INVALIDARG for these only, before any work.
  HRESULT refuse(std::string_view text) {
    // Posts the message through fail() but drops its E_FAIL. The refused flag is what lets
    // run_platform_tool tell this E_INVALIDARG from one that came out of a platform call.
    fail(text);
    refused = true;
    return E_INVALIDARG;
  }
  bool refused = false;
  void info(std::string_view text) const {
    Bstr b{std::string(text)};
    messages->AddMessage(b);
  }
  // The last error information as text (for failures of platform calls).
  static std::string why() { return com::to_utf8(com::current_error_description()); }
};

namespace {

// ================================================================ GDAL helpers

using geodatabase::ogr::Dataset;
using geodatabase::ogr::gdal_error;
using geodatabase::ogr::Srs;
using Feature = geodatabase::ogr::Feature;


// GDAL's progress callback over the run's cancel tracker and its progressor.
int CPL_STDCALL progress(double done, const char*, void* data) {
  // data must be the ToolRun itself. The tools call this function directly in their loops and also
  // hand it to GDAL, which stops when it returns FALSE.
  auto* run = static_cast<ToolRun*>(data);
  if (!run->track) return TRUE;
  ComPtr<IProgressor> p;
  // A progressor is optional, and only one with steps is moved. The fraction becomes a position
  // from 0 to 100: 0.5 gives 50.
  if (SUCCEEDED(run->track->get_Progressor(p.put())) && p)
    if (auto step = p.as<IStepProgressor>()) step->put_Position(static_cast<LONG>(std::lround(done * 100)));
  VARIANT_BOOL go = VARIANT_TRUE;
  // A tracker that cannot answer does not stop the run; only an explicit VARIANT_FALSE does.
  if (FAILED(run->track->Continue(&go))) return TRUE;
  return go != VARIANT_FALSE;
}

// Accepts a number only if it fills the whole text apart from surrounding spaces: " 2.5 " gives
// 2.5, while "2.5m" and an empty text are refused. out is written only on success.
bool read_double(std::string_view text, double* out) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The end test catches trailing characters, and isfinite catches "inf", "nan" and overflows such
  // as "1e999", which strtod itself accepts.
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Names the parameter in the message, so i must be a valid index into the tool's parameter table.
// The failure is a refusal, so tools call this before they start an output.
HRESULT number_arg(ToolRun& run, std::size_t i, double* out) {
  if (!read_double(run.arg(i), out))
    return run.refuse(std::string(com::to_utf8(run.tool->parameters[i].name)) + ": \"" + run.arg(i) +
                      "\" is not a number");
  return S_OK;
}

// The output coordinate system of the environment, as OGR's (null: none).
Srs environment_srs(ToolRun& run) {
  // No environment, no setting, an empty value and a text that OGR cannot read all end in null,
  // which the caller takes as an output without a coordinate system.
  if (!run.environment) return nullptr;
  ComPtr<IGPEnvironment> env;
  Bstr name(u"outputCoordinateSystem");
  if (FAILED(run.environment->FindEnvironment(name, env.put())) || !env) return nullptr;
  ComPtr<IGPValue> value;
  env->get_Value(value.put());
  const std::string wkt = com::to_utf8(value_text(value.get()));
  if (wkt.empty()) return nullptr;
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  if (OSRSetFromUserInput(srs, wkt.c_str()) != OGRERR_NONE) {
    // The handle has no owner yet, so it is released by hand here; on success the returned Srs
    // takes it over.
    OSRRelease(srs);
    return nullptr;
  }
  return Srs(srs);
}

// ================================================================ checks

// An input feature class that must exist.
HRESULT input_features(ToolRun& run, std::size_t i, FeaturePath& path) {
  // args is indexed directly, without the bounds check of arg(). That holds because input paths
  // are required parameters, which run_platform_tool has checked.
  if (FAILED(parse_feature_path(run.args[i], path))) return run.fail(ToolRun::why());
  if (!feature_class_exists(path)) return run.fail("Dataset " + run.arg(i) + " does not exist or is not supported");
  return S_OK;
}
// Gives the file behind the argument in file and fails unless a raster exists there. The raster
// itself is opened later by open_raster.
HRESULT input_raster(ToolRun& run, std::size_t i, std::string& file) {
  file = raster_file(run.arg(i));
  if (!raster_exists(run.arg(i))) return run.fail("Dataset " + run.arg(i) + " does not exist or is not supported");
  return S_OK;
}
// An output: a usable name, and no dataset there unless overwriting is on.
HRESULT output_features(ToolRun& run, std::size_t i, FeaturePath& path) {
  if (FAILED(parse_feature_path(run.args[i], path))) return run.fail(ToolRun::why());
  std::error_code ec;
  if (path.kind == FeaturePath::Kind::shapefile && !fs::is_directory(path.workspace, ec))
    return run.fail("The folder of " + run.arg(i) + " does not exist");
  // Tested with exists and not is_directory, because a geodatabase workspace may be a single file
  // such as an .mdb.
  if (path.kind == FeaturePath::Kind::geodatabase && !fs::exists(path.workspace, ec))
    return run.fail("The workspace of " + run.arg(i) + " does not exist");
  // This only decides whether writing may go ahead. An existing dataset stays untouched until
  // Output::create, so a run that fails in a later check does not lose it.
  if (feature_class_exists(path) && !run.overwrite) return run.fail("Dataset " + run.arg(i) + " already exists.");
  return S_OK;
}
HRESULT output_raster(ToolRun& run, std::size_t i, std::string& file) {
  if (FAILED(check_output_path(run.arg(i)))) return run.fail(ToolRun::why());
  const std::string text = run.arg(i);
  // A name without an extension becomes a GeoTIFF: "dem" is written as "dem.tif". The folder and
  // existence tests below use this completed name, the one that would be overwritten.
  file = fs::path(text).extension().empty() ? text + ".tif" : text;
  std::error_code ec;
  const fs::path parent = fs::path(file).parent_path();
  // A bare file name has an empty parent and means the current folder, so the folder test is
  // skipped for it.
  if (!parent.empty() && !fs::is_directory(parent, ec)) return run.fail("The folder of " + text + " does not exist");
  if (fs::exists(file, ec) && !run.overwrite) return run.fail("Dataset " + text + " already exists.");
  return S_OK;
}

// ================================================================ feature input

using geodatabase::ogr::ogr_field_type;
using geodatabase::ogr::ogr_geometry_type;

// An in-memory dataset without bands, used only to carry a vector layer. It is null if the driver
// is not there, so callers test it.
Dataset memory_dataset() {
  GDALDriverH mem = GDALGetDriverByName("Memory");
  return Dataset(mem ? GDALCreate(mem, "", 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
}

// Returns an empty text for a null reference, or for one that cannot give its WKT; callers take
// that as no coordinate system.
std::string srs_wkt(ISpatialReference* sr) {
  if (!sr) return {};
  ComPtr<ISpatialReferenceWKT> w = ComPtr<ISpatialReference>(sr).as<ISpatialReferenceWKT>();
  Bstr text;
  if (!w || FAILED(w->get_WKT(text.put()))) return {};
  return text.utf8();
}

// Reads a geodatabase feature class through its cursor into a memory layer.
HRESULT read_geodatabase(ToolRun& run, const FeaturePath& path, Dataset& ds, OGRLayerH& layer) {
  ComPtr<IFeatureClass> fc;
  if (FAILED(open_feature_class(path, fc.put()))) return run.fail("Cannot open " + path.path + ": " + ToolRun::why());
  halvexGeometryType shape = halvexGeometryNull;
  fc->get_ShapeType(&shape);
  ComPtr<ISpatialReference> sr;
  if (auto geo = ComPtr<IFeatureClass>(fc).as<IGeoDataset>()) geo->get_SpatialReference(sr.put());
  // An unreadable coordinate system is dropped and the layer is made without one; it does not fail
  // the read.
  Srs srs;
  if (const std::string wkt = srs_wkt(sr.get()); !wkt.empty()) {
    srs.reset(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(srs.get(), wkt.c_str()) != OGRERR_NONE) srs.reset();
  }
  ds = memory_dataset();
  if (!ds) return run.fail("Cannot make a memory layer: " + gdal_error());
  // The layer belongs to ds, so the caller must keep the dataset as long as it uses the layer.
  layer = GDALDatasetCreateLayer(ds.get(), path.name.c_str(), srs.get(), ogr_geometry_type(shape), nullptr);
  ComPtr<IFields> fields;
  fc->get_Fields(fields.put());
  LONG count = 0;
  fields->get_FieldCount(&count);
  // The two indexes drift apart because some fields are skipped. With OBJECTID, Shape, NAME and
  // POP at 0 to 3, the pairs are (2,0) and (3,1).
  std::vector<std::pair<LONG, int>> copied;  // geodatabase index, OGR index
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    halvexFieldType t = halvexFieldTypeString;
    f->get_Type(&t);
    // The object ID is handed out anew by the target, the shape travels as the feature's geometry,
    // and blobs are not carried over.
    if (t == halvexFieldTypeOID || t == halvexFieldTypeGeometry || t == halvexFieldTypeBlob) continue;
    Bstr name;
    f->get_Name(name.put());
    OGRFieldDefnH def = OGR_Fld_Create(name.utf8().c_str(), ogr_field_type(t));
    LONG length = 0;
    if (t == halvexFieldTypeString && SUCCEEDED(f->get_Length(&length)) && length > 0) OGR_Fld_SetWidth(def, length);
    OGR_L_CreateField(layer, def, TRUE);
    OGR_Fld_Destroy(def);
    copied.emplace_back(i, static_cast<int>(copied.size()));
  }
  ComPtr<IFeatureCursor> cursor;
  if (FAILED(fc->Search(nullptr, VARIANT_FALSE, cursor.put())))
    return run.fail("Cannot read " + path.path + ": " + ToolRun::why());
  for (;;) {
    ComPtr<IFeature> feature;
    HRESULT hr = cursor->NextFeature(feature.put());
    if (FAILED(hr)) return run.fail("Cannot read " + path.path + ": " + ToolRun::why());
    // The end of the cursor is a success code other than S_OK, so it has to be told apart from the
    // failures handled just above.
    if (hr != S_OK || !feature) break;
    Feature out(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    for (auto [gi, oi] : copied) {
      Variant v;
      feature->get_Value(gi, v.put());
      // The variant's own type picks the setter, not the declared field type. Empty and null
      // values leave the OGR field unset, which write_geodatabase later turns back into a null.
      switch (v.vt()) {
        case VT_EMPTY:
        case VT_NULL: break;
        case VT_I2: OGR_F_SetFieldInteger(out.get(), oi, v->iVal); break;
        case VT_I4: OGR_F_SetFieldInteger(out.get(), oi, v->lVal); break;
        case VT_R4: OGR_F_SetFieldDouble(out.get(), oi, v->fltVal); break;
        case VT_R8: OGR_F_SetFieldDouble(out.get(), oi, v->dblVal); break;
        case VT_DATE: {
          SYSTEMTIME st{};
          // A date that does not convert leaves the field unset. The last argument, 0, tells OGR
          // that the time zone is unknown.
          if (VariantTimeToSystemTime(v->date, &st))
            OGR_F_SetFieldDateTime(out.get(), oi, st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0);
          break;
        }
        default:
          // Types without a case of their own go through their text form; OGR converts the text to
          // the field's type.
          if (SUCCEEDED(v.change_type(VT_BSTR))) OGR_F_SetFieldString(out.get(), oi, com::to_utf8(v->bstrVal).c_str());
      }
    }
    ComPtr<IGeometry> shape_geometry;
    feature->get_Shape(shape_geometry.put());
    // Preset to true, so a shape is copied only after it has said that it is not empty. A feature
    // without a usable shape is still copied, with its attributes alone.
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (shape_geometry && SUCCEEDED(shape_geometry->get_IsEmpty(&empty)) && !empty) {
      std::vector<std::uint8_t> wkb;
      if (SUCCEEDED(geometry::wkb_encode(shape_geometry.get(), wkb))) {
        // OGR_F_SetGeometryDirectly gives the geometry to the feature, so it must not be destroyed
        // here.
        OGRGeometryH g = nullptr;
        if (OGR_G_CreateFromWkb(wkb.data(), nullptr, &g, static_cast<int>(wkb.size())) == OGRERR_NONE)
          OGR_F_SetGeometryDirectly(out.get(), g);
      }
    }
    if (OGR_L_CreateFeature(layer, out.get()) != OGRERR_NONE) return run.fail("Cannot copy a feature: " + gdal_error());
  }
  return S_OK;
}

// Gives every tool the same view of its input: a layer, and the dataset that owns it. A
// geodatabase class arrives as a copy in memory, so update matters only for shapefiles, where
// edits to the layer reach the file.
HRESULT open_input(ToolRun& run, const FeaturePath& path, Dataset& ds, OGRLayerH& layer, bool update = false) {
  if (path.kind == FeaturePath::Kind::geodatabase) return read_geodatabase(run, path, ds, layer);
  // Naming the driver keeps GDAL from opening the path with another format's driver.
  const char* const drivers[] = {"ESRI Shapefile", nullptr};
  ds.reset(GDALOpenEx(path.path.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : 0), drivers, nullptr, nullptr));
  if (!ds) return run.fail("Cannot open " + path.path + ": " + gdal_error());
  layer = GDALDatasetGetLayer(ds.get(), 0);
  if (!layer) return run.fail("Cannot open " + path.path + ": it holds no layer");
  return S_OK;
}

// ================================================================ feature output

// An output being written: an OGR layer that either is the shapefile itself
// or a memory layer that commit() writes into the geodatabase.
class Output {
 public:
  // Works in a fixed order: create(), then fields and features on layer(), then commit(). Leaving
  // a tool early by return or exception runs the destructor without a commit, which removes
  // whatever was begun.
  Output(ToolRun& run, FeaturePath path) : run_(run), path_(std::move(path)) {}
  ~Output() {
    if (!committed_) abandon();
  }

  HRESULT create(OGRwkbGeometryType type, OGRSpatialReferenceH srs) {
    // Overwriting was checked: what is there goes now, before writing.
    if (feature_class_exists(path_) && FAILED(delete_feature_class(path_)))
      return run_.fail("Cannot write over " + path_.path + ": " + ToolRun::why());
    if (path_.kind == FeaturePath::Kind::shapefile) {
      GDALDriverH drv = GDALGetDriverByName("ESRI Shapefile");
      ds_.reset(drv ? GDALCreate(drv, path_.path.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
      // Set even when the creation failed, since files may have been made by then. It comes after
      // the old dataset was deleted, so abandon() never touches one that could not be deleted.
      started_ = true;
    } else {
      // started_ stays false here: nothing exists in the geodatabase until write_geodatabase
      // creates the class.
      ds_ = memory_dataset();
    }
    if (!ds_) return run_.fail("Cannot create " + path_.path + ": " + gdal_error());
    layer_ = GDALDatasetCreateLayer(ds_.get(), path_.name.c_str(), srs, type, nullptr);
    if (!layer_) return run_.fail("Cannot create " + path_.path + ": " + gdal_error());
    type_ = type;
    // Kept as text because the geodatabase needs its own spatial reference object, which is built
    // from this WKT at commit.
    if (srs) srs_wkt_ = export_wkt(srs);
    return S_OK;
  }

  OGRLayerH layer() const { return layer_; }

  // The path is reported and the output kept only if writing succeeded; otherwise the destructor
  // clears it away. A shapefile is closed in here, so layer() must not be used afterwards.
  HRESULT commit() {
    HRESULT hr = path_.kind == FeaturePath::Kind::shapefile ? close_shapefile() : write_geodatabase();
    if (SUCCEEDED(hr)) {
      committed_ = true;
      run_.outputs.push_back(com::to_u16(path_.path));
    }
    return hr;
  }

 private:
  static std::string export_wkt(OGRSpatialReferenceH srs) {
    char* wkt = nullptr;
    std::string out;
    if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) out = wkt;
    CPLFree(wkt);
    return out;
  }

  HRESULT close_shapefile() {
    // Released from its holder so that the close happens here, where its errors can be seen. Data
    // may still be flushed at this point, so a full disk can show up only now. The reset keeps an
    // earlier error from being counted against the close.
    GDALDatasetH ds = ds_.release();
    CPLErrorReset();
    GDALClose(ds);
    if (CPLGetLastErrorType() >= CE_Failure) return run_.fail("Cannot write " + path_.path + ": " + gdal_error());
    return S_OK;
  }

  template <typename T>
  static HRESULT make_gdb(REFCLSID clsid, ComPtr<T>& out) {
    return geodatabase::create_geodatabase_object(clsid, T::iid, out.put_void());
  }

  // Copies the memory layer into a new feature class: opens the workspace, describes the fields,
  // creates the class, then inserts row by row through one cursor and one reused buffer.
  HRESULT write_geodatabase() {
    ComPtr<IWorkspaceFactory> factory;
    // The .mdb extension selects the personal kind; anything else is opened as a file geodatabase.
    const bool personal = fs::path(path_.workspace).extension() == ".mdb";
    HRESULT hr = geodatabase::create_workspace_factory(
        personal ? geodatabase::LocalKind::personal : geodatabase::LocalKind::file, factory.put());
    ComPtr<IWorkspace> ws;
    Bstr where(path_.workspace);
    if (SUCCEEDED(hr)) hr = factory->OpenFromFile(where, 0, ws.put());
    ComPtr<IFeatureWorkspace> fw = ws.as<IFeatureWorkspace>();
    if (FAILED(hr) || !fw) return run_.fail("Cannot open " + path_.workspace + ": " + ToolRun::why());

    ComPtr<IFieldsEdit> fields;
    ComPtr<IFieldEdit> oid, shape;
    ComPtr<IGeometryDefEdit> gdef;
    if (FAILED(make_gdb(CLSID_Fields, fields)) || FAILED(make_gdb(CLSID_Field, oid)) ||
        FAILED(make_gdb(CLSID_Field, shape)) || FAILED(make_gdb(CLSID_GeometryDef, gdef)))
      return run_.fail("Cannot describe the fields of " + path_.path + ": " + ToolRun::why());
    oid->put_Name(Bstr(u"OBJECTID"));
    oid->put_Type(halvexFieldTypeOID);
    fields->AddField(oid.get());
    gdef->put_GeometryType(geodatabase::ogr::shape_type(type_));
    // If the WKT cannot be turned into a reference, the class is still created, without one.
    if (!srs_wkt_.empty()) {
      ComPtr<ISpatialReferenceFactory> srf;
      ComPtr<ISpatialReference> sr;
      if (SUCCEEDED(geometry::create_spatial_reference_factory(srf.put())) &&
          SUCCEEDED(srf->CreateFromWKT(Bstr(srs_wkt_), sr.put())))
        gdef->putref_SpatialReference(sr.get());
    }
    shape->put_Name(Bstr(u"Shape"));
    shape->put_Type(halvexFieldTypeGeometry);
    shape->putref_GeometryDef(gdef.get());
    fields->AddField(shape.get());
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer_);
    const int n = OGR_FD_GetFieldCount(defn);
    for (int i = 0; i < n; ++i) {
      OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
      ComPtr<IFieldEdit> f;
      if (FAILED(make_gdb(CLSID_Field, f))) return run_.fail("Cannot describe a field: " + ToolRun::why());
      f->put_Name(Bstr(std::string(OGR_Fld_GetNameRef(fd))));
      f->put_Type(geodatabase::ogr::field_type(OGR_Fld_GetType(fd)));
      // A width of 0 means that OGR knows no limit, but the text field needs a length, so 254 is
      // used. A width of 80 is kept as 80.
      if (OGR_Fld_GetType(fd) == OFTString) f->put_Length(OGR_Fld_GetWidth(fd) > 0 ? OGR_Fld_GetWidth(fd) : 254);
      if (FAILED(fields->AddField(f.get()))) return run_.fail("Cannot describe a field: " + ToolRun::why());
    }
    ComPtr<IFeatureClass> fc;
    Bstr name(path_.name);
    if (FAILED(fw->CreateFeatureClass(name, fields.get(), nullptr, nullptr, halvexFeatureTypeSimple, Bstr(u"Shape"),
                                      nullptr, fc.put())))
      return run_.fail("Cannot create " + path_.path + ": " + ToolRun::why());
    // From here on the class exists, so any failure below must lead abandon() to delete it.
    started_ = true;
    ComPtr<IFeatureCursor> cursor;
    ComPtr<IFeatureBuffer> buffer;
    if (FAILED(fc->Insert(VARIANT_TRUE, cursor.put())) || FAILED(fc->CreateFeatureBuffer(buffer.put())))
      return run_.fail("Cannot write " + path_.path + ": " + ToolRun::why());
    // Positions in the class differ from those in the layer, because OBJECTID and Shape were added
    // ahead of the layer's fields. They are looked up by name once, not for every row.
    std::vector<LONG> index(n);
    for (int i = 0; i < n; ++i) {
      Bstr fname(std::string(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i))));
      fc->FindField(fname, &index[i]);
    }
    OGR_L_ResetReading(layer_);
    std::vector<unsigned char> wkb;
    for (Feature f(OGR_L_GetNextFeature(layer_)); f; f.reset(OGR_L_GetNextFeature(layer_))) {
      for (int i = 0; i < n; ++i) {
        // The buffer is reused for all rows, so a missing value is written as an explicit null;
        // left out, the field would keep the value of the row before.
        Variant v = Variant::null();
        if (OGR_F_IsFieldSetAndNotNull(f.get(), i)) {
          switch (OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, i))) {
            case OFTInteger: v = Variant(static_cast<LONG>(OGR_F_GetFieldAsInteger(f.get(), i))); break;
            // A LONG holds only 32 bits, so 64-bit integers are passed as doubles along with the
            // real numbers.
            case OFTInteger64:
            case OFTReal: v = Variant(OGR_F_GetFieldAsDouble(f.get(), i)); break;
            default: v = Variant(OGR_F_GetFieldAsString(f.get(), i)); break;
          }
        }
        if (FAILED(buffer->put_Value(index[i], *v.get())))
          return run_.fail("Cannot write " + path_.path + ": " + ToolRun::why());
      }
      // Stays null for a feature without geometry and is still put into the buffer below, which
      // replaces the shape of the previous row.
      ComPtr<IGeometry> g;
      if (OGRGeometryH src = OGR_F_GetGeometryRef(f.get())) {
        wkb.resize(OGR_G_WkbSize(src));
        OGR_G_ExportToIsoWkb(src, wkbNDR, wkb.data());
        if (FAILED(geometry::wkb_decode(wkb.data(), wkb.size(), g.put())))
          return run_.fail("Cannot convert a shape of " + path_.path + ": " + ToolRun::why());
      }
      if (FAILED(buffer->putref_Shape(g.get())) || FAILED(cursor->InsertFeature(buffer.get(), nullptr)))
        return run_.fail("Cannot write " + path_.path + ": " + ToolRun::why());
    }
    // The inserts are buffered, so an error in the last rows may appear only here; the commit
    // counts as done only after this.
    if (FAILED(cursor->Flush())) return run_.fail("Cannot write " + path_.path + ": " + ToolRun::why());
    return S_OK;
  }

  // Nothing of a failed run stays: the partial output is deleted.
  void abandon() {
    // The dataset owns the layer, so the pointer is dropped along with it. The dataset is closed
    // before the delete, so that its files are no longer held open.
    layer_ = nullptr;
    ds_.reset();
    if (started_ && feature_class_exists(path_)) delete_feature_class(path_);
  }

  ToolRun& run_;
  FeaturePath path_;
  Dataset ds_;
  OGRLayerH layer_ = nullptr;
  OGRwkbGeometryType type_ = wkbUnknown;
  std::string srs_wkt_;
  // Whether this run has begun to create the target. Without it, a failure before that point would
  // make abandon() delete a dataset that was there earlier.
  bool started_ = false;
  bool committed_ = false;
};

// ================================================================ raster helpers

struct RasterOut {
  // The file name is filled in by output_raster, the dataset by create_geotiff. As with Output, a
  // tool that leaves without a commit gets its partial file deleted by the destructor.
  std::string file;
  Dataset ds;
  bool written = false;  // the run has begun to write the file
  bool committed = false;
  ~RasterOut() {
    ds.reset();
    // Only what this run wrote: a run refused before it began leaves an
    // existing output as it was.
    if (written && !committed) delete_raster(file);
  }
  HRESULT commit(ToolRun& run) {
    // Closing writes what GDAL still holds in its cache, so errors are reset before and tested
    // after it. On failure committed stays false and the destructor deletes the file.
    GDALDatasetH d = ds.release();
    CPLErrorReset();
    GDALClose(d);
    if (CPLGetLastErrorType() >= CE_Failure) return run.fail("Cannot write " + file + ": " + gdal_error());
    committed = true;
    run.outputs.push_back(com::to_u16(file));
    return S_OK;
  }
};

HRESULT create_geotiff(ToolRun& run, RasterOut& out, int cols, int rows, GDALDataType type, const double gt[6],
                       OGRSpatialReferenceH srs, double nodata, bool with_nodata) {
  // Set before the old file is deleted, so each failure from here on removes what is left. Tools
  // call this function only after their own checks, which keeps an existing raster intact if an
  // argument is bad.
  out.written = true;
  if (HRESULT hr = delete_raster(out.file); FAILED(hr)) return run.fail("Cannot write over " + out.file);
  GDALDriverH drv = GDALGetDriverByName("GTiff");
  // The option list must end with a null pointer, as GDAL reads it until it finds one.
  const char* options[] = {"TILED=YES", nullptr};
  out.ds.reset(drv ? GDALCreate(drv, out.file.c_str(), cols, rows, 1, type, const_cast<char**>(options)) : nullptr);
  if (!out.ds) return run.fail("Cannot create " + out.file + ": " + gdal_error());
  GDALSetGeoTransform(out.ds.get(), const_cast<double*>(gt));
  if (srs) GDALSetSpatialRef(out.ds.get(), srs);
  if (with_nodata) GDALSetRasterNoDataValue(GDALGetRasterBand(out.ds.get(), 1), nodata);
  return S_OK;
}

// A null result has already been reported as an error, so callers just return E_FAIL and add no
// second message.
Dataset open_raster(ToolRun& run, const std::string& file) {
  Dataset ds(GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (!ds) run.fail("Cannot open " + file + ": " + gdal_error());
  return ds;
}

// ================================================================ the tools

HRESULT copy_features(ToolRun& run) {
  FeaturePath in, out;
  if (HRESULT hr = input_features(run, 0, in); FAILED(hr)) return hr;
  if (HRESULT hr = output_features(run, 1, out); FAILED(hr)) return hr;
  // With overwriting on, Output::create would delete the source it is about to copy, so the same
  // path is refused even then.
  if (in.path == out.path) return run.fail("The output is the input: " + run.arg(1));
  Dataset src_ds;
  OGRLayerH src = nullptr;
  if (HRESULT hr = open_input(run, in, src_ds, src); FAILED(hr)) return hr;
  // Nothing of an existing output is deleted before the input has been opened; create() below does
  // that.
  Output output(run, out);
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(src);
  if (HRESULT hr = output.create(OGR_FD_GetGeomType(defn), OGR_L_GetSpatialRef(src)); FAILED(hr)) return hr;
  OGRLayerH dst = output.layer();
  const int n = OGR_FD_GetFieldCount(defn);
  for (int i = 0; i < n; ++i)
    if (OGR_L_CreateField(dst, OGR_FD_GetFieldDefn(defn, i), TRUE) != OGRERR_NONE)
      return run.fail("Cannot create a field of " + out.path + ": " + gdal_error());
  const GIntBig total = OGR_L_GetFeatureCount(src, TRUE);
  GIntBig done = 0;
  OGR_L_ResetReading(src);
  for (Feature f(OGR_L_GetNextFeature(src)); f; f.reset(OGR_L_GetNextFeature(src))) {
    Feature copy(OGR_F_Create(OGR_L_GetLayerDefn(dst)));
    OGR_F_SetFrom(copy.get(), f.get(), TRUE);
    if (OGR_L_CreateFeature(dst, copy.get()) != OGRERR_NONE)
      return run.fail("Cannot write a feature to " + out.path + ": " + gdal_error());
    // A layer without a known count reports 1.0, which avoids a division by zero. A cancel leaves
    // through the same return as an error, so output removes the partial copy.
    if (!progress(total > 0 ? double(++done) / double(total) : 1.0, nullptr, &run)) return run.fail("Cancelled");
  }
  if (HRESULT hr = output.commit(); FAILED(hr)) return hr;
  run.info("Copied " + std::to_string(done) + " features to " + out.path);
  return S_OK;
}

// Writes one point at the centre of each cell that holds a value. The raster is read row by row,
// so memory use depends on its width and not on its height.
HRESULT raster_to_point(ToolRun& run) {
  std::string file;
  FeaturePath out;
  if (HRESULT hr = input_raster(run, 0, file); FAILED(hr)) return hr;
  if (HRESULT hr = output_features(run, 1, out); FAILED(hr)) return hr;
  if (run.given(2) && run.arg(2) != "VALUE" && run.arg(2) != "Value")
    return run.fail("raster_field: only VALUE can be converted (got \"" + run.arg(2) + "\")");
  Dataset ds = open_raster(run, file);
  if (!ds) return E_FAIL;
  GDALRasterBandH band = GDALGetRasterBand(ds.get(), 1);
  const int cols = GDALGetRasterXSize(ds.get()), rows = GDALGetRasterYSize(ds.get());
  double gt[6];
  GDALGetGeoTransform(ds.get(), gt);
  int has_nodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
  const GDALDataType dt = GDALGetRasterDataType(band);
  // These types fit the 32-bit OFTInteger field. Others, unsigned 32-bit among them, are written
  // as real numbers, since their values may not fit.
  const bool integral = dt == GDT_Byte || dt == GDT_Int16 || dt == GDT_UInt16 || dt == GDT_Int32;

  Output output(run, out);
  if (HRESULT hr = output.create(wkbPoint, GDALGetSpatialRef(ds.get())); FAILED(hr)) return hr;
  OGRLayerH layer = output.layer();
  OGRFieldDefnH id = OGR_Fld_Create("POINTID", OFTInteger);
  OGRFieldDefnH code = OGR_Fld_Create("GRID_CODE", integral ? OFTInteger : OFTReal);
  if (!integral) OGR_Fld_SetPrecision(code, 6), OGR_Fld_SetWidth(code, 24);
  const bool fields_ok =
      OGR_L_CreateField(layer, id, TRUE) == OGRERR_NONE && OGR_L_CreateField(layer, code, TRUE) == OGRERR_NONE;
  OGR_Fld_Destroy(id);
  OGR_Fld_Destroy(code);
  if (!fields_ok) return run.fail("Cannot create the fields of " + out.path + ": " + gdal_error());
  // Read as doubles whatever the band's type, which holds the values of all the integral types
  // above exactly.
  std::vector<double> line(cols);
  int point_id = 0;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  for (int r = 0; r < rows; ++r) {
    if (GDALRasterIO(band, GF_Read, 0, r, cols, 1, line.data(), cols, 1, GDT_Float64, 0, 0) != CE_None)
      return run.fail("Cannot read " + file + ": " + gdal_error());
    for (int c = 0; c < cols; ++c) {
      const double v = line[c];
      // NaN needs its own test because it is never equal to anything, not even to a nodata value
      // of NaN.
      if ((has_nodata && v == nodata) || std::isnan(v)) continue;
      Feature f(OGR_F_Create(defn));
      // Numbers start at 1 and count only written points: if the first cell is nodata, the second
      // becomes point 1.
      OGR_F_SetFieldInteger(f.get(), 0, ++point_id);
      if (integral)
        OGR_F_SetFieldInteger(f.get(), 1, static_cast<int>(v));
      else
        OGR_F_SetFieldDouble(f.get(), 1, v);
      OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
      // The added 0.5 moves from the cell's corner to its centre. With an origin of (100, 200) and
      // cells of 10, row 0 and column 0 give (105, 195). The gt[2] and gt[4] terms cover rotated
      // rasters.
      OGR_G_SetPoint_2D(p, 0, gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2],
                        gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5]);
      OGR_F_SetGeometryDirectly(f.get(), p);
      if (OGR_L_CreateFeature(layer, f.get()) != OGRERR_NONE)
        return run.fail("Cannot write a point to " + out.path + ": " + gdal_error());
    }
    if (!progress(double(r + 1) / rows, nullptr, &run)) return run.fail("Cancelled");
  }
  if (HRESULT hr = output.commit(); FAILED(hr)) return hr;
  run.info("Wrote " + std::to_string(point_id) + " points to " + out.path);
  return S_OK;
}

// All arguments are checked before create_geotiff runs, so a bad value or extent leaves an
// existing raster as it was.
HRESULT create_constant_raster(ToolRun& run) {
  RasterOut out;
  double value = 0, cell = 0;
  if (HRESULT hr = output_raster(run, 0, out.file); FAILED(hr)) return hr;
  if (HRESULT hr = number_arg(run, 1, &value); FAILED(hr)) return hr;
  std::string type = run.given(2) ? run.arg(2) : "INTEGER";
  if (type != "INTEGER" && type != "FLOAT") return run.fail("data_type: \"" + type + "\" is neither INTEGER nor FLOAT");
  if (HRESULT hr = number_arg(run, 3, &cell); FAILED(hr)) return hr;
  // Written as a negated comparison, so that zero and negative sizes are caught before the
  // divisions below.
  if (!(cell > 0)) return run.fail("cell_size: the cell size must be above 0");
  ComPtr<IGPValue> extent;
  if (FAILED(make_value(CLSID_GPEnvelopeType, run.args.size() > 4 ? run.args[4] : u"", extent.put())) ||
      value_empty(extent.get()))
    return run.fail("extent: \"" + run.arg(4) + "\" is not an extent (xmin ymin xmax ymax)");
  ComPtr<IEnvelope> env;
  extent.as<IGPEnvelope>()->get_Envelope(env.put());
  double x0, y0, x1, y1;
  env->QueryCoords(&x0, &y0, &x1, &y1);
  // Rounds up so that the cells cover the whole extent: a width of 10 with cells of 3 gives 4
  // columns, reaching 12. The small subtraction absorbs rounding noise, so a quotient of
  // 4.0000000001 gives 4 columns and not 5.
  const double fc = std::ceil((x1 - x0) / cell - 1e-9), fr = std::ceil((y1 - y0) / cell - 1e-9);
  const int cols = std::max(1, static_cast<int>(fc)), rows = std::max(1, static_cast<int>(fr));
  if (fc > 1e5 || fr > 1e5) return run.fail("The extent holds too many cells of that size");
  // The origin is the upper left corner and rows run downwards, hence the negative row height. Any
  // surplus from rounding up lies to the right and at the bottom.
  const double gt[6] = {x0, cell, 0, y1, 0, -cell};
  // There is no input dataset to take a coordinate system from, so this tool uses the one of the
  // environment; null gives a raster without one.
  Srs srs = environment_srs(run);
  if (HRESULT hr = create_geotiff(run, out, cols, rows, type == "FLOAT" ? GDT_Float32 : GDT_Int32, gt, srs.get(), 0,
                                  false);
      FAILED(hr))
    return hr;
  GDALRasterBandH band = GDALGetRasterBand(out.ds.get(), 1);
  // An integer raster gets the value cut towards zero: 2.7 is written as 2 and -2.7 as -2.
  if (GDALFillRaster(band, type == "FLOAT" ? value : std::trunc(value), 0) != CE_None)
    return run.fail("Cannot write " + out.file + ": " + gdal_error());
  if (HRESULT hr = out.commit(run); FAILED(hr)) return hr;
  run.info("Wrote a raster of " + std::to_string(cols) + " x " + std::to_string(rows) + " cells to " + out.file);
  return S_OK;
}

// Changes its input in place, so there is no Output object and nothing is deleted on failure. A
// geodatabase class is changed through its own interface, a shapefile through OGR.
HRESULT add_field(ToolRun& run) {
  FeaturePath in;
  if (HRESULT hr = input_features(run, 0, in); FAILED(hr)) return hr;
  const std::string name = run.arg(1);
  if (name.empty() || name.find_first_of(" /\\\"';") != std::string::npos)
    return run.fail("field_name: \"" + name + "\" is not a field name");
  static const std::map<std::string, halvexFieldType> kTypes = {
      {"DOUBLE", halvexFieldTypeDouble}, {"FLOAT", halvexFieldTypeSingle}, {"LONG", halvexFieldTypeInteger},
      {"SHORT", halvexFieldTypeSmallInteger}, {"TEXT", halvexFieldTypeString}, {"DATE", halvexFieldTypeDate}};
  auto type = kTypes.find(run.arg(2));
  if (type == kTypes.end()) return run.fail("field_type: \"" + run.arg(2) + "\" is not a field type");
  double length = 0;
  if (run.given(5) && (FAILED(number_arg(run, 5, &length)) || length < 1)) return E_FAIL;
  ComPtr<IFeatureClass> fc;
  // Only a geodatabase needs this handle to go on; the shapefile branch drops it and opens the
  // file through OGR.
  if (FAILED(open_feature_class(in, fc.put()))) {
    if (in.kind == FeaturePath::Kind::geodatabase) return run.fail("Cannot open " + in.path + ": " + ToolRun::why());
  }
  if (in.kind == FeaturePath::Kind::geodatabase) {
    LONG existing = -1;
    fc->FindField(Bstr(name), &existing);
    if (existing >= 0) return run.fail("Field " + name + " already exists in " + in.path);
    ComPtr<IFieldEdit> f;
    if (FAILED(geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void())))
      return run.fail("Cannot describe the field: " + ToolRun::why());
    f->put_Name(Bstr(name));
    f->put_Type(type->second);
    // A text field without a given length gets 50 characters, in both branches.
    if (type->second == halvexFieldTypeString) f->put_Length(length > 0 ? static_cast<LONG>(length) : 50);
    if (FAILED(fc->AddField(f.get()))) return run.fail("Cannot add " + name + " to " + in.path + ": " + ToolRun::why());
  } else {
    fc = nullptr;  // OGR writes the shapefile; no other handle may hold it
    Dataset ds;
    OGRLayerH layer = nullptr;
    if (HRESULT hr = open_input(run, in, ds, layer, true); FAILED(hr)) return hr;
    if (OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), name.c_str()) >= 0)
      return run.fail("Field " + name + " already exists in " + in.path);
    // The dBASE table of a shapefile stores field names of at most 10 characters. Refusing a
    // longer one keeps OGR from shortening it, which would add a field under another name than the
    // one reported.
    if (name.size() > 10) return run.fail("field_name: \"" + name + "\" is longer than a shapefile allows (10)");
    OGRFieldDefnH def = OGR_Fld_Create(name.c_str(), ogr_field_type(type->second));
    if (type->second == halvexFieldTypeString) OGR_Fld_SetWidth(def, length > 0 ? static_cast<int>(length) : 50);
    if (type->second == halvexFieldTypeDouble) OGR_Fld_SetWidth(def, 24), OGR_Fld_SetPrecision(def, 15);
    // A shapefile's date field has no time of day, so the plain date type is set whatever the
    // general mapping gave.
    if (type->second == halvexFieldTypeDate) OGR_Fld_SetType(def, OFTDate);
    const OGRErr err = OGR_L_CreateField(layer, def, TRUE);
    OGR_Fld_Destroy(def);
    if (err != OGRERR_NONE) return run.fail("Cannot add " + name + " to " + in.path + ": " + gdal_error());
  }
  // The output is the input dataset itself, since the field was added to it.
  run.outputs.push_back(com::to_u16(in.path));
  run.info("Added field " + name + " to " + in.path);
  return S_OK;
}

// Gathers the points into arrays for the whole grid, works out each cell by the chosen method and
// only then creates the file, so an existing raster is replaced only after the input has been
// read.
HRESULT point_to_raster(ToolRun& run) {
  FeaturePath in;
  RasterOut out;
  if (HRESULT hr = input_features(run, 0, in); FAILED(hr)) return hr;
  if (HRESULT hr = output_raster(run, 1, out.file); FAILED(hr)) return hr;
  const std::string field = run.arg(2);
  const std::string method = run.given(3) ? run.arg(3) : "MEAN";
  if (method != "MEAN" && method != "MAXIMUM" && method != "MINIMUM" && method != "SUM" && method != "COUNT")
    return run.fail("cell_assignment: \"" + method + "\" is not one of MEAN, MAXIMUM, MINIMUM, SUM, COUNT");
  if (run.given(4) && run.arg(4) != "NONE") return run.fail("priority_field: only NONE is supported");
  Dataset ds;
  OGRLayerH layer = nullptr;
  if (HRESULT hr = open_input(run, in, ds, layer); FAILED(hr)) return hr;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int fi = OGR_FD_GetFieldIndex(defn, field.c_str());
  if (fi < 0) return run.fail("value_field: " + in.path + " has no field " + field);
  OGREnvelope e;
  if (OGR_L_GetExtent(layer, &e, TRUE) != OGRERR_NONE) return run.fail(in.path + " holds no points");
  double cell = 0;
  if (run.given(5)) {
    if (HRESULT hr = number_arg(run, 5, &cell); FAILED(hr)) return hr;
  } else {
    // Without a given size the longer side is divided by 250: points spanning 5000 by 1000 get
    // cells of 20, in 251 columns and 51 rows. If all points coincide the result is 0, which the
    // next check refuses, so a size must then be given.
    cell = std::max(e.MaxX - e.MinX, e.MaxY - e.MinY) / 250;
  }
  if (!(cell > 0)) return run.fail("cellsize: the cell size must be above 0");
  // One more than the whole steps between the outermost points, because the outer cells are
  // centred on them: a span of 10 with cells of 5 gives 3 columns. The small addition keeps a
  // quotient of 1.9999999999 from losing a column.
  const double fc = std::floor((e.MaxX - e.MinX) / cell + 1e-9) + 1,
               fr = std::floor((e.MaxY - e.MinY) / cell + 1e-9) + 1;
  // Tested in floating point before the conversion to int, so a huge grid is refused before the
  // counts could overflow or memory is taken.
  if (fc * fr > 4e8) return run.fail("The points span too many cells of that size");
  const int cols = static_cast<int>(fc), rows = static_cast<int>(fr);
  // Half a cell outwards, so the leftmost and topmost points lie at cell centres and not on an
  // edge.
  const double x0 = e.MinX - cell / 2, y0 = e.MaxY + cell / 2;
  std::vector<double> sum(std::size_t(cols) * rows, 0), extreme(sum.size(), 0);
  std::vector<std::uint32_t> count(sum.size(), 0);
  OGR_L_ResetReading(layer);
  for (Feature f(OGR_L_GetNextFeature(layer)); f; f.reset(OGR_L_GetNextFeature(layer))) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f.get());
    // Features without a shape or with a null value are skipped entirely, so they do not count for
    // COUNT either.
    if (!g || OGR_G_IsEmpty(g) || !OGR_F_IsFieldSetAndNotNull(f.get(), fi)) continue;
    const double x = OGR_G_GetX(g, 0), y = OGR_G_GetY(g, 0), v = OGR_F_GetFieldAsDouble(f.get(), fi);
    // The clamp keeps the index in the grid for points past the last edge. With a span of 11 and
    // cells of 4 there are 3 columns, ending at 10; the point at 11 computes to column 3 and goes
    // into column 2.
    const int c = std::clamp(static_cast<int>(std::floor((x - x0) / cell)), 0, cols - 1);
    const int r = std::clamp(static_cast<int>(std::floor((y0 - y) / cell)), 0, rows - 1);
    const std::size_t k = std::size_t(r) * cols + c;
    // The first point of a cell sets the starting value. Starting from the array's 0 would give a
    // maximum of 0 for the values -5 and -3, instead of -3.
    if (count[k] == 0) extreme[k] = v;
    if (method == "MAXIMUM") extreme[k] = std::max(extreme[k], v);
    if (method == "MINIMUM") extreme[k] = std::min(extreme[k], v);
    sum[k] += v, ++count[k];
  }
  // Marks cells without points and is also declared as the band's nodata value. It is written to
  // float cells, so it must fit a float, or readers would not recognise it.
  constexpr double kNoData = -3.4028234663852886e38;
  std::vector<float> cells(sum.size());
  for (std::size_t k = 0; k < cells.size(); ++k) {
    double v = kNoData;
    // Empty cells get nodata for every method, so COUNT yields nodata there and not 0. Values 2
    // and 4 in one cell give 3 for MEAN, 6 for SUM and 2 for COUNT.
    if (count[k]) {
      if (method == "MEAN") v = sum[k] / count[k];
      else if (method == "SUM") v = sum[k];
      else if (method == "COUNT") v = count[k];
      else v = extreme[k];
    }
    cells[k] = static_cast<float>(v);
  }
  const double gt[6] = {x0, cell, 0, y0, 0, -cell};
  if (HRESULT hr = create_geotiff(run, out, cols, rows, GDT_Float32, gt, OGR_L_GetSpatialRef(layer), kNoData, true);
      FAILED(hr))
    return hr;
  if (GDALRasterIO(GDALGetRasterBand(out.ds.get(), 1), GF_Write, 0, 0, cols, rows, cells.data(), cols, rows,
                   GDT_Float32, 0, 0) != CE_None)
    return run.fail("Cannot write " + out.file + ": " + gdal_error());
  if (HRESULT hr = out.commit(run); FAILED(hr)) return hr;
  run.info("Wrote a raster of " + std::to_string(cols) + " x " + std::to_string(rows) + " cells to " + out.file);
  return S_OK;
}

// Both contour tools: levels by interval and base, or a fixed list.
HRESULT contour(ToolRun& run, bool fixed_levels) {
  std::string file;
  FeaturePath out;
  if (HRESULT hr = input_raster(run, 0, file); FAILED(hr)) return hr;
  if (HRESULT hr = output_features(run, 1, out); FAILED(hr)) return hr;
  // GDAL options separated by line breaks; they are split into a list further down.
  std::string levels_option;
  if (fixed_levels) {
    ComPtr<IGPDataType> member;
    ComPtr<IGPValue> list;
    if (FAILED(make(CLSID_GPMultiValueType, member))) return E_FAIL;
    ComPtr<IGPDataType> number;
    make(CLSID_GPDoubleType, number);
    // The member type makes the entries double values, which the loop below relies on when it asks
    // each one for IGPDouble.
    member.as<IGPMultiValueType>()->putref_MemberDataType(number.get());
    if (FAILED(member->CreateValue(Bstr(run.args.size() > 2 ? run.args[2] : u""), list.put())) ||
        value_empty(list.get()))
      return run.fail("contour_values: \"" + run.arg(2) + "\" is not a list of numbers (v1;v2;...)");
    auto mv = list.as<IGPMultiValue>();
    LONG n = 0;
    mv->get_Count(&n);
    std::string joined;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IGPValue> v;
      mv->get_Value(i, v.put());
      double d = 0;
      v.as<IGPDouble>()->get_Value(&d);
      char buf[64];
      // 17 significant digits carry a double through text without loss, so the levels reach GDAL
      // unchanged. The list 10;20;30 becomes FIXED_LEVELS=10,20,30.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      joined += (i ? "," : "") + std::string(buf);
    }
    levels_option = "FIXED_LEVELS=" + joined;
  } else {
    double interval = 0, base = 0;
    if (HRESULT hr = number_arg(run, 2, &interval); FAILED(hr)) return hr;
    if (!(interval > 0)) return run.fail("contour_interval: the interval must be above 0");
    // The base stays 0 if it is not given. An interval of 10 gives levels such as 10 and 20, and
    // with a base of 5 levels such as 5, 15 and 25.
    if (run.given(3))
      if (HRESULT hr = number_arg(run, 3, &base); FAILED(hr)) return hr;
    char buf[128];
    std::snprintf(buf, sizeof buf, "LEVEL_INTERVAL=%.17g", interval);
    levels_option = buf;
    std::snprintf(buf, sizeof buf, "LEVEL_BASE=%.17g", base);
    levels_option += std::string("\n") + buf;
  }
  Dataset ds = open_raster(run, file);
  if (!ds) return E_FAIL;
  GDALRasterBandH band = GDALGetRasterBand(ds.get(), 1);
  Output output(run, out);
  if (HRESULT hr = output.create(wkbLineString, GDALGetSpatialRef(ds.get())); FAILED(hr)) return hr;
  OGRLayerH layer = output.layer();
  OGRFieldDefnH id = OGR_Fld_Create("ID", OFTInteger);
  OGRFieldDefnH level = OGR_Fld_Create("CONTOUR", OFTReal);
  OGR_Fld_SetWidth(level, 24), OGR_Fld_SetPrecision(level, 10);
  const bool fields_ok =
      OGR_L_CreateField(layer, id, TRUE) == OGRERR_NONE && OGR_L_CreateField(layer, level, TRUE) == OGRERR_NONE;
  OGR_Fld_Destroy(id);
  OGR_Fld_Destroy(level);
  if (!fields_ok) return run.fail("Cannot create the fields of " + out.path + ": " + gdal_error());
  char** options = nullptr;
  // Cuts the text at each line break: an interval and base give two options, a fixed list gives
  // one. With no further break the rest of the text is taken and the loop ends.
  for (std::size_t start = 0;;) {
    std::size_t nl = levels_option.find('\n', start);
    options = CSLAddString(options, levels_option.substr(start, nl == std::string::npos ? nl : nl - start).c_str());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Field numbers in the output layer, not names: ID was created first and CONTOUR second.
  // Changing the order of the two CreateField calls means changing these too.
  options = CSLSetNameValue(options, "ID_FIELD", "0");
  options = CSLSetNameValue(options, "ELEV_FIELD", "1");
  int has_nodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
  // Passed only if the band has a nodata value, so that its cells are not contoured as if they
  // were heights.
  if (has_nodata) options = CSLSetNameValue(options, "NODATA", CPLSPrintf("%.17g", nodata));
  CPLErrorReset();
  const CPLErr err = GDALContourGenerateEx(band, layer, options, progress, &run);
  CSLDestroy(options);
  if (err != CE_None) return run.fail("Cannot make the contours of " + file + ": " + gdal_error());
  // Counted before the commit, because that closes a shapefile and its layer with it.
  const GIntBig lines = OGR_L_GetFeatureCount(layer, TRUE);
  if (HRESULT hr = output.commit(); FAILED(hr)) return hr;
  run.info("Wrote " + std::to_string(lines) + " contour lines to " + out.path);
  return S_OK;
}
HRESULT contour_interval(ToolRun& run) { return contour(run, false); }
HRESULT contour_list(ToolRun& run) { return contour(run, true); }

// Parameters are found by position: each tool reads its arguments by the index listed here, so an
// entry cannot be moved without changing its function. To skip an optional one the caller passes
// "#", as in AddField with "#" for precision and scale and then 30 for the length.
const std::vector<PlatformTool>& table() {
  static const std::vector<PlatformTool> tools = {
      {u"CopyFeatures_management", {{u"in_features", true}, {u"out_feature_class", true}}, copy_features},
      {u"RasterToPoint_conversion",
       {{u"in_raster", true}, {u"out_point_features", true}, {u"raster_field", false}},
       raster_to_point},
      {u"CreateConstantRaster_sa",
       {{u"out_raster", true},
        {u"constant_value", true},
        {u"data_type", false},
        {u"cell_size", true},
        {u"extent", true}},
       create_constant_raster},
      {u"AddField_management",
       {{u"in_table", true},
        {u"field_name", true},
        {u"field_type", true},
        {u"field_precision", false},
        {u"field_scale", false},
        {u"field_length", false}},
       add_field},
      {u"PointToRaster",
       {{u"in_features", true},
        {u"out_raster", true},
        {u"value_field", true},
        {u"cell_assignment", false},
        {u"priority_field", false},
        {u"cellsize", false}},
       point_to_raster},
      {u"Contour_sa",
       {{u"in_raster", true}, {u"out_polyline_features", true}, {u"contour_interval", true}, {u"base_contour", false}},
       contour_interval},
      {u"ContourList_sa",
       {{u"in_raster", true}, {u"out_polyline_features", true}, {u"contour_values", true}},
       contour_list},
  };
  return tools;
}

}  // namespace

std::span<const PlatformTool> platform_tools() { return table(); }

// The name must match exactly, including its case and suffix. The pointer refers to the static
// table and stays valid; null means that there is no such tool.
const PlatformTool* find_platform_tool(std::u16string_view name) {
  for (const PlatformTool& t : table())
    if (t.name == name) return &t;
  return nullptr;
}

HRESULT run_platform_tool(const PlatformTool& tool, const std::vector<std::u16string>& arguments,
                          ITrackCancel* track, IGPEnvironmentManager* environment, IGPMessages* messages,
                          std::vector<std::u16string>& outputs) {
  // A static initialiser, so the drivers are registered once, on the first run, even if several
  // threads arrive together.
  static const bool gdal_ready = [] {
    GDALAllRegister();
    return true;
  }();
  (void)gdal_ready;
  ToolRun run;
  run.tool = &tool;
  run.args = arguments;
  run.track = track;
  run.environment = environment;
  run.messages = messages;
  // Overwriting stays off if the environment does not offer these settings.
  if (auto settings = ComPtr<IGPEnvironmentManager>(environment).as<IGeoProcessorSettings>()) {
    VARIANT_BOOL overwrite = VARIANT_FALSE;
    settings->get_OverwriteOutput(&overwrite);
    run.overwrite = overwrite != VARIANT_FALSE;
  }
  // Both argument checks come before the tool starts, so a refused call has touched no dataset.
  // They also let the tools index their required arguments directly.
  if (arguments.size() > tool.parameters.size())
    return run.refuse(com::to_utf8(tool.name) + " takes at most " + std::to_string(tool.parameters.size()) +
                      " parameters, " + std::to_string(arguments.size()) + " were given");
  for (std::size_t i = 0; i < tool.parameters.size(); ++i)
    if (tool.parameters[i].required && !run.given(i))
      return run.refuse("Missing value for the required parameter " + com::to_utf8(tool.parameters[i].name));
  HRESULT hr;
  try {
    progress(0.0, nullptr, &run);
    hr = tool.run(run);
    if (SUCCEEDED(hr)) progress(1.0, nullptr, &run);
  } catch (const std::exception& e) {
    // By the time this runs, the tool's local objects have been destroyed, so its unfinished
    // outputs have already been removed. The exception does not reach the caller, who gets an
    // HRESULT.
    hr = run.fail(std::string("Unexpected failure: ") + e.what());
  }
  // E_INVALIDARG means refused parameters; any other failure of the run is
  // the run's.
  if (hr == E_INVALIDARG && !run.refused) hr = E_FAIL;
  // On failure the caller's list is left as it was.
  if (SUCCEEDED(hr)) outputs = run.outputs;
  return hr;
}

}  // namespace orvane::geoprocessing::detail
