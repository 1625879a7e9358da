// VornApplicationProperties: the host application's properties (its
// extension manager, page layout and current map sheet, product, series and
// document names), kept in one store for the whole process, so that every
// instance, also one created later, sees what any instance set.
//
// The store is guarded by a lock: the class is apartment-threaded, but a
// process may hold instances in several apartments.
#include <mutex>

#include <orvane/carto/interfaces.h>
#include <orvane/com/factory.h>
#include <orvane/extensions/interfaces.h>

#include "drav/utils/UtilityHelpers.h"

namespace drav::helpers {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The slots in their order; destroyed in reverse order at unload.
struct Store {
  std::mutex lock;
  ComPtr<IExtensionManager> extension_manager;
  ComPtr<IPageLayout> page_layout;
  Bstr sheet, product, series, document;
};

Store& store() {
  static Store s;
  return s;
}

template <typename I>
HRESULT get_ref(ComPtr<I> Store::*slot, I** out) {
  if (!out) return E_POINTER;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  return (s.*slot).copy_to(out);
}

template <typename I>
HRESULT put_ref(ComPtr<I> Store::*slot, I* value) {
  Store& s = store();
  ComPtr<I> held(value), previous;
  {
    std::lock_guard<std::mutex> g(s.lock);
    previous = std::exchange(s.*slot, held);
  }
  return S_OK;  // `previous` is released outside the lock
}

HRESULT get_text(Bstr Store::*slot, BSTR* out) {
  if (!out) return E_POINTER;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  return (s.*slot).copy_to(out);
}

HRESULT put_text(Bstr Store::*slot, BSTR value) {
  Bstr copy = value ? Bstr::attach(SysAllocStringLen(value, SysStringLen(value))) : Bstr();
  if (value && copy.is_null()) return E_OUTOFMEMORY;
  Store& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.*slot = std::move(copy);
  return S_OK;
}

class CVornApplicationProperties final
    : public orvane::com::ComObject<CVornApplicationProperties, IVornApplicationProperties,
                                    orvane::com::SupportErrorInfo<IVornApplicationProperties>> {
 public:
  HRESULT get_ExtensionManager(IExtensionManager** pp) override { return get_ref(&Store::extension_manager, pp); }
  HRESULT put_ExtensionManager(IExtensionManager* p) override { return put_ref(&Store::extension_manager, p); }
  HRESULT get_PageLayout(IPageLayout** pp) override { return get_ref(&Store::page_layout, pp); }
  HRESULT put_PageLayout(IPageLayout* p) override { return put_ref(&Store::page_layout, p); }
  HRESULT get_CurrentMapSheetName(BSTR* p) override { return get_text(&Store::sheet, p); }
  HRESULT put_CurrentMapSheetName(BSTR b) override { return put_text(&Store::sheet, b); }
  HRESULT get_CurrentMapProductName(BSTR* p) override { return get_text(&Store::product, p); }
  HRESULT put_CurrentMapProductName(BSTR b) override { return put_text(&Store::product, b); }
  HRESULT get_CurrentMapSeriesName(BSTR* p) override { return get_text(&Store::series, p); }
  HRESULT put_CurrentMapSeriesName(BSTR b) override { return put_text(&Store::series, b); }
  HRESULT get_CurrentMapDocumentName(BSTR* p) override { return get_text(&Store::document, p); }
  HRESULT put_CurrentMapDocumentName(BSTR b) override { return put_text(&Store::document, b); }

  // The map the stored page layout works on; null with S_OK without one.
  HRESULT get_FocusMap(IMap** ppMap) override {
    if (!ppMap) return E_POINTER;
    *ppMap = nullptr;
    ComPtr<IPageLayout> layout;
    get_ref(&Store::page_layout, layout.put());
    auto view = layout.as<IActiveView>();
    return view ? view->get_FocusMap(ppMap) : S_OK;
  }
  // What the focus map shows; null with S_OK without one.
  HRESULT get_FocusMapVisibleBounds(IEnvelope** ppEnvelope) override {
    if (!ppEnvelope) return E_POINTER;
    *ppEnvelope = nullptr;
    ComPtr<IMap> map;
    HRESULT hr = get_FocusMap(map.put());
    if (FAILED(hr)) return hr;
    auto view = map.as<IActiveView>();
    return view ? view->get_Extent(ppEnvelope) : S_OK;
  }

 private:
  ~CVornApplicationProperties() override = default;
};

}  // namespace

HRESULT CreateVornApplicationProperties(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return orvane::com::create_object<CVornApplicationProperties>(riid, ppv);
}

}  // namespace drav::helpers
