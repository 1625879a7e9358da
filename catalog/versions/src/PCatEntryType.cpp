// CPCatEntryType: an entry type's row, its name, level and class version
// (see PCatEntryType.h).
#include "drav/catalog/versions/PCatEntryType.h"

#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <drav/core/unfit_text.h>

namespace drav::catalog {

// Turns a stored id into a live class version and keeps it in the reference, so later calls return
// at the first test. An empty reference is a success with nothing to do.
HRESULT resolve_class_version(IProductEnvironment* environment, StoredReference<IPCatClassVersion>& reference) {
  if (reference.object || !reference.id) return S_OK;
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = find_catalog(environment, catalog); FAILED(hr)) return hr;
  // Without a catalog the reference stays unresolved and the call still succeeds, so callers must
  // be ready for a null object.
  if (!catalog) return S_OK;
  ComPtr<IPCatClassVersionManager> versions;
  if (HRESULT hr = catalog->get_PCatClassVersionManager(versions.put()); FAILED(hr)) return hr;
  if (!versions) return E_POINTER;
  ComPtr<IPCatClassVersion> found;
  // GetClassVersion opens and loads the version table if needed. On failure the reference keeps
  // its id and can be resolved later.
  if (HRESULT hr = versions->GetClassVersion(reference.id.get(), found.put()); FAILED(hr)) return hr;
  reference.object = found;
  return S_OK;
}

// ---------------------------------------------------------------- loading, creation, rows

HRESULT CPCatEntryType::read_level() {
  LONG index = -1;
  if (HRESULT hr = column_index(row_.get(), u"ENTRYLEVEL", index); FAILED(hr)) return hr;
  Variant value;
  if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return S_OK;
  if (value.vt() != VT_I4 && FAILED(value.change_type(VT_I4))) return S_OK;
  level_ = value->lVal;
  return S_OK;
}

HRESULT CPCatEntryType::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  // The level and the version reference are read through row_, so the base class must have run.
  if (HRESULT hr = read_level(); FAILED(hr)) return hr;
  LONG index = -1;
  if (HRESULT hr = column_index(row_.get(), u"CLASSVERSIONID", index); FAILED(hr)) return hr;
  return version_.read(row_.get(), index);
}

HRESULT CPCatEntryType::InitNewEntryType(BSTR name, BSTR description, pcatEntryLevel level, IPCatClassVersion* version,
                                         ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  // An empty name is no name: refused as a missing one, before anything is
  // registered.
  if (name && SysStringLen(name) == 0) return fail(E_INVALIDARG, "Input Name string is NULL", ICDBNamedObject::iid);
  // The name is tested before InitNewNamed, so a refusal leaves no half-made entry type behind. A
  // null name passes the empty test above, which looks only at non-null text.
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(name), "name"))
    return fail(E_INVALIDARG, *unfit, ICDBNamedObject::iid);
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  level_ = level;
  // The level is set directly and the version last, so object_changed runs once the new object is
  // whole.
  return put_ClassVersion(version);
}

HRESULT CPCatEntryType::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  // Both positions are looked up before anything of this class is written, so a missing column
  // fails before the level or the reference changes in the row.
  LONG version_index = -1, level_index = -1;
  if (HRESULT hr = column_index(row_.get(), u"CLASSVERSIONID", version_index); FAILED(hr)) return hr;
  if (HRESULT hr = column_index(row_.get(), u"ENTRYLEVEL", level_index); FAILED(hr)) return hr;
  if (to_row == VARIANT_TRUE) {
    if (HRESULT hr = row_->put_Value(level_index, Variant(level_)); FAILED(hr)) return hr;
    return version_.write(row_.get(), version_index);
  }
  // The level goes first in this direction too. When its column is null, level_ keeps the value it
  // had before the Sync.
  if (HRESULT hr = read_level(); FAILED(hr)) return hr;
  return version_.read(row_.get(), version_index);
}

// ---------------------------------------------------------------- IPCatEntryType

HRESULT CPCatEntryType::put_Name(BSTR name) {
  if (!name) return fail(E_POINTER, "Input BSTR is NULL", IPCatEntryType::iid);
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(name), "name"))
    return fail(E_INVALIDARG, *unfit, IPCatEntryType::iid);
  // The name changes only after both checks, and object_changed is called only when the assignment
  // worked.
  if (HRESULT hr = assign(name_, name); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CPCatEntryType::get_EntryLevel(pcatEntryLevel* level) {
  if (!level) return fail(E_POINTER, "Output EntryLevel is NULL", IPCatEntryType::iid);
  *level = static_cast<pcatEntryLevel>(level_);
  return S_OK;
}

HRESULT CPCatEntryType::put_EntryLevel(pcatEntryLevel level) {
  // The number is stored without a range check, and GetRelatedEntryTypesByLevel compares it as a
  // plain number.
  level_ = level;
  return object_changed();
}

HRESULT CPCatEntryType::get_ClassVersion(IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassVersion is NULL", IPCatEntryType::iid);
  *out = nullptr;
  // An unresolvable class version is reported as S_FALSE with null. The manager's listings call
  // this getter for each entry type and depend on it not failing there.
  if (FAILED(ResolveClassVersion())) return S_FALSE;
  return version_.hand_out(out);
}

HRESULT CPCatEntryType::put_ClassVersion(IPCatClassVersion* version) {
  version_.set(version);
  return object_changed();
}

// Does nothing and succeeds.
HRESULT CPCatEntryType::TestFunc() { return S_OK; }

}  // namespace drav::catalog
