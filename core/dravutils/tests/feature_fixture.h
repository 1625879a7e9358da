// Shared set-up of the row, field, subtype, domain and feature operation
// tests: a temporary GeoPackage workspace per test, field lists, tables and
// feature classes, shapes from coordinates and the thread's error
// information. The forwarding doubles (area and length fields, feature
// datasets, qualified names, interfaces a test wants absent) are the kit's.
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
#include <drav/testing/fake_workspace.h>
#include <drav/testing/local_workspace.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/operators.h>
#include <orvane/os/ui.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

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

// A failed creation is reported by the expectation, and the helper still returns whatever pointer
// it has.
inline ComPtr<IPoint> point(double x, double y) {
  ComPtr<IPoint> p;
  EXPECT_HR_OK(geo::create_point(x, y, p.put()));
  return p;
}

// Builds a single ring or path from the coordinates in the order given. A ring is not closed here,
// so the caller repeats the first point at the end, as rect does.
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
  // Only a polygon gets rings; any other type is given paths.
  for (auto p : parts)
    EXPECT_HR_OK(gc->AddGeometry(
        part(whole == halvexGeometryPolygon ? halvexGeometryRing : halvexGeometryPath, p).get(), nullptr, nullptr));
  return g;
}

// A rectangle (one clockwise ring).
inline ComPtr<IGeometry> rect(double x0, double y0, double x1, double y1) {
  // The order is up, right, down and back: rect(0, 0, 2, 1) runs (0,0), (0,1), (2,1), (2,0),
  // (0,0). That is clockwise only while x0 < x1 and y0 < y1; swapping one pair reverses the
  // direction and would turn the ring into an interior one.
  return multipart(halvexGeometryPolygon, {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
}

// Gives null both for a null argument and for an object that is no geometry, so a caller can pass
// a result straight in and test the returned pointer.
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

// A zero length or a null domain means the property is not set at all, and the field keeps its
// default. The domain is not held, so it has to live until make_field has run.
struct FieldSpec {
  const char* name;
  halvexFieldType type;
  LONG length = 0;
  IDomain* domain = nullptr;
};

// The field is filled in through its edit interface and returned as plain IField, the type
// make_fields collects.
inline ComPtr<IField> make_field(const FieldSpec& s) {
  ComPtr<IFieldEdit> f;
  EXPECT_HR_OK(CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IID_IFieldEdit, f.put_void()));
  f->put_Name(Bstr(s.name));
  f->put_Type(s.type);
  if (s.length) f->put_Length(s.length);
  if (s.domain) f->putref_Domain(s.domain);
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

// The name SHAPE must match the shape field name that create_class passes to CreateFeatureClass.
// With srs 0 the geometry definition is left without a spatial reference.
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

// Fields are added in list order.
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

// Accepts a row or a class. The row interface is tried first and looks the name up in the row's
// own fields. An object that is neither gives -1.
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

// An unknown name is not caught separately: the index from field_index goes to get_Value as it is,
// and the expectation judges the resulting HRESULT.
inline Variant value_of(IRowBuffer* row, const char* name) {
  Variant v;
  EXPECT_HR_OK(row->get_Value(field_index(row, name), v.put()));
  return v;
}

// Null and empty are handled before the conversion. VariantChangeType refuses VT_NULL and turns
// VT_EMPTY into an empty string, which a test could not tell from real empty text. A long of 42
// gives "42", and a value that cannot be converted gives a marker instead of an exception.
inline std::string text_of(const Variant& v) {
  if (v.vt() == VT_NULL) return "<null>";
  if (v.vt() == VT_EMPTY) return "<empty>";
  Variant t;
  if (FAILED(VariantChangeType(t.put(), v.get(), 0, VT_BSTR))) return "<?>";
  return Bstr(t->bstrVal).utf8();
}

// Changes the buffer only. Nothing reaches the table until Store is called, as add_feature and
// add_row do after their last value.
inline void set_value(IRowBuffer* row, const char* name, const Variant& v) {
  EXPECT_HR_OK(row->put_Value(field_index(row, name), *v.get()));
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    // Has to be a writable array, since mkdtemp replaces the X characters in place and returns a
    // pointer into it. Assigning to dir_ copies the path before the array goes out of scope.
    char tmpl[] = "/tmp/h14utils-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ws_ = create_workspace("data");
    // The record of message boxes outlives a single test, so it is emptied last, and a test counts
    // only the boxes it caused itself.
    orvane::os::clear_message_box_calls();
  }
  void TearDown() override {
    // The workspace is released first, before its directory is removed and while COM is still
    // initialized. A derived fixture with interface pointers as members should reset them before
    // calling this.
    ws_.reset();
    std::error_code ec;
    // The error_code overload does not throw, so a leftover directory does not fail the test.
    std::filesystem::remove_all(dir_, ec);
    CoUninitialize();
  }

  // All workspaces of a test share its temporary directory, so a second one needs a name other
  // than "data", which SetUp uses.
  ComPtr<IWorkspace> create_workspace(const std::string& name) {
    return drav::testing::make_local_workspace(dir_, name);
  }

  // A null workspace means the fixture's own, here and in create_table and create_class.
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
    // The shape field is added after the attribute fields, so with two specs it is third in the
    // list. Its system, 4326, is the one add_feature assigns to shapes.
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
    // The expectation above does not stop the test, so a failed creation returns null here instead
    // of crashing on the calls below.
    if (!f) return f;
    if (shape) {
      // Assigned to the caller's geometry itself, not to a copy, so the shape keeps this system
      // after the call. Coordinates are not projected and must already be in 4326.
      shape->putref_SpatialReference(epsg(4326).get());
      EXPECT_HR_OK(f->putref_Shape(shape.get()));
    }
    for (auto& [name, v] : values) set_value(f.get(), name, v);
    EXPECT_HR_OK(f->Store());
    return f;
  }

  // Works like add_feature without a shape: values are set by name in list order, then stored
  // once. Fields not listed are left as CreateRow made them.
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

// The kit's forwarding doubles and fakes for what local workspaces do not have.
using drav::testing::DottedWorkspace;
using drav::testing::FakeFeatureDataset;
using drav::testing::ForwardingClass;
using drav::testing::ForwardingFeature;
using drav::testing::wrap;

}  // namespace h14test
