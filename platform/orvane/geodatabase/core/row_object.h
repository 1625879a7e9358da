// The COM face of every backend's rows, features and row buffers: the
// interfaces a row answers, and the methods that every backend answers the
// same way from its row's accessors (object ID, table, shape copies, the
// change marks and original values). A backend's row class derives from
// RowObject<itself> and provides
//   const SchemaPtr& schema() const;       // the table as the row was made with
//   Table* table() const;                  // the table object it belongs to
//   LONG oid() const;                      // -1 for a row buffer
//   void store();                          // IRow::Store without the guard
//   void check_index(LONG index) const;    // throws for an index out of range
//   bool value_changed(std::size_t i) const;
//   void original_value(std::size_t i, VARIANT* out);  // as read or last stored
// and implements the rest (values, shapes, Delete). The calls are resolved
// at compile time: a row's accessors stay inline.
#pragma once

#include <concepts>

#include "objects.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geodatabase::detail {

// A row that decodes a copy of its stored shape itself (false: it holds a
// shape object, which is then the one to copy).
template <typename Row>
concept CopiesStoredShapes = requires(Row& row, IGeometry** shape) {
  { row.copy_stored_shape(shape) } -> std::same_as<bool>;
};

template <typename Row>
class RowObject
    : public ComObject<
          Row, IObject, IRowChanges,
          SupportErrorInfo<IRowBuffer, IRow, IObject, IRowChanges, IFeature, IFeatureBuffer, IFeatureChanges>>,
      public IFeature,
      public IFeatureBuffer,
      public IFeatureChanges {
  using Com =
      ComObject<Row, IObject, IRowChanges,
                SupportErrorInfo<IRowBuffer, IRow, IObject, IRowChanges, IFeature, IFeatureBuffer, IFeatureChanges>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Com::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return Com::AddRef(); }
  ULONG Release() override { return Com::Release(); }
  // The feature interfaces, for rows of a feature class.
  HRESULT query_extra(REFIID riid, void** ppv) {
    if (!row().schema()->feature_class) return E_NOINTERFACE;
    if (riid == IFeature::iid)
      *ppv = static_cast<IFeature*>(this);
    else if (riid == IFeatureBuffer::iid)
      *ppv = static_cast<IFeatureBuffer*>(this);
    else if (riid == IFeatureChanges::iid)
      *ppv = static_cast<IFeatureChanges*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IRow
  HRESULT get_HasOID(VARIANT_BOOL* hasOID) override {
    return guarded(IRow::iid, [&] {
      out_check(hasOID);
      *hasOID = vbool(row().schema()->oid >= 0);
      return S_OK;
    });
  }
  HRESULT get_OID(LONG* OID) override {
    return guarded(IRow::iid, [&] {
      out_check(OID);
      *OID = row().oid();
      return S_OK;
    });
  }
  HRESULT get_Table(ITable** table) override {
    return guarded(IRow::iid, [&] {
      out_null(table);
      return row().table()->QueryInterface(ITable::iid, reinterpret_cast<void**>(table));
    });
  }
  HRESULT Store() override {
    return guarded(IRow::iid, [&] {
      row().store();
      return S_OK;
    });
  }
  // IObject
  HRESULT get_Class(IObjectClass** objectClass) override {
    return guarded(IObject::iid, [&] {
      out_null(objectClass);
      return row().table()->QueryInterface(IObjectClass::iid, reinterpret_cast<void**>(objectClass));
    });
  }
  // IFeature, IFeatureBuffer: copies of the shape in and out.
  HRESULT get_ShapeCopy(IGeometry** shape) override {
    return guarded(IFeature::iid, [&] {
      out_null(shape);
      // A backend that can decode a stored shape anew hands that over: it
      // is a copy already.
      if constexpr (CopiesStoredShapes<Row>)
        if (row().copy_stored_shape(shape)) return S_OK;
      ComPtr<IGeometry> g;
      check_call(row().get_Shape(g.put()));
      if (!g) return S_OK;
      ComPtr<IClone> c, copy;
      check_call(g->QueryInterface(c.put()));
      check_call(c->Clone(copy.put()));
      return copy->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape));
    });
  }
  HRESULT put_ShapeCopy(IGeometry* shape) override {
    return guarded(IFeature::iid, [&] {
      if (!shape) return row().putref_Shape(nullptr);
      ComPtr<IClone> c, copy;
      check_call(shape->QueryInterface(c.put()));
      check_call(c->Clone(copy.put()));
      ComPtr<IGeometry> g;
      check_call(copy->QueryInterface(g.put()));
      return row().putref_Shape(g.get());
    });
  }
  // IRowChanges
  HRESULT get_ValueChanged(LONG index, VARIANT_BOOL* changed) override {
    return guarded(IRowChanges::iid, [&] {
      out_check(changed);
      row().check_index(index);
      *changed = vbool(row().value_changed(static_cast<std::size_t>(index)));
      return S_OK;
    });
  }
  HRESULT get_OriginalValue(LONG index, VARIANT* value) override {
    return guarded(IRowChanges::iid, [&] {
      out_check(value);
      VariantInit(value);
      row().check_index(index);
      row().original_value(static_cast<std::size_t>(index), value);
      return S_OK;
    });
  }
  // IFeatureChanges
  HRESULT get_ShapeChanged(VARIANT_BOOL* changed) override {
    return guarded(IFeatureChanges::iid, [&] {
      out_check(changed);
      const int shape_field = row().schema()->shape;
      *changed = vbool(shape_field >= 0 && row().value_changed(static_cast<std::size_t>(shape_field)));
      return S_OK;
    });
  }
  HRESULT get_OriginalShape(IGeometry** shape) override {
    return guarded(IFeatureChanges::iid, [&] {
      out_null(shape);
      const int shape_field = row().schema()->shape;
      if (shape_field < 0) return S_OK;
      com::Variant v;
      row().original_value(static_cast<std::size_t>(shape_field), v.put());
      if (v.vt() == VT_UNKNOWN && v->punkVal)
        return v->punkVal->QueryInterface(IGeometry::iid, reinterpret_cast<void**>(shape));
      return S_OK;
    });
  }

 protected:
  ~RowObject() override = default;

 private:
  Row& row() { return static_cast<Row&>(*this); }
};

}  // namespace orvane::geodatabase::detail
