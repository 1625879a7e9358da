// The catalog identity: its getters, its filling and its path.
#include "drav/catalog/PCatID.h"

#include <drav/cdb/support.h>

namespace drav::catalog {

using drav::cdb::report;
using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {
// Holds the place of an entry in the catalog tree as six pairs of ID and name, from the solution
// down to the AOI, plus the level the entry stands on. An ID is filled from its parent: InitChild
// copies the parent's pairs with CopyFrom, goes one level down and writes the child's own pair
// there. InitFromEntry reads ID and name from an entry first and then takes the same way. The two
// create functions at the end wrap these in a new object.
HRESULT fail(HRESULT hr, std::string_view text) { return report(hr, text, CPCatID::kProgID, IPCatID::iid); }
}  // namespace

// The level here is an index into pairs_, 0 for the solution to 5 for the AOI, one less than the
// pcatEntryLevel of the same level. It is not range-checked, so callers pass fixed indexes, as the
// getters below do.
HRESULT CPCatID::id_of(int level, IUID** out) {
  if (!out) return fail(E_POINTER, "Output IUID is NULL");
  return pairs_[static_cast<std::size_t>(level)].id.copy_to(out);
}

HRESULT CPCatID::name_of(int level, BSTR* out) {
  if (!out) return fail(E_POINTER, "Output String is NULL");
  return pairs_[static_cast<std::size_t>(level)].name.copy_to(out);
}

HRESULT CPCatID::get_SolutionID(IUID** out) { return id_of(0, out); }
HRESULT CPCatID::get_ClassID(IUID** out) { return id_of(1, out); }
HRESULT CPCatID::get_SeriesID(IUID** out) { return id_of(2, out); }
HRESULT CPCatID::get_ProductID(IUID** out) { return id_of(3, out); }
HRESULT CPCatID::get_InstanceID(IUID** out) { return id_of(4, out); }
HRESULT CPCatID::get_AOIID(IUID** out) { return id_of(5, out); }
HRESULT CPCatID::get_SolutionName(BSTR* out) { return name_of(0, out); }
HRESULT CPCatID::get_ClassName(BSTR* out) { return name_of(1, out); }
HRESULT CPCatID::get_SeriesName(BSTR* out) { return name_of(2, out); }
HRESULT CPCatID::get_ProductName(BSTR* out) { return name_of(3, out); }
HRESULT CPCatID::get_InstanceName(BSTR* out) { return name_of(4, out); }
HRESULT CPCatID::get_AOIName(BSTR* out) { return name_of(5, out); }

HRESULT CPCatID::get_EntryLevel(pcatEntryLevel* out) {
  if (!out) return fail(E_POINTER, "Input Pointer is NULL");
  *out = level_;
  return S_OK;
}

// The names from the solution down to the first empty one below it; the
// level is not consulted.
HRESULT CPCatID::get_Path(BSTR* out) {
  if (!out) return fail(E_POINTER, "Output String is NULL");
  std::u16string path(pairs_[0].name.view());
  for (std::size_t level = 1; level < pairs_.size(); ++level) {
    // A gap ends the path even if deeper names are set: S, C, empty, P gives S::C.
    if (pairs_[level].name.is_null() || pairs_[level].name.empty()) break;
    path += u"::";
    path += pairs_[level].name.view();
  }
  return Bstr(path).copy_to(out);
}

HRESULT CPCatID::InitChild(BSTR name, IUID* child, IPCatID* parent) {
  if (!name) return fail(E_POINTER, "Input Name is NULL");
  if (!child) return fail(E_POINTER, "Input Child ID is NULL");
  if (!parent) {
    level_ = pcatELSolution;
    pairs_[0] = {ComPtr<IUID>(child), Bstr(orvane::com::bstr_view(name))};
    return S_OK;
  }
  // The parent's pairs and level come first, since the level decides where the child goes; the
  // copy also overwrites what this object held.
  if (HRESULT hr = CopyFrom(parent); FAILED(hr)) return hr;
  const int level = level_;
  if (level == pcatELAOI)
    return fail(E_INVALIDARG,
                "Cannot create child PCatID from the input PCatID because it is of EntryLevel AOI.");
  // Only a foreign ID reports a level outside 0..5; the level still rises.
  level_ = static_cast<pcatEntryLevel>(level + 1);
  // The parent's level is the child's index, as levels count from 1 and pairs from 0: below a
  // solution (1) the child fills pairs_[1], the class, and level_ becomes 2. The test keeps the
  // index within 1 to 5; with any other level no pair is written.
  if (level >= pcatELSolution && level < pcatELAOI)
    pairs_[static_cast<std::size_t>(level)] = {ComPtr<IUID>(child), Bstr(orvane::com::bstr_view(name))};
  return S_OK;
}

HRESULT CPCatID::InitFromEntry(IPCatEntry* entry, IPCatID* parent) {
  if (!entry) return fail(E_POINTER, "Input PCat Entry is NULL");
  ComPtr<IUID> id;
  if (HRESULT hr = entry->get_ID(id.put()); FAILED(hr)) return hr;
  Bstr name;
  if (HRESULT hr = entry->get_Name(name.put()); FAILED(hr)) return hr;
  // The ID and name read above stay owned by the locals during this call; a null parent makes the
  // entry a solution.
  return InitChild(name.get(), id.get(), parent);
}

HRESULT CPCatID::CopyFrom(IPCatID* source) {
  if (!source) return fail(E_POINTER, "Input PCatID is NULL");
  if (HRESULT hr = source->get_EntryLevel(&level_); FAILED(hr)) return hr;
  using IdGetter = HRESULT (IPCatID::*)(IUID**);
  using NameGetter = HRESULT (IPCatID::*)(BSTR*);
  // The order must match that of pairs_, because the loop uses one index for both. Reading through
  // the interface lets the source be another implementation of IPCatID.
  static constexpr std::pair<IdGetter, NameGetter> getters[] = {
      {&IPCatID::get_SolutionID, &IPCatID::get_SolutionName}, {&IPCatID::get_ClassID, &IPCatID::get_ClassName},
      {&IPCatID::get_SeriesID, &IPCatID::get_SeriesName},     {&IPCatID::get_ProductID, &IPCatID::get_ProductName},
      {&IPCatID::get_InstanceID, &IPCatID::get_InstanceName}, {&IPCatID::get_AOIID, &IPCatID::get_AOIName}};
  for (std::size_t level = 0; level < pairs_.size(); ++level) {
    // Cleared first, so that a getter which succeeds without writing leaves an empty pair and not
    // the value from before.
    pairs_[level].id = nullptr;
    if (HRESULT hr = (source->*getters[level].first)(pairs_[level].id.put()); FAILED(hr)) return hr;
    pairs_[level].name = Bstr();
    if (HRESULT hr = (source->*getters[level].second)(pairs_[level].name.put()); FAILED(hr)) return hr;
  }
  return S_OK;
}

namespace {
template <typename Fill>
HRESULT create_with(IPCatID** out, Fill&& fill) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The object is filled before it is handed out: if the fill fails, the half-written ID is
  // released here and the caller's pointer stays null.
  ComPtr<CPCatID> id = orvane::com::make_object<CPCatID>();
  if (!id) return E_OUTOFMEMORY;
  if (HRESULT hr = fill(*id); FAILED(hr)) return hr;
  *out = id.detach();
  return S_OK;
}
}  // namespace

HRESULT create_child_pcat_id_from_entry(IPCatEntry* entry, IPCatID* parent, IPCatID** out) {
  return create_with(out, [&](CPCatID& id) { return id.InitFromEntry(entry, parent); });
}

HRESULT create_child_pcat_id(BSTR name, IUID* child, IPCatID* parent, IPCatID** out) {
  return create_with(out, [&](CPCatID& id) { return id.InitChild(name, child, parent); });
}

}  // namespace drav::catalog
