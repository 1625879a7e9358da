// One walk over the rows of a table, for every loop of the managers and
// upgrades that reads rows one at a time: the search (or update cursor), the
// fields looked up once on the cursor, the fetch and its end, and the work on
// each row, which goes on, stops the walk or fails it. A failing fetch fails
// the walk: a walk that ended there would pass for one over every row.
//
//   HRESULT hr = walk_gfids(core_.table(), {.where = clause.view(), .subfields = u"GFID"},
//                           [&](const WalkedRow&, const Bstr& gfid) -> HRESULT {
//                             keys.push_back(gfid.str());
//                             return S_OK;  // S_FALSE stops the walk, a failure fails it
//                           });
//
// The cursor is released when the walk returns: work that writes the table
// (or asks a manager that may read it) collects the keys first and does it
// after the walk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "drav/cdb/support.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::cdb {

// The rows a walk reads.
struct RowQuery {
  // A filter that others use too (a manager's own): the walk sets both its
  // where clause and its subfields (an empty text clears them), as every use
  // of it does. Null: a filter of the walk's own, given only what is set
  // here; with neither the table is searched without a filter.
  IQueryFilter* filter = nullptr;
  std::u16string_view where = {};
  std::u16string_view subfields = {};
  // An update cursor (the work writes a row back with cursor->UpdateRow) in
  // place of a search.
  bool update = false;
  // A recycling cursor: a row holds only until the next fetch.
  bool recycling = false;
};

// A field that a walk looks up once. One that is required and missing fails
// the walk with E_FAIL before a row is read; one without a name (a field a
// caller leaves out, `parented ? u"PARENTID" : u""`) is not looked up.
struct RowField {
  std::u16string_view name;
  bool required = false;
};

inline constexpr RowField kGfidField{u"GFID"};
// The most fields a walk looks up.
inline constexpr std::size_t kMaxWalkFields = 8;

// A row of a walk, the cursor that gave it and the indexes of the fields the
// walk looked up, in the order asked (-1 for one the cursor lacks).
struct WalkedRow {
  IRow* row;
  ICursor* cursor;
  std::span<const LONG> index;

  // The text of field `i` (read_text_or_clear).
  HRESULT text(std::size_t i, Bstr& out) const { return read_text_or_clear(row, index[i], out); }
  // The same, but a field that the cursor lacks reads as a null text.
  HRESULT text_if_found(std::size_t i, Bstr& out) const {
    if (index[i] >= 0) return text(i, out);
    out = Bstr();
    return S_OK;
  }
};

// `each(const WalkedRow&)` for every row that `cursor` gives, with `fields`
// looked up on it first. The work returns S_OK to go on, S_FALSE to stop (the
// walk then returns S_FALSE) or a failure, which the walk returns; a failing
// fetch fails it too. S_OK once every row was walked.
template <typename Each>
HRESULT walk_cursor(ICursor* cursor, std::initializer_list<RowField> fields, Each&& each) {
  if (!cursor) return E_POINTER;
  if (fields.size() > kMaxWalkFields) return E_INVALIDARG;
  std::array<LONG, kMaxWalkFields> index{};
  std::size_t found = 0;
  for (const RowField& field : fields) {
    LONG& at = index[found++];
    at = -1;
    if (!field.name.empty())
      if (HRESULT hr = cursor->FindField(Bstr(field.name), &at); FAILED(hr)) return hr;
  }
  for (std::size_t i = 0; i < found; ++i)
    if (fields.begin()[i].required && index[i] < 0) return E_FAIL;
  const std::span<const LONG> indexes(index.data(), found);
  for (;;) {
    ComPtr<IRow> row;
    const HRESULT next = cursor->NextRow(row.put());
    if (FAILED(next)) return next;
    if (next != S_OK || !row) return S_OK;
    const HRESULT hr = each(WalkedRow{row.get(), cursor, indexes});
    if (hr != S_OK) return hr;
  }
}

// The cursor of a walk over `table` (see RowQuery).
HRESULT open_walk_cursor(ITable* table, const RowQuery& query, ComPtr<ICursor>& cursor);

// `each(const WalkedRow&)` for every row of `table` that `query` selects
// (walk_cursor on its cursor).
template <typename Each>
HRESULT walk_rows(ITable* table, const RowQuery& query, std::initializer_list<RowField> fields, Each&& each) {
  ComPtr<ICursor> cursor;
  if (HRESULT hr = open_walk_cursor(table, query, cursor); FAILED(hr)) return hr;
  return walk_cursor(cursor.get(), fields, each);
}

template <typename Each>
HRESULT walk_rows(ITable* table, const RowQuery& query, Each&& each) {
  return walk_rows(table, query, {}, each);
}

// walk_rows with the GFID field first among `fields` (kGfidField, or one
// that is required): `each(const WalkedRow&, const Bstr& gfid)` with the
// row's GFID text (null for a null value).
template <typename Each>
HRESULT walk_gfids(ITable* table, const RowQuery& query, std::initializer_list<RowField> fields, Each&& each) {
  return walk_rows(table, query, fields, [&](const WalkedRow& walked) -> HRESULT {
    Bstr gfid;
    if (HRESULT hr = walked.text(0, gfid); FAILED(hr)) return hr;
    return each(walked, gfid);
  });
}

template <typename Each>
HRESULT walk_gfids(ITable* table, const RowQuery& query, Each&& each) {
  return walk_gfids(table, query, {kGfidField}, each);
}

}  // namespace drav::cdb
