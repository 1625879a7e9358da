// libOndrelOLB.so: carries the type library Ondrel (its type-information
// table is compiled into this library and served through the exported
// DravTypeLibTable) and registers it together with its application
// identifier. It implements no class and loads nothing.
//
// Exports: DllCanUnloadNow, DllGetClassObject, DllRegisterServer,
// DllUnregisterServer and the table function DravTypeLibTable.
#include <string>

#include <Ondrel.h>
#include <orvane/com/activation.h>
#include <orvane/com/factory.h>
#include <orvane/com/guid.h>
#include <orvane/com/threadlocale.h>
#include <orvane/com/typeinfo.h>

#include "registrar.h"

namespace {

// The application identifier that the registry script registers.
constexpr GUID kAppId = make_guid("693EE330-999B-430C-8F1B-D1FD974753FE");

// The application-identifier script; %APPID% and %MODULE% are supplied by
// the registration below.
constexpr std::string_view kAppIdScript =
    "HKCR\n"
    "{\n"
    "\tNoRemove AppID\n"
    "\t{\n"
    "\t\t'%APPID%' = s 'OndrelOLB'\n"
    "\t\t'OndrelOLB.DLL'\n"
    "\t\t{\n"
    "\t\t\tval AppID = s '%APPID%'\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// This library's path, from an address that only it has: an exported name
// such as DllRegisterServer may resolve to another library's (every platform
// library that serves classes exports one).
const char kHere = 0;
std::string module_path() { return orvane::com::module_path_of(&kHere); }

HRESULT run_script(bool registering) {
  const std::map<std::string, std::string> replacements{
      {"APPID", orvane::com::guid_to_string(kAppId)},
      {"MODULE", module_path()},
  };
  return ondrel::olb::run_registry_script(kAppIdScript, registering, replacements);
}

// Registration runs under the system default locale; the caller's locale
// comes back on every path out.
class SystemLocale {
 public:
  SystemLocale() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
  ~SystemLocale() { SetThreadLocale(saved_); }
  SystemLocale(const SystemLocale&) = delete;
  SystemLocale& operator=(const SystemLocale&) = delete;

 private:
  LCID saved_;
};

HRESULT register_type_library() {
  const std::string path = module_path();
  if (path.empty()) return E_UNEXPECTED;
  const std::u16string wpath = orvane::com::to_u16(path);
  orvane::com::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLib(wpath.c_str(), lib.put());
  if (FAILED(hr)) return hr;
  const size_t slash = path.find_last_of('/');
  const std::u16string helpdir = orvane::com::to_u16(path.substr(0, slash == std::string::npos ? 0 : slash));
  return RegisterTypeLib(lib.get(), wpath.c_str(), helpdir.c_str());
}

}  // namespace

extern "C" DRAV_COM_API HRESULT DllCanUnloadNow() { return orvane::com::can_unload_now(); }

// The class table is empty: no class is served here, whatever the CLSID.
extern "C" DRAV_COM_API HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The application identifier first, then the (empty) class table and the
// type library; the first failure stops and is returned.
extern "C" DRAV_COM_API HRESULT DllRegisterServer() {
  SystemLocale locale;
  HRESULT hr = run_script(true);
  if (SUCCEEDED(hr)) hr = register_type_library();
  return hr;
}

// The reverse order: the type library, then the application identifier,
// which stays when the type library cannot be removed.
extern "C" DRAV_COM_API HRESULT DllUnregisterServer() {
  SystemLocale locale;
  HRESULT hr = UnRegisterTypeLib(LIBID_Ondrel, ONDREL_VERSION_MAJOR, ONDREL_VERSION_MINOR, 0, SYS_WIN32);
  if (SUCCEEDED(hr)) hr = run_script(false);
  return hr;
}
