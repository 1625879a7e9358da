// Table descriptions: names, column types and fields read from IField (see
// schema.h).
#include "schema.h"

#include "failure.h"
#include "field_values.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {

// Compares names, checks them, and turns fields handed in through COM into the FieldDef records
// that a TableSchema holds. Name matching folds ASCII letters only, and lookups, the duplicate
// check and the reserved prefixes all rest on that same folding. To add a field, field_to_add
// first has field_from_interface read and check it on its own, then tests it against the table;
// field_to_delete goes from a name to an index. Nothing here changes a schema: results are
// returned, and refusals leave as exceptions through fail or check_call.
std::u16string fold_case(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

// Folds one character at a time, so a comparison allocates no strings. Comparing lengths first is
// sound because the folding never changes a length. "Shape" matches "SHAPE", while two names that
// differ only in the case of an accented letter stay different.
bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return true;
}

// Scans in column order and returns the first match, or -1, which callers test for by sign.
int TableSchema::find(std::u16string_view field_name) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (same_name(fields[i].name, field_name)) return static_cast<int>(i);
  return -1;
}

// The empty result also serves as a test: field_from_interface refuses a geometry type that has no
// name here.
std::string geometry_type_name(halvexGeometryType type) {
  switch (type) {
    case halvexGeometryPoint: return "POINT";
    case halvexGeometryMultipoint: return "MULTIPOINT";
    case halvexGeometryPolyline: return "MULTILINESTRING";
    case halvexGeometryPolygon: return "MULTIPOLYGON";
    default: return {};
  }
}

// Accepts more names than geometry_type_name produces, so a round trip can change the name:
// "LineString" gives a polyline, which is written back as MULTILINESTRING. The whole name has to
// match; "POINT Z" gives halvexGeometryAny.
halvexGeometryType shape_type_from_name(const std::string& name) {
  std::string t;
  for (char c : name) t += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (t == "POINT") return halvexGeometryPoint;
  if (t == "MULTIPOINT") return halvexGeometryMultipoint;
  if (t == "LINESTRING" || t == "MULTILINESTRING" || t == "CURVE" || t == "MULTICURVE") return halvexGeometryPolyline;
  if (t == "POLYGON" || t == "MULTIPOLYGON" || t == "SURFACE" || t == "MULTISURFACE") return halvexGeometryPolygon;
  return halvexGeometryAny;
}

void check_name(std::u16string_view name, const char* what) {
  auto bad = [&](const std::string& why) {
    fail(ORV_E_INVALID_NAME, std::string("The ") + what + " name \"" + com::to_utf8(name) + "\" " + why);
  };
  // Has to come before the digit test, which reads name[0].
  if (name.empty()) fail(ORV_E_INVALID_NAME, std::string("The ") + what + " name is empty");
  // Counts UTF-16 code units, so a character stored as a surrogate pair uses up two of the 160.
  if (name.size() > 160) bad("is longer than 160 characters");
  if (name[0] >= u'0' && name[0] <= u'9') bad("starts with a digit");
  for (char16_t c : name) {
    // Everything beyond ASCII is let through, which includes accented letters and both halves of a
    // surrogate pair.
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c > 0x7F;
    if (!ok) bad("holds a character other than letters, digits and underscores");
  }
  std::u16string folded = fold_case(name);
  // Tested on the folded name, so "gpkg_x" is refused like "GPKG_x". The underscore belongs to the
  // prefix: "GPKG" alone passes.
  for (std::u16string_view reserved : {u"GPKG_", u"RTREE_", u"SQLITE_", u"ORVANE_"})
    if (folded.compare(0, reserved.size(), reserved) == 0) bad("is reserved for the workspace itself");
}

FieldDef field_from_interface(IField* field) {
  if (!field) fail(E_POINTER, "Input IField is NULL");
  FieldDef f;
  com::Bstr name, alias;
  check_call(field->get_Name(name.put()));
  f.name = name.str();
  check_name(f.name, "field");
  check_call(field->get_AliasName(alias.put()));
  // An alias equal to the name is dropped, leaving the field without one. The comparison is exact,
  // so an alias that differs only in case is kept.
  if (!alias.empty() && alias.view() != name.view()) f.alias = alias.str();
  check_call(field->get_Type(&f.type));
  if (f.type < halvexFieldTypeSmallInteger || f.type > halvexFieldTypeGlobalID || f.type == halvexFieldTypeRaster)
    fail(ORV_E_FIELD_INVALID, "The field \"" + name.utf8() + "\" has a type (" + std::to_string(f.type) +
                                  ") that this workspace does not store");
  check_call(field->get_Length(&f.length));
  // Cleared before the sign is tested, so a negative length is refused for strings only and
  // ignored for the other types.
  if (f.type != halvexFieldTypeString) f.length = 0;
  if (f.length < 0) fail(ORV_E_FIELD_INVALID, "The field \"" + name.utf8() + "\" has a negative length");
  check_call(field->get_Precision(&f.precision));
  check_call(field->get_Scale(&f.scale));
  VARIANT_BOOL b = VARIANT_FALSE;
  check_call(field->get_IsNullable(&b));
  f.nullable = b != VARIANT_FALSE;
  check_call(field->get_Editable(&b));
  f.editable = b != VARIANT_FALSE;
  check_call(field->get_Required(&b));
  f.required = b != VARIANT_FALSE;
  check_call(field->get_DomainFixed(&b));
  f.domain_fixed = b != VARIANT_FALSE;
  com::ComPtr<IDomain> domain;
  check_call(field->get_Domain(domain.put()));
  if (domain) {
    com::Bstr domain_name;
    check_call(domain->get_Name(domain_name.put()));
    if (domain_name.empty()) fail(ORV_E_DOMAIN_INVALID, "The domain of field \"" + name.utf8() + "\" has no name");
    // The schema refers to a domain by name, so one without a name is refused; the object is kept
    // beside it for the field being built.
    f.domain = domain_name.str();
    f.domain_object = domain;
  }
  // Comes after the flags have been read, because it overrides whatever the caller's field said
  // about them.
  if (f.type == halvexFieldTypeOID || f.type == halvexFieldTypeGlobalID) {
    f.nullable = false;
    f.editable = false;
    f.required = true;
  }
  if (f.type == halvexFieldTypeGeometry) {
    com::ComPtr<IGeometryDef> def;
    check_call(field->get_GeometryDef(def.put()));
    if (!def) fail(ORV_E_FIELD_INVALID, "The geometry field \"" + name.utf8() + "\" has no geometry definition");
    check_call(def->get_GeometryType(&f.geometry_type));
    if (geometry_type_name(f.geometry_type).empty())
      fail(ORV_E_FIELD_INVALID,
           "The geometry field \"" + name.utf8() + "\" must hold points, multipoints, polylines or polygons");
    check_call(def->get_HasZ(&b));
    f.has_z = b != VARIANT_FALSE;
    check_call(def->get_HasM(&b));
    if (b != VARIANT_FALSE)
      fail(ORV_E_FIELD_INVALID,
           "The geometry field \"" + name.utf8() + "\" asks for M values, which this workspace does not store");
    check_call(def->get_SpatialReference(f.spatial_reference.put()));
  }
  com::Variant value;
  check_call(field->get_DefaultValue(value.put()));
  // Taken over as given: its type is not compared with the field's here. field_to_add normalises
  // it afterwards.
  f.default_value = value;
  return f;
}

// Works through the checks from the field alone to the table's contents, leaving the question
// about rows, which the caller's function answers, to the end.
FieldDef field_to_add(const TableSchema& s, IField* field, const std::function<bool()>& has_rows) {
  FieldDef d = field_from_interface(field);
  if (d.type == halvexFieldTypeOID)
    fail(ORV_E_FIELD_INVALID, "\"" + com::to_utf8(s.name) + "\" has its OID field already");
  if (d.type == halvexFieldTypeGeometry)
    fail(ORV_E_FIELD_INVALID, "A geometry field is given to a feature class when it is created");
  // Found without regard to ASCII case, so "name" is refused where the table has "NAME".
  if (s.find(d.name) >= 0)
    fail(ORV_E_FIELD_EXISTS,
         "\"" + com::to_utf8(s.name) + "\" has a field named \"" + com::to_utf8(d.name) + "\" already");
  if (d.default_value.vt() != VT_EMPTY) {
    if (d.type == halvexFieldTypeBlob || d.type == halvexFieldTypeGlobalID)
      fail(ORV_E_FIELD_INVALID, "The field \"" + com::to_utf8(d.name) + "\" cannot have a default value");
    com::Variant normal;
    normalise_value(d, *d.default_value.get(), normal);
    // A default that normalises to null counts as no default, so it cannot satisfy the test for
    // non-nullable fields below.
    d.default_value = normal.vt() == VT_NULL ? com::Variant() : normal;
  }
  // A GlobalID field counts as filled although it can have no default. field_from_interface makes
  // it non-nullable, so without this exception none could be added to a table that holds rows.
  bool filled = d.default_value.vt() != VT_EMPTY || d.type == halvexFieldTypeGlobalID;
  if (!d.nullable && !filled && has_rows())
    fail(ORV_E_FIELD_INVALID, "The field \"" + com::to_utf8(d.name) +
                                  "\" is not nullable and has no default "
                                  "value, but \"" +
                                  com::to_utf8(s.name) + "\" holds rows");
  return d;
}

void index_out_of_range(const TableSchema& s, LONG index) {
  // The size is made signed before 1 is subtracted, so a table without fields gives -1 and not a
  // huge wrapped number. With three fields, index 3 is reported against "fields 0 to 2".
  fail(ORV_E_FIELD_NOT_FOUND, "Field index " + std::to_string(index) + " is out of range: \"" + com::to_utf8(s.name) +
                                  "\" has fields 0 to " + std::to_string(static_cast<long>(s.fields.size()) - 1));
}

void field_not_editable(const TableSchema& s, const FieldDef& f) {
  fail(ORV_E_FIELD_NOT_EDITABLE,
       "The field \"" + com::to_utf8(f.name) + "\" of \"" + com::to_utf8(s.name) + "\" is not editable");
}

// Only the name of the given field counts; its type and other properties are not compared with the
// stored field.
int field_to_delete(const TableSchema& s, IField* field) {
  if (!field) fail(E_POINTER, "Input IField is NULL");
  com::Bstr name;
  check_call(field->get_Name(name.put()));
  int i = s.find(name.view());
  if (i < 0) fail(ORV_E_FIELD_NOT_FOUND, "\"" + com::to_utf8(s.name) + "\" has no field named \"" + name.utf8() + "\"");
  const FieldDef& d = s.fields[static_cast<std::size_t>(i)];
  if (i == s.oid || i == s.shape)
    fail(ORV_E_FIELD_REQUIRED, "The field \"" + com::to_utf8(d.name) + "\" cannot be deleted: the table needs it");
  // The subtype field is recorded by name, unlike the OID and shape fields, so it is compared by
  // name.
  if (!s.subtype_field.empty() && same_name(s.subtype_field, d.name))
    fail(ORV_E_FIELD_REQUIRED, "The field \"" + com::to_utf8(d.name) + "\" is the subtype field");
  // The index holds for the schema `s` only; in a schema without this field, the later fields move
  // down by one.
  return i;
}

}  // namespace orvane::geodatabase::detail
