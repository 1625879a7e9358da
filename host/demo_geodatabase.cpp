// Step 4 of `dravhost demo`: a personal geodatabase made through the
// platform's workspace factory, as a client of the platform does it: every
// object (factory, fields, spatial reference, points, polygon) comes from
// CoCreateInstance, served by the runtime's built-in class table once the
// geodatabase and geometry libraries are loaded. The demo makes a table and
// a polygon feature class, writes rows and a feature in one edit session,
// reads them back with search cursors, and lets GDAL open the file, which is
// the proof that it is a GeoPackage that other tools read.
//
// The file is <prefix>/demo/Demo.mdb, made anew on every run.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "demo.h"
#include "orvane/geodatabase/enums.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geometry/interfaces.h"
#include "orvane/os/paths.h"
#include "orvane/os/system.h"

namespace dravhost {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

namespace {

// show_in_gdal looks for both names in ogrinfo's output, so neither may be contained in the other:
// "SHEETS" does not occur inside "SHEET_AREAS", and finding it therefore proves that the table
// itself is listed.
constexpr const char* kTable = "SHEETS";
constexpr const char* kFeatureClass = "SHEET_AREAS";

// A length of 0 means that put_Length is not called, which suits the integer, double and date
// fields; the string fields here pass 20. A failing call leaves through need() as a StepFailure,
// so a caller never gets a half-described field.
ComPtr<IField> make_field(const char* name, halvexFieldType type, LONG length = 0) {
  auto field = create_by_clsid<IFieldEdit>(CLSID_Field, "Field");
  need(field->put_Name(Bstr(name)), "naming a field");
  need(field->put_Type(type), "typing a field");
  if (length) need(field->put_Length(length), "sizing a field");
  return field.as<IField>();
}

// The geometry type and spatial reference belong to a separate definition object, which is filled
// first and then attached to the field. The field's name must stay equal to the shape field name
// that fill_workspace passes to CreateFeatureClass.
ComPtr<IField> make_shape_field(ISpatialReference* reference) {
  auto definition = create_by_clsid<IGeometryDefEdit>(CLSID_GeometryDef, "GeometryDef");
  need(definition->put_GeometryType(halvexGeometryPolygon), "the shape type");
  need(definition->putref_SpatialReference(reference), "the shape's spatial reference");
  auto field = create_by_clsid<IFieldEdit>(CLSID_Field, "Field");
  need(field->put_Name(Bstr("SHAPE")), "naming the shape field");
  need(field->put_Type(halvexFieldTypeGeometry), "typing the shape field");
  need(field->putref_GeometryDef(definition.get()), "the shape field's geometry");
  return field.as<IField>();
}

// Fields are added in list order. Later code still finds them by name through field_index, so
// reordering a list does not break the writing or reading of rows.
ComPtr<IFields> make_fields(std::initializer_list<ComPtr<IField>> list) {
  auto fields = create_by_clsid<IFieldsEdit>(CLSID_Fields, "Fields");
  for (auto& f : list) need(fields->AddField(f.get()), "adding a field");
  return fields.as<IFields>();
}

// A rectangle from (x0, y0) to (x1, y1), its ring running clockwise as an
// exterior ring must.
ComPtr<IGeometry> make_rectangle(ISpatialReference* reference, double x0, double y0, double x1, double y1) {
  auto polygon = create_by_clsid<IPointCollection>(CLSID_Polygon, "Polygon");
  // The fifth point repeats the first and closes the ring. For (6.0, 52.0) to (6.5, 52.25) the
  // path goes up to (6.0, 52.25), right to (6.5, 52.25), down to (6.5, 52.0) and back left to the
  // start, which is clockwise with y pointing up.
  for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}) {
    auto point = create_by_clsid<IPoint>(CLSID_Point, "Point");
    need(point->PutCoords(x, y), "a point");
    need(polygon->AddPoint(point.get(), nullptr, nullptr), "adding a point to the polygon");
  }
  // The same polygon object seen through another interface, not a copy, so the points added above
  // are part of what is returned.
  auto geometry = polygon.as<IGeometry>();
  need(geometry->putref_SpatialReference(reference), "the polygon's spatial reference");
  return geometry;
}

// Separates two failures: need() catches a call that fails, and the index, preset to -1, catches a
// call that succeeds without finding the name. Callers can use the result as a position without
// checking it.
LONG field_index(IClass* table, const char* name) {
  LONG index = -1;
  need(table->FindField(Bstr(name), &index), std::string("finding field ") + name);
  if (index < 0) fail(std::string("field ") + name + " is missing");
  return index;
}

// Reads the names back from the created class instead of repeating the requested list, so the
// printed line shows the fields the class really reports.
std::string field_names(IClass* table) {
  ComPtr<IFields> fields;
  need(table->get_Fields(fields.put()), "the fields");
  LONG count = 0;
  need(fields->get_FieldCount(&count), "the field count");
  std::string names;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> f;
    Bstr name;
    need(fields->get_Field(i, f.put()), "a field");
    need(f->get_Name(name.put()), "a field's name");
    names += (names.empty() ? "" : ", ") + name.utf8();
  }
  return names;
}

DATE make_date(int year, int month, int day) {
  // The third member of SYSTEMTIME is the day of the week, not the day of the month, hence the 0
  // between month and day. With all time parts 0 the DATE is a whole number of days: 2026-01-15
  // becomes 46037.0.
  SYSTEMTIME t{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day), 0, 0, 0, 0};
  DATE d = 0;
  if (!SystemTimeToVariantTime(&t, &d)) fail("a date");
  return d;
}

// Gives "?" for a value of another type or a date that does not convert, so an odd value shows up
// in the printed line instead of ending the step. The time of day is dropped.
std::string date_text(const VARIANT& v) {
  SYSTEMTIME t{};
  if (v.vt != VT_DATE || !VariantTimeToSystemTime(v.date, &t)) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
  return text;
}

// Drops the session's changes unless it was saved: a failing step leaves
// nothing half-written.
struct EditSession {
  ComPtr<IWorkspaceEdit> edit;
  bool open = false;
  // If StartEditing fails, need() throws out of the constructor and the destructor does not run,
  // so no session is stopped that was never started.
  explicit EditSession(ComPtr<IWorkspaceEdit> e) : edit(std::move(e)) {
    need(edit->StartEditing(VARIANT_FALSE), "StartEditing");
    open = true;
  }
  // The flag is cleared only after the save succeeded. When StopEditing fails, need() throws with
  // the flag still set, and the destructor then asks for the changes to be dropped.
  void save() {
    need(edit->StopEditing(VARIANT_TRUE), "StopEditing(save)");
    open = false;
  }
  ~EditSession() {
    // The result is ignored on purpose: this runs while a StepFailure unwinds the stack, and a
    // second exception leaving the destructor would terminate the process.
    if (open) edit->StopEditing(VARIANT_FALSE);
  }
};

struct SheetRow {
  const char* name;
  LONG scale;
  double width_km;
  int year, month, day;
};

// The read-back check takes its expected row count from this array, so a sheet can be added here
// alone. Names should keep within the 20 given for the NAME field, and the first name also labels
// the feature.
constexpr SheetRow kSheets[] = {
    {"N-32-1", 50000, 27.9, 2026, 1, 15},
    {"N-32-2", 50000, 27.9, 2026, 2, 3},
    {"M-33-7", 250000, 111.3, 2025, 11, 20},
};

// Makes the workspace, its table and feature class, fills them and reads
// them back; prints two lines. Every object is released on return, so that
// the file is closed before another program opens it.
void fill_workspace(const std::string& folder, DemoState& state) {
  auto factory = create_by_clsid<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory,
                                                   "PersonalGeodatabaseWorkspaceFactory");
  ComPtr<IWorkspaceName> name;
  // Create yields a name object, not an open workspace. The path is asked from that object and
  // then used for opening, printing and the state, so all three agree on what the factory reports.
  need(factory->Create(Bstr(folder), Bstr("Demo.mdb"), nullptr, 0, name.put()), "creating Demo.mdb");
  Bstr path;
  need(name->get_PathName(path.put()), "the workspace's path");
  ComPtr<IWorkspace> workspace;
  need(factory->OpenFromFile(path, 0, workspace.put()), "opening " + path.utf8());
  auto features = workspace.as<IFeatureWorkspace>();
  if (!features) fail("the workspace has no IFeatureWorkspace");

  ComPtr<ITable> table;
  need(features->CreateTable(Bstr(kTable),
                             make_fields({make_field("NAME", halvexFieldTypeString, 20),
                                          make_field("SCALE", halvexFieldTypeInteger),
                                          make_field("WIDTH_KM", halvexFieldTypeDouble),
                                          make_field("ISSUED", halvexFieldTypeDate)})
                                 .get(),
                             nullptr, nullptr, Bstr(""), table.put()),
       std::string("creating table ") + kTable);
  auto references = create_by_clsid<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment,
                                                              "SpatialReferenceEnvironment");
  ComPtr<IGeographicCoordinateSystem> wgs84;
  // This one reference object serves both the shape field and the rectangle, so the feature's
  // coordinates are degrees in the same system as its class.
  need(references->CreateGeographicCoordinateSystem(4326, wgs84.put()), "EPSG:4326");
  ComPtr<IFeatureClass> areas;
  need(features->CreateFeatureClass(Bstr(kFeatureClass),
                                    make_fields({make_field("NAME", halvexFieldTypeString, 20),
                                                 make_shape_field(wgs84.get())})
                                        .get(),
                                    nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), areas.put()),
       std::string("creating feature class ") + kFeatureClass);
  say("created %s: table %s (%s), feature class %s (%s; polygons in EPSG:4326)", path.utf8().c_str(), kTable,
      field_names(table.get()).c_str(), kFeatureClass, field_names(areas.get()).c_str());

  // One edit session, one edit operation: all rows or none.
  {
    // Declared first in this block, the session is destroyed after the cursor and feature below
    // it. Any need() that throws before save() therefore leads to StopEditing without saving.
    EditSession session(workspace.as<IWorkspaceEdit>());
    need(session.edit->StartEditOperation(), "StartEditOperation");
    const LONG name_at = field_index(table.get(), "NAME"), scale_at = field_index(table.get(), "SCALE"),
               width_at = field_index(table.get(), "WIDTH_KM"), issued_at = field_index(table.get(), "ISSUED");
    ComPtr<ICursor> inserter;
    need(table->Insert(VARIANT_TRUE, inserter.put()), "an insert cursor");
    for (const SheetRow& s : kSheets) {
      ComPtr<IRowBuffer> row;
      need(table->CreateRowBuffer(row.put()), "a row buffer");
      need(row->put_Value(name_at, Variant(s.name)), "NAME");
      need(row->put_Value(scale_at, Variant(s.scale)), "SCALE");
      need(row->put_Value(width_at, Variant(s.width_km)), "WIDTH_KM");
      need(row->put_Value(issued_at, Variant::date(make_date(s.year, s.month, s.day))), "ISSUED");
      need(inserter->InsertRow(row.get(), nullptr), "InsertRow");
    }
    // Flushing before the operation ends lets a failure to write out inserted rows stop the step
    // while the session can still be dropped.
    need(inserter->Flush(), "Flush");
    ComPtr<IFeature> feature;
    need(areas->CreateFeature(feature.put()), "CreateFeature");
    need(feature->put_Value(field_index(areas.get(), "NAME"), Variant(kSheets[0].name)), "the feature's NAME");
    need(feature->putref_Shape(make_rectangle(wgs84.get(), 6.0, 52.0, 6.5, 52.25).get()), "the feature's shape");
    // The feature takes the other way of writing: no cursor, but an object whose values and shape
    // are set first and then written by Store.
    need(feature->Store(), "storing the feature");
    need(session.edit->StopEditOperation(), "StopEditOperation");
    session.save();
  }

  // Read back through search cursors.
  std::ostringstream rows;
  ComPtr<ICursor> cursor;
  need(table->Search(nullptr, VARIANT_FALSE, cursor.put()), "searching " + std::string(kTable));
  int row_count = 0;
  // need() throws on a failure but passes S_FALSE through, so the loop ends quietly at the end of
  // the rows and loudly on an error.
  for (ComPtr<IRow> row; need(cursor->NextRow(row.put()), "NextRow") == S_OK;) {
    LONG oid = 0;
    Variant name_value, scale, issued;
    need(row->get_OID(&oid), "OID");
    need(row->get_Value(field_index(table.get(), "NAME"), name_value.put()), "NAME");
    need(row->get_Value(field_index(table.get(), "SCALE"), scale.put()), "SCALE");
    need(row->get_Value(field_index(table.get(), "ISSUED"), issued.put()), "ISSUED");
    // The post-increment puts "; " before every row but the first and counts the rows too. The
    // first sheet, if its OID is 1, reads "1 N-32-1 1:50000 2026-01-15".
    rows << (row_count++ ? "; " : "") << oid << " "
         << (name_value.vt() == VT_BSTR ? orvane::com::to_utf8(name_value->bstrVal) : "?") << " 1:"
         << (scale.vt() == VT_I4 ? scale->lVal : 0) << " " << date_text(issued);
  }
  ComPtr<IFeatureCursor> feature_cursor;
  need(areas->Search(nullptr, VARIANT_FALSE, feature_cursor.put()), "searching " + std::string(kFeatureClass));
  int feature_count = 0;
  double area = 0;
  for (ComPtr<IFeature> feature; need(feature_cursor->NextFeature(feature.put()), "NextFeature") == S_OK;) {
    ++feature_count;
    ComPtr<IGeometry> shape;
    need(feature->get_Shape(shape.put()), "the feature's shape");
    // The rectangle measures 0.5 by 0.25 degrees, so its planar area is 0.125, in square degrees
    // because the coordinates are never projected. A shape without IArea leaves the value at 0.
    if (auto a = shape.as<IArea>()) need(a->get_Area(&area), "the polygon's area");
  }
  if (row_count != static_cast<int>(std::size(kSheets)) || feature_count != 1)
    fail("read back " + std::to_string(row_count) + " rows and " + std::to_string(feature_count) + " features");
  say("one edit session saved %zu rows and 1 feature; search cursors read back %s: %s; "
      "%s: %d polygon of %.3f square degrees",
      std::size(kSheets), kTable, rows.str().c_str(), kFeatureClass, feature_count, area);

  // Set only after the read-back check has passed, so a step that fails earlier does not hand on a
  // path or table.
  state.workspace_path = path.utf8();
  state.table_name = kTable;
}

// What `ogrinfo -ro -so -al <file>` says first (the driver that opened the
// file), then one line per layer with its geometry and feature count.
bool show_in_gdal(const std::string& file) {
  const std::string ogrinfo = orvane::os::find_program("ogrinfo");
  // A missing ogrinfo counts as success: the check is optional and must not fail the step on a
  // machine without GDAL.
  if (ogrinfo.empty()) {
    say("GDAL check skipped: ogrinfo (Debian package gdal-bin) is not on PATH");
    return true;
  }
  std::string output;
  const int status = run_program({ogrinfo, "-ro", "-so", "-al", file}, output);
  say("ogrinfo -ro -so -al %s (exit status %d):", file.c_str(), status);
  std::istringstream lines(output);
  std::string layer;
  bool in_layers = false;
  // Lines before the first layer are echoed as they are. After that, each layer is gathered and
  // printed at its count line, for example "Layer name: SHEETS, Geometry: None, Feature Count: 3";
  // other layer details are passed over.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Layer name:", 0) == 0) {
      in_layers = true;
      layer = line;
    } else if (!in_layers && !line.empty()) {
      say("  | %s", line.c_str());
    } else if (line.rfind("Geometry:", 0) == 0) {
      layer += ", " + line;
    } else if (line.rfind("Feature Count:", 0) == 0) {
      say("  | %s, %s", layer.c_str(), line.c_str());
    }
  }
  // Tested after the printing, so that ogrinfo's opening lines can still be seen when it fails.
  if (status != 0) return false;
  // A GeoPackage that GDAL reads with both datasets.
  return output.find("GPKG") != std::string::npos && output.find(kTable) != std::string::npos &&
         output.find(kFeatureClass) != std::string::npos;
}

}  // namespace

Outcome build_geodatabase(DemoState& state) {
  section("4. Personal geodatabase (PersonalGeodatabaseWorkspaceFactory)");
  const std::string folder = orvane::os::combine(state.prefix, "demo");
  need(orvane::os::make_directories(folder), "making " + folder);
  // The file of an earlier run, with SQLite's side files; the factory never
  // overwrites a workspace.
  const std::string file = orvane::os::combine(folder, "Demo.mdb");
  // Removing a file that does not exist sets no error, so a first run passes straight through. The
  // side files must go too, because SQLite could take a leftover journal or log as belonging to
  // the new file of the same name.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    std::filesystem::remove(file + suffix, ec);
    if (ec) fail("removing the earlier " + file + suffix + ": " + ec.message());
  }
  fill_workspace(folder, state);
  if (!show_in_gdal(state.workspace_path)) fail("GDAL does not read " + state.workspace_path + " as a GeoPackage");
  return Outcome::done;
}

}  // namespace dravhost
