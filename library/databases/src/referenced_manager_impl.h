// The members of CReferencedRecordManager (see referenced_manager.h), for
// the sources of the managers built on it, each of which instantiates its
// own.
#pragma once

#include <map>

#include "drav/databases/referenced_manager.h"
#include "drav/databases/upgrade.h"
#include "manager_support.h"
#include "referenced.h"

namespace drav::databases {

template <typename T, typename I, const CLSID& Clsid>
HRESULT CReferencedRecordManager<T, I, Clsid>::Recount(IWorkspace* workspace, ITrackCancel*) {
  std::map<std::u16string, LONG> counts;
  if (HRESULT hr = detail::RecountTable(workspace, T::kTable.data(), T::pointing_columns(), T::kPointingColumn, counts);
      FAILED(hr))
    return hr;
  // Cached records take the new counts, so that a later commit of one of
  // them does not write its old count back over the recount.
  using Record = typename T::Record;
  using RecordInterface = typename T::RecordInterface;
  for (auto& [key, object] : this->core_.cached()) {
    auto it = counts.find(key);
    static_cast<Record*>(static_cast<RecordInterface*>(object.template as<RecordInterface>().get()))
        ->take_recounted(it == counts.end() ? 0 : it->second);
  }
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid>
HRESULT CReferencedRecordManager<T, I, Clsid>::Cleanup(ITrackCancel*, IBSTRArray** results) {
  T* self = static_cast<T*>(this);
  return detail::cleanup_unreferenced(
      self, this->core_, T::kTable, T::cleanup_text(), I::iid,
      [self](ComPtr<ICDBObjectCollection>& all) {
        ComPtr<typename T::CollectionInterface> typed;
        HRESULT hr = self->GetAll(typed.put());
        all = ComPtr<ICDBObjectCollection>(typed);
        return hr;
      },
      results);
}

template <typename T, typename I, const CLSID& Clsid>
HRESULT CReferencedRecordManager<T, I, Clsid>::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                                       UINT*, cdbVOCompare* result) {
  return CompareTable(T::upgrade_target(), registry, result);
}

template <typename T, typename I, const CLSID& Clsid>
HRESULT CReferencedRecordManager<T, I, Clsid>::LoadTable() {
  return detail::open_once(static_cast<T*>(this), this->core_);
}

}  // namespace drav::databases
