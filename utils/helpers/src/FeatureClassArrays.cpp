// FeatureClassArray and FeatureClassNameArray: ordered lists of feature
// classes and of feature-class name objects, in insertion order. Both hold
// references to the caller's objects, not copies.
#include <string>
#include <vector>

#include <orvane/com/factory.h>
#include <orvane/geodatabase/dataset_extras.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::utils {
namespace {

using orvane::com::ComPtr;

template <typename Array, typename Element>
class CObjectArray
    : public orvane::com::ComObject<CObjectArray<Array, Element>, Array, orvane::com::SupportErrorInfo<Array>> {
 public:
  explicit CObjectArray(const char* source) : source_(source) {}

  HRESULT Add(Element* element) override {
    if (!element) return orvane::com::report_error(E_POINTER, "The element to add is null.", source_, Array::iid);
    try {
      items_.emplace_back(element);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT Clear() override {
    items_.clear();
    return S_OK;
  }
  HRESULT get_Count(LONG* plCount) override {
    if (!plCount) return E_POINTER;
    *plCount = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT RemoveAt(LONG lIndex) override {
    if (!in_range(lIndex)) return out_of_range(lIndex);
    items_.erase(items_.begin() + lIndex);
    return S_OK;
  }
  HRESULT GetAt(LONG lIndex, Element** element) override {
    if (!element) return E_POINTER;
    *element = nullptr;
    if (!in_range(lIndex)) return out_of_range(lIndex);
    return items_[static_cast<std::size_t>(lIndex)].copy_to(element);
  }

 private:
  bool in_range(LONG i) const { return i >= 0 && static_cast<std::size_t>(i) < items_.size(); }
  HRESULT out_of_range(LONG i) const {
    return orvane::com::report_error(E_INVALIDARG,
                                     "The index " + std::to_string(i) + " is out of range (the array holds " +
                                         std::to_string(items_.size()) + " elements).",
                                     source_, Array::iid);
  }
  const char* source_;
  std::vector<ComPtr<Element>> items_;
};

class CFeatureClassArray final : public CObjectArray<IFeatureClassArray, IFeatureClass> {
 public:
  CFeatureClassArray() : CObjectArray("OndrelCOM.FeatureClassArray") {}
};

class CFeatureClassNameArray final : public CObjectArray<IFeatureClassNameArray, IFeatureClassName> {
 public:
  CFeatureClassNameArray() : CObjectArray("OndrelCOM.FeatureClassNameArray") {}
};

}  // namespace

HRESULT CreateFeatureClassArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CFeatureClassArray>(outer, riid, ppv);
}

HRESULT CreateFeatureClassNameArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CFeatureClassNameArray>(outer, riid, ppv);
}

}  // namespace drav::utils
