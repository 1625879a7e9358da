// The COM face of every backend's search, update and insert cursors: the
// interfaces a cursor answers, its field list, and the feature cursor's
// methods, which every backend answers the same way over its row methods.
// A backend's cursor class derives from CursorObject<itself> and provides
//   const SchemaPtr& schema() const;            // the table as the cursor was made with
//   const ComPtr<IFields>& field_list() const;  // the fields of that description
//   ComPtr<IRow> next_feature();                // the next row, none at the end; throws
//                                               // where the cursor reads none
//   void insert_feature(IFeatureBuffer* buffer, VARIANT* oid);  // throws where it inserts none
// and implements ICursor's row methods (NextRow, UpdateRow, DeleteRow,
// InsertRow, Flush). The calls are resolved at compile time: a cursor's
// per-row path has no further call through a vtable.
#pragma once

#include "objects.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace orvane::geodatabase::detail {

template <typename Cursor>
class CursorObject : public ComObject<Cursor, ICursor, SupportErrorInfo<ICursor, IFeatureCursor>>,
                     public IFeatureCursor {
  using Com = ComObject<Cursor, ICursor, SupportErrorInfo<ICursor, IFeatureCursor>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return Com::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return Com::AddRef(); }
  ULONG Release() override { return Com::Release(); }
  // IFeatureCursor, for cursors of a feature class.
  HRESULT query_extra(REFIID riid, void** ppv) {
    if (riid != IFeatureCursor::iid || !cursor().schema()->feature_class) return E_NOINTERFACE;
    *ppv = static_cast<IFeatureCursor*>(this);
    AddRef();
    return S_OK;
  }

  // ICursor, IFeatureCursor
  HRESULT get_Fields(IFields** fields) override {
    return guarded(ICursor::iid, [&] {
      out_null(fields);
      return cursor().field_list().copy_to(fields);
    });
  }
  HRESULT FindField(BSTR name, LONG* index) override {
    return guarded(ICursor::iid, [&] {
      out_check(index);
      *index = cursor().schema()->find(com::bstr_view(name));
      return S_OK;
    });
  }
  HRESULT NextFeature(IFeature** feature) override {
    return guarded(IFeatureCursor::iid, [&] {
      out_null(feature);
      ComPtr<IRow> row = cursor().next_feature();
      if (!row) return S_FALSE;
      return row->QueryInterface(IFeature::iid, reinterpret_cast<void**>(feature));
    });
  }
  HRESULT UpdateFeature(IFeature* feature) override { return cursor().UpdateRow(feature); }
  HRESULT DeleteFeature() override { return cursor().DeleteRow(); }
  HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) override {
    return guarded(IFeatureCursor::iid, [&] {
      cursor().insert_feature(buffer, oid);
      return S_OK;
    });
  }

 protected:
  ~CursorObject() override = default;

 private:
  Cursor& cursor() { return static_cast<Cursor&>(*this); }
};

}  // namespace orvane::geodatabase::detail
