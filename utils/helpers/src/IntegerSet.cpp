// IntegerSet: an ordered list of numbers that keeps duplicates and sorts in
// place from lowest to highest.
#include <algorithm>
#include <string>
#include <vector>

#include <orvane/com/factory.h>

#include <Ondrel/utils.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

class CIntegerSet final
    : public orvane::com::ComObject<CIntegerSet, IIntegerSet, orvane::com::SupportErrorInfo<IIntegerSet>> {
 public:
  HRESULT Add(LONG lValue) override {
    try {
      values_.push_back(lValue);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT RemoveAt(LONG lIndex) override {
    if (!in_range(lIndex)) return out_of_range(lIndex);
    values_.erase(values_.begin() + lIndex);
    return S_OK;
  }
  HRESULT Clear() override {
    values_.clear();
    return S_OK;
  }
  HRESULT GetAt(LONG lIndex, LONG* plValue) override {
    if (!plValue) return E_POINTER;
    if (!in_range(lIndex)) return out_of_range(lIndex);
    *plValue = values_[static_cast<std::size_t>(lIndex)];
    return S_OK;
  }
  HRESULT get_Count(LONG* plCount) override {
    if (!plCount) return E_POINTER;
    *plCount = static_cast<LONG>(values_.size());
    return S_OK;
  }
  HRESULT Sort() override {
    std::sort(values_.begin(), values_.end());
    return S_OK;
  }

 private:
  bool in_range(LONG i) const { return i >= 0 && static_cast<std::size_t>(i) < values_.size(); }
  HRESULT out_of_range(LONG i) const {
    return orvane::com::report_error(E_INVALIDARG,
                                     "The index " + std::to_string(i) + " is out of range (the set holds " +
                                         std::to_string(values_.size()) + " numbers).",
                                     VIPROGID_IntegerSet_UTF8, IIntegerSet::iid);
  }
  std::vector<LONG> values_;
};

}  // namespace

HRESULT CreateIntegerSet(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CIntegerSet>(outer, riid, ppv);
}

}  // namespace drav::helpers
