// The cursor of a row walk (row_walk.h).
#include "drav/cdb/row_walk.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::cdb {

// Opens the cursor of a walk for update or for reading. It uses the caller's filter, or makes one
// when the query has text to restrict the rows; with neither, the table gets a null filter.
HRESULT open_walk_cursor(ITable* table, const RowQuery& query, ComPtr<ICursor>& cursor) {
  cursor = nullptr;
  if (!table) return E_POINTER;
  ComPtr<IQueryFilter> own;
  IQueryFilter* filter = query.filter;
  if (filter) {
    // Both texts are put even when empty, and the caller's filter stays changed after the call.
    if (HRESULT hr = filter->put_WhereClause(Bstr(query.where)); FAILED(hr)) return hr;
    if (HRESULT hr = filter->put_SubFields(Bstr(query.subfields)); FAILED(hr)) return hr;
  } else if (!query.where.empty() || !query.subfields.empty()) {
    if (HRESULT hr = new_query_filter(own); FAILED(hr)) return hr;
    if (!query.where.empty())
      if (HRESULT hr = own->put_WhereClause(Bstr(query.where)); FAILED(hr)) return hr;
    if (!query.subfields.empty())
      if (HRESULT hr = own->put_SubFields(Bstr(query.subfields)); FAILED(hr)) return hr;
    filter = own.get();
  }
  const VARIANT_BOOL recycling = query.recycling ? VARIANT_TRUE : VARIANT_FALSE;
  const HRESULT hr =
      query.update ? table->Update(filter, recycling, cursor.put()) : table->Search(filter, recycling, cursor.put());
  if (FAILED(hr)) return hr;
  // A success that gave no cursor becomes E_POINTER, so S_OK means there is one.
  return cursor ? S_OK : E_POINTER;
}

}  // namespace drav::cdb
