// BSTRArray: an ordered list of strings; GetString hands out a copy that
// belongs to the caller. A null string stays null. Readers walk the list
// until GetString answers S_FALSE (with a null text) past its end.
#include <string>
#include <vector>

#include <orvane/com/factory.h>

#include <Ondrel/utils.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

using orvane::com::Bstr;

class CBSTRArray final
    : public orvane::com::ComObject<CBSTRArray, IBSTRArray, orvane::com::SupportErrorInfo<IBSTRArray>> {
 public:
  HRESULT AddString(BSTR bstrString) override {
    try {
      Bstr copy(bstrString ? Bstr(orvane::com::bstr_view(bstrString)) : Bstr());
      if (bstrString && copy.is_null()) return E_OUTOFMEMORY;
      strings_.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT get_Count(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(strings_.size());
    return S_OK;
  }
  HRESULT GetString(LONG lngIndex, BSTR* bstrString) override {
    if (!bstrString) return E_POINTER;
    *bstrString = nullptr;
    if (lngIndex < 0)
      return orvane::com::report_error(E_INVALIDARG, "The index " + std::to_string(lngIndex) + " is negative.",
                                       VIPROGID_BSTRArray_UTF8, IBSTRArray::iid);
    if (static_cast<std::size_t>(lngIndex) >= strings_.size()) return S_FALSE;
    return strings_[static_cast<std::size_t>(lngIndex)].copy_to(bstrString);
  }

 private:
  std::vector<Bstr> strings_;
};

}  // namespace

HRESULT CreateBSTRArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CBSTRArray>(outer, riid, ppv);
}

}  // namespace drav::helpers
