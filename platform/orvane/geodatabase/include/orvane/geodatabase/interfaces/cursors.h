// The geodatabase interfaces of searches: cursors, query filters, selection
// sets and object-ID enumerations.
// See orvane/geodatabase/interfaces.h for the conventions they share.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"

// A cursor over rows. Which calls it takes depends on how it was made:
//   search  NextRow;
//   update  NextRow, UpdateRow (writes the given row, which must be the
//           current one or a row of the same table), DeleteRow (the current
//           row);
//   insert  InsertRow (returns the new object ID as VT_I4 in *oid, which
//           may be null; fails with ORV_E_OID_OVERFLOW rather than pass
//           2147483647) and Flush (writes what the cursor still holds).
// Other calls give ORV_E_CURSOR_KIND. NextRow gives S_FALSE and null after
// the last row. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_ICursor
struct ICursor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6F54A063-3B1B-57D4-9F40-4767633D127F");
  virtual HRESULT get_Fields(IFields** fields) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT NextRow(IRow** row) = 0;
  virtual HRESULT UpdateRow(IRow* row) = 0;
  virtual HRESULT DeleteRow() = 0;
  virtual HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  ~ICursor() = default;
};

// The same over features. Forwarded by the fault wrapper.
#define ORVANE_DECLARED_IFeatureCursor
struct IFeatureCursor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("253E46F7-BEA8-527E-AE69-90BB09C39526");
  virtual HRESULT get_Fields(IFields** fields) = 0;
  virtual HRESULT FindField(BSTR name, LONG* index) = 0;
  virtual HRESULT NextFeature(IFeature** feature) = 0;
  virtual HRESULT UpdateFeature(IFeature* feature) = 0;
  virtual HRESULT DeleteFeature() = 0;
  virtual HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  ~IFeatureCursor() = default;
};

// Which rows and fields a search reads (class QueryFilter).
//   SubFields    "*" (the default) or field names separated by commas; the
//                OID field is always read. Names that match no field fail
//                the search with ORV_E_SUBFIELDS.
//   WhereClause  a condition over the table's fields in the workspace's
//                dialect; empty means every row. It is translated, never
//                pasted into SQL: what cannot be translated fails the search
//                with ORV_E_WHERE_CLAUSE.
//   PostfixClause "ORDER BY" and a list of fields, each optionally ASC or
//                DESC; anything else fails the search with
//                ORV_E_POSTFIX_CLAUSE.
#define ORVANE_DECLARED_IQueryFilter
struct IQueryFilter : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("18FC1444-8D4E-5797-99C5-E79AA6586868");
  virtual HRESULT get_SubFields(BSTR* subFields) = 0;
  virtual HRESULT put_SubFields(BSTR subFields) = 0;
  // Adds a field to the sub-fields ("*" is replaced by the field).
  virtual HRESULT AddField(BSTR fieldName) = 0;
  virtual HRESULT get_WhereClause(BSTR* whereClause) = 0;
  virtual HRESULT put_WhereClause(BSTR whereClause) = 0;
  virtual HRESULT get_PostfixClause(BSTR* postfixClause) = 0;
  virtual HRESULT put_PostfixClause(BSTR postfixClause) = 0;

 protected:
  ~IQueryFilter() = default;
};

// A set of object IDs of one table, in ascending order. Search reads the
// rows of the set that also match a filter. Combine makes a new set from
// this one and another set of the same table.
#define ORVANE_DECLARED_ISelectionSet
struct ISelectionSet : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D284FF36-25E9-5C85-9FEB-577D3A26B906");
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT IDs(IEnumIDs** ids) = 0;
  virtual HRESULT Add(LONG OID) = 0;
  virtual HRESULT AddList(LONG count, LONG* OIDs) = 0;
  virtual HRESULT RemoveList(LONG count, LONG* OIDs) = 0;
  virtual HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) = 0;
  virtual HRESULT Combine(ISelectionSet* other, halvexSetOperation operation, ISelectionSet** result) = 0;
  virtual HRESULT get_Target(ITable** table) = 0;

 protected:
  ~ISelectionSet() = default;
};

// Object IDs in ascending order. Next gives S_OK and an ID, or S_FALSE and
// -1 at the end.
#define ORVANE_DECLARED_IEnumIDs
struct IEnumIDs : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("074C4ACA-3063-5B58-837E-5093DE94AABF");
  virtual HRESULT Next(LONG* OID) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumIDs() = default;
};

inline constexpr IID IID_ICursor = ICursor::iid;
inline constexpr IID IID_IFeatureCursor = IFeatureCursor::iid;
inline constexpr IID IID_IQueryFilter = IQueryFilter::iid;
inline constexpr IID IID_ISelectionSet = ISelectionSet::iid;
inline constexpr IID IID_IEnumIDs = IEnumIDs::iid;
