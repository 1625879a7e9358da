// EnumDatasetName: an ordered list of dataset name objects, read as an
// IEnumDatasetName and filled through IEditEnumDatasetName. Next gives S_OK
// and the next name, or S_FALSE and null at the end.
#include <string>
#include <vector>

#include <orvane/com/factory.h>
#include <orvane/com/item_list.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <Ondrel/utils.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

using orvane::com::ComPtr;

constexpr const char* kSource = VIPROGID_EnumDatasetName_UTF8;

class CEnumDatasetName final
    : public orvane::com::ComObject<CEnumDatasetName, IEnumDatasetName, IEditEnumDatasetName,
                                    orvane::com::SupportErrorInfo<IEnumDatasetName, IEditEnumDatasetName>> {
 public:
  // Both interfaces: Reset and Next.
  HRESULT Reset() override {
    names_.reset();
    return S_OK;
  }
  HRESULT Next(IDatasetName** name) override { return names_.next(name); }

  HRESULT AddName(IDatasetName* name) override {
    if (!name)
      return orvane::com::report_error(E_POINTER, "The dataset name to add is null.", kSource,
                                       IEditEnumDatasetName::iid);
    return names_.add(ComPtr<IDatasetName>(name));
  }

  // All names of the other list, in its order; nothing is added when reading
  // it fails. The other list may be this one.
  HRESULT AddNames(IEnumDatasetName* names) override {
    if (!names)
      return orvane::com::report_error(E_POINTER, "The list of dataset names to add is null.", kSource,
                                       IEditEnumDatasetName::iid);
    try {
      std::vector<ComPtr<IDatasetName>> taken;
      HRESULT hr = names->Reset();
      if (FAILED(hr)) return hr;
      for (;;) {
        ComPtr<IDatasetName> name;
        hr = names->Next(name.put());
        if (FAILED(hr)) return hr;
        if (!name) break;
        taken.push_back(std::move(name));
      }
      names_.items().insert(names_.items().end(), taken.begin(), taken.end());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Clear() override {
    names_.clear();
    return S_OK;
  }

 private:
  orvane::com::ItemList<ComPtr<IDatasetName>> names_;
};

}  // namespace

HRESULT CreateEnumDatasetName(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CEnumDatasetName>(outer, riid, ppv);
}

}  // namespace drav::helpers
