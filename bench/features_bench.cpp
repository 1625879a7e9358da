// Features benchmark: features of 5 attributes (two texts, an integer, a
// real, a date) and a shape, written and read back three ways on the same
// features. The shapes: pentagons (10,000, 100,000 and 1,000,000 of them),
// points and polygons of 100 vertices (100,000 each).
//   - ours: a feature class of a file geodatabase, written through the
//     buffered insert cursor in one edit session and operation, read through
//     a search cursor that takes every value and the shape;
//   - GDAL/OGR's GeoPackage driver through its C API, in one transaction,
//     read back feature by feature (goal: at most 1.0x its time), the peer a
//     user would pick: its writes with the same durability as ours
//     (OGR_SQLITE_SYNCHRONOUS=FULL and OGR_SQLITE_JOURNAL=WAL: a synced
//     write-ahead log), and as GDAL comes, which syncs nothing;
//   - plain SQLite doing the same work: an INSERT of 16 rows at a time (as
//     the insert cursor batches them), each shape encoded from its vertices
//     into a GeoPackage blob, and a SELECT that copies every column into
//     values of its own and decodes every shape's vertices from its blob
//     (goals: the insert within 1.3x, the search within 1.1x).
// Every side builds its shapes from the same coordinates inside its time.
// A write is timed until its file is closed again (a save leaves the copy of
// its log into the database file to a thread of the workspace's, which
// closing waits for; GDAL and SQLite finish their files as they close), so
// that the next operation could start without waiting. The tables and
// layers are made before the time starts. No side builds a spatial index
// (the geodatabase keeps none; GDAL's is turned off for the same work).
//
// Each comparison is timed in pairs (paired.h), five repetitions (three of
// the largest size) of an even number of pairs; the ratios are the medians
// of the repetitions', in wall time and in processor time of every thread
// of the process.
#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brief.h"
#include "interleaved.h"
#include "machine_load.h"
#include "orvane/com/com.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geometry/factory.h"
#include "orvane/geometry/geometry.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/com/boundary.h"
#include "paired.h"
#include "ratio_reporter.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace gdb = orvane::geodatabase;
namespace geo = orvane::geometry;
namespace fs = std::filesystem;

constexpr int kBatch = 16;

// The shapes of the features, the benchmarks' second argument.
enum Shape { kPentagon = 0, kPoint = 1, kPolygon100 = 2 };
const char* const kShapeNames[] = {"pentagons", "points", "polygons of 100 vertices"};

// The runs: a shape and a number of features each.
struct Run {
  Shape shape;
  int rows;
};
std::vector<Run> runs() {
  if (drav::bench::brief()) return {{kPentagon, 1000}, {kPoint, 1000}, {kPolygon100, 1000}};
  return {{kPentagon, 10000}, {kPentagon, 100000}, {kPentagon, 1000000}, {kPoint, 100000}, {kPolygon100, 100000}};
}
int max_rows() {
  int n = 0;
  for (const Run& r : runs()) n = std::max(n, r.rows);
  return n;
}
const char* const kNames[5] = {"NAME", "KIND", "CODE", "HEIGHT", "SURVEYED"};

// ---------------------------------------------------------------- the features

struct Data {
  std::vector<std::string> names, kinds;  // UTF-8
  std::vector<Variant> name_values, kind_values, date_values;
  std::vector<std::string> dates;         // as the geodatabase stores them
  std::vector<int> codes;
  std::vector<double> heights;
  std::vector<int> date_parts;  // 6 per row: year, month, day, hour, minute, second
};

Data& data() {
  static Data d = [] {
    Data out;
    const int kMaxRows = max_rows();
    for (auto* v : {&out.names, &out.kinds, &out.dates}) v->reserve(kMaxRows);
    for (auto* v : {&out.name_values, &out.kind_values, &out.date_values}) v->reserve(kMaxRows);
    out.codes.reserve(kMaxRows);
    out.heights.reserve(kMaxRows);
    out.date_parts.resize(std::size_t(kMaxRows) * 6);
    static const char* const kinds[8] = {"building", "road", "water", "forest", "field", "rock", "sand", "marsh"};
    for (int r = 0; r < kMaxRows; ++r) {
      out.names.push_back("feature " + std::to_string(r));
      out.kinds.push_back(kinds[r % 8]);
      out.name_values.emplace_back(Bstr(out.names.back()));
      out.kind_values.emplace_back(Bstr(out.kinds.back()));
      out.codes.push_back(static_cast<int>(r * 7919LL % 100000));
      out.heights.push_back(r * 0.25);
      const int parts[6] = {2026, 1 + (r / 28) % 12, 1 + r % 28, 10, 20, r % 60};
      std::copy(parts, parts + 6, out.date_parts.begin() + std::ptrdiff_t{r} * 6);
      SYSTEMTIME st{static_cast<WORD>(parts[0]), static_cast<WORD>(parts[1]), 0, static_cast<WORD>(parts[2]),
                    static_cast<WORD>(parts[3]), static_cast<WORD>(parts[4]), static_cast<WORD>(parts[5]), 0};
      DATE when = 0;
      SystemTimeToVariantTime(&st, &when);
      out.date_values.push_back(Variant::date(when));
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", parts[0], parts[1], parts[2], parts[3],
                    parts[4], parts[5]);
      out.dates.push_back(buf);
    }
    return out;
  }();
  return d;
}

// The vertices of feature `r`'s shape: a point, or the closed ring of a
// pentagon of about 10 m or of a polygon of 100 vertices round it, in a
// grid of 1,000 columns.
void shape_of(Shape shape, int r, std::vector<double>& x, std::vector<double>& y) {
  const double cx = 10.0 + (r % 1000) * 0.001, cy = 50.0 + (r / 1000) * 0.001;
  x.clear();
  y.clear();
  if (shape == kPoint) {
    x.push_back(cx);
    y.push_back(cy);
    return;
  }
  if (shape == kPentagon) {
    static const double dx[5] = {0.0, 0.00048, 0.0003, -0.0003, -0.00048};
    static const double dy[5] = {0.0005, 0.00015, -0.0004, -0.0004, 0.00015};
    for (int i = 0; i < 5; ++i) x.push_back(cx + dx[i]), y.push_back(cy + dy[i]);
  } else {
    for (int i = 0; i < 100; ++i) {
      const double a = -2 * M_PI * i / 100;
      x.push_back(cx + 0.0004 * std::cos(a));
      y.push_back(cy + 0.0004 * std::sin(a));
    }
  }
  x.push_back(x.front());
  y.push_back(y.front());
}

std::string& folder() {
  static std::string dir = [] {
    // Under TMPDIR when it is set: the files take about a gigabyte.
    std::string tmpl = (fs::temp_directory_path() / "featuresbench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return dir;
}

void remove_database(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
}

// ---------------------------------------------------------------- ours

ComPtr<IWorkspace> open_workspace(const char* name) {
  ComPtr<IWorkspaceFactory> f;
  gdb::create_workspace_factory(gdb::LocalKind::file, f.put());
  const std::string path = folder() + "/" + name + ".gdb";
  if (!fs::exists(path)) {
    ComPtr<IWorkspaceName> made;
    f->Create(Bstr(folder()), Bstr(name), nullptr, 0, made.put());
  }
  ComPtr<IWorkspace> out;
  if (FAILED(f->OpenFromFile(Bstr(path), 0, out.put()))) std::fprintf(stderr, "cannot open %s\n", path.c_str());
  return out;
}

ComPtr<IField> field(const char* name, halvexFieldType type, LONG length = 0) {
  ComPtr<IFieldEdit> f;
  gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
  f->put_Name(Bstr(name));
  f->put_Type(type);
  if (length) f->put_Length(length);
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

ComPtr<IFeatureClass> make_feature_class(IWorkspace* ws, const char* name, Shape kind) {
  ComPtr<IFieldsEdit> fields;
  gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  fields->AddField(field("NAME", halvexFieldTypeString, 64).get());
  fields->AddField(field("KIND", halvexFieldTypeString, 32).get());
  fields->AddField(field("CODE", halvexFieldTypeInteger).get());
  fields->AddField(field("HEIGHT", halvexFieldTypeDouble).get());
  fields->AddField(field("SURVEYED", halvexFieldTypeDate).get());
  ComPtr<IGeometryDefEdit> def;
  gdb::create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void());
  def->put_GeometryType(kind == kPoint ? halvexGeometryPoint : halvexGeometryPolygon);
  ComPtr<ISpatialReference> sr;
  geo::create_spatial_reference(4326, sr.put());
  def->putref_SpatialReference(sr.get());
  ComPtr<IFieldEdit> shape;
  gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, shape.put_void());
  shape->put_Name(Bstr("SHAPE"));
  shape->put_Type(halvexFieldTypeGeometry);
  shape->putref_GeometryDef(def.get());
  fields->AddField(shape.get());
  ComPtr<IFeatureClass> fc;
  const HRESULT hr = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr(name), fields.get(), nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put());
  if (FAILED(hr)) std::fprintf(stderr, "CreateFeatureClass failed: 0x%08X\n", static_cast<unsigned>(hr));
  return fc;
}

LONG index_of(IFeatureClass* fc, const char* name) {
  LONG i = -1;
  fc->FindField(Bstr(name), &i);
  return i;
}

// Writes `rows` features into `fc` in one edit session and operation.
void ours_insert(IWorkspace* ws, IFeatureClass* fc, Shape kind, int rows) {
  auto edit = ComPtr<IWorkspace>(ws).as<IWorkspaceEdit>();
  edit->StartEditing(VARIANT_FALSE);
  edit->StartEditOperation();
  ComPtr<IFeatureCursor> cursor;
  fc->Insert(VARIANT_TRUE, cursor.put());
  ComPtr<IFeatureBuffer> buffer;
  fc->CreateFeatureBuffer(buffer.put());
  LONG at[5];
  for (int c = 0; c < 5; ++c) at[c] = index_of(fc, kNames[c]);
  ComPtr<ISpatialReference> sr;
  geo::create_spatial_reference(4326, sr.put());
  ComPtr<IPoint> point;
  geo::create_point(0, 0, point.put());
  const Data& d = data();
  Variant oid;
  std::vector<double> x, y;
  for (int r = 0; r < rows; ++r) {
    buffer->put_Value(at[0], *d.name_values[r].get());
    buffer->put_Value(at[1], *d.kind_values[r].get());
    buffer->put_Value(at[2], *Variant(static_cast<LONG>(d.codes[r])).get());
    buffer->put_Value(at[3], *Variant(d.heights[r]).get());
    buffer->put_Value(at[4], *d.date_values[r].get());
    shape_of(kind, r, x, y);
    ComPtr<IGeometry> shape;
    if (kind == kPoint) {
      ComPtr<IPoint> p;
      geo::create_point(x[0], y[0], p.put());
      shape = ComPtr<IGeometry>(p);
    } else {
      ComPtr<IGeometry> ring;
      geo::create_geometry(halvexGeometryPolygon, shape.put());
      geo::create_geometry(halvexGeometryRing, ring.put());
      auto points = ring.as<IPointCollection>();
      for (std::size_t i = 0; i < x.size(); ++i) {
        point->PutCoords(x[i], y[i]);
        points->AddPoint(point.get(), nullptr, nullptr);
      }
      shape.as<IGeometryCollection>()->AddGeometry(ring.get(), nullptr, nullptr);
    }
    shape->putref_SpatialReference(sr.get());
    buffer->putref_Shape(shape.get());
    cursor->InsertFeature(buffer.get(), oid.put());
  }
  cursor->Flush();
  edit->StopEditOperation();
  edit->StopEditing(VARIANT_TRUE);
}

// A full search reading every value and the shape's points; adds to `seen`.
void ours_search(IFeatureClass* fc, std::size_t& seen) {
  ComPtr<IFeatureCursor> cursor;
  fc->Search(nullptr, VARIANT_FALSE, cursor.put());
  LONG at[5];
  for (int c = 0; c < 5; ++c) at[c] = index_of(fc, kNames[c]);
  ComPtr<IFeature> feature;
  VARIANT v;
  VariantInit(&v);
  while (cursor->NextFeature(feature.put()) == S_OK) {
    for (LONG c : at) {
      feature->get_Value(c, &v);
      seen += v.vt;
      VariantClear(&v);
    }
    ComPtr<IGeometry> shape;
    feature->get_Shape(shape.put());
    LONG points = 0;
    if (ComPtr<IPoint> p = shape ? orvane::com::query<IPoint>(shape.get()) : nullptr) {
      double px = 0, py = 0;
      p->QueryCoords(&px, &py);
      points = px != 0 || py != 0;
    } else if (shape) {
      shape.as<IPointCollection>()->get_PointCount(&points);
    }
    seen += static_cast<std::size_t>(points);
  }
}

// ---------------------------------------------------------------- GDAL/OGR

OGRSpatialReferenceH wgs84() {
  static OGRSpatialReferenceH srs = [] {
    OGRSpatialReferenceH s = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(s, 4326);
    OSRSetAxisMappingStrategy(s, OAMS_TRADITIONAL_GIS_ORDER);
    return s;
  }();
  return srs;
}

// A new GeoPackage at `path` with the layer FEATURES; null where it fails.
GDALDatasetH gdal_create(const std::string& path, Shape kind, OGRLayerH& layer) {
  remove_database(path);
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!ds) return nullptr;
  char** options = CSLSetNameValue(nullptr, "SPATIAL_INDEX", "NO");
  layer = GDALDatasetCreateLayer(ds, "FEATURES", wgs84(), kind == kPoint ? wkbPoint : wkbPolygon, options);
  CSLDestroy(options);
  const std::pair<const char*, OGRFieldType> fields[5] = {
      {"NAME", OFTString}, {"KIND", OFTString}, {"CODE", OFTInteger}, {"HEIGHT", OFTReal}, {"SURVEYED", OFTDateTime}};
  for (const auto& [name, type] : fields) {
    OGRFieldDefnH f = OGR_Fld_Create(name, type);
    if (type == OFTString) OGR_Fld_SetWidth(f, std::strcmp(name, "NAME") == 0 ? 64 : 32);
    OGR_L_CreateField(layer, f, TRUE);
    OGR_Fld_Destroy(f);
  }
  return ds;
}

// Writes `rows` features in one transaction and closes the dataset; false
// where a feature was refused.
bool gdal_insert(GDALDatasetH ds, OGRLayerH layer, Shape kind, int rows) {
  bool all = true;
  GDALDatasetStartTransaction(ds, FALSE);
  OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
  const Data& d = data();
  std::vector<double> x, y;
  for (int r = 0; r < rows; ++r) {
    OGR_F_SetFieldString(feature, 0, d.names[r].c_str());
    OGR_F_SetFieldString(feature, 1, d.kinds[r].c_str());
    OGR_F_SetFieldInteger(feature, 2, d.codes[r]);
    OGR_F_SetFieldDouble(feature, 3, d.heights[r]);
    const int* t = &d.date_parts[std::size_t(r) * 6];
    OGR_F_SetFieldDateTime(feature, 4, t[0], t[1], t[2], t[3], t[4], t[5], 100);
    shape_of(kind, r, x, y);
    OGRGeometryH shape;
    if (kind == kPoint) {
      shape = OGR_G_CreateGeometry(wkbPoint);
      OGR_G_SetPoint_2D(shape, 0, x[0], y[0]);
    } else {
      OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
      for (std::size_t i = 0; i < x.size(); ++i) OGR_G_AddPoint_2D(ring, x[i], y[i]);
      shape = OGR_G_CreateGeometry(wkbPolygon);
      OGR_G_AddGeometryDirectly(shape, ring);
    }
    OGR_F_SetGeometryDirectly(feature, shape);
    OGR_F_SetFID(feature, OGRNullFID);
    all = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE && all;
  }
  OGR_F_Destroy(feature);
  all = GDALDatasetCommitTransaction(ds) == OGRERR_NONE && all;
  GDALClose(ds);
  return all;
}

// A full read of the layer, every field and the shape's points; adds to `seen`.
void gdal_search(OGRLayerH layer, std::size_t& seen) {
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
    seen += std::strlen(OGR_F_GetFieldAsString(f, 0)) + std::strlen(OGR_F_GetFieldAsString(f, 1));
    seen += static_cast<std::size_t>(OGR_F_GetFieldAsInteger(f, 2));
    seen += static_cast<std::size_t>(OGR_F_GetFieldAsDouble(f, 3));
    int y = 0, mo = 0, day = 0, h = 0, mi = 0, tz = 0;
    float s = 0;
    OGR_F_GetFieldAsDateTimeEx(f, 4, &y, &mo, &day, &h, &mi, &s, &tz);
    seen += static_cast<std::size_t>(day);
    if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
      if (wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint)
        seen += OGR_G_GetX(g, 0) != 0 || OGR_G_GetY(g, 0) != 0;
      else if (OGRGeometryH ring = OGR_G_GetGeometryRef(g, 0))
        seen += static_cast<std::size_t>(OGR_G_GetPointCount(ring));
    }
    OGR_F_Destroy(f);
  }
}

// ---------------------------------------------------------------- plain SQLite

sqlite3* plain_open(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  return db;
}

void plain_create(sqlite3* db, Shape kind) {
  const std::string sql =
      std::string(
          "CREATE TABLE FEATURES (OBJECTID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME TEXT(64), "
          "KIND TEXT(32), CODE INTEGER, HEIGHT DOUBLE, SURVEYED DATETIME, SHAPE ") +
      (kind == kPoint ? "POINT)" : "POLYGON)");
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

template <class T>
void put(std::vector<unsigned char>& out, T v) {
  const auto* b = reinterpret_cast<const unsigned char*>(&v);
  out.insert(out.end(), b, b + sizeof v);
}

// The GeoPackage blob of feature `r`'s shape, encoded from its vertices:
// the header with the srs (and a polygon's envelope), then the shape's WKB
// (little-endian).
void shape_blob(Shape kind, int r, std::vector<double>& x, std::vector<double>& y, std::vector<unsigned char>& out) {
  shape_of(kind, r, x, y);
  out.clear();
  if (kind == kPoint) {
    out.insert(out.end(), {'G', 'P', 0, 0x01});
    put<std::int32_t>(out, 4326);
    out.push_back(1);
    put<std::uint32_t>(out, 1);
    put(out, x[0]), put(out, y[0]);
    return;
  }
  double x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
  for (std::size_t i = 1; i < x.size(); ++i) {
    x0 = std::min(x0, x[i]), x1 = std::max(x1, x[i]);
    y0 = std::min(y0, y[i]), y1 = std::max(y1, y[i]);
  }
  out.insert(out.end(), {'G', 'P', 0, 0x03});
  put<std::int32_t>(out, 4326);
  for (double v : {x0, x1, y0, y1}) put(out, v);
  out.push_back(1);
  put<std::uint32_t>(out, 3);
  put<std::uint32_t>(out, 1);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) put(out, x[i]), put(out, y[i]);
}

template <class T>
T get(const unsigned char*& at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  at += sizeof v;
  return v;
}

// The vertices of a GeoPackage blob of a point or a polygon (little-endian
// WKB, as every side writes) into `x` and `y`; false where it is neither.
bool decode_blob(const unsigned char* blob, int size, std::vector<double>& x, std::vector<double>& y) {
  x.clear();
  y.clear();
  if (size < 8 || blob[0] != 'G' || blob[1] != 'P') return false;
  static const int envelope_bytes[8] = {0, 32, 48, 48, 64, 0, 0, 0};
  const unsigned char* at = blob + 8 + envelope_bytes[(blob[3] >> 1) & 7];
  const unsigned char* end = blob + size;
  if (end - at < 5 || *at++ != 1) return false;
  const auto type = get<std::uint32_t>(at);
  if (type == 1) {
    if (end - at < 16) return false;
    x.push_back(get<double>(at));
    y.push_back(get<double>(at));
    return true;
  }
  if (type != 3 || end - at < 4) return false;
  for (auto rings = get<std::uint32_t>(at); rings; --rings) {
    if (end - at < 4) return false;
    const auto n = get<std::uint32_t>(at);
    if (static_cast<std::size_t>(end - at) < std::size_t{n} * 16) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      x.push_back(get<double>(at));
      y.push_back(get<double>(at));
    }
  }
  return true;
}

// Writes `rows` rows in one transaction, 16 to an INSERT, and closes `db`.
void plain_insert(sqlite3* db, Shape kind, int rows) {
  auto prepare = [&](int count) {
    std::string sql = "INSERT INTO FEATURES (NAME, KIND, CODE, HEIGHT, SURVEYED, SHAPE) VALUES ";
    for (int r = 0; r < count; ++r) sql += r ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    return s;
  };
  sqlite3_stmt* many = prepare(kBatch);
  sqlite3_stmt* one = prepare(1);
  std::vector<std::vector<unsigned char>> blobs(kBatch);
  std::vector<double> x, y;
  const Data& d = data();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int r = 0; r < rows;) {
    const int count = rows - r >= kBatch ? kBatch : 1;
    sqlite3_stmt* s = count == kBatch ? many : one;
    for (int k = 0; k < count; ++k, ++r) {
      const int p = k * 6;
      sqlite3_bind_text(s, p + 1, d.names[r].data(), static_cast<int>(d.names[r].size()), SQLITE_STATIC);
      sqlite3_bind_text(s, p + 2, d.kinds[r].data(), static_cast<int>(d.kinds[r].size()), SQLITE_STATIC);
      sqlite3_bind_int(s, p + 3, d.codes[r]);
      sqlite3_bind_double(s, p + 4, d.heights[r]);
      sqlite3_bind_text(s, p + 5, d.dates[r].data(), static_cast<int>(d.dates[r].size()), SQLITE_STATIC);
      shape_blob(kind, r, x, y, blobs[k]);
      sqlite3_bind_blob(s, p + 6, blobs[k].data(), static_cast<int>(blobs[k].size()), SQLITE_STATIC);
    }
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(many);
  sqlite3_finalize(one);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A full SELECT copying every column into values of its own and decoding
// every shape's vertices; adds to `seen`.
void plain_search(sqlite3* db, std::size_t& seen) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT OBJECTID, NAME, KIND, CODE, HEIGHT, SURVEYED, SHAPE FROM FEATURES", -1, &s, nullptr);
  std::string name, kind, date;
  std::vector<double> x, y;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::int64_t oid = sqlite3_column_int64(s, 0);
    name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_bytes(s, 1));
    kind.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
    const int code = sqlite3_column_int(s, 3);
    const double height = sqlite3_column_double(s, 4);
    date.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)), sqlite3_column_bytes(s, 5));
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s, 6));
    if (blob) decode_blob(blob, sqlite3_column_bytes(s, 6), x, y);
    seen += static_cast<std::size_t>(oid + code + height) + name.size() + kind.size() + date.size() + x.size();
  }
  sqlite3_finalize(s);
}

// ---------------------------------------------------------------- the sources read

std::string name_of(const char* what, Shape kind, int rows) {
  return std::string(what) + "_" + std::to_string(kind) + "_" + std::to_string(rows);
}

// The sources of one shape and size.
struct Source {
  ComPtr<IFeatureClass> ours;
  GDALDatasetH gdal = nullptr;
  sqlite3* plain = nullptr;
};
struct Sources {
  ComPtr<IWorkspace> ours;
  std::map<std::pair<int, int>, Source> of;  // by (shape, rows)
};

// Written before anything is timed, each by its own side, and open for the
// whole run (the workspace that wrote ours is closed first, so that its log
// is in the database file); made by the first benchmark that reads them,
// before its time starts.
Sources& sources() {
  static Sources s;
  return s;
}

Source& make_sources(Shape kind, int n) {
  Sources& s = sources();
  auto found = s.of.find({kind, n});
  if (found != s.of.end()) return found->second;
  Source& made = s.of[{kind, n}];
  {
    ComPtr<IWorkspace> ws = open_workspace("read");
    ours_insert(ws.get(), make_feature_class(ws.get(), name_of("READ", kind, n).c_str(), kind).get(), kind, n);
  }
  if (!s.ours) s.ours = open_workspace("read");
  s.ours.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr(name_of("READ", kind, n)), made.ours.put());
  const std::string g = folder() + "/" + name_of("gdal_read", kind, n) + ".gpkg";
  OGRLayerH layer = nullptr;
  GDALDatasetH ds = gdal_create(g, kind, layer);
  if (!ds || !gdal_insert(ds, layer, kind, n)) std::fprintf(stderr, "cannot write %s\n", g.c_str());
  made.gdal = GDALOpenEx(g.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  const std::string p = folder() + "/" + name_of("plain_read", kind, n) + ".sqlite";
  remove_database(p);
  sqlite3* db = plain_open(p);
  plain_create(db, kind);
  plain_insert(db, kind, n);
  made.plain = plain_open(p);
  return made;
}

// ---------------------------------------------------------------- benchmarks

// The write of ours, made ready untimed: a new workspace with the feature
// class; `run` writes and closes it.
struct OursWrite {
  ComPtr<IWorkspace> ws;
  ComPtr<IFeatureClass> fc;
  std::string path = folder() + "/write.gdb";
  Shape kind;
  explicit OursWrite(Shape k) : kind(k) {
    std::error_code ec;
    fs::remove_all(path, ec);
    ws = open_workspace("write");
    fc = make_feature_class(ws.get(), "WRITE", kind);
  }
  void run(int rows) {
    ours_insert(ws.get(), fc.get(), kind, rows);
    fc.reset();
    ws.reset();  // waits for the copy of the log
  }
  // Untimed: every row arrived.
  bool check(int rows) {
    ComPtr<IWorkspace> again = open_workspace("write");
    ComPtr<IFeatureClass> t;
    again.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("WRITE"), t.put());
    LONG n = 0;
    if (t) t.as<ITable>()->RowCount(nullptr, &n);
    return n == rows;
  }
};

// GDAL with the same durability as ours (a write-ahead log synced at each
// commit, SQLite's FULL level), or as it comes (its SQLite runs with
// synchronous OFF and a rollback journal unless told otherwise).
void gdal_durability(bool same) {
  CPLSetConfigOption("OGR_SQLITE_SYNCHRONOUS", same ? "FULL" : nullptr);
  CPLSetConfigOption("OGR_SQLITE_JOURNAL", same ? "WAL" : nullptr);
}

void write_against_gdal(benchmark::State& state, bool synced) {
  const int rows = static_cast<int>(state.range(0));
  const auto kind = static_cast<Shape>(state.range(1));
  drav::bench::PairedTimer timer;
  const std::string g = folder() + "/gdal_write.gpkg";
  gdal_durability(synced);
  for (auto _ : state) {
    OursWrite ours(kind);
    OGRLayerH layer = nullptr;
    GDALDatasetH ds = gdal_create(g, kind, layer);
    if (!ds || !ours.fc) return state.SkipWithError("cannot make the files");
    bool gdal_wrote = false;
    timer.run([&] { ours.run(rows); }, [&] { gdal_wrote = gdal_insert(ds, layer, kind, rows); });
    if (!ours.check(rows) || !gdal_wrote) return state.SkipWithError("not every feature arrived");
  }
  gdal_durability(false);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_WriteAgainstGdal(benchmark::State& state) { write_against_gdal(state, false); }
void BM_WriteAgainstSyncedGdal(benchmark::State& state) { write_against_gdal(state, true); }

void BM_WriteAgainstPlain(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const auto kind = static_cast<Shape>(state.range(1));
  drav::bench::PairedTimer timer;
  const std::string p = folder() + "/plain_write.sqlite";
  for (auto _ : state) {
    OursWrite ours(kind);
    remove_database(p);
    sqlite3* db = plain_open(p);
    plain_create(db, kind);
    timer.run([&] { ours.run(rows); }, [&] { plain_insert(db, kind, rows); });
    if (!ours.check(rows)) return state.SkipWithError("not every feature arrived");
  }
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ReadAgainstGdal(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Source& s = make_sources(static_cast<Shape>(state.range(1)), rows);
  OGRLayerH layer = GDALDatasetGetLayerByName(s.gdal, "FEATURES");
  if (!s.ours || !layer) return state.SkipWithError("the sources cannot be read");
  drav::bench::PairedTimer timer;
  std::size_t seen = 0;
  for (auto _ : state) timer.run([&] { ours_search(s.ours.get(), seen); }, [&] { gdal_search(layer, seen); });
  benchmark::DoNotOptimize(seen);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ReadAgainstPlain(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  Source& s = make_sources(static_cast<Shape>(state.range(1)), rows);
  if (!s.ours || !s.plain) return state.SkipWithError("the sources cannot be read");
  drav::bench::PairedTimer timer;
  std::size_t seen = 0;
  for (auto _ : state) timer.run([&] { ours_search(s.ours.get(), seen); }, [&] { plain_search(s.plain, seen); });
  benchmark::DoNotOptimize(seen);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * rows);
}

// An even number of pairs per repetition (paired.h), ten of the smallest
// size so that a repetition lasts as long as a larger one's.
int pairs(int rows) { return drav::bench::pairs(rows < 100000 ? 10 : 2); }
// Five repetitions, three of the largest size (whose writes take tens of
// seconds).
int repetitions(int rows) { return drav::bench::repetitions(rows < 1000000 ? 5 : 3); }

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  GDALAllRegister();
  drav::bench::initialize_interleaved(argc, argv);
  const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
      {"BM_WriteAgainstGdal", BM_WriteAgainstGdal},
      {"BM_WriteAgainstSyncedGdal", BM_WriteAgainstSyncedGdal},
      {"BM_WriteAgainstPlain", BM_WriteAgainstPlain},
      {"BM_ReadAgainstGdal", BM_ReadAgainstGdal},
      {"BM_ReadAgainstPlain", BM_ReadAgainstPlain}};
  static std::vector<std::string> names;  // the ratios point into these
  names.reserve(std::size(all) * runs().size() * 2);
  std::vector<drav::bench::Ratio> ratios;
  for (const auto& [name, fn] : all) {
    for (const Run& run : runs()) {
      const int n = run.rows;
      benchmark::RegisterBenchmark(name, fn)
          ->Args({n, run.shape})
          ->Unit(benchmark::kMillisecond)
          ->Iterations(pairs(n))
          ->Repetitions(repetitions(n))
          ->ReportAggregatesOnly(true);
      names.push_back(drav::bench::median_name(
          std::string(name) + "/" + std::to_string(n) + "/" + std::to_string(run.shape), pairs(n), repetitions(n), ""));
      const char* bm = names.back().c_str();
      const bool gdal = std::strstr(name, "Gdal") != nullptr, write = std::strstr(name, "Write") != nullptr;
      const bool synced = std::strstr(name, "Synced") != nullptr;
      names.push_back(std::string(write ? "write" : "read") + " of " + std::to_string(n) + " " +
                      kShapeNames[run.shape] + " / " +
                      (synced  ? "GDAL, same durability"
                       : gdal  ? (write ? "GDAL as it comes" : "GDAL's GeoPackage driver")
                       : write ? "16-row INSERTs"
                               : "a SELECT decoding them") +
                      " (medians):");
      ratios.push_back({bm, nullptr, names.back().c_str(), gdal ? 1.0 : write ? 1.3 : 1.1});
    }
  }
  data();
  drav::bench::print_load("before");
  drav::bench::RatioReporter reporter(ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  drav::bench::print_load("after");
  benchmark::Shutdown();
  Sources& s = sources();
  for (auto& [key, source] : s.of) {
    source.ours.reset();
    if (source.gdal) GDALClose(source.gdal);
    if (source.plain) sqlite3_close(source.plain);
  }
  s.ours.reset();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  OSRDestroySpatialReference(wgs84());
  return reporter.status();
}
