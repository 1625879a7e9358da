// DRAVCatEnum: the classes of a component category, asked of the
// component-categories manager afresh on every reset; every class that
// implements the category is reported, whatever it requires.
// (ComponentCategoryEnumerator, in ComponentCategoryEnumerator.cpp, lists
// them from a cache filled once per process.)
#include <Ondrel/framework.h>

#include "engine_classes.h"

#include <drav/core/guid_utils.h>
#include <orvane/com/factory.h>

namespace drav::engine {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

class CDRAVCatEnum final
    : public orvane::com::ComObject<CDRAVCatEnum, IDRAVCatEnum, orvane::com::SupportErrorInfo<IDRAVCatEnum>> {
 public:
  ONDREL_DECLARE_IDRAVCatEnum

 private:
  Bstr category_;
  ComPtr<IEnumGUID> classes_;
};

HRESULT CDRAVCatEnum::Next(BSTR* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = SysAllocString(u"");
  if (!*clsid) return E_OUTOFMEMORY;
  if (category_.empty() || !classes_) return S_FALSE;
  GUID next{};
  ULONG got = 0;
  HRESULT hr = classes_->Next(1, &next, &got);
  if (hr != S_OK || got != 1) return FAILED(hr) ? hr : S_FALSE;
  BSTR text = drav::core::GUIDToBSTR(next);
  if (!text) return E_OUTOFMEMORY;
  SysFreeString(*clsid);
  *clsid = text;
  return S_OK;
}

HRESULT CDRAVCatEnum::Reset() {
  ComPtr<ICatInformation> info;
  if (HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    ICatInformation::iid, info.put_void());
      FAILED(hr))
    return hr;
  GUID category{};
  if (category_.empty() || FAILED(CLSIDFromString(category_.get(), &category))) {
    category_ = Bstr(u"");
    return S_FALSE;
  }
  classes_ = nullptr;
  // Required categories: any.
  return info->EnumClassesOfCategories(1, &category, static_cast<ULONG>(-1), nullptr, classes_.put());
}

HRESULT CDRAVCatEnum::get_CategoryGUID(BSTR* category) {
  if (!category) return E_POINTER;
  *category = category_.is_null() ? SysAllocString(u"") : category_.copy();
  return *category ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDRAVCatEnum::put_CategoryGUID(BSTR category) {
  category_ = Bstr(orvane::com::bstr_view(category));
  return Reset();
}

}  // namespace

HRESULT CreateDRAVCatEnum(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CDRAVCatEnum>(outer, riid, ppv);
}

}  // namespace drav::engine
