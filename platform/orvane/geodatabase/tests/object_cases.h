// The cases that the table, row, cursor and workspace objects of every
// backend answer alike: a feature class as a dataset and a geographic
// dataset, a feature's change marks and original values up to Store, the
// checks of put_Value, the feature cursors, and a workspace as a container
// with its SQL syntax. A backend's test makes the workspace and an empty
// point feature class (a NAME text field and a SHAPE in WGS 84) and calls
// these.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace gdbtest {

inline ComPtr<IGeometry> point_at(double x, double y) {
  ComPtr<IPoint> p;
  EXPECT_HR_OK(orvane::geometry::create_point(x, y, p.put()));
  return p.as<IGeometry>();
}

inline LONG add_site(IFeatureClass* fc, const char* name, double x, double y) {
  ComPtr<IFeature> f;
  EXPECT_HR_OK(fc->CreateFeature(f.put()));
  if (!f) return -1;
  LONG i = -1;
  fc->FindField(Bstr("NAME"), &i);
  EXPECT_HR_OK(f->put_Value(i, *Variant(name).get()));
  EXPECT_HR_OK(f->putref_Shape(point_at(x, y).get()));
  EXPECT_HR_OK(f->Store());
  LONG oid = -1;
  f->get_OID(&oid);
  return oid;
}

// `fc`, named `name` in `ws`, is empty: it is a feature class of its
// workspace with no subsets, in WGS 84, with an empty extent until features
// are added, which the extent then covers.
inline void feature_class_answers_as_a_dataset(IWorkspace* ws, IFeatureClass* fc, const std::string& name) {
  auto ds = ComPtr<IFeatureClass>(fc).as<IDataset>();
  ASSERT_TRUE(ds);
  Bstr text;
  ASSERT_HR_OK(ds->get_Name(text.put()));
  EXPECT_EQ(text.utf8(), name);
  halvexDatasetType type = halvexDatasetTypeAny;
  ASSERT_HR_OK(ds->get_Type(&type));
  EXPECT_EQ(type, halvexDatasetTypeFeatureClass);
  ComPtr<IEnumDataset> subsets;
  ASSERT_HR_OK(ds->get_Subsets(subsets.put()));
  ComPtr<IDataset> subset;
  EXPECT_HR(S_FALSE, subsets->Next(subset.put()));
  ComPtr<IWorkspace> owner;
  ASSERT_HR_OK(ds->get_Workspace(owner.put()));
  EXPECT_TRUE(orvane::com::same_object(owner.get(), ws));
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_HR_OK(ds->CanDelete(&can));
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_HR(E_POINTER, ds->CanDelete(nullptr));

  VARIANT_BOOL has_oid = VARIANT_FALSE;
  ASSERT_HR_OK(fc->get_HasOID(&has_oid));
  EXPECT_EQ(has_oid, VARIANT_TRUE);
  ASSERT_HR_OK(fc->get_OIDFieldName(text.put()));
  LONG oid_field = -1;
  ASSERT_HR_OK(fc->FindField(text.get(), &oid_field));
  EXPECT_GE(oid_field, 0);
  LONG missing = 0;
  ASSERT_HR_OK(fc->FindField(Bstr("NO_SUCH_FIELD"), &missing));
  EXPECT_EQ(missing, -1);

  auto geo = ComPtr<IFeatureClass>(fc).as<IGeoDataset>();
  ASSERT_TRUE(geo);
  ComPtr<ISpatialReference> sr;
  ASSERT_HR_OK(geo->get_SpatialReference(sr.put()));
  ASSERT_TRUE(sr);
  LONG code = 0;
  sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 4326);
  ComPtr<IEnvelope> extent;
  ASSERT_HR_OK(geo->get_Extent(extent.put()));
  ASSERT_TRUE(extent);
  VARIANT_BOOL empty = VARIANT_FALSE;
  extent->get_IsEmpty(&empty);
  EXPECT_EQ(empty, VARIANT_TRUE);

  add_site(fc, "west", 2, 3);
  add_site(fc, "east", 5, 7);
  ASSERT_HR_OK(geo->get_Extent(extent.put()));
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_HR_OK(extent->QueryCoords(&x0, &y0, &x1, &y1));
  EXPECT_DOUBLE_EQ(x0, 2);
  EXPECT_DOUBLE_EQ(y0, 3);
  EXPECT_DOUBLE_EQ(x1, 5);
  EXPECT_DOUBLE_EQ(y1, 7);
  ComPtr<ISpatialReference> extent_sr;
  extent->get_SpatialReference(extent_sr.put());
  ASSERT_TRUE(extent_sr);
  extent_sr->get_FactoryCode(&code);
  EXPECT_EQ(code, 4326);
}

// A feature of `fc` read again reports no change; a value and a shape put
// are changed, with the stored ones as originals (the shape given as a copy
// is not the caller's object); after Store the new ones are the originals.
inline void features_keep_their_changes_until_stored(IFeatureClass* fc) {
  LONG oid = add_site(fc, "before", 1, 1);
  ComPtr<IFeature> f;
  ASSERT_HR_OK(fc->GetFeature(oid, f.put()));
  ASSERT_TRUE(f);
  auto changes = f.as<IRowChanges>();
  auto shape_changes = f.as<IFeatureChanges>();
  ASSERT_TRUE(changes);
  ASSERT_TRUE(shape_changes);
  LONG name = -1;
  fc->FindField(Bstr("NAME"), &name);
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_HR_OK(changes->get_ValueChanged(name, &changed));
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, changes->get_ValueChanged(-1, &changed));
  Variant original;
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, changes->get_OriginalValue(1000, original.put()));

  ASSERT_HR_OK(f->put_Value(name, *Variant("after").get()));
  ComPtr<IGeometry> moved = point_at(4, 4);
  ASSERT_HR_OK(f->put_ShapeCopy(moved.get()));
  ComPtr<IGeometry> held;
  ASSERT_HR_OK(f->get_Shape(held.put()));
  EXPECT_FALSE(orvane::com::same_object(held.get(), moved.get()));
  ComPtr<IGeometry> copy;
  ASSERT_HR_OK(f->get_ShapeCopy(copy.put()));
  ASSERT_TRUE(copy);
  EXPECT_FALSE(orvane::com::same_object(copy.get(), held.get()));
  double x = 0, y = 0;
  copy.as<IPoint>()->QueryCoords(&x, &y);
  EXPECT_DOUBLE_EQ(x, 4);

  changes->get_ValueChanged(name, &changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  shape_changes->get_ShapeChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
  ASSERT_HR_OK(changes->get_OriginalValue(name, original.put()));
  ASSERT_EQ(original.vt(), VT_BSTR);
  EXPECT_EQ(Bstr(original->bstrVal).utf8(), "before");
  ComPtr<IGeometry> old_shape;
  ASSERT_HR_OK(shape_changes->get_OriginalShape(old_shape.put()));
  ASSERT_TRUE(old_shape);
  old_shape.as<IPoint>()->QueryCoords(&x, &y);
  EXPECT_DOUBLE_EQ(x, 1);

  ASSERT_HR_OK(f->Store());
  changes->get_ValueChanged(name, &changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  shape_changes->get_ShapeChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  ASSERT_HR_OK(changes->get_OriginalValue(name, original.put()));
  ASSERT_EQ(original.vt(), VT_BSTR);
  EXPECT_EQ(Bstr(original->bstrVal).utf8(), "after");

  ComPtr<ITable> table;
  ASSERT_HR_OK(f->get_Table(table.put()));
  EXPECT_TRUE(orvane::com::same_object(table.get(), fc));
  ComPtr<IObjectClass> cls;
  ASSERT_HR_OK(f->get_Class(cls.put()));
  EXPECT_TRUE(orvane::com::same_object(cls.get(), fc));
}

// A stored shape copied out is the caller's, whether the row held a shape
// object already or not, read by OID or from a recycling search: moving
// the copy changes neither the row's shape, nor a later copy, nor what is
// stored. A shape the row holds, changed in place, is what a copy shows.
inline void shape_copies_are_the_callers(IFeatureClass* fc) {
  LONG oid = add_site(fc, "copied", 1, 2);
  auto x_of = [](IGeometry* g) {
    double x = 0, y = 0;
    EXPECT_HR_OK(ComPtr<IGeometry>(g).as<IPoint>()->QueryCoords(&x, &y));
    return x;
  };
  for (const bool held_first : {false, true}) {
    SCOPED_TRACE(held_first ? "the row held its shape" : "the row held none");
    ComPtr<IFeature> f;
    ASSERT_HR_OK(fc->GetFeature(oid, f.put()));
    ComPtr<IGeometry> held;
    if (held_first) {
      ASSERT_HR_OK(f->get_Shape(held.put()));
    }
    ComPtr<IGeometry> copy, again;
    ASSERT_HR_OK(f->get_ShapeCopy(copy.put()));
    ASSERT_TRUE(copy);
    ASSERT_HR_OK(copy.as<IPoint>()->PutCoords(9, 9));
    ASSERT_HR_OK(f->get_ShapeCopy(again.put()));
    EXPECT_FALSE(orvane::com::same_object(copy.get(), again.get()));
    EXPECT_DOUBLE_EQ(x_of(again.get()), 1);
    ASSERT_HR_OK(f->get_Shape(held.put()));
    EXPECT_DOUBLE_EQ(x_of(held.get()), 1);
    VARIANT_BOOL changed = VARIANT_TRUE;
    ASSERT_HR_OK(f.as<IFeatureChanges>()->get_ShapeChanged(&changed));
    EXPECT_EQ(changed, VARIANT_FALSE);
    ASSERT_HR_OK(f->Store());
  }
  ComPtr<IFeatureCursor> search;
  ASSERT_HR_OK(fc->Search(nullptr, VARIANT_TRUE, search.put()));
  for (ComPtr<IFeature> f; search->NextFeature(f.put()) == S_OK;) {
    LONG at = -1;
    f->get_OID(&at);
    if (at != oid) continue;
    ComPtr<IGeometry> copy, again;
    ASSERT_HR_OK(f->get_ShapeCopy(copy.put()));
    ASSERT_HR_OK(copy.as<IPoint>()->PutCoords(9, 9));
    ASSERT_HR_OK(f->get_ShapeCopy(again.put()));
    EXPECT_DOUBLE_EQ(x_of(again.get()), 1);
  }
  ComPtr<IFeature> f;
  ASSERT_HR_OK(fc->GetFeature(oid, f.put()));
  ComPtr<IGeometry> held, copy;
  ASSERT_HR_OK(f->get_Shape(held.put()));
  EXPECT_DOUBLE_EQ(x_of(held.get()), 1) << "the stored shape";
  ASSERT_HR_OK(held.as<IPoint>()->PutCoords(3, 3));
  ASSERT_HR_OK(f->get_ShapeCopy(copy.put()));
  EXPECT_DOUBLE_EQ(x_of(copy.get()), 3);
}

// put_Value refuses an index out of range and a field that takes no value
// (the OID), saying which; `table` is the name the messages give the table.
inline void values_put_outside_the_editable_fields_are_refused(IFeatureClass* fc, const std::string& table) {
  ComPtr<IFeature> f;
  ASSERT_HR_OK(fc->CreateFeature(f.put()));
  ComPtr<IFields> fields;
  ASSERT_HR_OK(fc->get_Fields(fields.put()));
  LONG count = 0, oid = -1;
  fields->get_FieldCount(&count);
  Bstr oid_name;
  ASSERT_HR_OK(fc->get_OIDFieldName(oid_name.put()));
  fc->FindField(oid_name.get(), &oid);
  const std::string range = "\" has fields 0 to " + std::to_string(count - 1);
  const struct {
    LONG index;
    HRESULT hr;
    std::string text;
  } cases[] = {
      {-1, ORV_E_FIELD_NOT_FOUND, "Field index -1 is out of range: \"" + table + range},
      {count, ORV_E_FIELD_NOT_FOUND, "Field index " + std::to_string(count) + " is out of range: \"" + table + range},
      {oid, ORV_E_FIELD_NOT_EDITABLE, "The field \"" + oid_name.utf8() + "\" of \"" + table + "\" is not editable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_HR(c.hr, f->put_Value(c.index, *Variant(LONG(7)).get()));
    EXPECT_EQ(error_text(), c.text);
  }
}

// The cursors of `fc` (empty at the start) as feature cursors: an insert
// cursor inserts features and reads none; a search cursor lists the
// cursor's fields, finds them by name and reads the features to its end;
// an update cursor updates and deletes the feature it read last; a cursor
// of one kind refuses the other kinds' work.
inline void feature_cursors_read_update_and_insert(IFeatureClass* fc) {
  LONG name = -1;
  fc->FindField(Bstr("NAME"), &name);
  ComPtr<IFeatureCursor> inserting;
  ASSERT_HR_OK(fc->Insert(VARIANT_FALSE, inserting.put()));
  ComPtr<IFeatureBuffer> buffer;
  ASSERT_HR_OK(fc->CreateFeatureBuffer(buffer.put()));
  for (const char* site : {"first", "second"}) {
    ASSERT_HR_OK(buffer->put_Value(name, *Variant(site).get()));
    ASSERT_HR_OK(buffer->putref_Shape(point_at(2, 3).get()));
    Variant oid;
    ASSERT_HR_OK(inserting->InsertFeature(buffer.get(), oid.put()));
    EXPECT_EQ(oid.vt(), VT_I4);
  }
  ComPtr<IFeature> feature;
  EXPECT_HR(ORV_E_CURSOR_KIND, inserting->NextFeature(feature.put()));
  EXPECT_FALSE(feature);
  ASSERT_HR_OK(inserting->Flush());

  ComPtr<IFeatureCursor> search;
  ASSERT_HR_OK(fc->Search(nullptr, VARIANT_FALSE, search.put()));
  ComPtr<IFields> fields, class_fields;
  ASSERT_HR_OK(search->get_Fields(fields.put()));
  ASSERT_HR_OK(fc->get_Fields(class_fields.put()));
  LONG count = 0, class_count = -1;
  fields->get_FieldCount(&count);
  class_fields->get_FieldCount(&class_count);
  EXPECT_EQ(count, class_count);
  EXPECT_HR(E_POINTER, search->get_Fields(nullptr));
  LONG index = -2;
  ASSERT_HR_OK(search->FindField(Bstr("NAME"), &index));
  EXPECT_EQ(index, name);
  ASSERT_HR_OK(search->FindField(Bstr("NO_SUCH_FIELD"), &index));
  EXPECT_EQ(index, -1);
  EXPECT_HR(E_POINTER, search->FindField(Bstr("NAME"), nullptr));
  EXPECT_HR(ORV_E_CURSOR_KIND, search->InsertFeature(buffer.get(), nullptr));
  EXPECT_HR(ORV_E_CURSOR_KIND, search->DeleteFeature());
  EXPECT_HR(E_POINTER, search->NextFeature(nullptr));
  std::vector<std::string> names;
  while (search->NextFeature(feature.put()) == S_OK) {
    Variant v;
    ASSERT_HR_OK(feature->get_Value(name, v.put()));
    names.push_back(Bstr(v->bstrVal).utf8());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
  EXPECT_HR(S_FALSE, search->NextFeature(feature.put()));
  EXPECT_FALSE(feature);

  ComPtr<IFeatureCursor> update;
  ASSERT_HR_OK(fc->Update(nullptr, VARIANT_FALSE, update.put()));
  ASSERT_HR_OK(update->NextFeature(feature.put()));
  ASSERT_HR_OK(feature->put_Value(name, *Variant("renamed").get()));
  ASSERT_HR_OK(update->UpdateFeature(feature.get()));
  ASSERT_HR_OK(update->NextFeature(feature.put()));
  ASSERT_HR_OK(update->DeleteFeature());
  EXPECT_HR(ORV_E_CURSOR_NO_ROW, update->DeleteFeature());
  update.reset();
  feature.reset();
  LONG left = -1;
  ASSERT_HR_OK(fc->FeatureCount(nullptr, &left));
  EXPECT_EQ(left, 1);
  ASSERT_HR_OK(fc->Search(nullptr, VARIANT_FALSE, search.put()));
  ASSERT_HR_OK(search->NextFeature(feature.put()));
  Variant v;
  ASSERT_HR_OK(feature->get_Value(name, v.put()));
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "renamed");
}

// `ws` is a container that cannot delete itself, lists `fc` among its
// subsets, opens it by name as a feature class, and answers its SQL syntax:
// the LIKE wildcards given, double quotes for names, no escape keys.
inline void workspace_answers_as_a_container(IWorkspace* ws, const std::string& fc_name, const char* many,
                                             const char* single, halvexConnectionDBMS dbms) {
  auto ds = ComPtr<IWorkspace>(ws).as<IDataset>();
  ASSERT_TRUE(ds);
  halvexDatasetType type = halvexDatasetTypeAny;
  ASSERT_HR_OK(ds->get_Type(&type));
  EXPECT_EQ(type, halvexDatasetTypeContainer);
  VARIANT_BOOL can = VARIANT_TRUE;
  ASSERT_HR_OK(ds->CanDelete(&can));
  EXPECT_EQ(can, VARIANT_FALSE);
  ComPtr<IWorkspace> self;
  ASSERT_HR_OK(ds->get_Workspace(self.put()));
  EXPECT_TRUE(orvane::com::same_object(self.get(), ws));
  ComPtr<IEnumDataset> subsets;
  ASSERT_HR_OK(ds->get_Subsets(subsets.put()));
  std::vector<std::string> names;
  ComPtr<IDataset> subset;
  while (subsets->Next(subset.put()) == S_OK) {
    Bstr n;
    subset->get_Name(n.put());
    names.push_back(n.utf8());
  }
  EXPECT_NE(std::find(names.begin(), names.end(), fc_name), names.end());

  auto fws = ComPtr<IWorkspace>(ws).as<IFeatureWorkspace>();
  ComPtr<IFeatureClass> opened;
  ASSERT_HR_OK(fws->OpenFeatureClass(Bstr(fc_name), opened.put()));
  EXPECT_TRUE(opened);
  ComPtr<ITable> as_table;
  ASSERT_HR_OK(fws->OpenTable(Bstr(fc_name), as_table.put()));
  EXPECT_TRUE(as_table);

  auto syntax = ComPtr<IWorkspace>(ws).as<ISQLSyntax>();
  ASSERT_TRUE(syntax);
  const std::pair<halvexSQLSpecialCharacter, const char*> characters[] = {
      {halvexSQLWildcardManyMatch, many},      {halvexSQLWildcardSingleMatch, single},
      {halvexSQLDelimitedIdentifierPrefix, "\""}, {halvexSQLDelimitedIdentifierSuffix, "\""},
      {halvexSQLEscapeKeyPrefix, ""},          {halvexSQLEscapeKeySuffix, ""},
  };
  for (auto [which, expected] : characters) {
    Bstr c;
    ASSERT_HR_OK(syntax->GetSpecialCharacter(which, c.put()));
    EXPECT_EQ(c.utf8(), expected) << "character " << which;
  }
  Bstr c;
  EXPECT_HR(E_INVALIDARG, syntax->GetSpecialCharacter(static_cast<halvexSQLSpecialCharacter>(99), c.put()));
  Bstr db, owner, table, column;
  ASSERT_HR_OK(syntax->ParseColumnName(Bstr("owner.roads.width"), db.put(), owner.put(), table.put(), column.put()));
  EXPECT_EQ(owner.utf8(), "owner");
  EXPECT_EQ(table.utf8(), "roads");
  EXPECT_EQ(column.utf8(), "width");
  Bstr full;
  ASSERT_HR_OK(syntax->QualifyColumnName(Bstr("roads"), Bstr("width"), full.put()));
  EXPECT_EQ(full.utf8(), "roads.width");

  auto info = ComPtr<IWorkspace>(ws).as<IDatabaseConnectionInfo2>();
  ASSERT_TRUE(info);
  halvexConnectionDBMS kind = halvexConnectionDBMS{};
  ASSERT_HR_OK(info->get_ConnectionDBMS(&kind));
  EXPECT_EQ(kind, dbms);
  Variant now;
  ASSERT_HR_OK(info->get_ConnectionCurrentDateTime(now.put()));
  EXPECT_EQ(now.vt(), VT_DATE);
}

}  // namespace gdbtest
