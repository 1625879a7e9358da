// Tables and feature classes: creation from a field set, opening without
// regard to case, adding and deleting fields while rows are present,
// domains, subtypes, deleting datasets and schema locks between
// connections.
#include "catalog_cases.h"
#include "fixture.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {
namespace {

// Each test starts with a new personal geodatabase held in ws_. Changes go through the interfaces,
// and many are then checked twice: through the interfaces again, and by SQL on the file itself
// with sql_text, which shows what other readers of the file would find.
class Tables : public Workspaces {
 protected:
  void SetUp() override {
    Workspaces::SetUp();
    ws_ = create();
  }
  void TearDown() override {
    // A member lives until the fixture object is destroyed, which comes after TearDown; without
    // this reset the workspace would still be open while the base class cleans up.
    ws_.reset();
    Workspaces::TearDown();
  }
  ComPtr<IFeatureWorkspace> fws() { return ws_.as<IFeatureWorkspace>(); }
  std::string file() { return path("test.mdb"); }

  ComPtr<IWorkspace> ws_;
};

// Plain copies of a field's properties, so that a test can compare them without holding on to the
// field objects.
struct FieldFacts {
  std::string name;
  halvexFieldType type;
  LONG length;
  bool nullable, editable;
  std::string alias;
};

// Reads the fields in index order, so position i in the result is also the index that get_Value
// and get_Field take.
std::vector<FieldFacts> facts(ITable* t) {
  std::vector<FieldFacts> out;
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  LONG n = 0;
  fields->get_FieldCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    Bstr name, alias;
    FieldFacts x;
    f->get_Name(name.put());
    f->get_AliasName(alias.put());
    f->get_Type(&x.type);
    f->get_Length(&x.length);
    VARIANT_BOOL b;
    f->get_IsNullable(&b);
    // VARIANT_TRUE is -1, not 1, so the test is for non-zero.
    x.nullable = b != 0;
    f->get_Editable(&b);
    x.editable = b != 0;
    x.name = name.utf8();
    x.alias = alias.utf8();
    out.push_back(x);
  }
  return out;
}

TEST_F(Tables, CreatedFromAFieldSetAndOpenedWithoutRegardToCase) {
  ComPtr<ITable> created =
      create_table(ws_.get(), "Tool_Version",
                   {{"SHORTV", halvexFieldTypeSmallInteger},
                    {"LONGV", halvexFieldTypeInteger},
                    {"SINGLEV", halvexFieldTypeSingle},
                    {"DOUBLEV", halvexFieldTypeDouble},
                    {"NAME", halvexFieldTypeString, 10, false, Variant("unnamed"), nullptr, "Name of it"},
                    {"WHEN", halvexFieldTypeDate},
                    {"DATA", halvexFieldTypeBlob},
                    {"GFID", halvexFieldTypeGUID},
                    {"GLOBALID", halvexFieldTypeGlobalID}});
  ASSERT_TRUE(created);
  ComPtr<ITable> t;
  // The lookup ignores case, but the name read back below is in the spelling the table was created
  // with, not the one used to open it.
  ASSERT_HR_OK(fws()->OpenTable(Bstr("TOOL_VERSION"), t.put()));
  Bstr name;
  t.as<IDataset>()->get_Name(name.put());
  EXPECT_EQ(name.utf8(), "Tool_Version");

  auto f = facts(t.get());
  // Nine fields were asked for and the table adds OBJECTID in front, so the field requested at
  // position i is f[i + 1]: NAME, the fifth, is f[5].
  ASSERT_EQ(f.size(), 10u);
  EXPECT_EQ(f[0].name, "OBJECTID");
  EXPECT_EQ(f[0].type, halvexFieldTypeOID);
  EXPECT_FALSE(f[0].editable);
  const halvexFieldType types[] = {halvexFieldTypeSmallInteger, halvexFieldTypeInteger, halvexFieldTypeSingle,
                                   halvexFieldTypeDouble,       halvexFieldTypeString,  halvexFieldTypeDate,
                                   halvexFieldTypeBlob,         halvexFieldTypeGUID,    halvexFieldTypeGlobalID};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i + 1].type, types[i]) << f[i + 1].name;
  EXPECT_EQ(f[5].length, 10);
  EXPECT_FALSE(f[5].nullable);
  EXPECT_EQ(f[5].alias, "Name of it");
  EXPECT_EQ(f[6].alias, "WHEN");  // no alias: the name
  EXPECT_FALSE(f[9].editable);    // global IDs are the workspace's

  // The default value reaches new row buffers; a global ID is filled in.
  LONG oid = insert(t.get(), {});
  // The row was inserted with no values at all. NAME does not allow nulls, so the insert works
  // only because its default is filled in.
  ComPtr<IRow> row;
  ASSERT_HR_OK(t->GetRow(oid, row.put()));
  Variant v;
  row->get_Value(5, v.put());
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "unnamed");
  row->get_Value(9, v.put());
  ASSERT_EQ(v.vt(), VT_BSTR);
  // A GUID as text in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(SysStringLen(v->bstrVal), 38u);

  // The file says the same to other readers.
  EXPECT_EQ(sql_text(file(), "SELECT data_type FROM gpkg_contents WHERE table_name = 'Tool_Version'"), "attributes");
  // The length of 10 becomes part of the declared column type, which is how GeoPackage states the
  // maximum size of a text column.
  EXPECT_EQ(sql_text(file(), "SELECT type FROM pragma_table_info('Tool_Version') WHERE name = 'NAME'"), "TEXT(10)");

  // The name differs from the existing table only in case, and that is enough for a clash.
  ComPtr<ITable> duplicate;
  EXPECT_HR(ORV_E_DATASET_EXISTS,
            fws()->CreateTable(Bstr("tool_version"), make_fields({{"X", halvexFieldTypeInteger}}).get(), nullptr,
                               nullptr, Bstr(""), duplicate.put()));
}

TEST_F(Tables, FieldsAreAddedAndDeletedWhileRowsArePresent) {
  ComPtr<ITable> t =
      create_table(ws_.get(), "CKB_FILE", {{"NAME", halvexFieldTypeString, 50}, {"SIZE", halvexFieldTypeInteger}});
  for (int i = 0; i < 3; ++i)
    insert(t.get(), {{"NAME", Variant(("f" + std::to_string(i)).c_str())}, {"SIZE", Variant(LONG(i))}});

  // Two ways a field can join a table that already has rows: REFCOUNT allows nulls and leaves the
  // three rows null, while STATUS does not and gives them its default of 1. MUST, further down,
  // has neither and is refused.
  ASSERT_HR_OK(t.as<IClass>()->AddField(make_field({"REFCOUNT", halvexFieldTypeInteger}).get()));
  ASSERT_HR_OK(
      t.as<IClass>()->AddField(make_field({"STATUS", halvexFieldTypeSmallInteger, 0, false, Variant(SHORT(1))}).get()));
  EXPECT_EQ(column(t.get(), "REFCOUNT"), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
  EXPECT_EQ(column(t.get(), "STATUS"), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(column(t.get(), "NAME"), (std::vector<std::string>{"f0", "f1", "f2"}));

  // A field that the rows cannot have is refused, and nothing changes.
  EXPECT_HR(ORV_E_FIELD_INVALID,
            t.as<IClass>()->AddField(make_field({"MUST", halvexFieldTypeInteger, 0, false}).get()));
  EXPECT_NE(error_text().find("holds rows"), std::string::npos);
  // "name" clashes with NAME, as field names are compared without regard to case.
  EXPECT_HR(ORV_E_FIELD_EXISTS, t.as<IClass>()->AddField(make_field({"name", halvexFieldTypeString}).get()));
  EXPECT_EQ(field_index(t.get(), "MUST"), -1);

  // This field list is taken after both additions and before the deletion, and the end of the test
  // relies on that moment.
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  ComPtr<IField> size;
  fields->get_Field(field_index(t.get(), "SIZE"), size.put());
  ASSERT_HR_OK(t.as<IClass>()->DeleteField(size.get()));
  EXPECT_EQ(field_index(t.get(), "SIZE"), -1);
  EXPECT_EQ(column(t.get(), "REFCOUNT").size(), 3u);
  // The deletion has to reach both places that know the field: its metadata row and the column of
  // the SQLite table.
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM orvane_fields WHERE column_name = 'SIZE'"), "0");
  EXPECT_EQ(sql_text(file(), "SELECT count(*) FROM pragma_table_info('CKB_FILE') WHERE name = 'SIZE'"), "0");

  ComPtr<IField> oid;
  // Index 0 is the OBJECTID field that the table added itself; it cannot be removed.
  fields->get_Field(0, oid.put());
  EXPECT_HR(ORV_E_FIELD_REQUIRED, t.as<IClass>()->DeleteField(oid.get()));

  // A table opened again after the changes has them; the old field list
  // stays what it was.
  ComPtr<ITable> again;
  ASSERT_HR_OK(fws()->OpenTable(Bstr("ckb_file"), again.put()));
  EXPECT_GE(field_index(again.get(), "STATUS"), 0);
  LONG old_count = 0;
  fields->get_FieldCount(&old_count);
  // OBJECTID, NAME, SIZE, REFCOUNT and STATUS: the list still counts SIZE although the table has
  // lost it. Code that keeps such a list across a schema change must fetch a new one.
  EXPECT_EQ(old_count, 5);
}

TEST_F(Tables, DomainsBelongToTheWorkspaceAndChangeThroughIt) {
  ComPtr<IDomain> domain = coded_bool();
  // The refused code must leave the domain usable, since the same object then gets its policies
  // and goes on to the workspace checks.
  EXPECT_HR(ORV_E_DOMAIN_INVALID, domain.as<ICodedValueDomain>()->AddCode(*Variant(LONG(0)).get(), Bstr("Again")));
  domain->put_MergePolicy(halvexMergePolicyDefaultValue);
  domain->put_SplitPolicy(halvexSplitPolicyDefaultValue);
  ComPtr<ITable> t;
  workspace_domains_change_through_it(ws_.get(), domain.get(), &t);
}

TEST_F(Tables, SubtypesHaveCodesNamesAndDomainsPerField) {
  ComPtr<ITable> t;
  subtypes_have_codes_names_and_domains(ws_.get(), &t);
}

TEST_F(Tables, FeatureClassesAreRegisteredAsGeoPackageFeatures) {
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(fws()->CreateFeatureClass(
      Bstr("PCAT_TOPO_AOI"),
      make_fields({make_field({"NAME", halvexFieldTypeString, 40}), make_shape_field("SHAPE", halvexGeometryPolygon)})
          .get(),
      nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()));
  halvexGeometryType type;
  fc->get_ShapeType(&type);
  EXPECT_EQ(type, halvexGeometryPolygon);
  Bstr shape_name;
  fc->get_ShapeFieldName(shape_name.put());
  EXPECT_EQ(shape_name.utf8(), "SHAPE");
  // Polygon classes are registered as MULTIPOLYGON, as one polygon here may have several outer
  // rings. In GeoPackage a z of 0 means that z values are not allowed.
  EXPECT_EQ(sql_text(file(), "SELECT geometry_type_name || ' ' || srs_id || ' ' || z FROM gpkg_geometry_columns"),
            "MULTIPOLYGON 4326 0");
  EXPECT_EQ(sql_text(file(), "SELECT data_type FROM gpkg_contents WHERE table_name = 'PCAT_TOPO_AOI'"), "features");

  // A feature with a polygon: stored, read back, extent kept.
  ComPtr<IGeometry> g;
  ASSERT_HR_OK(orvane::geometry::create_geometry(halvexGeometryPolygon, g.put()));
  // The polygon itself answers IPointCollection, so the points go straight into it with no ring
  // made first. The last of the five points repeats the first to close the outline.
  ComPtr<IPointCollection> points = g.as<IPointCollection>();
  ASSERT_TRUE(points);
  for (auto [x, y] : {std::pair{10.0, 50.0}, {10.0, 51.0}, {11.0, 51.0}, {11.0, 50.0}, {10.0, 50.0}}) {
    ComPtr<IPoint> p;
    orvane::geometry::create_point(x, y, p.put());
    points->AddPoint(p.get(), nullptr, nullptr);
  }
  ComPtr<IFeatureBuffer> buffer;
  ASSERT_HR_OK(fc->CreateFeatureBuffer(buffer.put()));
  ASSERT_HR_OK(buffer->putref_Shape(g.get()));
  ComPtr<IFeatureCursor> cursor;
  ASSERT_HR_OK(fc->Insert(VARIANT_TRUE, cursor.put()));
  Variant oid;
  ASSERT_HR_OK(cursor->InsertFeature(buffer.get(), oid.put()));
  // The insert cursor may hold features back until the flush, so the flush comes before the
  // feature is read by its OID.
  ASSERT_HR_OK(cursor->Flush());
  ComPtr<IFeature> feature;
  ASSERT_HR_OK(fc->GetFeature(oid->lVal, feature.put()));
  ComPtr<IGeometry> back;
  ASSERT_HR_OK(feature->get_Shape(back.put()));
  ASSERT_TRUE(back);
  back->get_GeometryType(&type);
  EXPECT_EQ(type, halvexGeometryPolygon);
  ComPtr<ISpatialReference> sr;
  back->get_SpatialReference(sr.put());
  // The polygon was stored without a reference of its own, yet comes back with the one of the
  // feature class. The code stays 0 when no reference is returned, so the one comparison covers
  // that case too.
  LONG code = 0;
  if (sr) sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 4326);
  EXPECT_EQ(sql_text(file(),
                     "SELECT min_x || ' ' || min_y || ' ' || max_x || ' ' || max_y FROM gpkg_contents WHERE table_name "
                     "= 'PCAT_TOPO_AOI'"),
            "10.0 50.0 11.0 51.0");
  // A shape of another type is refused.
  ComPtr<IPoint> pt;
  orvane::geometry::create_point(1, 2, pt.put());
  // The refusal comes when the shape is set, before any Store.
  EXPECT_HR(ORV_E_VALUE_TYPE, feature->putref_Shape(pt.get()));
  // Tables answer ITable, feature classes also IFeatureClass.
  EXPECT_TRUE(fc.as<ITable>());
  ComPtr<ITable> plain = create_table(ws_.get(), "PLAIN", {{"A", halvexFieldTypeInteger}});
  EXPECT_FALSE(plain.as<IFeatureClass>());
  ComPtr<IFeatureClass> not_fc;
  // PLAIN exists, but as a table without shapes, so it is not found as a feature class.
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, fws()->OpenFeatureClass(Bstr("PLAIN"), not_fc.put()));
}

TEST_F(Tables, DeletingADatasetRemovesItsRowsAndMetadata) {
  ComPtr<ITable> t = create_table(ws_.get(), "PN_PUBLISH", {{"A", halvexFieldTypeInteger}});
  insert(t.get(), {{"A", Variant(LONG(1))}});
  // The name object is fetched while the table is still open, because the table is released before
  // the deletion and DeleteByName needs only the name.
  ComPtr<IName> full;
  t.as<IDataset>()->get_FullName(full.put());
  t.reset();
  ASSERT_HR_OK(ws_.as<IFeatureWorkspaceManage>()->DeleteByName(full.as<IDatasetName>().get()));
  // Starting from VARIANT_TRUE means that a call which leaves the value untouched fails the test.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ws_.as<IWorkspace2>()->get_NameExists(halvexDatasetTypeTable, Bstr("PN_PUBLISH"), &exists);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // A dataset leaves traces in four places: the GeoPackage contents, the two metadata tables for
  // tables and fields, and the SQLite table itself. A leftover row in one of them could get in the
  // way when the name is used again, which the last step tries with a different field.
  for (const char* q : {"SELECT count(*) FROM gpkg_contents WHERE table_name = 'PN_PUBLISH'",
                        "SELECT count(*) FROM orvane_fields WHERE table_name = 'PN_PUBLISH'",
                        "SELECT count(*) FROM orvane_tables WHERE table_name = 'PN_PUBLISH'",
                        "SELECT count(*) FROM sqlite_master WHERE name = 'PN_PUBLISH'"})
    EXPECT_EQ(sql_text(file(), q), "0") << q;
  // The name can be used again.
  EXPECT_TRUE(create_table(ws_.get(), "PN_PUBLISH", {{"B", halvexFieldTypeString}}));
}

TEST_F(Tables, SchemaLocksConflictBetweenConnections) {
  ComPtr<ITable> mine = create_table(ws_.get(), "CKB_FILE", {{"A", halvexFieldTypeInteger}});
  ComPtr<IWorkspace> other_ws;
  // A lock conflict needs two holders, so the second workspace gets a connection of its own to the
  // same file, within this process.
  ASSERT_HR_OK(gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(file()), other_ws.put()));
  ComPtr<ITable> theirs;
  ASSERT_HR_OK(other_ws.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_FILE"), theirs.put()));

  // The other connection holds a shared lock: no exclusive lock, no schema change.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, mine.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, mine.as<IClass>()->AddField(make_field({"B", halvexFieldTypeInteger}).get()));
  // The refused AddField must not leave the field behind in this table object either.
  EXPECT_EQ(field_index(mine.get(), "B"), -1);

  // Opening the table took the shared lock and releasing it gives the lock back; no other call is
  // needed before the exclusive lock can be had.
  theirs.reset();
  ASSERT_HR_OK(mine.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  ComPtr<ITable> refused;
  // The exclusive lock keeps the other connection from opening the table at all, not only from
  // changing its schema.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_CONFLICT, other_ws.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_FILE"), refused.put()));
  VARIANT_BOOL editable = VARIANT_TRUE;
  ComPtr<ITable> other_table;
  // While the lock is held, this connection still edits and changes the schema.
  ASSERT_HR_OK(mine.as<IClass>()->AddField(make_field({"B", halvexFieldTypeInteger}).get()));
  // Going back to the shared lock is what lets the other connection open the table again in the
  // next step.
  ASSERT_HR_OK(mine.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockShared));
  ASSERT_HR_OK(other_ws.as<IFeatureWorkspace>()->OpenTable(Bstr("CKB_FILE"), other_table.put()));
  ASSERT_HR_OK(other_table.as<IDatasetEdit>()->IsEditable(&editable));
  EXPECT_EQ(editable, VARIANT_TRUE);
  EXPECT_GE(field_index(other_table.get(), "B"), 0);  // the other connection sees the new field
}

// A buffered feature widens the extent by its shape as it was at
// InsertFeature, though the geometry object changed before the flush.
TEST_F(Tables, ABufferedFeatureGrowsTheExtentByTheShapeItWasInsertedWith) {
  // The shape field name is passed empty; the field set has a single geometry field and the class
  // is created with it.
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(fws()->CreateFeatureClass(Bstr("POINTS"),
                                         make_fields({make_shape_field("SHAPE", halvexGeometryPoint)}).get(), nullptr,
                                         nullptr, halvexFeatureTypeSimple, Bstr(""), Bstr(""), fc.put()));
  ComPtr<IFeatureBuffer> buffer;
  ASSERT_HR_OK(fc->CreateFeatureBuffer(buffer.put()));
  ComPtr<IPoint> p;
  orvane::geometry::create_point(3, 4, p.put());
  ASSERT_HR_OK(buffer->putref_Shape(p.get()));
  ComPtr<IFeatureCursor> cursor;
  ASSERT_HR_OK(fc->Insert(VARIANT_TRUE, cursor.put()));
  ASSERT_HR_OK(cursor->InsertFeature(buffer.get(), nullptr));
  // The buffer was given this very point object. An extent worked out from it at the flush would
  // reach 100 and 200, so the expected 3.0 and 4.0 show that the values were taken at
  // InsertFeature.
  p->put_X(100);
  p->put_Y(200);
  ASSERT_HR_OK(cursor->Flush());
  EXPECT_EQ(
      sql_text(file(), "SELECT min_x || ' ' || max_x || ' ' || max_y FROM gpkg_contents WHERE table_name = 'POINTS'"),
      "3.0 3.0 4.0");
}

TEST_F(Tables, LoadOnlyModeNeedsTheExclusiveLock) {
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(fws()->CreateFeatureClass(Bstr("POINTS"),
                                         make_fields({make_shape_field("SHAPE", halvexGeometryPoint)}).get(), nullptr,
                                         nullptr, halvexFeatureTypeSimple, Bstr(""), Bstr(""), fc.put()));
  auto load = fc.as<IFeatureClassLoad>();
  ASSERT_TRUE(load);
  // A newly created class does not hold the exclusive lock, so load-only mode is refused until
  // ChangeSchemaLock has been called.
  EXPECT_HR(ORV_E_SCHEMA_LOCK_REQUIRED, load->put_LoadOnlyMode(VARIANT_TRUE));
  ASSERT_HR_OK(fc.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockExclusive));
  ASSERT_HR_OK(load->put_LoadOnlyMode(VARIANT_TRUE));
  ComPtr<IFeatureBuffer> buffer;
  fc->CreateFeatureBuffer(buffer.put());
  ComPtr<IPoint> p;
  orvane::geometry::create_point(3, 4, p.put());
  buffer->putref_Shape(p.get());
  ComPtr<IFeatureCursor> cursor;
  fc->Insert(VARIANT_TRUE, cursor.put());
  ASSERT_HR_OK(cursor->InsertFeature(buffer.get(), nullptr));
  ASSERT_HR_OK(cursor->Flush());
  // In load-only mode the flush stores the feature but does not update the extent, which is still
  // null as the class was empty before. Readers of gpkg_contents cannot rely on the extent until
  // the mode is switched off.
  EXPECT_EQ(sql_text(file(), "SELECT min_x FROM gpkg_contents WHERE table_name = 'POINTS'"), "<null>");
  ASSERT_HR_OK(load->put_LoadOnlyMode(VARIANT_FALSE));
  // Leaving the mode brings the extent up to date with what was loaded: the one point (3, 4) gives
  // a min_x of 3.0 and a max_y of 4.0.
  EXPECT_EQ(sql_text(file(), "SELECT min_x || ' ' || max_y FROM gpkg_contents WHERE table_name = 'POINTS'"), "3.0 4.0");
  // The lock is given back only after the mode has been switched off, the reverse of the order in
  // which the two were taken.
  ASSERT_HR_OK(fc.as<ISchemaLock>()->ChangeSchemaLock(halvexSchemaLockShared));
}

}  // namespace
}  // namespace gdbtest
