// ElementArray: an ordered list of graphic elements, found by position or
// by name.
#include <string>
#include <vector>

#include <orvane/carto/interfaces.h>
#include <orvane/com/factory.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Keeps counted references to graphic elements in the order they were added and finds them by
// position or name. Reading past the range or asking for an unknown name gives S_FALSE and null,
// which SUCCEEDED accepts, so callers must look at the pointer as well. Remove reports a bad
// position as an error instead.
class CElementArray final
    : public orvane::com::ComObject<CElementArray, IElementArray, orvane::com::SupportErrorInfo<IElementArray>> {
 public:
  HRESULT Add(IElement* pElement) override {
    if (!pElement)
      return orvane::com::report_error(E_POINTER, "The element to add is null", PROGID_ElementArray_UTF8,
                                       IElementArray::iid);
    // An exception must not leave a COM method. If the vector cannot grow, it stays as it was.
    try {
      elements_.emplace_back(pElement);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT get_Element(LONG lIndex, IElement** ppElement) override {
    if (!ppElement) return E_POINTER;
    *ppElement = nullptr;
    // With three elements, positions 0 to 2 are answered, while -1 and 3 give S_FALSE.
    if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= elements_.size()) return S_FALSE;
    return elements_[static_cast<std::size_t>(lIndex)].copy_to(ppElement);
  }
  HRESULT get_ElementByName(BSTR bstrName, IElement** ppElement) override {
    if (!ppElement) return E_POINTER;
    *ppElement = nullptr;
    const std::u16string_view wanted = orvane::com::bstr_view(bstrName);
    // Names are read from the elements at each search, so a rename needs no update here. Elements
    // without IElementProperties or a readable name are passed over, and the first of several
    // equal names wins.
    for (const ComPtr<IElement>& e : elements_) {
      auto properties = e.as<IElementProperties>();
      Bstr name;
      if (properties && SUCCEEDED(properties->get_Name(name.put())) && name.view() == wanted)
        return e.copy_to(ppElement);
    }
    return S_FALSE;
  }
  HRESULT Clear() override {
    elements_.clear();
    return S_OK;
  }
  HRESULT get_Count(LONG* plCount) override {
    if (!plCount) return E_POINTER;
    *plCount = static_cast<LONG>(elements_.size());
    return S_OK;
  }
  HRESULT Remove(LONG lIndex) override {
    if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= elements_.size())
      return orvane::com::report_error(E_INVALIDARG,
                                       "The index " + std::to_string(lIndex) + " is out of range (the array holds " +
                                           std::to_string(elements_.size()) + " elements).",
                                       PROGID_ElementArray_UTF8, IElementArray::iid);
    // Later elements move down by one: removing 1 from A, B, C puts C at 1. A caller removing
    // several positions should start with the highest.
    elements_.erase(elements_.begin() + lIndex);
    return S_OK;
  }

 private:
  ~CElementArray() override = default;
  std::vector<ComPtr<IElement>> elements_;
};

}  // namespace

HRESULT CreateElementArray(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return orvane::com::create_object<CElementArray>(riid, ppv);
}

}  // namespace drav::helpers
