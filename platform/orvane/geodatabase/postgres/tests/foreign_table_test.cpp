// Tables that other software wrote into a remote workspace's database: a
// PostGIS table written by ogr2ogr opens as a feature class, a plain table
// of psql as a table, both with fields as the server describes them, and
// both refuse every change through the workspace.
#include <drav/testing/required_tool.h>
#include <cstdio>
#include <fstream>

#include "orvane/os/system.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "remote_fixture.h"

namespace {

using pgtest::Bstr;
using pgtest::ComPtr;
using pgtest::RemoteWorkspace;
using pgtest::Variant;

// Each test writes its tables past the library, through ogr2ogr or plain SQL on conn_, and then
// reads them through the workspace ws_ of the base fixture. What the workspace reports therefore
// rests on the server's catalog and not on anything the library recorded itself.
class ForeignTables : public RemoteWorkspace {
 protected:
  void SetUp() override {
    RemoteWorkspace::SetUp();
    // A skip in the base SetUp only returns from that function, so this one would run on and use
    // conn_ without a server behind it.
    if (IsSkipped()) return;
    conn_->exec("CREATE EXTENSION IF NOT EXISTS postgis");
    conn_->exec("CREATE SCHEMA IF NOT EXISTS drav");
  }
  // Runs ogr2ogr into the test's database; its output on failure.
  std::string ogr2ogr(const std::string& program, const std::vector<std::string>& args) {
    // Arguments are wrapped in single quotes as they stand, which keeps one with spaces or colons
    // a single shell word. Callers pass none that contains a single quote.
    std::string command = "'" + program + "' -f PostgreSQL 'PG:host=" + host_ + " dbname=" + db_ + " user=drav'";
    for (const auto& a : args) command += " '" + a + "'";
    // popen captures standard output only; the redirection brings the tool's error messages into
    // the returned text.
    command += " 2>&1";
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "cannot run " + command;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // An empty result means success, even if the tool printed warnings. A failure without output
    // gets a fixed text, so that comparing the result with "" cannot pass by accident.
    return ::pclose(p) == 0 ? std::string() : out.empty() ? "ogr2ogr failed" : out;
  }
  // Reads the enumerator until Next returns something other than S_OK. If get_DatasetNames fails,
  // the failure is recorded and the list comes back empty. Callers compare the whole vector, so
  // order and duplicates count too.
  static std::vector<std::string> names(IWorkspace* ws, halvexDatasetType type) {
    ComPtr<IEnumDatasetName> e;
    EXPECT_HR_OK(ws->get_DatasetNames(type, e.put()));
    std::vector<std::string> out;
    ComPtr<IDatasetName> n;
    while (e && e->Next(n.put()) == S_OK) {
      Bstr name;
      n->get_Name(name.put());
      out.push_back(name.utf8());
    }
    return out;
  }
};

TEST_F(ForeignTables, AnOgr2ogrLayerOpensAsAReadOnlyFeatureClass) {
  std::string program = orvane::os::find_program("ogr2ogr");
  if (program.empty()) DRAV_MISSING_TOOL("ogr2ogr (Debian package gdal-bin) is not on PATH; no layer can be written");
  std::string geojson = (dir_ / "roads.geojson").string();
  // The stream is a temporary: it is flushed and closed at the end of this statement, before
  // ogr2ogr reads the file.
  std::ofstream(geojson) << R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"NAME": "Main", "LANES": 2, "WIDTH": 7.5},
     "geometry": {"type": "LineString", "coordinates": [[10, 50], [11, 51]]}},
    {"type": "Feature", "properties": {"NAME": "Side", "LANES": 1, "WIDTH": 3.25},
     "geometry": {"type": "LineString", "coordinates": [[10, 50], [10, 52]]}}]})";
  // -a_srs only labels the coordinates as EPSG:4326 and does not transform them, so the numbers
  // checked below are those of the GeoJSON.
  ASSERT_EQ(ogr2ogr(program, {geojson, "-nln", "roads", "-lco", "SCHEMA=drav", "-a_srs", "EPSG:4326"}), "");

  ComPtr<IFeatureClass> fc;
  // Neither the case nor the schema matches what was written: ROADS has to find drav.roads.
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenFeatureClass(Bstr("ROADS"), fc.put())) << gdbtest::error_text();
  ComPtr<ITable> t = fc.as<ITable>();
  halvexGeometryType shape = halvexGeometryNull;
  fc->get_ShapeType(&shape);
  EXPECT_EQ(shape, halvexGeometryPolyline);
  EXPECT_GE(field(t.get(), "ogc_fid"), 0);
  ComPtr<IFields> fields;
  ASSERT_HR_OK(t->get_Fields(fields.put()));
  LONG n = 0;
  fields->get_FieldCount(&n);
  // Name and type of each field go into one string, so a single comparison covers names, types,
  // order and number of fields.
  std::string kinds;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    Bstr name;
    halvexFieldType type;
    f->get_Name(name.put());
    f->get_Type(&type);
    kinds += name.utf8() + ":" + std::to_string(type) + " ";
  }
  EXPECT_EQ(kinds, "ogc_fid:6 name:4 lanes:1 width:3 wkb_geometry:7 ") << "OID, string, integer, double, geometry";
  EXPECT_EQ(column(t.get(), "name", "lanes = 2"), std::vector<std::string>{"Main"});
  // The rows were written as 7.5 and then 3.25, so this result shows that the ORDER BY clause took
  // effect.
  EXPECT_EQ(column(t.get(), "width", "", "ORDER BY width"), (std::vector<std::string>{"3.25", "7.5"}));

  ComPtr<IFeature> feature;
  ASSERT_HR_OK(fc->GetFeature(1, feature.put()));
  ComPtr<IGeometry> g;
  ASSERT_HR_OK(feature->get_Shape(g.put()));
  ComPtr<ISpatialReference> sr;
  g->get_SpatialReference(sr.put());
  // Starts at 0 so that a shape without a spatial reference fails the comparison instead of
  // calling through a null pointer.
  LONG code = 0;
  if (sr) sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 4326);
  ComPtr<IEnvelope> env;
  g->get_Envelope(env.put());
  double xmax = 0, ymax = 0;
  env->get_XMax(&xmax);
  env->get_YMax(&ymax);
  // The line of feature 1 runs from (10, 50) to (11, 51). These whole numbers are exact in a
  // double, so plain equality will do.
  EXPECT_EQ(xmax + ymax, 11 + 51.0);

  // Nothing the workspace could write would stay described: every change is refused.
  VARIANT_BOOL editable = VARIANT_TRUE;
  t.as<IDatasetEdit>()->IsEditable(&editable);
  EXPECT_EQ(editable, VARIANT_FALSE);
  EXPECT_HR(ORV_E_READ_ONLY, insert(t.get(), {{"name", Variant("New")}}));
  // Setting the value is not expected to fail here; the refusal is checked at Store, where the row
  // would be written.
  feature->put_Value(field(t.get(), "name"), *Variant("Changed").get());
  EXPECT_HR(ORV_E_READ_ONLY, feature->Store());
  EXPECT_HR(ORV_E_READ_ONLY, feature->Delete());
  EXPECT_HR(ORV_E_READ_ONLY, t->DeleteSearchedRows(nullptr));
  EXPECT_HR(ORV_E_READ_ONLY,
            t.as<IClass>()->AddField(gdbtest::make_field({"EXTRA", halvexFieldTypeInteger}).get()));
  EXPECT_NE(gdbtest::error_text().find("written by other software"), std::string::npos);
  EXPECT_HR(ORV_E_READ_ONLY, t.as<IClassSchemaEdit>()->AlterAliasName(Bstr("Roads")));
  ComPtr<IName> full;
  t.as<IDataset>()->get_FullName(full.put());
  EXPECT_HR(ORV_E_READ_ONLY, ws_.as<IFeatureWorkspaceManage>()->DeleteByName(full.as<IDatasetName>().get()));
  EXPECT_EQ(count(t.get()), 2);
  // Asks the server directly, past the library, that both rows kept their names after the refused
  // changes.
  EXPECT_EQ(conn_->exec("SELECT string_agg(name, ',' ORDER BY ogc_fid) FROM drav.roads").text(0, 0), "Main,Side");

  // Listed among the feature classes; PostGIS's own table is not.
  EXPECT_EQ(names(ws_.get(), halvexDatasetTypeFeatureClass), std::vector<std::string>{"drav.roads"});
  // PostGIS brings spatial_ref_sys, a plain table with a primary key, which would show up here if
  // it were not left out.
  EXPECT_EQ(names(ws_.get(), halvexDatasetTypeTable), std::vector<std::string>{});
}

TEST_F(ForeignTables, ColumnTypesMapOntoFieldsAndOnlyTheOwnSchemaIsImplied) {
  // A table in public, of types the library does not write itself.
  conn_->exec(
      "CREATE TABLE public.sheets (id bigint PRIMARY KEY, code char(4), title varchar(30) NOT NULL, big bigint, "
      "ratio numeric, issued date, stamp timestamptz, done boolean, tag uuid)");
  conn_->exec(
      "INSERT INTO public.sheets VALUES (7, 'A1', 'First', 9007199254740993, 0.5, '2026-12-18', "
      "'2026-12-18 10:30:15.75+00', true, '7ddf4c6b-782c-415c-a291-8d9a9b808584')");
  conn_->exec("CREATE TABLE public.keyless (a integer, b text)");

  // Another schema's table is found by its qualified name only.
  ComPtr<ITable> none;
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("sheets"), none.put()));
  auto t = open_table(ws_.get(), "public.SHEETS");
  ASSERT_TRUE(t);
  struct Case {
    const char* field;
    halvexFieldType type;
    LONG length;  // checked unless -1
    const char* value;
  };
  // The server pads char(4), so 'A1' reads back with two blanks. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold; as text it has 15 significant digits. The stamp's 15.75 seconds
  // round to 16. Boolean and uuid arrive as strings, and their length is left unchecked with -1.
  for (const Case& c : {Case{"id", halvexFieldTypeOID, 0, "7"}, Case{"code", halvexFieldTypeString, 4, "A1  "},
                        Case{"title", halvexFieldTypeString, 30, "First"},
                        Case{"big", halvexFieldTypeDouble, 0, "9.00719925474099E+15"},
                        Case{"ratio", halvexFieldTypeDouble, 0, "0.5"},
                        Case{"issued", halvexFieldTypeDate, 0, "12/18/2026"},
                        Case{"stamp", halvexFieldTypeDate, 0, "12/18/2026 10:30:16 AM"},
                        Case{"done", halvexFieldTypeString, -1, "true"},
                        Case{"tag", halvexFieldTypeString, -1, "7ddf4c6b-782c-415c-a291-8d9a9b808584"}}) {
    LONG i = field(t.get(), c.field);
    ASSERT_GE(i, 0) << c.field;
    ComPtr<IFields> fields;
    t->get_Fields(fields.put());
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    halvexFieldType type;
    LONG length = 0;
    f->get_Type(&type);
    f->get_Length(&length);
    EXPECT_EQ(type, c.type) << c.field;
    if (c.length >= 0) {
      EXPECT_EQ(length, c.length) << c.field;
    }
    EXPECT_EQ(column(t.get(), c.field), std::vector<std::string>{c.value}) << c.field;
  }
  // Filters and orders on the server's columns work as on ours.
  EXPECT_EQ(count(t.get(), "title = 'First' AND ratio < 1"), 1);
  EXPECT_HR(ORV_E_READ_ONLY, insert(t.get(), {{"title", Variant("Second")}}));

  // A 64-bit key past what an object ID holds is refused, not cut short.
  conn_->exec("CREATE TABLE public.wide (id bigint PRIMARY KEY, n integer)");
  // 3000000000 fits a bigint but exceeds 2147483647, the largest signed 32-bit value.
  conn_->exec("INSERT INTO public.wide VALUES (3000000000, 1)");
  auto wide = open_table(ws_.get(), "public.wide");
  ASSERT_TRUE(wide);
  ComPtr<ICursor> cursor;
  // Opening the cursor succeeds because the key is only met when the row is fetched. The ID set
  // below needs the keys at once, so there Select itself fails.
  ASSERT_HR_OK(wide->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IRow> row;
  EXPECT_HR(ORV_E_OID_OVERFLOW, cursor->NextRow(row.put()));
  ComPtr<ISelectionSet> selection;
  EXPECT_HR(ORV_E_OID_OVERFLOW, wide->Select(nullptr, halvexSelectionTypeIDSet, halvexSelectionOptionNormal, nullptr,
                                             selection.put()));

  // A table without object IDs says why it does not open, and is not listed.
  EXPECT_HR(ORV_E_NOT_SUPPORTED, ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("public.keyless"), none.put()));
  EXPECT_NE(gdbtest::error_text().find("primary key"), std::string::npos);
  // public.wide is listed although its row cannot be read: having a usable key column decides, not
  // the values in it.
  EXPECT_EQ(names(ws_.get(), halvexDatasetTypeTable), (std::vector<std::string>{"public.sheets", "public.wide"}));
}

}  // namespace
