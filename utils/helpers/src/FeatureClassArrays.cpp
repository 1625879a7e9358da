// FeatureClassArray and FeatureClassNameArray: ordered lists of feature
// classes and of feature-class name objects, in insertion order. Both hold
// references to the caller's objects, not copies.
#include <string>
#include <vector>

#include <orvane/com/error_origin.h>
#include <orvane/com/factory.h>
#include <orvane/com/item_list.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include <Ondrel/utils.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

using orvane::com::ComPtr;

template <typename Array, typename Element>
class CObjectArray
    : public orvane::com::ComObject<CObjectArray<Array, Element>, Array, orvane::com::SupportErrorInfo<Array>> {
 public:
  explicit CObjectArray(const char* source) : source_(source) {}

  HRESULT Add(Element* element) override {
    if (!element) return orvane::com::report_error(E_POINTER, "The element to add is null.", source_, Array::iid);
    return items_.add(ComPtr<Element>(element));
  }
  HRESULT Clear() override {
    items_.clear();
    return S_OK;
  }
  HRESULT get_Count(LONG* plCount) override { return items_.count(plCount); }
  HRESULT RemoveAt(LONG lIndex) override {
    if (!items_.in_range(lIndex)) return items_.out_of_range(lIndex, origin());
    items_.items().erase(items_.items().begin() + lIndex);
    return S_OK;
  }
  HRESULT GetAt(LONG lIndex, Element** element) override { return items_.at(lIndex, element, origin()); }

 private:
  orvane::com::ErrorOrigin origin() const { return {Array::iid, source_}; }
  const char* source_;
  orvane::com::ItemList<ComPtr<Element>> items_;
};

class CFeatureClassArray final : public CObjectArray<IFeatureClassArray, IFeatureClass> {
 public:
  CFeatureClassArray() : CObjectArray(VIPROGID_FeatureClassArray_UTF8) {}
};

class CFeatureClassNameArray final : public CObjectArray<IFeatureClassNameArray, IFeatureClassName> {
 public:
  CFeatureClassNameArray() : CObjectArray(VIPROGID_FeatureClassNameArray_UTF8) {}
};

}  // namespace

HRESULT CreateFeatureClassArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CFeatureClassArray>(outer, riid, ppv);
}

HRESULT CreateFeatureClassNameArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CFeatureClassNameArray>(outer, riid, ppv);
}

}  // namespace drav::helpers
