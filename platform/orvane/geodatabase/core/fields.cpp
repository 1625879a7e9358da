// Fields, field lists and geometry definitions: objects being built by
// callers (classes Field, Fields, GeometryDef) and the read-only ones that
// describe an open table.
#include <algorithm>
#include <cmath>

#include "backend.h"
#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {
namespace {

// Called by AddField for a list made from a table's schema. It does not return, so nothing after
// the call runs and the list stays as it was.
[[noreturn]] void sealed_field() {
  fail(ORV_E_NOT_SUPPORTED, "The fields of a table cannot be changed here: use AddField and DeleteField of the table");
}

}  // namespace

// ---------------------------------------------------------------- GeometryDefObj

GeometryDefObj::GeometryDefObj(const FieldDef& f, EditMark mark)
    : type_(f.geometry_type), has_z_(f.has_z), has_m_(f.has_m), sr_(f.spatial_reference), mark_(std::move(mark)) {}

// Reads the other definition through its interface only, so the source may be an object of another
// class. The copy gets no edit mark: edited() does nothing on it, and changing it is not reported
// to the field list the source came from.
GeometryDefObj::GeometryDefObj(IGeometryDef* other) {
  check_call(other->get_GeometryType(&type_));
  VARIANT_BOOL b = VARIANT_FALSE;
  check_call(other->get_HasZ(&b));
  has_z_ = b != VARIANT_FALSE;
  check_call(other->get_HasM(&b));
  has_m_ = b != VARIANT_FALSE;
  check_call(other->get_SpatialReference(sr_.put()));
  LONG count = 0;
  check_call(other->get_GridCount(&count));
  // The count comes from a foreign object, so it is held to 0..kMaxGrids before the resize. A
  // count of -1 gives no grids instead of turning into a huge size_t, and a count above the limit
  // copies just the first kMaxGrids sizes.
  grids_.resize(static_cast<std::size_t>(std::clamp<LONG>(count, 0, kMaxGrids)));
  for (std::size_t i = 0; i < grids_.size(); ++i) check_call(other->get_GridSize(static_cast<LONG>(i), &grids_[i]));
}

// Gives the slot itself, so put_GridSize can write through it. The reference holds only until
// grids_ is resized by put_GridCount. A definition without grids refuses every index, 0 included.
double& GeometryDefObj::grid(LONG index) {
  if (index < 0 || static_cast<std::size_t>(index) >= grids_.size())
    fail(E_INVALIDARG, "Grid " + std::to_string(index) + " is out of range: the definition has " +
                           std::to_string(grids_.size()) + " grids");
  return grids_[static_cast<std::size_t>(index)];
}

// The flag is shared with the field list that describes the table, which then stops answering
// names from its schema. Relaxed order is enough for a flag that is only ever raised here; it does
// not publish the changed members to other threads.
void GeometryDefObj::edited() const {
  if (mark_) mark_->store(true, std::memory_order_relaxed);
}

HRESULT GeometryDefObj::get_GeometryType(halvexGeometryType* type) {
  return guarded(IGeometryDef::iid, [&] {
    out_check(type);
    *type = type_;
    return S_OK;
  });
}
HRESULT GeometryDefObj::get_HasZ(VARIANT_BOOL* hasZ) {
  return guarded(IGeometryDef::iid, [&] {
    out_check(hasZ);
    *hasZ = vbool(has_z_);
    return S_OK;
  });
}
HRESULT GeometryDefObj::get_HasM(VARIANT_BOOL* hasM) {
  return guarded(IGeometryDef::iid, [&] {
    out_check(hasM);
    *hasM = vbool(has_m_);
    return S_OK;
  });
}
HRESULT GeometryDefObj::get_SpatialReference(ISpatialReference** spatialReference) {
  return guarded(IGeometryDef::iid, [&] {
    out_null(spatialReference);
    return sr_.copy_to(spatialReference);
  });
}
HRESULT GeometryDefObj::get_GridCount(LONG* count) {
  return guarded(IGeometryDef::iid, [&] {
    out_check(count);
    *count = static_cast<LONG>(grids_.size());
    return S_OK;
  });
}
HRESULT GeometryDefObj::get_GridSize(LONG index, double* size) {
  return guarded(IGeometryDef::iid, [&] {
    out_check(size);
    *size = grid(index);
    return S_OK;
  });
}
HRESULT GeometryDefObj::put_GeometryType(halvexGeometryType type) {
  return guarded(IGeometryDefEdit::iid, [&] {
    edited();
    type_ = type;
    return S_OK;
  });
}
HRESULT GeometryDefObj::put_HasZ(VARIANT_BOOL hasZ) {
  return guarded(IGeometryDefEdit::iid, [&] {
    edited();
    has_z_ = hasZ != VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT GeometryDefObj::put_HasM(VARIANT_BOOL hasM) {
  return guarded(IGeometryDefEdit::iid, [&] {
    edited();
    has_m_ = hasM != VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT GeometryDefObj::putref_SpatialReference(ISpatialReference* spatialReference) {
  return guarded(IGeometryDefEdit::iid, [&] {
    edited();
    sr_ = spatialReference;
    return S_OK;
  });
}

// Grids that stay keep their sizes: going from 1 to 3 keeps the first and adds two of size 0.0,
// going back to 1 drops the last two. The count is checked before edited(), so a refused call
// changes neither the grids nor the mark.
HRESULT GeometryDefObj::put_GridCount(LONG count) {
  return guarded(IGeometryDefEdit::iid, [&] {
    if (count < 0 || count > kMaxGrids)
      fail(E_INVALIDARG,
           "A geometry definition has 0 to " + std::to_string(kMaxGrids) + " grids, not " + std::to_string(count));
    edited();
    grids_.resize(static_cast<std::size_t>(count), 0.0);
    return S_OK;
  });
}
HRESULT GeometryDefObj::put_GridSize(LONG index, double size) {
  return guarded(IGeometryDefEdit::iid, [&] {
    double& slot = grid(index);
    // Written as !(size >= 0) so that NaN is refused too, since every comparison with NaN is
    // false; infinity passes that test and is caught by isfinite. The slot was looked up before,
    // so a bad index is reported ahead of a bad size.
    if (!(size >= 0) || !std::isfinite(size)) fail(E_INVALIDARG, "A grid size is a finite number of 0 or more");
    edited();
    slot = size;
    return S_OK;
  });
}

// ---------------------------------------------------------------- FieldObj

template <typename Body>
HRESULT FieldObj::edit(Body&& body) {
  // Shared frame of the put_ methods below. The mark is raised after the body, so a body that ends
  // in fail, such as put_Length(-1), leaves it alone. Checks in a body must therefore come before
  // its first assignment to def_.
  return guarded(IFieldEdit::iid, [&] {
    body();
    if (mark_) mark_->store(true, std::memory_order_relaxed);
    return S_OK;
  });
}

HRESULT FieldObj::get_Name(BSTR* name) {
  return guarded(IField::iid, [&] {
    out_null(name);
    return out_bstr(def_.name, name);
  });
}
// An empty alias is answered with the name, but def_.alias itself stays empty. A field without an
// alias therefore follows a later put_Name with its alias as well.
HRESULT FieldObj::get_AliasName(BSTR* alias) {
  return guarded(IField::iid, [&] {
    out_null(alias);
    return out_bstr(def_.alias.empty() ? def_.name : def_.alias, alias);
  });
}
HRESULT FieldObj::get_Type(halvexFieldType* type) {
  return guarded(IField::iid, [&] {
    out_check(type);
    *type = def_.type;
    return S_OK;
  });
}
// Only text fields report a length. put_Length stores the number for any type, so 50 set on an
// integer field reads back as 0, and as 50 once put_Type makes it a text field.
HRESULT FieldObj::get_Length(LONG* length) {
  return guarded(IField::iid, [&] {
    out_check(length);
    *length = def_.type == halvexFieldTypeString ? def_.length : 0;
    return S_OK;
  });
}
HRESULT FieldObj::get_Precision(LONG* precision) {
  return guarded(IField::iid, [&] {
    out_check(precision);
    *precision = def_.precision;
    return S_OK;
  });
}
HRESULT FieldObj::get_Scale(LONG* scale) {
  return guarded(IField::iid, [&] {
    out_check(scale);
    *scale = def_.scale;
    return S_OK;
  });
}
HRESULT FieldObj::get_IsNullable(VARIANT_BOOL* nullable) {
  return guarded(IField::iid, [&] {
    out_check(nullable);
    *nullable = vbool(def_.nullable);
    return S_OK;
  });
}
HRESULT FieldObj::get_Editable(VARIANT_BOOL* editable) {
  return guarded(IField::iid, [&] {
    out_check(editable);
    *editable = vbool(def_.editable);
    return S_OK;
  });
}
HRESULT FieldObj::get_Required(VARIANT_BOOL* required) {
  return guarded(IField::iid, [&] {
    out_check(required);
    *required = vbool(def_.required);
    return S_OK;
  });
}
HRESULT FieldObj::get_DefaultValue(VARIANT* value) {
  return guarded(IField::iid, [&] {
    out_check(value);
    return def_.default_value.copy_to(value);
  });
}
// A domain object set on the field comes first; otherwise the domain's name is looked up in the
// workspace, anew on each call because the result is not kept. Without an object, and without a
// workspace or a name, the caller gets S_OK and a null domain.
HRESULT FieldObj::get_Domain(IDomain** domain) {
  return guarded(IField::iid, [&] {
    out_null(domain);
    if (def_.domain_object) return def_.domain_object.copy_to(domain);
    if (ws_ && !def_.domain.empty()) *domain = workspace_domain(ws_.get(), def_.domain).detach();
    return S_OK;
  });
}
HRESULT FieldObj::get_DomainFixed(VARIANT_BOOL* fixed) {
  return guarded(IField::iid, [&] {
    out_check(fixed);
    *fixed = vbool(def_.domain_fixed);
    return S_OK;
  });
}
// The definition is made on the first call and kept, so later callers get the same object and see
// edits made through it. It shares this field's mark, which lets an edit of the definition count
// as an edit of the field list. A definition given by putref_GeometryDef is handed out whatever
// the field's type.
HRESULT FieldObj::get_GeometryDef(IGeometryDef** geometryDef) {
  return guarded(IField::iid, [&] {
    out_null(geometryDef);
    if (!geometry_def_ && def_.type == halvexFieldTypeGeometry) {
      auto def = com::make_object<GeometryDefObj>(def_, mark_);
      geometry_def_ = ComPtr<IGeometryDef>(static_cast<IGeometryDefEdit*>(def.get()));
    }
    return geometry_def_.copy_to(geometryDef);
  });
}

HRESULT FieldObj::put_Name(BSTR name) {
  return edit([&] { def_.name = com::bstr_view(name); });
}
HRESULT FieldObj::put_AliasName(BSTR alias) {
  return edit([&] { def_.alias = com::bstr_view(alias); });
}
// The range test takes the enumeration's first and last type as its bounds. For OID and GlobalID
// the three flags are forced at this moment only: a later put_IsNullable, put_Editable or
// put_Required replaces them, and changing to another type leaves them as they are. Set the type
// before the flags.
HRESULT FieldObj::put_Type(halvexFieldType type) {
  return edit([&] {
    if (type < halvexFieldTypeSmallInteger || type > halvexFieldTypeXML)
      fail(E_INVALIDARG, "Unknown field type " + std::to_string(type));
    def_.type = type;
    if (type == halvexFieldTypeOID || type == halvexFieldTypeGlobalID) {
      def_.nullable = false;
      def_.editable = false;
      def_.required = true;
    }
  });
}
HRESULT FieldObj::put_Length(LONG length) {
  return edit([&] {
    if (length < 0) fail(E_INVALIDARG, "A field length cannot be negative");
    def_.length = length;
  });
}
HRESULT FieldObj::put_Precision(LONG precision) {
  return edit([&] { def_.precision = precision; });
}
HRESULT FieldObj::put_Scale(LONG scale) {
  return edit([&] { def_.scale = scale; });
}
HRESULT FieldObj::put_IsNullable(VARIANT_BOOL nullable) {
  return edit([&] { def_.nullable = nullable != VARIANT_FALSE; });
}
HRESULT FieldObj::put_Editable(VARIANT_BOOL editable) {
  return edit([&] { def_.editable = editable != VARIANT_FALSE; });
}
HRESULT FieldObj::put_Required(VARIANT_BOOL required) {
  return edit([&] { def_.required = required != VARIANT_FALSE; });
}
// The value is not compared with the field's type here, so the order of put_Type and
// put_DefaultValue does not matter to this object.
HRESULT FieldObj::put_DefaultValue(VARIANT value) {
  return edit([&] { def_.default_value = com::Variant(value); });
}
// The name is cleared together with setting the object. Otherwise get_Domain would fall back to
// the old name when the new object is null; as it is, passing null removes the domain.
HRESULT FieldObj::putref_Domain(IDomain* domain) {
  return edit([&] {
    def_.domain_object = domain;
    def_.domain.clear();
  });
}
HRESULT FieldObj::put_DomainFixed(VARIANT_BOOL fixed) {
  return edit([&] { def_.domain_fixed = fixed != VARIANT_FALSE; });
}
// Holds the caller's object, not a copy, so edits the caller makes to it later show up in this
// field. Passing null drops the held definition, and a geometry field then builds a new one from
// def_ at the next get_GeometryDef.
HRESULT FieldObj::putref_GeometryDef(IGeometryDef* geometryDef) {
  return edit([&] { geometry_def_ = geometryDef; });
}

HRESULT FieldObj::Clone(IClone** clone) {
  return guarded(IClone::iid, [&] {
    out_null(clone);
    FieldDef copy = def_;
    // The copy is made without the workspace, so it could not resolve a domain name later. The
    // domain is looked up now and travels along as an object.
    if (!copy.domain_object && ws_ && !copy.domain.empty())
      copy.domain_object = workspace_domain(ws_.get(), copy.domain);
    auto f = com::make_object<FieldObj>(copy);
    // The copy's definition is its own: editing it leaves this field alone.
    if (geometry_def_) {
      // Copied from the definition object and not from def_, because edits made through the object
      // are kept there and def_ does not hold them.
      auto def = com::make_object<GeometryDefObj>(geometry_def_.get());
      f->geometry_def_ = ComPtr<IGeometryDef>(static_cast<IGeometryDefEdit*>(def.get()));
    } else if (def_.type == halvexFieldTypeGeometry) {
      // No definition object exists yet, so nothing was edited through one and def_ is enough. The
      // null mark keeps edits of the copy from counting as edits of this field's list.
      auto def = com::make_object<GeometryDefObj>(def_, nullptr);
      f->geometry_def_ = ComPtr<IGeometryDef>(static_cast<IGeometryDefEdit*>(def.get()));
    }
    return f->QueryInterface(IClone::iid, reinterpret_cast<void**>(clone));
  });
}

HRESULT FieldObj::Assign(IClone* src) {
  return guarded(IClone::iid, [&] {
    // The cast gives null for a null source as well as for a field of another class, so both are
    // refused before anything is changed.
    auto* other = dynamic_cast<FieldObj*>(src);
    if (!other) fail(E_INVALIDARG, "The source is no field of this library");
    def_ = other->def_;
    geometry_def_ = other->geometry_def_;
    // Raised here directly instead of through edit(), which would run the call under IFieldEdit's
    // identifier rather than IClone's.
    if (mark_) mark_->store(true, std::memory_order_relaxed);
    return S_OK;
  });
}

// Name and alias must match exactly, while domain names are compared with same_name. Precision,
// scale, default value and geometry definition take no part. A null or foreign object is answered
// with false, not with an error.
HRESULT FieldObj::IsEqual(IClone* other, VARIANT_BOOL* equal) {
  return guarded(IClone::iid, [&] {
    out_check(equal);
    auto* o = dynamic_cast<FieldObj*>(other);
    *equal = vbool(o && o->def_.name == def_.name && o->def_.type == def_.type && o->def_.length == def_.length &&
                   o->def_.nullable == def_.nullable && o->def_.editable == def_.editable &&
                   o->def_.alias == def_.alias && same_name(o->def_.domain, def_.domain));
    return S_OK;
  });
}

// Asks whether both pointers lead to one object, so a fresh Clone is equal but not identical.
HRESULT FieldObj::IsIdentical(IClone* other, VARIANT_BOOL* identical) {
  return guarded(IClone::iid, [&] {
    out_check(identical);
    *identical = vbool(com::same_object(other, static_cast<IFieldEdit*>(this)));
    return S_OK;
  });
}

// ---------------------------------------------------------------- FieldsObj

FieldsObj::FieldsObj(SchemaPtr schema, IWorkspace* ws)
    : schema_(std::move(schema)), ws_(ws), mark_(std::make_shared<std::atomic<bool>>(false)) {
  // One empty slot for each schema field; field_at fills a slot when it is first asked for, so
  // describing a wide table makes no field objects. The mark made above is handed to each of them,
  // so a single flag tells whether any was edited.
  fields_.resize(schema_->fields.size());
}

// The pointer is borrowed: the slot keeps the reference, and a caller who hands it out must
// AddRef, as get_Field does. Lists built by callers have no schema_, but AddField refuses null, so
// their slots are filled and the branch that reads schema_ is not entered.
IField* FieldsObj::field_at(std::size_t i) {
  auto& slot = fields_[i];
  if (!slot) {
    auto f = com::make_object<FieldObj>(schema_->fields[i], ws_.get(), mark_);
    slot = ComPtr<IField>(static_cast<IFieldEdit*>(f.get()));
  }
  return slot.get();
}

HRESULT FieldsObj::get_FieldCount(LONG* count) {
  return guarded(IFields::iid, [&] {
    out_check(count);
    *count = static_cast<LONG>(fields_.size());
    return S_OK;
  });
}

HRESULT FieldsObj::get_Field(LONG index, IField** field) {
  return guarded(IFields::iid, [&] {
    out_null(field);
    // For the message, the size is made signed before 1 is taken off, so an empty list reports "0
    // to -1" instead of a wrapped huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size())
      fail(E_INVALIDARG, "Field index " + std::to_string(index) + " is out of range (0 to " +
                             std::to_string(static_cast<long>(fields_.size()) - 1) + ")");
    *field = field_at(static_cast<std::size_t>(index));
    (*field)->AddRef();
    return S_OK;
  });
}

std::u16string FieldsObj::name_of(std::size_t i, bool alias) {
  // While nothing was edited the schema gives the name without making a field object. After an
  // edit the objects must be asked, since put_Name and put_AliasName write to them and not to
  // schema_. Both ways answer an empty alias with the name.
  if (schema_ && !edited()) {
    const FieldDef& f = schema_->fields[i];
    return alias && !f.alias.empty() ? f.alias : f.name;
  }
  IField* f = schema_ ? field_at(i) : fields_[i].get();
  com::Bstr text;
  if (alias)
    check_call(f->get_AliasName(text.put()));
  else
    check_call(f->get_Name(text.put()));
  return text.str();
}

// A name that is not found gives S_OK with index -1, so callers must test the index and not just
// the HRESULT. Once a field was edited, the schema's own lookup could miss a new name or find an
// old one, hence the search through name_of.
HRESULT FieldsObj::FindField(BSTR name, LONG* index) {
  return guarded(IFields::iid, [&] {
    out_check(index);
    *index = -1;
    if (schema_ && !edited()) {
      *index = schema_->find(com::bstr_view(name));
      return S_OK;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (same_name(name_of(i, false), com::bstr_view(name))) {
        *index = static_cast<LONG>(i);
        break;
      }
    return S_OK;
  });
}

// A field without an alias is found by its name. Aliases may repeat, as AddField compares names
// only; with two fields of alias "Size" at 1 and 3, the answer is 1.
HRESULT FieldsObj::FindFieldByAliasName(BSTR alias, LONG* index) {
  return guarded(IFields::iid, [&] {
    out_check(index);
    *index = -1;
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (same_name(name_of(i, true), com::bstr_view(alias))) {
        *index = static_cast<LONG>(i);
        break;
      }
    return S_OK;
  });
}

HRESULT FieldsObj::AddField(IField* field) {
  return guarded(IFieldsEdit::iid, [&] {
    if (schema_) sealed_field();
    if (!field) fail(E_POINTER, "Input IField is NULL");
    com::Bstr name;
    check_call(field->get_Name(name.put()));
    // Each held field is asked for its present name, so one renamed after it was added is compared
    // under its new name. The list then holds the caller's object itself, and the check is not
    // repeated when that object is renamed later.
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (same_name(name_of(i, false), name.view()))
        fail(ORV_E_FIELD_EXISTS, "The field list holds a field named \"" + name.utf8() + "\" already");
    fields_.emplace_back(field);
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
