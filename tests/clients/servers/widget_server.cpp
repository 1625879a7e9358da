// A small in-process server written as a third party would, against the SDK:
// one class with ProgIDs "DravClient.Widget.1" and "DravClient.Widget".
#include <orvane/com/activation.h>
#include <orvane/com/factory.h>

#include "widget.h"

namespace {

class CClientWidget final : public orvane::com::ComObject<CClientWidget, IClientWidget> {
 public:
  HRESULT Greet(BSTR name, BSTR* greeting) override {
    if (!greeting) return E_POINTER;
    *greeting = nullptr;
    if (!name)
      return orvane::com::report_error(E_POINTER, "Input name is NULL", "DravClient.Widget", IClientWidget::iid);
    orvane::com::Bstr text(u"Hello, " + std::u16string(orvane::com::bstr_view(name)));
    *greeting = text.detach();
    return S_OK;
  }
};

const orvane::com::ClassEntry kClasses[] = {{CLSID_ClientWidget, orvane::com::creator<CClientWidget>}};
const orvane::com::ClassRegistration kRegistrations[] = {{
    .clsid = CLSID_ClientWidget,
    .description = "ClientWidget Class",
    .progid = "DravClient.Widget.1",
    .version_independent_progid = "DravClient.Widget",
    .threading_model = "Apartment",
}};

}  // namespace

// This library's own address: an exported name may resolve to another library's.
const char kHere = 0;

extern "C" DRAV_COM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return orvane::com::get_class_object(kClasses, rclsid, riid, ppv);
}
extern "C" DRAV_COM_API HRESULT DllCanUnloadNow() { return orvane::com::can_unload_now(); }
extern "C" DRAV_COM_API HRESULT DllRegisterServer() {
  return orvane::com::register_classes(kRegistrations, orvane::com::module_path_of(&kHere));
}
extern "C" DRAV_COM_API HRESULT DllUnregisterServer() { return orvane::com::unregister_classes(kRegistrations); }
