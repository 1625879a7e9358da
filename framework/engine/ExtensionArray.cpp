// ExtensionArray: a list of host extensions that a client fills and hands to
// code that expects the host's extension manager. Only extensions that can
// tell their class (IPersist) are taken; entries are only appended.
#include <Ondrel/framework.h>

#include "engine_classes.h"

#include <vector>

#include <drav/core/guid_utils.h>
#include <orvane/com/factory.h>

namespace drav::engine {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

constexpr const char* kSource = "ExtensionArray";

HRESULT fail(HRESULT hr, const char* text, REFIID iid) { return orvane::com::report_error(hr, text, kSource, iid); }

class CExtensionArray final
    : public orvane::com::ComObject<CExtensionArray, IExtensionArray, IExtensionManager,
                                    orvane::com::SupportErrorInfo<IExtensionArray>> {
 public:
  ONDREL_DECLARE_IExtensionArray

  HRESULT get_ExtensionCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(extensions_.size());
    return S_OK;
  }

  HRESULT get_Extension(LONG index, IExtension** extension) override {
    if (!extension) return E_POINTER;
    *extension = nullptr;
    if (index < 0) return fail(E_INVALIDARG, "The index you've passed in is less than zero", IExtensionManager::iid);
    if (static_cast<std::size_t>(index) >= extensions_.size())
      return fail(E_INVALIDARG, "The index you've passed in is greater than or equal to the number of extensions",
                  IExtensionManager::iid);
    return extensions_[static_cast<std::size_t>(index)].copy_to(extension);
  }

  HRESULT get_ExtensionCLSID(LONG index, IUID** clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = nullptr;
    // Not an error code: the host's managers answer S_FALSE for a position
    // they do not have.
    if (index < 0 || static_cast<std::size_t>(index) >= extensions_.size()) {
      orvane::com::report_error(S_FALSE, "Invalid index.", kSource, IExtensionManager::iid);
      return S_FALSE;
    }
    CLSID id{};
    if (HRESULT hr = class_of(extensions_[static_cast<std::size_t>(index)].get(), id); FAILED(hr))
      return fail(hr, "Could not get Extension CLSID", IExtensionManager::iid);
    try {
      ComPtr<IUID> uid;
      drav::core::CreateUIDFromGUID(id, uid.put());
      *clsid = uid.detach();
      return S_OK;
    } catch (const orvane::com::ComError& e) {
      return fail(e.hr(), "Could not convert CLSID to IID", IExtensionManager::iid);
    } catch (const std::bad_alloc&) {
      return fail(E_OUTOFMEMORY, "Could not convert CLSID to IID", IExtensionManager::iid);
    }
  }

  // By name or CLSID text, without regard to case; the GUID text is tried
  // first. S_FALSE and a null result when nothing matches.
  HRESULT FindExtension(VARIANT name_or_id, IExtension** extension) override {
    if (!extension) return E_POINTER;
    *extension = nullptr;
    orvane::com::Variant text;
    if (HRESULT hr = VariantChangeType(text.put(), &name_or_id, 0, VT_BSTR); FAILED(hr)) return hr;
    BSTR wanted = text.get()->bstrVal;
    for (const ComPtr<IExtension>& e : extensions_) {
      Bstr name;
      (void)e->get_Name(name.put());
      CLSID id{};
      if (SUCCEEDED(class_of(e.get(), id))) {
        Bstr guid = Bstr::attach(drav::core::GUIDToBSTR(id));
        if (VarBstrCmp(guid.get(), wanted, 0, NORM_IGNORECASE) == VARCMP_EQ) return e.copy_to(extension);
      }
      if (VarBstrCmp(name.get(), wanted, 0, NORM_IGNORECASE) == VARCMP_EQ) return e.copy_to(extension);
    }
    return S_FALSE;
  }

 private:
  static HRESULT class_of(IExtension* extension, CLSID& id) {
    ComPtr<IPersist> persist;
    if (HRESULT hr = extension->QueryInterface(IPersist::iid, persist.put_void()); FAILED(hr)) return hr;
    return persist->GetClassID(&id);
  }

  std::vector<ComPtr<IExtension>> extensions_;
};

HRESULT CExtensionArray::AddExtension(IExtension* extension) {
  if (!extension) return fail(E_INVALIDARG, "The input extension is null", IExtensionArray::iid);
  ComPtr<IPersist> persist;
  if (FAILED(extension->QueryInterface(IPersist::iid, persist.put_void())) || !persist)
    return fail(E_INVALIDARG, "The input extension does not implement IPersist", IExtensionArray::iid);
  try {
    extensions_.emplace_back(extension);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

HRESULT CreateExtensionArray(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CExtensionArray>(outer, riid, ppv);
}

}  // namespace drav::engine
