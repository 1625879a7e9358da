// Name mappings of the workspace-document importer (see mapping.h).
#include "mapping.h"

namespace orvane::geodatabase::xml {

using orvane::com::Bstr;

HRESULT NameMappingEntry::get_Name(BSTR* name) { return Bstr(name_).copy_to(name); }

HRESULT NameMappingEntry::get_TargetName(BSTR* name) { return Bstr(target_).copy_to(name); }

HRESULT NameMappingEntry::put_TargetName(BSTR name) {
  target_ = orvane::com::bstr_view(name);
  return S_OK;
}

HRESULT NameMappingEntry::get_NameConflicts(VARIANT_BOOL* conflicts) {
  if (!conflicts) return E_POINTER;
  *conflicts = conflicts_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT NameMappingEntry::get_DatasetType(orvDatasetType* type) {
  if (!type) return E_POINTER;
  *type = type_;
  return S_OK;
}

HRESULT NameMappingList::Next(INameMapping** mapping) {
  if (!mapping) return E_POINTER;
  *mapping = nullptr;
  if (next_ >= entries_.size()) return S_FALSE;
  return entries_[next_++].copy_to(mapping);
}

HRESULT NameMappingList::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace orvane::geodatabase::xml
