// The cases of field definitions that every backend's workspaces pass
// alike: geometry definitions with spatial-index grids, the fields of an
// open table edited into the definition of a new dataset, and GUID fields.
// A backend's test makes the workspace and calls these.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace gdbtest {

inline LONG epsg_of(ISpatialReference* sr) {
  LONG code = -1;
  if (sr) sr->get_FactoryCode(&code);
  return code;
}

inline LONG shape_epsg(IFeatureClass* fc) {
  ComPtr<ISpatialReference> sr;
  EXPECT_HR_OK(ComPtr<IFeatureClass>(fc).as<IGeoDataset>()->get_SpatialReference(sr.put()));
  return epsg_of(sr.get());
}

inline ComPtr<IField> field_of(IFields* fields, const char* name) {
  LONG i = -1;
  EXPECT_HR_OK(fields->FindField(Bstr(name), &i));
  ComPtr<IField> f;
  if (i >= 0) {
    EXPECT_HR_OK(fields->get_Field(i, f.put()));
  }
  return f;
}

inline LONG field_index_of(ITable* t, const char* name) {
  LONG i = -1;
  t->FindField(Bstr(name), &i);
  return i;
}

inline std::string alias_of(IField* f) {
  Bstr text;
  if (f) {
    EXPECT_HR_OK(f->get_AliasName(text.put()));
  }
  return text.utf8();
}

// A shape field whose definition asks for one grid of size 0 (the
// backend's choice) makes a feature class that stores shapes; the stored
// class reports no grid, since neither backend needs one.
inline void a_gridded_definition_makes_a_feature_class(IWorkspace* ws, const char* name) {
  auto shape = make_shape_field("SHAPE", halvexGeometryPoint);
  ComPtr<IGeometryDef> def;
  ASSERT_HR_OK(shape->get_GeometryDef(def.put()));
  auto edit = def.as<IGeometryDefEdit>();
  ASSERT_TRUE(edit);
  ASSERT_HR_OK(edit->put_GridCount(1));
  ASSERT_HR_OK(edit->put_GridSize(0, 0));
  ASSERT_HR_OK(ComPtr<IField>(shape).as<IFieldEdit>()->putref_GeometryDef(edit.get()));
  ComPtr<IFeatureClass> fc;
  ASSERT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateFeatureClass(
      Bstr(name), make_fields({make_field({"NAME", halvexFieldTypeString, 20}), shape}).get(), nullptr, nullptr,
      halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()))
      << error_text();
  ComPtr<IFeature> f;
  ASSERT_HR_OK(fc->CreateFeature(f.put()));
  ComPtr<IPoint> point;
  ASSERT_HR_OK(orvane::geometry::create_point(1, 2, point.put()));
  ASSERT_HR_OK(f->putref_Shape(point.as<IGeometry>().get()));
  ASSERT_HR_OK(f->Store()) << error_text();
  LONG n = -1;
  ASSERT_HR_OK(ComPtr<IFeatureClass>(fc).as<ITable>()->RowCount(nullptr, &n));
  EXPECT_EQ(n, 1);
  ComPtr<IFields> fields;
  ASSERT_HR_OK(fc->get_Fields(fields.put()));
  ComPtr<IGeometryDef> stored;
  ASSERT_HR_OK(field_of(fields.get(), "SHAPE")->get_GeometryDef(stored.put()));
  LONG grids = -1;
  ASSERT_HR_OK(stored->get_GridCount(&grids));
  EXPECT_EQ(grids, 0);
}

// The catalog makes a new dataset from the fields of a template table it
// opened: it edits the shape field's geometry definition (grid, spatial
// reference) and a field's alias in that table's field list and creates
// the new feature class from the list. The edits reach the new class and
// leave the template table, and later field lists of it, as they were.
inline void fields_of_an_open_table_define_a_new_one(IWorkspace* ws) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<IFeatureClass> templ;
  ASSERT_HR_OK(
      fws->CreateFeatureClass(Bstr("TEMPLATE_AOI"),
                              make_fields({make_field({"NAME", halvexFieldTypeString, 20, true, {}, nullptr, "Name"}),
                                           make_shape_field("SHAPE", halvexGeometryPolygon, 4326)})
                                  .get(),
                              nullptr, nullptr, halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), templ.put()))
      << error_text();
  ComPtr<ITable> opened;
  ASSERT_HR_OK(fws->OpenTable(Bstr("TEMPLATE_AOI"), opened.put()));
  ComPtr<IFields> fields;
  ASSERT_HR_OK(opened->get_Fields(fields.put()));

  ComPtr<IField> shape = field_of(fields.get(), "SHAPE");
  ASSERT_TRUE(shape);
  ComPtr<IGeometryDef> def;
  ASSERT_HR_OK(shape->get_GeometryDef(def.put()));
  auto def_edit = def.as<IGeometryDefEdit>();
  ASSERT_TRUE(def_edit);
  ComPtr<ISpatialReference> mercator;
  ASSERT_HR_OK(orvane::geometry::create_spatial_reference(3857, mercator.put()));
  ASSERT_HR_OK(def_edit->put_GridCount(1));
  ASSERT_HR_OK(def_edit->put_GridSize(0, 0));
  ASSERT_HR_OK(def_edit->putref_SpatialReference(mercator.get()));
  auto shape_edit = shape.as<IFieldEdit>();
  ASSERT_TRUE(shape_edit);
  ASSERT_HR_OK(shape_edit->putref_GeometryDef(def_edit.get()));
  ASSERT_HR_OK(field_of(fields.get(), "NAME").as<IFieldEdit>()->put_AliasName(Bstr("Area name")));

  // The list shows its own edits.
  ComPtr<IGeometryDef> again;
  ASSERT_HR_OK(field_of(fields.get(), "SHAPE")->get_GeometryDef(again.put()));
  ComPtr<ISpatialReference> sr;
  ASSERT_HR_OK(again->get_SpatialReference(sr.put()));
  EXPECT_EQ(epsg_of(sr.get()), 3857);
  LONG grids = 0;
  ASSERT_HR_OK(again->get_GridCount(&grids));
  EXPECT_EQ(grids, 1);

  ComPtr<IFeatureClass> made;
  ASSERT_HR_OK(fws->CreateFeatureClass(Bstr("PARCELS_AOI"), fields.get(), nullptr, nullptr, halvexFeatureTypeSimple,
                                       Bstr("SHAPE"), Bstr(""), made.put()))
      << error_text();
  EXPECT_EQ(shape_epsg(made.get()), 3857);
  ComPtr<IFields> made_fields;
  ASSERT_HR_OK(made->get_Fields(made_fields.put()));
  EXPECT_EQ(alias_of(field_of(made_fields.get(), "NAME").get()), "Area name");

  // The template is untouched, and a new look at its fields shows it so.
  EXPECT_EQ(shape_epsg(templ.get()), 4326);
  ComPtr<IFields> fresh;
  ASSERT_HR_OK(opened->get_Fields(fresh.put()));
  EXPECT_EQ(alias_of(field_of(fresh.get(), "NAME").get()), "Name");
  ComPtr<IGeometryDef> fresh_def;
  ASSERT_HR_OK(field_of(fresh.get(), "SHAPE")->get_GeometryDef(fresh_def.put()));
  ComPtr<ISpatialReference> fresh_sr;
  ASSERT_HR_OK(fresh_def->get_SpatialReference(fresh_sr.put()));
  EXPECT_EQ(epsg_of(fresh_sr.get()), 4326);

  // A renamed field is found under its new name in the list that holds it.
  ASSERT_HR_OK(field_of(fresh.get(), "NAME").as<IFieldEdit>()->put_Name(Bstr("AREA_NAME")));
  LONG i = -2;
  ASSERT_HR_OK(fresh->FindField(Bstr("area_name"), &i));
  EXPECT_GE(i, 0);
  ASSERT_HR_OK(fresh->FindField(Bstr("NAME"), &i));
  EXPECT_EQ(i, -1);
  EXPECT_GE(field_index_of(opened.get(), "NAME"), 0);
}

inline LONG insert_row(ITable* t, const std::vector<std::pair<const char*, Variant>>& values) {
  ComPtr<IRow> row;
  EXPECT_HR_OK(t->CreateRow(row.put()));
  if (!row) return -1;
  for (auto& [name, v] : values) EXPECT_HR_OK(row->put_Value(field_index_of(t, name), *v.get())) << name;
  EXPECT_HR_OK(row->Store()) << error_text();
  LONG oid = -1;
  row->get_OID(&oid);
  return oid;
}

// The texts of one field over the rows a where clause finds, ordered by
// the field `order`.
inline std::vector<std::string> texts_of(ITable* t, const char* field, const char* where, const char* order = "GFID") {
  std::vector<std::string> out;
  ComPtr<ICursor> cursor;
  EXPECT_HR_OK(
      t->Search(make_filter(where, "*", (std::string("ORDER BY ") + order).c_str()).get(), VARIANT_FALSE, cursor.put()))
      << where;
  if (!cursor) return out;
  LONG i = field_index_of(t, field);
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK) {
    Variant v;
    EXPECT_HR_OK(row->get_Value(i, v.put()));
    out.push_back(v.vt() == VT_BSTR   ? orvane::com::to_utf8(orvane::com::bstr_view(v->bstrVal))
                  : v.vt() == VT_NULL ? "<null>"
                                      : "<not a text>");
  }
  return out;
}

// GUID fields hold the braces form the table layer writes, read it back
// unchanged and compare in where clauses as that text; other texts are
// refused.
inline void guid_fields_keep_and_find_the_braces_form(IWorkspace* ws) {
  const char* a = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  const char* b = "{F94F7534-9FDF-11D0-BEC7-00805F7C4268}";
  ComPtr<ITable> t;
  ASSERT_HR_OK(ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>()->CreateTable(
      Bstr("PCAT_IDS"),
      make_fields(std::vector<FieldSpec>{{"GFID", halvexFieldTypeGUID}, {"PARENTID", halvexFieldTypeGUID}}).get(),
      nullptr, nullptr, Bstr(""), t.put()))
      << error_text();
  ComPtr<IFields> fields;
  ASSERT_HR_OK(t->get_Fields(fields.put()));
  halvexFieldType type = halvexFieldTypeString;
  ASSERT_HR_OK(field_of(fields.get(), "GFID")->get_Type(&type));
  EXPECT_EQ(type, halvexFieldTypeGUID);
  insert_row(t.get(), {{"GFID", Variant(a)}, {"PARENTID", Variant(b)}});
  insert_row(t.get(), {{"GFID", Variant(b)}});

  struct Case {
    std::string where;
    std::vector<std::string> gfids;
  };
  const std::vector<Case> cases = {
      {"", {a, b}},
      {std::string("GFID = '") + a + "'", {a}},
      {std::string("PARENTID = '") + b + "'", {a}},
      {std::string("GFID IN ('") + a + "', '" + b + "')", {a, b}},
      {std::string("GFID <> '") + a + "'", {b}},
      {"PARENTID IS NULL", {b}},
      {"GFID = '{00000000-0000-0000-0000-000000000000}'", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts_of(t.get(), "GFID", c.where.c_str()), c.gfids) << c.where;
  EXPECT_EQ(texts_of(t.get(), "PARENTID", ""), (std::vector<std::string>{b, "<null>"}));

  ComPtr<IRow> row;
  ASSERT_HR_OK(t->CreateRow(row.put()));
  EXPECT_HR(ORV_E_VALUE_TYPE, row->put_Value(field_index_of(t.get(), "GFID"), *Variant("not a guid").get()));
}

// A field renamed the way a schema upgrade renames one, inside one edit
// session: a copy of the field's definition under the new name is added,
// the values are copied over and the old field is deleted; saved, the
// table has the new field with every value; not saved, it is as before.
inline void a_field_is_renamed_by_copy_inside_an_edit_session(IWorkspace* ws) {
  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  auto edit = ComPtr<IWorkspace>(ws).as<IWorkspaceEdit>();
  ComPtr<ITable> t;
  ASSERT_HR_OK(fws->CreateTable(
      Bstr("PCAT_ENTRYTYPE"),
      make_fields(std::vector<FieldSpec>{{"NAME", halvexFieldTypeString, 20}, {"ClassId", halvexFieldTypeGUID}}).get(),
      nullptr, nullptr, Bstr(""), t.put()));
  const char* ids[] = {"{11111111-2222-3333-4444-555555555555}", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"};
  for (const char* id : ids) insert_row(t.get(), {{"NAME", Variant("entry")}, {"ClassId", Variant(id)}});
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "not saved");
    ASSERT_HR_OK(edit->StartEditing(VARIANT_FALSE));
    ComPtr<ITable> opened;
    ASSERT_HR_OK(fws->OpenTable(Bstr("pcat_entrytype"), opened.put()));
    ComPtr<IFields> fields;
    ASSERT_HR_OK(opened->get_Fields(fields.put()));
    ComPtr<IClone> copy;
    ASSERT_HR_OK(field_of(fields.get(), "CLASSID").as<IClone>()->Clone(copy.put()));
    ASSERT_HR_OK(copy.as<IFieldEdit>()->put_Name(Bstr("ClassVersionId")));
    ASSERT_HR_OK(opened->AddField(copy.as<IField>().get())) << error_text();
    const LONG from = field_index_of(opened.get(), "ClassId"), to = field_index_of(opened.get(), "ClassVersionId");
    ASSERT_GE(to, 0);
    {
      ComPtr<ICursor> cursor;
      ASSERT_HR_OK(opened->Search(nullptr, VARIANT_FALSE, cursor.put()));
      ComPtr<IRow> row;
      while (cursor->NextRow(row.put()) == S_OK) {
        Variant v;
        ASSERT_HR_OK(row->get_Value(from, v.put()));
        ASSERT_HR_OK(row->put_Value(to, *v.get()));
        ASSERT_HR_OK(row->Store()) << error_text();
      }
    }
    ASSERT_HR_OK(opened->DeleteField(field_of(fields.get(), "CLASSID").get())) << error_text();
    ASSERT_HR_OK(edit->StopEditing(save ? VARIANT_TRUE : VARIANT_FALSE)) << error_text();
    ComPtr<ITable> after;
    ASSERT_HR_OK(fws->OpenTable(Bstr("PCAT_ENTRYTYPE"), after.put()));
    EXPECT_EQ(field_index_of(after.get(), "ClassId") >= 0, !save);
    EXPECT_EQ(field_index_of(after.get(), "ClassVersionId") >= 0, save);
    const char* kept = save ? "ClassVersionId" : "ClassId";
    EXPECT_EQ(texts_of(after.get(), kept, "", kept), (std::vector<std::string>{ids[0], ids[1]}));
  }
}

}  // namespace gdbtest
