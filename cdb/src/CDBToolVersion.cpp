// The tool-version record (see CDBToolVersion.h) and the version helpers.
#include "drav/cdb/CDBToolVersion.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

namespace drav::cdb {

cdbVOCompare compare_versions(const tagCDBVersionData& a, const tagCDBVersionData& b) {
  const ULONG left[] = {a.Major, a.Minor, a.Edition, a.Revision};
  const ULONG right[] = {b.Major, b.Minor, b.Edition, b.Revision};
  for (int i = 0; i < 4; ++i)
    if (left[i] != right[i]) return left[i] > right[i] ? cdbVOCNewer : cdbVOCOlder;
  return cdbVOCEqual;
}

std::u16string version_text(const tagCDBVersionData& v) {
  const std::string text = std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
                           std::to_string(v.Edition) + "." + std::to_string(v.Revision);
  return std::u16string(text.begin(), text.end());
}

HRESULT CCDBToolVersion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = fields_->FindField(Bstr(u"CLSID"), &idx_clsid_); FAILED(hr)) return hr;
  Variant value;
  if (HRESULT hr = row_->get_Value(idx_clsid_, value.put()); FAILED(hr)) return hr;
  ComPtr<IUID> tool;
  if (HRESULT hr = new_uid(value, tool); FAILED(hr)) return hr;
  tool_ = tool;
  if (HRESULT hr = find_stamp_columns(); FAILED(hr)) return hr;
  return read_stamp();
}

// A column the table lacks is no failure here: its index stays negative, read_stamp passes over
// it, and Sync writes no change ID without its column.
HRESULT CCDBToolVersion::find_stamp_columns() {
  if (HRESULT hr = fields_->FindField(Bstr(u"TOOLLASTMOD"), &idx_tool_last_mod_); FAILED(hr)) return hr;
  return fields_->FindField(Bstr(u"TOOLCHANGEID"), &idx_change_id_);
}

// The date serves twice, as the version's date and as the first stamp. The stamp holds only until
// the record is written, when Sync replaces it with the time of the write.
HRESULT CCDBToolVersion::InitNewToolVersion(tagCDBVersionData version, BSTR date, BSTR comment, IUID* tool,
                                            ICDBManager* manager, IProductEnvironment* environment,
                                            IRowBuffer* row) {
  if (!tool) return fail(E_POINTER, "Input IUID is NULL", ICDBToolVersion::iid);
  if (HRESULT hr = InitNewVersion(version, date, comment, manager, environment, row); FAILED(hr)) return hr;
  tool_ = tool;
  return assign(tool_last_mod_, date);
}

HRESULT CCDBToolVersion::get_ToolID(IUID** out) {
  if (!out) return fail(E_POINTER, "Output IUID is NULL", ICDBToolVersion::iid);
  return tool_.copy_to(out);
}

HRESULT CCDBToolVersion::get_ToolLastMod(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output ToolLastMod is NULL", ICDBToolVersion::iid);
  return tool_last_mod_.copy_to(out);
}

// Versions are compared only between records of the same tool. A null record, a tool on one side
// only, or two different tools give cdbVOCDifferent with S_OK, while two records that both lack a
// tool are equal whatever their versions say.
HRESULT CCDBToolVersion::CompareTo(ICDBToolVersion* other, cdbVOCompare* result) {
  if (!result) return fail(E_POINTER, "Output Enum is NULL", ICDBToolVersion::iid);
  *result = cdbVOCDifferent;
  if (!other) return S_OK;
  ComPtr<IUID> theirs;
  if (HRESULT hr = other->get_ToolID(theirs.put()); FAILED(hr)) return hr;
  if (!tool_ && !theirs) {
    *result = cdbVOCEqual;
    return S_OK;
  }
  if (!tool_ || !theirs) return S_OK;
  VARIANT_BOOL same = VARIANT_FALSE;
  if (HRESULT hr = tool_->Compare(theirs.get(), &same); FAILED(hr)) return hr;
  if (same != VARIANT_TRUE) return S_OK;
  return CompareToVersion(other, result);
}

// Marks the record as changed, so a store writes it; the text that reaches the row is then the one
// Sync takes from the clock, not this one.
HRESULT CCDBToolVersion::put_ToolLastMod(BSTR stamp) {
  if (!stamp) return fail(E_POINTER, "Output ToolLastMod is NULL", ICDBToolVersion::iid);
  if (HRESULT hr = assign(tool_last_mod_, stamp); FAILED(hr)) return hr;
  return object_changed();
}

HRESULT CCDBToolVersion::get_ChangeID(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output ChangeID is NULL", ICDBToolVersion::iid);
  return change_id_.copy_to(out);
}

HRESULT CCDBToolVersion::read_stamp() {
  for (auto [index, member] :
       {std::pair{idx_tool_last_mod_, &tool_last_mod_}, std::pair{idx_change_id_, &change_id_}}) {
    if (index < 0) continue;
    Variant value;
    if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) continue;
    // A date column gives a date, which is converted to text here. A value that does not convert
    // leaves the member as it was, as a null does.
    if (value.vt() != VT_BSTR && FAILED(value.change_type(VT_BSTR))) continue;
    *member = Bstr(orvane::com::bstr_view(value->bstrVal));
  }
  return S_OK;
}

HRESULT CCDBToolVersion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  // A record made by InitNewToolVersion never ran InitFromRow, so its column indices are looked up
  // at its first Sync.
  if (idx_clsid_ == -1)
    if (HRESULT hr = fields_->FindField(Bstr(u"CLSID"), &idx_clsid_); FAILED(hr)) return hr;
  if (idx_tool_last_mod_ == -1 || idx_change_id_ == -1)
    if (HRESULT hr = find_stamp_columns(); FAILED(hr)) return hr;
  if (to_row == VARIANT_TRUE) {
    if (!tool_) return E_POINTER;
    Variant tool;
    if (HRESULT hr = tool_->get_Value(tool.put()); FAILED(hr)) return hr;
    if (HRESULT hr = row_->put_Value(idx_clsid_, tool); FAILED(hr)) return hr;
    if (!environment_) return E_POINTER;
    ComPtr<IWorkspace> workspace;
    if (HRESULT hr = environment_->get_Workspace(workspace.put()); FAILED(hr)) return hr;
    Bstr now;
    if (HRESULT hr = stamp_now(workspace.get(), now); FAILED(hr)) return hr;
    if (HRESULT hr = write_text(row_.get(), idx_tool_last_mod_, now); FAILED(hr)) return hr;
    tool_last_mod_ = now;
    if (idx_change_id_ >= 0) {
      // Each write gets a new GUID, so two writes within the same clock reading still differ in
      // their change ID although their time texts are equal.
      GUID id{};
      if (HRESULT hr = CoCreateGuid(&id); FAILED(hr)) return hr;
      Bstr change(guid_text(id));
      if (HRESULT hr = write_text(row_.get(), idx_change_id_, change); FAILED(hr)) return hr;
      // Kept only after the column took it, so a failed write leaves the old change ID in memory.
      change_id_ = std::move(change);
    }
    return S_OK;
  }
  Variant tool;
  if (HRESULT hr = row_->get_Value(idx_clsid_, tool.put()); FAILED(hr)) return hr;
  if (tool_) tool_->put_Value(tool);  // a refusal keeps the old value
  return read_stamp();
}

}  // namespace drav::cdb
