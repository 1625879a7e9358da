// Name keys, the permission-path rule and the comparison of catalog IDs.
#include "drav/catalog/entry_support.h"

#include <vector>

#include <orvane/os/locale.h>

namespace drav::catalog {

using orvane::com::ComPtr;

std::u16string name_key(std::u16string_view name, std::u16string_view parent_key) {
  std::u16string key(name);
  if (!parent_key.empty()) {
    key += u'_';
    key += parent_key;
  }
  return key;
}

std::u16string upper_key(std::u16string_view key) { return orvane::os::to_upper(key); }

namespace {
std::vector<std::u16string_view> levels_of(std::u16string_view path) {
  std::vector<std::u16string_view> levels;
  for (;;) {
    const std::size_t at = path.find(u"::");
    levels.push_back(path.substr(0, at));
    if (at == std::u16string_view::npos) return levels;
    path.remove_prefix(at + 2);
  }
}
}  // namespace

bool permission_path_shows(std::u16string_view granted, std::u16string_view entry, int separators) {
  if (entry.empty()) return false;
  const auto theirs = levels_of(granted), ours = levels_of(entry);
  if (theirs.size() <= ours.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (theirs[i] != ours[i]) return false;
  return static_cast<int>(theirs.size()) - 1 >= separators;
}

HRESULT same_uid(IUID* a, IUID* b, bool& same) {
  same = false;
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
  if (!mine || !same) return S_OK;
  *result = pcatECRelated;
  for (std::size_t level = 1; level < std::size(levels); ++level) {
    mine = nullptr;
    other = nullptr;
    if (HRESULT hr = (ours->*levels[level])(mine.put()); FAILED(hr)) return hr;
    if (HRESULT hr = (theirs->*levels[level])(other.put()); FAILED(hr)) return hr;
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
      if (our_level == their_level) *result = pcatECSibling;
      return S_OK;
    }
  }
  if (our_level == pcatELAOI && their_level == pcatELAOI) *result = pcatECSame;
  return S_OK;
}

}  // namespace drav::catalog
