// Shared functions of the table layer (see support.h).
#include "drav/cdb/support.h"

#include "drav/cdb/reference_count.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include "orvane/base/scan.h"
#endif

#include <orvane/base/ascii.h>

#include "drav/cdb/admin.h"

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/cursors.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/guid_utils.h"

namespace drav::cdb {

HRESULT report(HRESULT hr, std::string_view text, std::u16string_view progid, REFIID iid) {
  return orvane::com::report_error(hr, orvane::com::to_u16(text), progid, iid);
}

HRESULT uid_key(IUID* uid, std::u16string& key) {
  key.clear();
  if (!uid) return E_POINTER;
  Variant value;
  if (HRESULT hr = uid->get_Value(value.put()); FAILED(hr)) return hr;
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return S_FALSE;
  if (value.vt() != VT_BSTR)
    if (HRESULT hr = value.change_type(VT_BSTR); FAILED(hr)) return hr;
  key.assign(orvane::com::bstr_view(value->bstrVal));
  return S_OK;
}

HRESULT object_key(ICDBObject* object, std::u16string& key) {
  key.clear();
  if (!object) return E_POINTER;
  // The layer's own objects know their key without formatting their UID.
  ICDBStoredObjectAdmin* own = nullptr;
  if (SUCCEEDED(object->QueryInterface(ICDBStoredObjectAdmin::iid, reinterpret_cast<void**>(&own))) && own) {
    const HRESULT hr = own->get_Key(&key);
    own->Release();
    if (hr == S_OK) return S_OK;
  }
  ComPtr<IUID> id;
  if (HRESULT hr = object->get_ID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  return uid_key(id.get(), key);
}

// Every key of a load passes here: the 38 units checked and upper-cased
// eight at a time (orvane/base/scan.h).
bool guid_key(std::u16string_view t, GuidKeyBuffer& out) {
  return t.size() == 38 && orvane::scan::guid_upper(t.data(), out.data());
}

bool key_less(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t k = orvane::scan::first_difference(a.data(), b.data(), n);
  return k < n ? a[k] < b[k] : a.size() < b.size();
}

bool guid_key_value(std::u16string_view t, std::uint64_t& high, std::uint64_t& low) {
  if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
      t[24] != u'-')
    return false;
  std::uint64_t half[2] = {0, 0};
  unsigned digits = 0;
  bool ok = true;
  for (std::size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const char16_t c = t[i];
    const unsigned value = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : 16;
    ok &= value < 16;
    half[digits / 16] = half[digits / 16] << 4 | (value & 15);
    ++digits;
  }
  high = half[0];
  low = half[1];
  return ok;
}

bool is_guid_text(std::u16string_view t) {
  GuidKeyBuffer scratch;
  return guid_key(t, scratch);
}

std::u16string gfid_key(std::u16string_view text) {
  GuidKeyBuffer key;
  return guid_key(text, key) ? std::u16string(key.data(), key.size()) : std::u16string(text);
}

std::u16string sql_literal(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'\'';
  for (char16_t c : text) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  out += u'\'';
  return out;
}

HRESULT guid_equals_clause(std::u16string_view column, std::u16string_view key, Bstr& clause) {
  if (!is_guid_text(key)) return E_INVALIDARG;
  clause = Bstr(std::u16string(column) + u" = " + sql_literal(key));
  return clause.is_null() ? E_OUTOFMEMORY : S_OK;
}

namespace {
bool has_value(const Variant& v) { return v.vt() != VT_EMPTY && v.vt() != VT_NULL; }

// The text of a date value. Rows written by one commit share their stamps,
// so a load converts the same few dates over and over: the last ones
// converted on this thread are kept (the conversion depends on the value
// alone). The text stays valid until the next call on this thread; null
// when the date does not convert.
const std::u16string* recent_date_text(DATE date) {
  // Plain strings, not BSTRs: thread-local objects are destroyed at thread
  // exit in an order that another thread-local (the BSTR allocator's) does
  // not control.
  struct Entry {
    DATE date = 0;
    std::u16string text;
    bool used = false;
  };
  thread_local Entry recent[4];
  thread_local unsigned next = 0;
  for (const Entry& e : recent)
    if (e.used && e.date == date) return &e.text;
  Variant v = Variant::date(date);
  if (FAILED(v.change_type(VT_BSTR))) return nullptr;
  Entry& slot = recent[next++ % 4];
  slot.date = date;
  slot.text.assign(orvane::com::bstr_view(v->bstrVal));
  slot.used = true;
  return &slot.text;
}

bool date_text(DATE date, Bstr& out) {
  const std::u16string* text = recent_date_text(date);
  if (!text) return false;
  out = Bstr(*text);
  return !out.is_null();
}

// Moves the text out of the value (no copy); whether the member was set
// (a value that gives no text leaves it as it was).
bool take_text(Variant& value, Bstr& member) {
  if (value.vt() == VT_DATE) {
    Bstr text;
    if (!date_text(value->date, text)) return false;
    member = std::move(text);
    return true;
  }
  if (value.vt() != VT_BSTR && FAILED(value.change_type(VT_BSTR))) return false;
  VARIANT* raw = value.get();
  member = Bstr::attach(raw->bstrVal);
  raw->vt = VT_EMPTY;
  raw->bstrVal = nullptr;
  return true;
}
}  // namespace

HRESULT read_text(IRowBuffer* row, LONG index, Bstr& member) {
  if (!row) return E_POINTER;
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  if (!has_value(value)) return S_OK;
  take_text(value, member);
  return S_OK;
}

HRESULT read_text_or_clear(IRowBuffer* row, LONG index, Bstr& member) {
  if (!row) return E_POINTER;
  member = Bstr();
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  if (!has_value(value)) return S_OK;
  take_text(value, member);
  return S_OK;
}

HRESULT read_date_text(IRowBuffer* row, LONG index, DateText& member) {
  if (!row) return E_POINTER;
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  if (!has_value(value)) return S_OK;
  if (value.vt() == VT_DATE) {
    // Converted once here (or found among the recent ones), so that the
    // member is left as it was for a date that gives no text, as before.
    if (recent_date_text(value->date)) {
      member.text_ = Bstr();
      member.date_ = value->date;
      member.dated_ = true;
    }
    return S_OK;
  }
  if (take_text(value, member.text_)) member.dated_ = false;
  return S_OK;
}

HRESULT DateText::text(BSTR& out) const {
  out = nullptr;
  if (dated_) {
    const std::u16string* made = recent_date_text(date_);
    if (!made) return E_OUTOFMEMORY;
    Bstr text(*made);
    if (text.is_null()) return E_OUTOFMEMORY;
    // Made once: later requests use it.
    text_ = std::move(text);
    dated_ = false;
  }
  out = text_.get();
  return S_OK;
}

HRESULT DateText::text(Bstr& out) const {
  BSTR held = nullptr;
  if (HRESULT hr = text(held); FAILED(hr)) return hr;
  out = Bstr::attach(held ? SysAllocStringLen(held, SysStringLen(held)) : nullptr);
  return held && out.is_null() ? E_OUTOFMEMORY : S_OK;
}

HRESULT DateText::copy_to(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  Bstr text;
  if (HRESULT hr = this->text(text); FAILED(hr)) return hr;
  *out = text.detach();
  return S_OK;
}

HRESULT write_text(IRowBuffer* row, LONG index, BSTR text) {
  if (!row) return E_POINTER;
  VARIANT v;
  v.vt = VT_BSTR;
  // A null BSTR reads as "" everywhere, and the row copies the value.
  v.bstrVal = text;
  if (!text) {
    Bstr empty(u"");
    v.bstrVal = empty.get();
    return row->put_Value(index, v);
  }
  return row->put_Value(index, v);
}

HRESULT read_ulong(IRowBuffer* row, LONG index, ULONG& out) {
  if (!row) return E_POINTER;
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  switch (value.vt()) {
    case VT_I4: out = static_cast<ULONG>(value->lVal); break;
    case VT_UI4: out = value->ulVal; break;
    case VT_I2: out = static_cast<ULONG>(static_cast<unsigned short>(value->iVal)); break;
    case VT_R8: out = static_cast<ULONG>(static_cast<long long>(value->dblVal)); break;
    default: out = 0; break;  // null (and anything else) reads as 0
  }
  return S_OK;
}

HRESULT write_ulong(IRowBuffer* row, LONG index, ULONG value) {
  if (!row) return E_POINTER;
  // The columns are 32-bit integers: a number above 2^31-1 is stored with
  // the same 32 bits, and read_ulong takes those bits back unchanged.
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return row->put_Value(index, v);
}

HRESULT current_user(Bstr& out) { return CDRAVUtils::System_GetUser(out.put()); }

HRESULT stamp_now(IWorkspace* workspace, Bstr& out) {
  out = Bstr();
  if (workspace)
    if (HRESULT hr = CDRAVUtils::Workspace_GetGeodatabaseTime(workspace, out.put()); FAILED(hr)) return hr;
  if (!out.is_null() && !out.empty()) return S_OK;
  return CDRAVUtils::System_GetTime(out.put());
}

HRESULT workspace_of_table(ITable* table, ComPtr<IWorkspace>& out) {
  out = nullptr;
  if (!table) return E_POINTER;
  ComPtr<IDataset> dataset;
  if (HRESULT hr = table->QueryInterface(IDataset::iid, dataset.put_void()); FAILED(hr)) return hr;
  return dataset->get_Workspace(out.put());
}

HRESULT table_of_row(IRowBuffer* row, ComPtr<ITable>& table) {
  table = nullptr;
  if (!row) return E_POINTER;
  ComPtr<IRow> as_row;
  if (FAILED(row->QueryInterface(IRow::iid, as_row.put_void())) || !as_row) return S_OK;  // a plain buffer
  return as_row->get_Table(table.put());
}

HRESULT read_stored_reference_count(IRowBuffer* row, LONG index, LONG& count, bool& stored) {
  stored = false;
  if (!row) return E_POINTER;
  ComPtr<IRow> as_row;
  LONG oid = -1;
  if (FAILED(row->QueryInterface(IRow::iid, as_row.put_void())) || !as_row || FAILED(as_row->get_OID(&oid)) || oid < 0)
    return S_OK;  // not stored yet
  ComPtr<ITable> table;
  if (HRESULT hr = as_row->get_Table(table.put()); FAILED(hr)) return hr;
  if (!table) return E_POINTER;
  ComPtr<ITableRowLock> locking;
  ComPtr<IRow> fresh;
  const HRESULT read = SUCCEEDED(table->QueryInterface(ITableRowLock::iid, locking.put_void())) && locking
                           ? locking->GetRowForUpdate(oid, fresh.put())
                           : table->GetRow(oid, fresh.put());
  if (FAILED(read)) return read;
  if (!fresh) return ORV_E_ROW_NOT_FOUND;
  if (HRESULT hr = read_reference_count(fresh.get(), index, count); FAILED(hr)) return hr;
  stored = true;
  return S_OK;
}

HRESULT write_reference_count(IRowBuffer* row, LONG index, ReferenceCount& count) {
  if (index < 0) return S_OK;
  if (!row) return E_POINTER;
  LONG current = count.stored();
  ComPtr<IRow> as_row;
  LONG oid = -1;
  if (SUCCEEDED(row->QueryInterface(IRow::iid, as_row.put_void())) && as_row && SUCCEEDED(as_row->get_OID(&oid)) &&
      oid >= 0) {
    // Unchanged here, the count goes back as read: the same value changes
    // nothing (only a null column becomes -1), and another writer's count
    // that the buffer has not seen is not written over.
    if (!count.unwritten()) return row->put_Value(index, Variant(count.stored()));
    bool stored = false;
    if (HRESULT hr = read_stored_reference_count(row, index, current, stored); FAILED(hr)) return hr;
  }
  return row->put_Value(index, Variant(count.to_write(current)));
}

HRESULT workspace_of_row(IRowBuffer* row, ComPtr<IWorkspace>& out, ICDBManagerFieldCache* known) {
  out = nullptr;
  if (known) return known->WorkspaceOfRow(row, out.put());
  ComPtr<ITable> table;
  if (HRESULT hr = table_of_row(row, table); FAILED(hr)) return hr;
  if (!table) return S_OK;
  return workspace_of_table(table.get(), out);
}

HRESULT new_uid(ComPtr<IUID>& out) { return orvane::system::create_uid(out.put()); }

HRESULT new_uid(const VARIANT& value, ComPtr<IUID>& out) {
  if (HRESULT hr = new_uid(out); FAILED(hr)) return hr;
  return out->put_Value(value);
}

HRESULT new_uid(std::u16string_view text, ComPtr<IUID>& out) {
  Variant v{Bstr(text)};
  return new_uid(*v.get(), out);
}

std::u16string guid_text(REFGUID guid) { return utils::guid_to_string(guid).str(); }

HRESULT uid_of_guid(REFGUID guid, ComPtr<IUID>& out) { return new_uid(guid_text(guid), out); }

HRESULT new_query_filter(ComPtr<IQueryFilter>& out) {
  return orvane::geodatabase::create_geodatabase_object(CLSID_QueryFilter, IQueryFilter::iid, out.put_void());
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return orvane::ascii::equal_ignoring_case(a, b);
}

}  // namespace drav::cdb
