// The description of a table as the library works with it: its fields in
// column order with their types and properties, its OID and shape fields,
// and what the workspace's metadata tables say about the table.
//
// A TableSchema is immutable once loaded and shared (shared_ptr<const>) by
// the table object, its field list, rows and cursors; a schema change makes
// a new one.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/com/ptr.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/fields.h"

namespace orvane::geodatabase::detail {

// Letter case folded as SQLite folds identifiers (ASCII only), so that what
// the library finds and what SQLite treats as the same name agree.
std::u16string fold_case(std::u16string_view s);
bool same_name(std::u16string_view a, std::u16string_view b);

struct FieldDef {
  std::u16string name;
  std::u16string alias;  // empty: none
  halvexFieldType type = halvexFieldTypeString;
  LONG length = 50;  // strings only
  LONG precision = 0;
  LONG scale = 0;
  bool nullable = true;
  bool editable = true;
  bool required = false;
  com::Variant default_value;          // VT_EMPTY: none; otherwise of the field's type
  std::u16string domain;               // domain name, empty: none
  com::ComPtr<IDomain> domain_object;  // the domain given to a field being built
  bool domain_fixed = false;
  // Geometry fields.
  halvexGeometryType geometry_type = halvexGeometryNull;
  bool has_z = false;
  bool has_m = false;
  LONG srs_id = -1;
  com::ComPtr<ISpatialReference> spatial_reference;
};

struct TableSchema {
  std::u16string name;  // as stored
  bool feature_class = false;
  std::vector<FieldDef> fields;
  int oid = -1;    // index of the OID field
  int shape = -1;  // index of the geometry field
  LONG object_class_id = -1;
  std::u16string alias;
  std::u16string model_name;
  std::u16string subtype_field;
  LONG default_subtype = 0;
  // SQL fragments, built once by the backend (prepare_sql).
  std::string quoted_name;
  std::vector<std::string> quoted_columns;

  int find(std::u16string_view field_name) const;
  void prepare_sql();
};

using SchemaPtr = std::shared_ptr<const TableSchema>;

// OGC geometry type name for a shape type (POINT, MULTIPOINT,
// MULTILINESTRING, MULTIPOLYGON); empty for types that are no feature shapes.
std::string geometry_type_name(halvexGeometryType type);
// The shape type of an OGC geometry type name as other software writes it
// (LINESTRING, MULTIPOLYGON, ...); halvexGeometryAny for the others.
halvexGeometryType shape_type_from_name(const std::string& name);

// Reads a field given through IField (ours or anyone's) into a FieldDef;
// throws for a field that cannot be stored.
FieldDef field_from_interface(IField* field);

// The field that IClass::AddField adds to the table `s` describes, read
// from `field` and checked: ORV_E_FIELD_INVALID for an OID or geometry
// field, a default where the type takes none, or a required field without a
// default while the table holds rows (`has_rows`, asked only then);
// ORV_E_FIELD_EXISTS for a name the table has. Its default comes normalised.
FieldDef field_to_add(const TableSchema& s, IField* field, const std::function<bool()>& has_rows);
// The index of the field that IClass::DeleteField deletes from the table:
// ORV_E_FIELD_NOT_FOUND for a name the table does not have,
// ORV_E_FIELD_REQUIRED for its OID, shape or subtype field.
int field_to_delete(const TableSchema& s, IField* field);

// Throw ORV_E_FIELD_NOT_FOUND for a field index the table `s` has no field
// at, and ORV_E_FIELD_NOT_EDITABLE for its field `f` that takes no value.
// Apart from the checks below, so that those stay small enough to inline.
[[noreturn]] void index_out_of_range(const TableSchema& s, LONG index);
[[noreturn]] void field_not_editable(const TableSchema& s, const FieldDef& f);

// The field that IRowBuffer::put_Value writes at `index`, checked: an index
// in range first, then a field that takes values (editable, not the OID).
inline const FieldDef& field_to_put(const TableSchema& s, LONG index) {
  if (index < 0 || static_cast<std::size_t>(index) >= s.fields.size()) index_out_of_range(s, index);
  const FieldDef& f = s.fields[static_cast<std::size_t>(index)];
  if (!f.editable || f.type == halvexFieldTypeOID) field_not_editable(s, f);
  return f;
}

// Checks a table or field name: not empty, at most 160 characters, letters,
// digits and underscores, not starting with a digit, not one of SQLite's
// reserved prefixes or the workspace's own tables. Throws
// ORV_E_INVALID_NAME.
void check_name(std::u16string_view name, const char* what);

}  // namespace orvane::geodatabase::detail
