// A small in-process server for the activation tests: one class, ITestWidget,
// registered from a one-entry table.
#include <atomic>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "test_widget.h"

namespace {

// Counts the widgets of this loaded copy of the library. A second copy would start its own count
// at 0, which is how a test can tell one copy from two.
std::atomic<LONG> g_live{0};

class CTestWidget final : public orvane::com::ComObject<CTestWidget, ITestWidget> {
 public:
  CTestWidget() { ++g_live; }
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT LiveCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = g_live.load();
    return S_OK;
  }

 private:
  // Private, so callers cannot delete a widget directly, and virtual through the base, so a delete
  // made there still reaches this decrement.
  ~CTestWidget() override { --g_live; }
};

// DllGetClassObject looks classes up here, while kRegistrations below drives both registering and
// unregistering. The two tables must name the same CLSID, or a registered class could not be
// created.
const orvane::com::ClassEntry kClasses[] = {{CLSID_TestWidget, orvane::com::creator<CTestWidget>}};
const CATID kCategories[] = {CATID_TestWidgets};
const orvane::com::ClassRegistration kRegistrations[] = {{
    .clsid = CLSID_TestWidget,
    .description = "TestWidget Class",
    .progid = "DravTest.Widget.1",
    .version_independent_progid = "DravTest.Widget",
    .threading_model = "Apartment",
    .implemented_categories = kCategories,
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
