// Arrays of objects and of VARIANTs, and the list of texts that holds a
// parameter's dependencies.
#include <vector>

#include "objects.h"

namespace orvane::geoprocessing::detail {
namespace {

// Keeps its elements in ComPtr, so the array holds its own reference to an object until the
// element is removed, the list is cleared or the array is destroyed.
class Array final : public com::ComObject<Array, IArray> {
 public:
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT get_Element(LONG index, IUnknown** unk) override {
    if (!unk) return E_POINTER;
    *unk = nullptr;
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Array index out of range");
    return items_[index].copy_to(unk);
  }
  HRESULT Add(IUnknown* unk) override {
    // Null is not refused: it becomes an element and is counted.
    items_.emplace_back(unk);
    return S_OK;
  }
  HRESULT Insert(LONG index, IUnknown* unk) override {
    // Unlike the other checks this one admits an index equal to the count. With three elements, 3
    // appends and 4 is refused.
    if (index < 0 || index > static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Array index out of range");
    items_.insert(items_.begin() + index, ComPtr<IUnknown>(unk));
    return S_OK;
  }
  HRESULT Remove(LONG index) override {
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Array index out of range");
    // Later elements move down by one, so a caller that removes while counting upwards must not
    // advance after a removal.
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  HRESULT RemoveAll() override {
    items_.clear();
    return S_OK;
  }

 private:
  std::vector<ComPtr<IUnknown>> items_;
};

class VarArray final : public com::ComObject<VarArray, IVariantArray> {
 public:
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT get_Element(LONG index, VARIANT* value) override {
    if (!value) return E_POINTER;
    // VariantInit overwrites without freeing, so the caller must not pass a VARIANT that still
    // owns a string or an object. As it comes before the range check, a bad index leaves an empty
    // value.
    VariantInit(value);
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Array index out of range");
    return items_[index].copy_to(value);
  }
  HRESULT Add(VARIANT value) override {
    // The argument is a shallow copy whose string or object still belongs to the caller, so
    // VariantCopy makes one the array can own. If that fails, the list is unchanged.
    Variant copy;
    if (HRESULT hr = VariantCopy(copy.put(), &value); FAILED(hr)) return hr;
    items_.push_back(std::move(copy));
    return S_OK;
  }
  HRESULT RemoveAll() override {
    items_.clear();
    return S_OK;
  }

 private:
  std::vector<Variant> items_;
};

// The list can only grow, so an index handed out once keeps meaning the same text.
class StringList final : public com::ComObject<StringList, IGPStringList> {
 public:
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT get_Element(LONG index, BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "List index out of range");
    return items_[index].copy_to(text);
  }
  HRESULT Add(BSTR text) override {
    // The text is copied out of a view; the caller keeps ownership of its BSTR.
    items_.emplace_back(com::bstr_view(text));
    return S_OK;
  }

 private:
  std::vector<Bstr> items_;
};

}  // namespace

HRESULT create_array(IUnknown* outer, REFIID riid, void** ppv) {
  // Aggregation is refused before anything is created, and on that path ppv is not written.
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<Array>(riid, ppv);
}
HRESULT create_var_array(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<VarArray>(riid, ppv);
}
HRESULT create_string_list(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<StringList>(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
