// Name mappings of the workspace-document importer (see mapping.h).
#include "mapping.h"

#include "raise.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geodatabase::xml {

using orvane::com::Bstr;
using orvane::com::ComError;
using orvane::com::ComPtr;

HRESULT NameMappingEntry::get_Name(BSTR* name) { return Bstr(name_).copy_to(name); }

HRESULT NameMappingEntry::get_TargetName(BSTR* name) { return Bstr(target_).copy_to(name); }

// Takes any text without a check; the importer tests the names when it reads the mapping.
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

HRESULT NameMappingEntry::get_SourceName(IName** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // Entries made without a source, as the importer's are, answer S_FALSE with a null name, which
  // is no failure.
  if (!source_) return S_FALSE;
  return source_.copy_to(name);
}

HRESULT NameMappingList::Next(INameMapping** mapping) {
  if (!mapping) return E_POINTER;
  *mapping = nullptr;
  // The end is told by S_FALSE and a null entry, and stays so until Reset().
  if (next_ >= entries_.size()) return S_FALSE;
  return entries_[next_++].copy_to(mapping);
}

HRESULT NameMappingList::Reset() {
  next_ = 0;
  return S_OK;
}

void read_name_mapping(IEnumNameMapping* mapping,
                       const std::function<void(INameMapping& entry, std::string name, std::string target)>& each) {
  // The caller may have walked the enumeration already, so it is rewound first.
  call(mapping->Reset(), "reading the name mapping");
  for (;;) {
    ComPtr<INameMapping> entry;
    const HRESULT hr = mapping->Next(entry.put());
    call(hr, "reading the name mapping");
    // S_FALSE passes call() as a success code and ends the loop here, as does a null entry.
    if (hr != S_OK || !entry) break;
    Bstr name, target;
    call(entry->get_Name(name.put()), "reading the name mapping");
    call(entry->get_TargetName(target.put()), "reading the name mapping");
    each(*entry, name.utf8(), target.utf8());
  }
  // The result is ignored because all entries have been read by now. When a call or `each` throws,
  // this line is not reached.
  mapping->Reset();
}

bool name_taken(IWorkspace* ws, std::string_view name) {
  ComPtr<IWorkspace> w(ws);
  // IWorkspace2 can answer for datasets of any type. Without it, a name counts as taken when a
  // table opens under it, and a failed open counts as free.
  if (auto w2 = w.as<IWorkspace2>()) {
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (HRESULT hr = w2->get_NameExists(orvDatasetTypeAny, Bstr(name), &exists); FAILED(hr)) {
      const std::string d = orvane::com::to_utf8(orvane::com::current_error_description());
      throw ComError(hr, "looking for '" + std::string(name) + "'" + (d.empty() ? "" : ": " + d));
    }
    return exists != VARIANT_FALSE;
  }
  auto fw = w.as<IFeatureWorkspace>();
  if (!fw) throw ComError(E_NOINTERFACE, "the workspace holds no tables");
  ComPtr<ITable> t;
  return SUCCEEDED(fw->OpenTable(Bstr(name), t.put())) && t;
}

std::string free_name(const std::string& name, const std::function<bool(std::string_view)>& taken, bool& conflict) {
  conflict = taken(name);
  if (!conflict) return name;
  // Ends only when `taken` says no. With Roads and Roads_1 taken, k = 1 is refused and k = 2 gives
  // Roads_2.
  for (int k = 1;; ++k) {
    std::string candidate = name + "_" + std::to_string(k);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace orvane::geodatabase::xml
