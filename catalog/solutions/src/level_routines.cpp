// The name check of a commit against other writers' rows (level_routines.h).
#include "drav/catalog/solutions/level_routines.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

// Collects the name keys of the objects in created() and scans the stored table for a row with the
// same key. The first match gives E_INVALIDARG under the caller's progid and iid; reaching the end
// of the table gives S_OK.
HRESULT refuse_names_stored_elsewhere(drav::cdb::ManagerCore& core, bool parented, std::u16string_view progid,
                                      REFIID iid) {
  if (core.created().empty() || !core.table_) return S_OK;
  // An object without a key interface or a name key adds nothing here, and equal keys fold into
  // one.
  std::set<std::u16string> wanted;
  for (const auto& node : core.created()) {
    ComPtr<IPCatEntryKeyAdmin> keys;
    Bstr key;
    if (node.second && SUCCEEDED(node.second->QueryInterface(IPCatEntryKeyAdmin::iid, keys.put_void())) && keys &&
        keys->get_NameKey(key.put()) == S_OK)
      wanted.insert(upper_key(key.view()));
  }
  if (wanted.empty()) return S_OK;
  ComPtr<IQueryFilter> filter;
  if (HRESULT hr = drav::cdb::new_query_filter(filter); FAILED(hr)) return hr;
  if (HRESULT hr = filter->put_SubFields(Bstr(parented ? u"GFID, NAME, PARENTID" : u"GFID, NAME")); FAILED(hr))
    return hr;
  ComPtr<ICursor> cursor;
  if (HRESULT hr = core.table_->Search(filter.get(), VARIANT_FALSE, cursor.put()); FAILED(hr)) return hr;
  if (!cursor) return E_POINTER;
  // Without parented, parent stays -1, so the rows below are compared with an empty parent key.
  LONG gfid = -1, name = -1, parent = -1;
  if (HRESULT hr = cursor->FindField(Bstr(u"GFID"), &gfid); FAILED(hr)) return hr;
  if (HRESULT hr = cursor->FindField(Bstr(u"NAME"), &name); FAILED(hr)) return hr;
  if (parented)
    if (HRESULT hr = cursor->FindField(Bstr(u"PARENTID"), &parent); FAILED(hr)) return hr;
  // FindField can succeed and still leave -1 for a column the table lacks, so the indexes are
  // tested as well as the results.
  if (gfid < 0 || name < 0) return E_FAIL;
  for (;;) {
    ComPtr<IRow> row;
    const HRESULT next = cursor->NextRow(row.put());
    if (FAILED(next)) return next;
    if (next != S_OK || !row) return S_OK;
    Bstr key, stored_name, parent_id;
    if (HRESULT hr = drav::cdb::read_text_or_clear(row.get(), gfid, key); FAILED(hr)) return hr;
    // A row this manager holds is in its name index already (or goes with
    // this commit).
    if (!key.empty() && core.is_cached(drav::cdb::gfid_key(key.view()))) continue;
    if (HRESULT hr = drav::cdb::read_text_or_clear(row.get(), name, stored_name); FAILED(hr)) return hr;
    if (parent >= 0)
      if (HRESULT hr = drav::cdb::read_text_or_clear(row.get(), parent, parent_id); FAILED(hr)) return hr;
    const std::u16string parent_key = parent_id.empty() ? std::u16string() : drav::cdb::gfid_key(parent_id.view());
    // Both sides pass through upper_key, so a stored "Sheet" meets a new "SHEET" under the same
    // parent, while the same name under another parent has a different key.
    if (wanted.count(upper_key(name_key(stored_name.view(), parent_key))))
      return drav::cdb::report(E_INVALIDARG, "Input Name already exists. Please try again with a different name.",
                               progid, iid);
  }
}

}  // namespace drav::catalog
