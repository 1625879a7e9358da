// ComponentCategoryEnumerator: the classes of a component category, from a
// process-wide cache of member lists, filled the first time any enumerator
// of the process sets a category and never refreshed. The fill asks for the
// classes that implement the one category and require none, so a class that
// declares a required category is left out. (DRAVCatEnum, in DRAVCatEnum.cpp,
// asks afresh on every reset and reports them all.)
//
// Threading: the cache is shared by the apartment's threads; a mutex keeps
// its map consistent. Lists are never changed once filled.
#include <Ondrel/framework.h>

#include "engine_classes.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <drav/core/guid_utils.h>
#include <orvane/com/factory.h>

namespace drav::engine {
namespace {

using orvane::com::ComPtr;

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The process-wide cache: category -> its classes, in the order listed.
std::mutex g_cache_mutex;
std::map<GUID, std::shared_ptr<const std::vector<CLSID>>, GuidLess>& cache() {
  static auto* map = new std::map<GUID, std::shared_ptr<const std::vector<CLSID>>, GuidLess>();
  return *map;
}

std::shared_ptr<const std::vector<CLSID>> members_of(const CATID& category) {
  std::lock_guard lock(g_cache_mutex);
  auto& map = cache();
  if (auto it = map.find(category); it != map.end()) return it->second;
  // A manager that cannot be had or cannot list leaves the entry empty;
  // it is not asked again in this process.
  auto list = std::make_shared<std::vector<CLSID>>();
  ComPtr<ICatInformation> info;
  ComPtr<IEnumGUID> classes;
  if (SUCCEEDED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                 ICatInformation::iid, info.put_void())) &&
      SUCCEEDED(info->EnumClassesOfCategories(1, &category, 0, nullptr, classes.put())) && classes) {
    classes->Reset();
    for (;;) {
      GUID batch[64];
      ULONG got = 0;
      HRESULT hr = classes->Next(64, batch, &got);
      if (FAILED(hr)) break;
      list->insert(list->end(), batch, batch + got);
      if (got < 64) break;
    }
  }
  map.emplace(category, list);
  return list;
}

class CComponentCategoryEnumerator final
    : public orvane::com::ComObject<CComponentCategoryEnumerator, IComponentCategoryEnum, IVBComponentCategoryEnum> {
 public:
  ONDREL_DECLARE_IComponentCategoryEnum

  // IVBComponentCategoryEnum: a text that does not parse selects the null
  // category, which no class implements.
  HRESULT SetCategory(BSTR category) override { return SetCategory(drav::core::StringToGuid(category)); }
  HRESULT Current(BSTR* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = drav::core::GUIDToBSTR(current_);
    return *clsid ? S_OK : E_OUTOFMEMORY;
  }

 private:
  GUID category_{};
  std::shared_ptr<const std::vector<CLSID>> members_;
  LONG position_ = -1;
  CLSID current_{};
};

// IComponentCategoryEnum
HRESULT CComponentCategoryEnumerator::SetCategory(GUID category) {
  category_ = category;
  members_ = members_of(category);
  position_ = -1;
  return S_OK;
}

HRESULT CComponentCategoryEnumerator::MoveNext(VARIANT_BOOL* moved) {
  if (!moved) return E_POINTER;
  const LONG count = members_ ? static_cast<LONG>(members_->size()) : 0;
  if (position_ + 1 >= count) {
    *moved = VARIANT_FALSE;
    return S_FALSE;
  }
  ++position_;
  current_ = (*members_)[static_cast<std::size_t>(position_)];
  *moved = VARIANT_TRUE;
  return S_OK;
}

HRESULT CComponentCategoryEnumerator::Reset() {
  position_ = -1;
  return S_OK;
}

HRESULT CComponentCategoryEnumerator::Current(GUID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = current_;  // the null GUID before the first move
  return S_OK;
}

}  // namespace

HRESULT CreateComponentCategoryEnumerator(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CComponentCategoryEnumerator>(outer, riid, ppv);
}

}  // namespace drav::engine
