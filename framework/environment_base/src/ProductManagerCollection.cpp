// ProductManagerCollection: the ordered list of managers that a domain
// environment owns, found by component ID or name without regard to case.
// Entries are only appended (duplicates allowed) and are released with the
// collection.
#include <Ondrel/framework.h>

#include "drav/environment_base/manager_collection.h"

#include <vector>

#include <orvane/com/factory.h>

namespace drav::environments {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

constexpr const char* kSource = PROGID_ProductManagerCollection_UTF8;

HRESULT fail(HRESULT hr, const char* text) {
  return orvane::com::report_error(hr, text, kSource, IProductManagerCollection::iid);
}

class CProductManagerCollection final
    : public orvane::com::ComObject<CProductManagerCollection, IProductManagerCollection,
                                    orvane::com::SupportErrorInfo<IProductManagerCollection>> {
 public:
  ONDREL_DECLARE_IProductManagerCollection

 private:
  HRESULT find(BSTR text, ICDBManager** manager, HRESULT (IComponent::*read)(BSTR*)) {
    if (!manager) return fail(E_POINTER, "Output ICDBManager is NULL");
    *manager = nullptr;
    for (const ComPtr<ICDBManager>& m : managers_) {
      Bstr value;
      if (HRESULT hr = ((*m).*read)(value.put()); FAILED(hr)) return hr;
      // A null text counts as empty.
      if (VarBstrCmp(value.get(), text, 0, NORM_IGNORECASE) == VARCMP_EQ) return m.copy_to(manager);
    }
    return S_FALSE;
  }

  std::vector<ComPtr<ICDBManager>> managers_;
};

HRESULT CProductManagerCollection::Item(LONG index, ICDBManager** manager) {
  if (!manager) return fail(E_POINTER, "Output ICDBManager is NULL");
  *manager = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= managers_.size())
    return fail(E_INVALIDARG, "Input index out of bounds");
  return managers_[static_cast<std::size_t>(index)].copy_to(manager);
}

HRESULT CProductManagerCollection::get_Count(LONG* count) {
  if (!count) return fail(E_POINTER, "Output long is NULL");
  *count = static_cast<LONG>(managers_.size());
  return S_OK;
}

HRESULT CProductManagerCollection::Add(ICDBManager* manager) {
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL");
  try {
    managers_.emplace_back(manager);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The other collection's count is read once, before the first append, so
// the collection itself can be passed; the first failure ends the walk
// and what was appended stays.
HRESULT CProductManagerCollection::AddCollection(IProductManagerCollection* other) {
  if (!other) return fail(E_POINTER, "Input IProductManagerCollection is NULL");
  LONG count = -1;
  (void)other->get_Count(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICDBManager> manager;
    if (HRESULT hr = other->Item(i, manager.put()); FAILED(hr)) return hr;
    if (HRESULT hr = Add(manager.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CProductManagerCollection::FindManagerByCLSID(BSTR clsid, ICDBManager** manager) {
  return find(clsid, manager, &ICDBManager::get_ID);
}

HRESULT CProductManagerCollection::FindManagerByName(BSTR name, ICDBManager** manager) {
  return find(name, manager, &ICDBManager::get_Name);
}

}  // namespace

HRESULT CreateProductManagerCollection(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CProductManagerCollection>(outer, riid, ppv);
}

HRESULT find_manager_component(IProductManagerCollection* managers, BSTR key, bool by_id, IComponent** component) {
  if (!component) return E_POINTER;
  *component = nullptr;
  if (!managers) return S_OK;
  ComPtr<ICDBManager> manager;
  HRESULT hr =
      by_id ? managers->FindManagerByCLSID(key, manager.put()) : managers->FindManagerByName(key, manager.put());
  if (FAILED(hr)) return hr;
  SetErrorInfo(0, nullptr);
  *component = manager.detach();
  return S_OK;
}

}  // namespace drav::environments
