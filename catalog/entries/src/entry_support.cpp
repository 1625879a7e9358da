// Name keys, the permission-path rule and the comparison of catalog IDs.
#include "drav/catalog/entry_support.h"

#include <vector>

#include <orvane/os/locale.h>

namespace drav::catalog {

using orvane::com::ComPtr;

// Builds the keys by which entry names are compared, finds the catalog environment, and decides
// how two places in the catalog tree relate. A name key joins the name with its parent's key, so
// equal names under different parents differ; the upper-case forms make the comparison ignore
// letter case. Places are compared either as path text, in grant_reaches, or level by level
// through their IDs, in compare_pcat_ids, which relies on same_uid.
std::u16string name_key(std::u16string_view name, std::u16string_view parent_key) {
  std::u16string key(name);
  if (!parent_key.empty()) {
    key += u'_';
    key += parent_key;
  }
  return key;
}

// Keys are mostly ASCII: those map alike in every case table (as the
// letter-case functions map them) and need no call per unit.
std::u16string upper_key(std::u16string_view key) {
  std::u16string out(key);
  for (char16_t& c : out) {
    // The first unit beyond ASCII sends the untouched key through the tables, and the part already
    // changed in out is thrown away.
    if (c >= 0x80) return orvane::os::to_upper(key);
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
  }
  return out;
}

std::u16string upper_name_key(std::u16string_view name, std::u16string_view parent_key) {
  std::u16string key;
  // Room for the name, the underscore and the parent key, so the appends need no second
  // allocation: a name of 3 and a parent key of 38 units take 42.
  key.reserve(name.size() + (parent_key.empty() ? 0 : parent_key.size() + 1));
  key += name;
  if (!parent_key.empty()) {
    key += u'_';
    key += parent_key;
  }
  // The same mapping as upper_key's: ASCII inline, the rest by the tables.
  orvane::os::upper_in_place(key.data(), key.size());
  return key;
}

HRESULT catalog_of(ICDBManager* manager, IProductEnvironment* environment, IPCatEnvironment*& catalog) {
  catalog = nullptr;
  ComPtr<IPCatManagerCatalog> own;
  ComPtr<IPCatEnvironment> found;
  // Only S_OK with a catalog settles it here. Any other answer, S_FALSE included, falls through to
  // the component look-up by name.
  if (manager && SUCCEEDED(manager->QueryInterface(IPCatManagerCatalog::iid, own.put_void())) && own &&
      own->GetCatalogEnvironment(environment, found.put()) == S_OK && found) {
    catalog = found.get();
    return S_OK;
  }
  // The environment is needed only from here on; a manager that knows its catalog may come with a
  // null one.
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(orvane::com::Bstr(u"PCatEnvironment"), component.put()); FAILED(hr))
    return hr;
  if (component && SUCCEEDED(component->QueryInterface(IPCatEnvironment::iid, found.put_void())) && found)
    catalog = found.get();
  // S_OK does not promise a catalog: it is still null when the component is absent or lacks the
  // interface, so callers test it too.
  return S_OK;
}

// Works both ways: a grant on S reaches S::C below it, and a grant on S::C::R reaches S above it,
// so the way down can be shown.
bool grant_reaches(std::u16string_view granted, std::u16string_view entry) {
  if (granted.empty() || entry.empty()) return false;
  const std::u16string_view shorter = granted.size() <= entry.size() ? granted : entry;
  const std::u16string_view longer = granted.size() <= entry.size() ? entry : granted;
  if (!longer.starts_with(shorter)) return false;
  // The rest must begin at a separator, or S would reach SS, whose rest after the common start is
  // just S.
  return longer.size() == shorter.size() || longer.substr(shorter.size()).starts_with(u"::");
}

HRESULT same_uid(IUID* a, IUID* b, bool& same) {
  same = false;
  // A missing ID equals nothing, not even another missing one, and is no error.
  if (!a || !b) return S_OK;
  VARIANT_BOOL equal = VARIANT_FALSE;
  if (HRESULT hr = a->Compare(b, &equal); FAILED(hr)) return hr;
  same = equal != VARIANT_FALSE;
  return S_OK;
}

HRESULT compare_pcat_ids(IPCatID* ours, IPCatID* theirs, pcatEntryCompare* result) {
  if (!ours || !theirs || !result) return E_POINTER;
  pcatEntryLevel our_level = pcatELOther, their_level = pcatELOther;
  if (HRESULT hr = ours->get_EntryLevel(&our_level); FAILED(hr)) return hr;
  if (HRESULT hr = theirs->get_EntryLevel(&their_level); FAILED(hr)) return hr;
  using Getter = HRESULT (IPCatID::*)(IUID**);
  static constexpr Getter levels[] = {&IPCatID::get_SolutionID, &IPCatID::get_ClassID,    &IPCatID::get_SeriesID,
                                      &IPCatID::get_ProductID,  &IPCatID::get_InstanceID, &IPCatID::get_AOIID};
  ComPtr<IUID> mine, other;
  if (HRESULT hr = (ours->*levels[0])(mine.put()); FAILED(hr)) return hr;
  if (HRESULT hr = (theirs->*levels[0])(other.put()); FAILED(hr)) return hr;
  bool same = false;
  if (HRESULT hr = same_uid(mine.get(), other.get(), same); FAILED(hr)) return hr;
  // Under different solutions *result keeps what the caller put there, so it has to be set before
  // the call.
  if (!mine || !same) return S_OK;
  *result = pcatECRelated;
  for (std::size_t level = 1; level < std::size(levels); ++level) {
    mine = nullptr;
    other = nullptr;
    if (HRESULT hr = (ours->*levels[level])(mine.put()); FAILED(hr)) return hr;
    if (HRESULT hr = (theirs->*levels[level])(other.put()); FAILED(hr)) return hr;
    // Ours ends at this level while all levels above agree: S1::C1 against S1::C1::R1 agrees on
    // the class and finds no series of ours, so ours is the ancestor.
    if (!mine) {
      *result = pcatECAncestor;
      return S_OK;
    }
    if (!other) {
      *result = pcatECDescendant;
      return S_OK;
    }
    if (HRESULT hr = same_uid(mine.get(), other.get(), same); FAILED(hr)) return hr;
    if (!same) {
      // The first difference decides. On equal levels the two are siblings, even if they part
      // further up; on unequal levels the related set above stands.
      if (our_level == their_level) *result = pcatECSibling;
      return S_OK;
    }
  }
  if (our_level == pcatELAOI && their_level == pcatELAOI) *result = pcatECSame;
  return S_OK;
}

}  // namespace drav::catalog
