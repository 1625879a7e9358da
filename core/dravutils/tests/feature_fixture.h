// Shared set-up of the row, field, subtype, domain and feature operation
// tests: a temporary GeoPackage workspace per test, field lists, tables and
// feature classes, shapes from coordinates, the thread's error information,
// and forwarding doubles of features and feature classes for what local
// workspaces do not have (area and length fields, feature datasets,
// qualified names) or for interfaces a test wants absent.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <drav/testing/error_info.h>
#include <drav/testing/local_workspace.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/geodatabase.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/operators.h>
#include <orvane/os/ui.h>

#include "drav/core/CDRAVUtils.h"

namespace h14test {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;
namespace gdb = orvane::geodatabase;
namespace geo = orvane::geometry;

// The thread's error information, which is cleared.
inline drav::testing::ErrorInfoRecord take_error() { return drav::testing::take_error_info(); }

// The call fails (or answers) with `hr` and, when `message` is not empty,
// reports exactly that message with the utility class as source and
// IDRAVUtils as interface; with an empty message, no error information.
#define EXPECT_UTILS(expected_hr, message, call) \
  EXPECT_ERROR_INFO(expected_hr, call, message, u"DRAVLibrary.DRAVUtils.1", IID_IDRAVUtils)

using XY = std::pair<double, double>;

inline ComPtr<IPoint> point(double x, double y) {
  ComPtr<IPoint> p;
  EXPECT_HR_OK(geo::create_point(x, y, p.put()));
  return p;
}

inline ComPtr<IGeometry> part(halvexGeometryType type, std::initializer_list<XY> xys) {
  ComPtr<IGeometry> g;
  EXPECT_HR_OK(geo::create_geometry(type, g.put()));
  auto pc = g.as<IPointCollection>();
  for (auto [x, y] : xys) pc->AddPoint(point(x, y).get(), nullptr, nullptr);
  return g;
}

// A polygon of rings (clockwise rings are exterior, counter-clockwise ones
// interior) or a polyline of paths.
inline ComPtr<IGeometry> multipart(halvexGeometryType whole, std::initializer_list<std::initializer_list<XY>> parts) {
  ComPtr<IGeometry> g;
  EXPECT_HR_OK(geo::create_geometry(whole, g.put()));
  auto gc = g.as<IGeometryCollection>();
  for (auto p : parts)
    EXPECT_HR_OK(gc->AddGeometry(part(whole == halvexGeometryPolygon ? halvexGeometryRing : halvexGeometryPath, p).get(),
                                 nullptr, nullptr));
  return g;
}

// A rectangle (one clockwise ring).
inline ComPtr<IGeometry> rect(double x0, double y0, double x1, double y1) {
  return multipart(halvexGeometryPolygon, {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
}

inline ComPtr<IGeometry> as_geometry(IUnknown* p) {
  ComPtr<IGeometry> g;
  if (p) p->QueryInterface(IID_IGeometry, g.put_void());
  return g;
}

inline ComPtr<ISpatialReference> epsg(LONG code) {
  ComPtr<ISpatialReference> sr;
  EXPECT_HR_OK(geo::create_spatial_reference(code, sr.put()));
  return sr;
}

struct FieldSpec {
  const char* name;
  halvexFieldType type;
  LONG length = 0;
  IDomain* domain = nullptr;
};

inline ComPtr<IField> make_field(const FieldSpec& s) {
  ComPtr<IFieldEdit> f;
  EXPECT_HR_OK(CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IID_IFieldEdit, f.put_void()));
  f->put_Name(Bstr(s.name));
  f->put_Type(s.type);
  if (s.length) f->put_Length(s.length);
  if (s.domain) f->putref_Domain(s.domain);
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

inline ComPtr<IField> make_shape_field(halvexGeometryType type, LONG srs = 4326, bool has_z = false) {
  ComPtr<IGeometryDefEdit> def;
  EXPECT_HR_OK(CoCreateInstance(CLSID_GeometryDef, nullptr, CLSCTX_ALL, IID_IGeometryDefEdit, def.put_void()));
  def->put_GeometryType(type);
  def->put_HasZ(has_z ? VARIANT_TRUE : VARIANT_FALSE);
  if (srs) def->putref_SpatialReference(epsg(srs).get());
  ComPtr<IFieldEdit> f;
  EXPECT_HR_OK(CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IID_IFieldEdit, f.put_void()));
  f->put_Name(Bstr("SHAPE"));
  f->put_Type(halvexFieldTypeGeometry);
  f->putref_GeometryDef(def.get());
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

inline ComPtr<IFields> make_fields(const std::vector<ComPtr<IField>>& list) {
  ComPtr<IFieldsEdit> fields;
  EXPECT_HR_OK(CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_ALL, IID_IFieldsEdit, fields.put_void()));
  for (auto& f : list) EXPECT_HR_OK(fields->AddField(f.get()));
  return ComPtr<IFields>(static_cast<IFields*>(fields.get()));
}

inline ComPtr<IFields> make_fields(const std::vector<FieldSpec>& specs) {
  std::vector<ComPtr<IField>> list;
  for (auto& s : specs) list.push_back(make_field(s));
  return make_fields(list);
}

inline LONG field_index(IUnknown* row_or_class, const char* name) {
  LONG i = -1;
  ComPtr<IRowBuffer> row;
  ComPtr<IClass> cls;
  if (SUCCEEDED(row_or_class->QueryInterface(IID_IRowBuffer, row.put_void()))) {
    ComPtr<IFields> f;
    row->get_Fields(f.put());
    f->FindField(Bstr(name), &i);
  } else if (SUCCEEDED(row_or_class->QueryInterface(IID_IClass, cls.put_void()))) {
    cls->FindField(Bstr(name), &i);
  }
  return i;
}

inline Variant value_of(IRowBuffer* row, const char* name) {
  Variant v;
  EXPECT_HR_OK(row->get_Value(field_index(row, name), v.put()));
  return v;
}

inline std::string text_of(const Variant& v) {
  if (v.vt() == VT_NULL) return "<null>";
  if (v.vt() == VT_EMPTY) return "<empty>";
  Variant t;
  if (FAILED(VariantChangeType(t.put(), v.get(), 0, VT_BSTR))) return "<?>";
  return Bstr(t->bstrVal).utf8();
}

inline void set_value(IRowBuffer* row, const char* name, const Variant& v) {
  EXPECT_HR_OK(row->put_Value(field_index(row, name), *v.get()));
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    char tmpl[] = "/tmp/h14utils-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ws_ = create_workspace("data");
    orvane::os::clear_message_box_calls();
  }
  void TearDown() override {
    ws_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    CoUninitialize();
  }

  ComPtr<IWorkspace> create_workspace(const std::string& name) {
    return drav::testing::make_local_workspace(dir_, name);
  }

  std::string workspace_path(IWorkspace* ws = nullptr) {
    Bstr p;
    (ws ? ws : ws_.get())->get_PathName(p.put());
    return p.utf8();
  }

  ComPtr<ITable> create_table(const char* name, const std::vector<FieldSpec>& specs, IWorkspace* ws = nullptr) {
    auto fws = ComPtr<IWorkspace>(ws ? ws : ws_.get()).as<IFeatureWorkspace>();
    ComPtr<ITable> t;
    EXPECT_HR_OK(fws->CreateTable(Bstr(name), make_fields(specs).get(), nullptr, nullptr, Bstr(""), t.put()));
    return t;
  }

  ComPtr<IFeatureClass> create_class(const char* name, halvexGeometryType type, const std::vector<FieldSpec>& specs,
                                     IWorkspace* ws = nullptr, bool has_z = false) {
    std::vector<ComPtr<IField>> list;
    for (auto& s : specs) list.push_back(make_field(s));
    list.push_back(make_shape_field(type, 4326, has_z));
    auto fws = ComPtr<IWorkspace>(ws ? ws : ws_.get()).as<IFeatureWorkspace>();
    ComPtr<IFeatureClass> fc;
    EXPECT_HR_OK(fws->CreateFeatureClass(Bstr(name), make_fields(list).get(), nullptr, nullptr,
                                         halvexFeatureTypeSimple, Bstr("SHAPE"), Bstr(""), fc.put()));
    return fc;
  }

  // A stored feature with a shape (in the class's system) and values.
  static ComPtr<IFeature> add_feature(IFeatureClass* fc, ComPtr<IGeometry> shape,
                                      const std::vector<std::pair<const char*, Variant>>& values = {}) {
    ComPtr<IFeature> f;
    EXPECT_HR_OK(fc->CreateFeature(f.put()));
    if (!f) return f;
    if (shape) {
      shape->putref_SpatialReference(epsg(4326).get());
      EXPECT_HR_OK(f->putref_Shape(shape.get()));
    }
    for (auto& [name, v] : values) set_value(f.get(), name, v);
    EXPECT_HR_OK(f->Store());
    return f;
  }

  static ComPtr<IRow> add_row(ITable* t, const std::vector<std::pair<const char*, Variant>>& values = {}) {
    ComPtr<IRow> r;
    EXPECT_HR_OK(t->CreateRow(r.put()));
    if (!r) return r;
    for (auto& [name, v] : values) set_value(r.get(), name, v);
    EXPECT_HR_OK(r->Store());
    return r;
  }

  std::string dir_;
  ComPtr<IWorkspace> ws_;
};

// ------------------------------------------------------------------ forwarding doubles

// A feature class that forwards to a real one, with what a test changes:
// its area and length fields, its feature dataset, its dataset name, and
// interfaces it does not answer.
class ForwardingClass final
    : public ComObject<ForwardingClass, IFeatureClass, ITable, IDataset, ISchemaLock, IClassSchemaEdit, ISubtypes> {
 public:
  explicit ForwardingClass(ComPtr<IFeatureClass> inner) : fc_(std::move(inner)) {
    table_ = fc_.as<ITable>();
    dataset_ = fc_.as<IDataset>();
  }

  ComPtr<IField> area_field, length_field;
  ComPtr<IFeatureDataset> feature_dataset;
  ComPtr<IWorkspace> workspace;  // null: the real one
  std::u16string name;  // empty: the real name
  std::vector<IID> absent;
  // Wraps the features it hands out (so that they name this class).
  bool wrap_features = true;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    for (const IID& a : absent)
      if (a == riid) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
      }
    return ComObject::QueryInterface(riid, ppv);
  }

  // IClass
  HRESULT get_Fields(IFields** f) override { return fc_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return fc_->FindField(n, i); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return fc_->get_HasOID(b); }
  HRESULT get_OIDFieldName(BSTR* n) override { return fc_->get_OIDFieldName(n); }
  HRESULT AddField(IField* f) override { return fc_->AddField(f); }
  HRESULT DeleteField(IField* f) override { return fc_->DeleteField(f); }
  // IObjectClass
  HRESULT get_ObjectClassID(LONG* id) override { return fc_->get_ObjectClassID(id); }
  HRESULT get_AliasName(BSTR* a) override { return fc_->get_AliasName(a); }
  // IFeatureClass
  HRESULT get_ShapeType(halvexGeometryType* t) override { return fc_->get_ShapeType(t); }
  HRESULT get_FeatureType(halvexFeatureType* t) override { return fc_->get_FeatureType(t); }
  HRESULT get_ShapeFieldName(BSTR* n) override { return fc_->get_ShapeFieldName(n); }
  HRESULT get_AreaField(IField** f) override { return area_field.copy_to(f); }
  HRESULT get_LengthField(IField** f) override { return length_field.copy_to(f); }
  HRESULT get_FeatureDataset(IFeatureDataset** d) override { return feature_dataset.copy_to(d); }
  HRESULT CreateFeature(IFeature** f) override;
  HRESULT GetFeature(LONG oid, IFeature** f) override;
  HRESULT CreateFeatureBuffer(IFeatureBuffer** b) override { return fc_->CreateFeatureBuffer(b); }
  HRESULT FeatureCount(IQueryFilter* q, LONG* n) override { return fc_->FeatureCount(q, n); }
  HRESULT Search(IQueryFilter* q, VARIANT_BOOL r, IFeatureCursor** c) override { return fc_->Search(q, r, c); }
  HRESULT Update(IQueryFilter* q, VARIANT_BOOL r, IFeatureCursor** c) override { return fc_->Update(q, r, c); }
  HRESULT Insert(VARIANT_BOOL b, IFeatureCursor** c) override { return fc_->Insert(b, c); }
  HRESULT Select(IQueryFilter* q, halvexSelectionType t, halvexSelectionOption o, IWorkspace* w,
                 ISelectionSet** s) override {
    return fc_->Select(q, t, o, w, s);
  }
  // ITable
  HRESULT CreateRow(IRow** r) override { return table_->CreateRow(r); }
  HRESULT GetRow(LONG oid, IRow** r) override { return table_->GetRow(oid, r); }
  HRESULT CreateRowBuffer(IRowBuffer** b) override { return table_->CreateRowBuffer(b); }
  HRESULT DeleteSearchedRows(IQueryFilter* q) override { return table_->DeleteSearchedRows(q); }
  HRESULT RowCount(IQueryFilter* q, LONG* n) override { return table_->RowCount(q, n); }
  HRESULT Search(IQueryFilter* q, VARIANT_BOOL r, ICursor** c) override { return table_->Search(q, r, c); }
  HRESULT Update(IQueryFilter* q, VARIANT_BOOL r, ICursor** c) override { return table_->Update(q, r, c); }
  HRESULT Insert(VARIANT_BOOL b, ICursor** c) override { return table_->Insert(b, c); }
  // IDataset
  HRESULT get_Name(BSTR* n) override {
    if (name.empty()) return dataset_->get_Name(n);
    *n = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    return S_OK;
  }
  HRESULT get_FullName(IName** n) override { return dataset_->get_FullName(n); }
  HRESULT get_Type(halvexDatasetType* t) override { return dataset_->get_Type(t); }
  HRESULT get_Subsets(IEnumDataset** s) override { return dataset_->get_Subsets(s); }
  HRESULT get_Workspace(IWorkspace** w) override {
    return workspace ? workspace.copy_to(w) : dataset_->get_Workspace(w);
  }
  HRESULT CanDelete(VARIANT_BOOL* b) override { return dataset_->CanDelete(b); }
  HRESULT Delete() override { return dataset_->Delete(); }
  // ISchemaLock, IClassSchemaEdit
  HRESULT ChangeSchemaLock(halvexSchemaLockType t) override {
    locks.push_back(t);
    return fc_.as<ISchemaLock>()->ChangeSchemaLock(t);
  }
  HRESULT AlterAliasName(BSTR a) override {
    altered.emplace_back(orvane::com::bstr_view(a));
    return fc_.as<IClassSchemaEdit>()->AlterAliasName(a);
  }
  std::vector<halvexSchemaLockType> locks;
  std::vector<std::u16string> altered;
  // ISubtypes
  HRESULT get_HasSubtype(VARIANT_BOOL* b) override { return sub()->get_HasSubtype(b); }
  HRESULT get_SubtypeFieldName(BSTR* n) override { return sub()->get_SubtypeFieldName(n); }
  HRESULT put_SubtypeFieldName(BSTR n) override { return sub()->put_SubtypeFieldName(n); }
  HRESULT get_SubtypeFieldIndex(LONG* i) override { return sub()->get_SubtypeFieldIndex(i); }
  HRESULT get_DefaultSubtypeCode(LONG* c) override { return sub()->get_DefaultSubtypeCode(c); }
  HRESULT put_DefaultSubtypeCode(LONG c) override { return sub()->put_DefaultSubtypeCode(c); }
  HRESULT get_Subtypes(IEnumSubtype** s) override { return sub()->get_Subtypes(s); }
  HRESULT get_SubtypeName(LONG c, BSTR* n) override { return sub()->get_SubtypeName(c, n); }
  HRESULT AddSubtype(LONG c, BSTR n) override { return sub()->AddSubtype(c, n); }
  HRESULT DeleteSubtype(LONG c) override { return sub()->DeleteSubtype(c); }
  HRESULT get_Domain(LONG c, BSTR f, IDomain** d) override { return sub()->get_Domain(c, f, d); }
  HRESULT putref_Domain(LONG c, BSTR f, IDomain* d) override { return sub()->putref_Domain(c, f, d); }

  IFeatureClass* inner() const { return fc_.get(); }

 private:
  ~ForwardingClass() override = default;
  ComPtr<ISubtypes> sub() const { return fc_.as<ISubtypes>(); }
  ComPtr<IFeatureClass> fc_;
  ComPtr<ITable> table_;
  ComPtr<IDataset> dataset_;
};

// A feature that forwards to a real one but names a forwarding class as its
// class and table, and may leave out interfaces.
class ForwardingFeature final : public ComObject<ForwardingFeature, IFeature, IRowChanges, IFeatureChanges> {
 public:
  ForwardingFeature(ComPtr<IFeature> inner, ComPtr<ForwardingClass> cls) : f_(std::move(inner)), cls_(std::move(cls)) {}
  std::vector<IID> absent;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    for (const IID& a : absent)
      if (a == riid) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
      }
    return ComObject::QueryInterface(riid, ppv);
  }
  HRESULT get_Value(LONG i, VARIANT* v) override { return f_->get_Value(i, v); }
  HRESULT put_Value(LONG i, VARIANT v) override { return f_->put_Value(i, v); }
  HRESULT get_Fields(IFields** f) override { return f_->get_Fields(f); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return f_->get_HasOID(b); }
  HRESULT get_OID(LONG* oid) override { return f_->get_OID(oid); }
  HRESULT get_Table(ITable** t) override {
    return cls_->QueryInterface(IID_ITable, reinterpret_cast<void**>(t));
  }
  HRESULT Store() override { return f_->Store(); }
  HRESULT Delete() override { return f_->Delete(); }
  HRESULT get_Class(IObjectClass** c) override {
    return cls_->QueryInterface(IID_IObjectClass, reinterpret_cast<void**>(c));
  }
  HRESULT get_Shape(IGeometry** s) override { return f_->get_Shape(s); }
  HRESULT putref_Shape(IGeometry* s) override { return f_->putref_Shape(s); }
  HRESULT get_ShapeCopy(IGeometry** s) override { return f_->get_ShapeCopy(s); }
  HRESULT put_ShapeCopy(IGeometry* s) override { return f_->put_ShapeCopy(s); }
  HRESULT get_ValueChanged(LONG i, VARIANT_BOOL* b) override { return f_.as<IRowChanges>()->get_ValueChanged(i, b); }
  HRESULT get_OriginalValue(LONG i, VARIANT* v) override { return f_.as<IRowChanges>()->get_OriginalValue(i, v); }
  HRESULT get_ShapeChanged(VARIANT_BOOL* b) override { return f_.as<IFeatureChanges>()->get_ShapeChanged(b); }
  HRESULT get_OriginalShape(IGeometry** s) override { return f_.as<IFeatureChanges>()->get_OriginalShape(s); }

 private:
  ~ForwardingFeature() override = default;
  ComPtr<IFeature> f_;
  ComPtr<ForwardingClass> cls_;
};

inline HRESULT wrap(ComPtr<IFeature> inner, ForwardingClass* cls, IFeature** out) {
  if (!inner) return E_FAIL;
  auto f = orvane::com::make_object<ForwardingFeature>(std::move(inner), ComPtr<ForwardingClass>(cls));
  return f->QueryInterface(IID_IFeature, reinterpret_cast<void**>(out));
}

inline HRESULT ForwardingClass::CreateFeature(IFeature** f) {
  ComPtr<IFeature> inner;
  HRESULT hr = fc_->CreateFeature(inner.put());
  if (FAILED(hr) || !wrap_features) return FAILED(hr) ? hr : inner.copy_to(f);
  return wrap(inner, this, f);
}

inline HRESULT ForwardingClass::GetFeature(LONG oid, IFeature** f) {
  ComPtr<IFeature> inner;
  HRESULT hr = fc_->GetFeature(oid, inner.put());
  if (FAILED(hr) || !wrap_features) return FAILED(hr) ? hr : inner.copy_to(f);
  return wrap(inner, this, f);
}

// A feature dataset that names a workspace.
class FakeFeatureDataset final : public ComObject<FakeFeatureDataset, IFeatureDataset> {
 public:
  explicit FakeFeatureDataset(ComPtr<IWorkspace> ws, HRESULT workspace_hr = S_OK)
      : ws_(std::move(ws)), hr_(workspace_hr) {}
  HRESULT get_Name(BSTR* n) override {
    *n = SysAllocString(u"DATASET");
    return S_OK;
  }
  HRESULT get_FullName(IName** n) override { return E_NOTIMPL; }
  HRESULT get_Type(halvexDatasetType* t) override { return E_NOTIMPL; }
  HRESULT get_Subsets(IEnumDataset** s) override { return E_NOTIMPL; }
  HRESULT get_Workspace(IWorkspace** w) override { return FAILED(hr_) ? hr_ : ws_.copy_to(w); }
  HRESULT CanDelete(VARIANT_BOOL* b) override { return E_NOTIMPL; }
  HRESULT Delete() override { return E_NOTIMPL; }

 private:
  ~FakeFeatureDataset() override = default;
  ComPtr<IWorkspace> ws_;
  HRESULT hr_;
};

// A workspace of another kind of database, as far as name handling goes:
// dotted names split into database, owner and table, qualification joins
// the parts given, and OpenTable records the name it was asked for and
// opens that table's last part in a real workspace (or fails).
class DottedWorkspace final : public ComObject<DottedWorkspace, IWorkspace, IFeatureWorkspace, ISQLSyntax> {
 public:
  explicit DottedWorkspace(ComPtr<IWorkspace> real) : real_(std::move(real)) {}
  std::vector<std::u16string> opened;

  // IWorkspace
  HRESULT get_ConnectionProperties(IPropertySet** p) override { return E_NOTIMPL; }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** f) override { return E_NOTIMPL; }
  HRESULT get_Datasets(halvexDatasetType, IEnumDataset**) override { return E_NOTIMPL; }
  HRESULT get_DatasetNames(halvexDatasetType, IEnumDatasetName**) override { return E_NOTIMPL; }
  HRESULT get_PathName(BSTR* p) override { return real_->get_PathName(p); }
  HRESULT get_Type(halvexWorkspaceType* t) override { return real_->get_Type(t); }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override {
    std::u16string n(orvane::com::bstr_view(name));
    opened.push_back(n);
    auto dot = n.rfind(u'.');
    return real_.as<IFeatureWorkspace>()->OpenTable(Bstr(dot == std::u16string::npos ? n : n.substr(dot + 1)), table);
  }
  HRESULT CreateTable(BSTR, IFields*, IUID*, IUID*, BSTR, ITable**) override { return E_NOTIMPL; }
  HRESULT OpenFeatureClass(BSTR name, IFeatureClass** fc) override { return E_NOTIMPL; }
  HRESULT CreateFeatureClass(BSTR, IFields*, IUID*, IUID*, halvexFeatureType, BSTR, BSTR, IFeatureClass**) override {
    return E_NOTIMPL;
  }
  // ISQLSyntax
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    std::u16string n(orvane::com::bstr_view(full));
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (;;) {
      auto dot = n.find(u'.', start);
      parts.push_back(n.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start));
      if (dot == std::u16string::npos) break;
      start = dot + 1;
    }
    while (parts.size() < 3) parts.insert(parts.begin(), u"");
    *db = SysAllocString(parts[parts.size() - 3].c_str());
    *owner = SysAllocString(parts[parts.size() - 2].c_str());
    *table = SysAllocString(parts.back().c_str());
    return S_OK;
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    std::u16string out;
    for (BSTR p : {db, owner}) {
      if (SysStringLen(p) == 0) continue;
      out += orvane::com::bstr_view(p);
      out += u'.';
    }
    out += orvane::com::bstr_view(table);
    *full = SysAllocString(out.c_str());
    return S_OK;
  }
  HRESULT ParseColumnName(BSTR, BSTR*, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT QualifyColumnName(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter, BSTR*) override { return E_NOTIMPL; }

 private:
  ~DottedWorkspace() override = default;
  ComPtr<IWorkspace> real_;
};

}  // namespace h14test
