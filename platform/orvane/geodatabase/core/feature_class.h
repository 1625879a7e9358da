// The IFeatureClass methods that every backend's feature class answers the
// same way, in terms of its ITable methods (rows as features, cursors as
// feature cursors). A backend's table class derives from
// FeatureClassMethods<itself> and implements the rest (shape type, shape
// field name).
#pragma once

#include "objects.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geodatabase::detail {

template <typename Table>
class FeatureClassMethods : public IFeatureClass {
 public:
  HRESULT get_FeatureType(halvexFeatureType* type) override {
    return guarded(IFeatureClass::iid, [&] {
      out_check(type);
      *type = halvexFeatureTypeSimple;
      return S_OK;
    });
  }
  // No area, length or feature dataset: the platform's feature classes
  // stand alone and keep no measure fields.
  HRESULT get_AreaField(IField** field) override { return none(field); }
  HRESULT get_LengthField(IField** field) override { return none(field); }
  HRESULT get_FeatureDataset(IFeatureDataset** dataset) override { return none(dataset); }
  HRESULT CreateFeature(IFeature** feature) override {
    return as_feature<IRow>(feature, [&](IRow** row) { return table().CreateRow(row); });
  }
  HRESULT GetFeature(LONG OID, IFeature** feature) override {
    return as_feature<IRow>(feature, [&](IRow** row) { return table().GetRow(OID, row); });
  }
  HRESULT CreateFeatureBuffer(IFeatureBuffer** buffer) override {
    return as_feature<IRowBuffer>(buffer, [&](IRowBuffer** row) { return table().CreateRowBuffer(row); });
  }
  HRESULT FeatureCount(IQueryFilter* filter, LONG* count) override { return table().RowCount(filter, count); }
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) override {
    return as_feature<ICursor>(cursor, [&](ICursor** c) { return rows().Search(filter, recycling, c); });
  }
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL recycling, IFeatureCursor** cursor) override {
    return as_feature<ICursor>(cursor, [&](ICursor** c) { return rows().Update(filter, recycling, c); });
  }
  HRESULT Insert(VARIANT_BOOL useBuffering, IFeatureCursor** cursor) override {
    return as_feature<ICursor>(cursor, [&](ICursor** c) { return rows().Insert(useBuffering, c); });
  }

 protected:
  ~FeatureClassMethods() = default;

 private:
  Table& table() { return static_cast<Table&>(*this); }
  // The table's own searches (ITable's overloads of the same names).
  ITable& rows() { return static_cast<ITable&>(table()); }
  template <typename T>
  static HRESULT none(T** out) {
    return guarded(IFeatureClass::iid, [&] {
      out_null(out);
      return S_OK;
    });
  }
  // Makes the table's object through `make` and hands it out as the
  // feature interface Out.
  template <typename Made, typename Out, typename Make>
  static HRESULT as_feature(Out** out, Make&& make) {
    return guarded(IFeatureClass::iid, [&] {
      out_null(out);
      ComPtr<Made> made;
      check_call(make(made.put()));
      return made->QueryInterface(Out::iid, reinterpret_cast<void**>(out));
    });
  }
};

}  // namespace orvane::geodatabase::detail
