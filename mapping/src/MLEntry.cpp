/*
 * Keeps one model key entry in step with its row: the subtype, the key, the mapped value and a
 * value type column shared by field and table entries. InitFromRow and Sync run their Base step
 * first, then FindMLFields for the column positions, then ReadColumns or the writes that mirror
 * it. entry_type_ steers both directions, because it decides which member the shared column
 * belongs to. New entries go through InitNewEntry and then receive their type. The setters change
 * a member and report through object_changed; the columns are written in Sync.
 */
#include "drav/mapping/MLEntry.h"

#include <Ondrel/shared.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::mapping {
namespace {

// A 32-bit integer column; a null or empty value reads as `fallback`.
HRESULT read_long(IRowBuffer* row, LONG index, LONG fallback, LONG& out) {
  Variant value;
  if (HRESULT hr = row->get_Value(index, value.put()); FAILED(hr)) return hr;
  if (value.vt() == VT_NULL || value.vt() == VT_EMPTY) {
    out = fallback;
    return S_OK;
  }
  // The conversion also accepts other numeric types: a VT_I2 holding 2 comes out as lVal 2. A
  // value that cannot be converted returns the error and leaves the output untouched.
  Variant converted;
  if (HRESULT hr = VariantChangeType(converted.put(), value.get(), 0, VT_I4); FAILED(hr)) return hr;
  out = converted.get()->lVal;
  return S_OK;
}

}  // namespace

HRESULT CMLEntry::FindMLFields() {
  // Nothing here sets fields_, which is why callers run their Base step first.
  if (!fields_) return E_FAIL;
  // The subtype position stands for all four: once it is no longer -1, the lookup is not repeated.
  if (idx_subtype_ != -1) return S_OK;
  static const Bstr subtype(u"MLSUBTYPE"), key(u"MLKEY"), value(u"MLVALUE"), value_type(u"MLVALUETYPE");
  return find_fields(
      fields_.get(),
      {{subtype, &idx_subtype_}, {key, &idx_key_}, {value, &idx_value_}, {value_type, &idx_value_type_}});
}

// MLVALUETYPE goes to the type that the entry type gives it meaning for.
HRESULT CMLEntry::ReadValueType() {
  LONG type = -1;
  if (entry_type_ == mlETField || entry_type_ == mlETTable)
    if (HRESULT hr = read_long(row_.get(), idx_value_type_, -1, type); FAILED(hr)) return hr;
  // Needs entry_type_ to be current. A field entry whose column holds 4 gets field_type_ 4 and
  // table_type_ mlTTOther; an entry that is neither field nor table gets -1 and mlTTOther without
  // the column being read.
  field_type_ = static_cast<halvexFieldType>(entry_type_ == mlETField ? type : -1);
  table_type_ = entry_type_ == mlETTable ? static_cast<mlTableType>(type) : mlTTOther;
  return S_OK;
}

HRESULT CMLEntry::ReadColumns() {
  LONG subtype = mlETOther;
  // The subtype is read first because ReadValueType branches on it; a null subtype counts as
  // mlETOther.
  if (HRESULT hr = read_long(row_.get(), idx_subtype_, mlETOther, subtype); FAILED(hr)) return hr;
  entry_type_ = static_cast<mlEntryType>(subtype);
  if (HRESULT hr = ReadValueType(); FAILED(hr)) return hr;
  Variant key;
  if (HRESULT hr = row_->get_Value(idx_key_, key.put()); FAILED(hr)) return hr;
  if (key.vt() == VT_NULL || key.vt() == VT_EMPTY) {
    key_ = nullptr;
  } else {
    // A new UID object is made at each read, so one obtained earlier through get_Key does not
    // change under its holder.
    ComPtr<IUID> uid;
    if (HRESULT hr = cdb::new_uid(uid); FAILED(hr)) return hr;
    uid->put_Value(key);  // a refused text leaves a UID without a value
    key_ = uid;
  }
  return cdb::read_text_or_clear(row_.get(), idx_value_, value_);
}

HRESULT CMLEntry::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindMLFields(); FAILED(hr)) return hr;
  return ReadColumns();
}

HRESULT CMLEntry::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindMLFields(); FAILED(hr)) return hr;
  // VARIANT_TRUE is -1, so any other value, including 1, reads from the row instead of writing to
  // it.
  if (to_row != VARIANT_TRUE) return ReadColumns();
  if (HRESULT hr = row_->put_Value(idx_subtype_, Variant(static_cast<LONG>(entry_type_))); FAILED(hr)) return hr;
  // The key starts as null, so an entry without a key object and one whose UID yields VT_EMPTY are
  // both stored as null, and both read back with a null key_.
  Variant key = Variant::null();
  if (key_)
    if (HRESULT hr = key_->get_Value(key.put()); FAILED(hr)) return hr;
  if (key.vt() == VT_EMPTY) key = Variant::null();
  if (HRESULT hr = row_->put_Value(idx_key_, key); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::write_text(row_.get(), idx_value_, value_.get()); FAILED(hr)) return hr;
  // Only the member matching entry_type_ is written. For other entry types the column stays as it
  // is, which ReadValueType ignores anyway.
  if (entry_type_ == mlETField) return row_->put_Value(idx_value_type_, Variant(static_cast<LONG>(field_type_)));
  if (entry_type_ == mlETTable) return row_->put_Value(idx_value_type_, Variant(static_cast<LONG>(table_type_)));
  return S_OK;
}

// Leaves entry_type_ to InitNewField and InitNewTable, which set it after this succeeds. key_
// refers to the caller's UID object itself; no copy is made here.
HRESULT CMLEntry::InitNewEntry(IUID* key, BSTR value, ICDBManager* manager, IProductEnvironment* environment,
                               IRowBuffer* row) {
  if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
  key_ = key;
  return assign(value_, value);
}

HRESULT CMLEntry::InitNewField(IUID* key, BSTR value, halvexFieldType field_type, ICDBManager* manager,
                               IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = InitNewEntry(key, value, manager, environment, row); FAILED(hr)) return hr;
  entry_type_ = mlETField;
  field_type_ = field_type;
  return S_OK;
}

HRESULT CMLEntry::InitNewTable(IUID* key, BSTR value, mlTableType table_type, ICDBManager* manager,
                               IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = InitNewEntry(key, value, manager, environment, row); FAILED(hr)) return hr;
  entry_type_ = mlETTable;
  table_type_ = table_type;
  return S_OK;
}

// ---------------------------------------------------------------- IMLEntry

HRESULT CMLEntry::get_EntryType(mlEntryType* out) {
  if (!out) return entry_fail(E_POINTER, "Output enum is NULL");
  *out = entry_type_;
  return S_OK;
}

HRESULT CMLEntry::get_Key(IUID** out) {
  if (!out) return entry_fail(E_POINTER, "Output IUID is NULL");
  // key_ is null after reading a row with a null key, so the caller has to test the output, as
  // FillNameCache does.
  return key_.copy_to(out);
}

HRESULT CMLEntry::get_Value(BSTR* out) {
  if (!out) return entry_fail(E_POINTER, "Output BSTR is NULL");
  return value_.copy_to(out);
}

HRESULT CMLEntry::put_Value(BSTR value) {
  // A failed assignment returns before object_changed, so no change is reported for it.
  if (HRESULT hr = assign(value_, value); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CMLEntry::get_FieldType(halvexFieldType* out) {
  if (!out) return entry_fail(E_POINTER, "Output enum is NULL");
  // An entry of another type fails here with the output untouched, rather than handing out the -1
  // that ReadValueType leaves.
  if (entry_type_ != mlETField) return entry_fail(E_INVALIDARG, "Entry is not of type field");
  *out = field_type_;
  return S_OK;
}

HRESULT CMLEntry::put_FieldType(halvexFieldType type) {
  field_type_ = type;
  return object_changed();
}

HRESULT CMLEntry::get_TableType(mlTableType* out) {
  if (!out) return entry_fail(E_POINTER, "Output enum is NULL");
  if (entry_type_ != mlETTable) return entry_fail(E_INVALIDARG, "Entry is not of type table");
  *out = table_type_;
  return S_OK;
}

HRESULT CMLEntry::put_TableType(mlTableType type) {
  table_type_ = type;
  return object_changed();
}

}  // namespace drav::mapping
