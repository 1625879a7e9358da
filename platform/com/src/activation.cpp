// Activation: apartment initialisation, the built-in class table, class
// lookup in the registry hive, loading of in-process server libraries,
// ProgID <-> CLSID, and registration of servers' classes.
//
// Loaded libraries are kept in one process-wide table keyed by their
// canonical path and stay loaded until CoFreeUnusedLibraries finds that
// their DllCanUnloadNow allows it. Server exports are called with no lock
// of this file held, since they may activate other classes themselves.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/factory.h"
#include "orvane/com/guid.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"
#include "orvane/os/registry.h"

namespace reg = orvane::os::registry;
using orvane::os::RegistryBatch;

namespace orvane::com {
namespace {

// ---------------------------------------------------------------- built-in classes

struct Builtin {
  std::u16string progid;
  ClassCreateFn create = nullptr;
};

std::mutex g_builtin_mutex;
std::map<CLSID, Builtin>& builtins() {
  static auto* m = new std::map<CLSID, Builtin>;
  return *m;
}

// A platform library enters its classes here when it loads: a program that
// links it finds them without the hive. One that does not finds them
// through the hive, where the library's DllRegisterServer wrote them; the
// runtime then loads it from the path the hive names.
bool find_builtin(REFCLSID clsid, Builtin& out) {
  std::lock_guard lock(g_builtin_mutex);
  auto it = builtins().find(clsid);
  if (it == builtins().end()) return false;
  out = it->second;
  return true;
}

bool iequals16(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------- server libraries

struct Library {
  void* handle = nullptr;
  PFN_DllGetClassObject get_class_object = nullptr;
  PFN_DllCanUnloadNow can_unload_now = nullptr;
};

std::mutex g_library_mutex;
std::map<std::string, Library>& libraries() {
  static auto* m = new std::map<std::string, Library>;
  return *m;
}

// The library's own export `name`: dlsym also finds the exports of the
// libraries it depends on, and a library that serves nothing itself must not
// answer with one of theirs (a platform library's, for one).
void* own_export(void* handle, const char* name) {
  void* symbol = ::dlsym(handle, name);
  Dl_info info{};
  struct link_map* home = nullptr;
  struct link_map* self = nullptr;
  if (!symbol || !::dladdr1(symbol, &info, reinterpret_cast<void**>(&home), RTLD_DL_LINKMAP)) return nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &self) != 0) return nullptr;
  return home && home == self ? symbol : nullptr;
}

// Loads (once) the library at an absolute path; `what` names the request in
// error texts (" of class {...}", or empty).
HRESULT load_library(const std::string& path, const std::string& what, Library& out) {
  if (path.empty() || path[0] != '/')
    return report_error(CO_E_DLLNOTFOUND, "The server library \"" + path + "\"" + what +
                                              " is not an absolute path");
  char resolved[PATH_MAX];
  struct stat st;
  if (!::realpath(path.c_str(), resolved) || ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
    return report_error(CO_E_DLLNOTFOUND, "The server library " + path + what + " does not exist");
  std::string canonical = resolved;
  std::lock_guard lock(g_library_mutex);
  auto it = libraries().find(canonical);
  if (it != libraries().end()) {
    out = it->second;
    return S_OK;
  }
  ::dlerror();
  void* handle = ::dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return report_error(CO_E_ERRORINDLL, "The server library " + path + what + " cannot be loaded: " +
                                             (why ? why : "unknown error"));
  }
  Library lib;
  lib.handle = handle;
  lib.get_class_object = reinterpret_cast<PFN_DllGetClassObject>(own_export(handle, "DllGetClassObject"));
  lib.can_unload_now = reinterpret_cast<PFN_DllCanUnloadNow>(own_export(handle, "DllCanUnloadNow"));
  libraries().emplace(canonical, lib);
  out = lib;
  return S_OK;
}

std::string clsid_key(REFCLSID clsid) { return "CLSID\\" + guid_to_string(clsid); }

bool not_found(HRESULT hr) { return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

// A failure of the hive itself (damaged file, I/O), reported with its text.
HRESULT hive_failure(HRESULT hr) { return report_error(hr, reg::last_error()); }

// ProgID syntax: a letter, then letters, digits, '.' and '_'. Anything else
// (a GUID without braces, for one) is not a class string.
bool is_progid_text(std::u16string_view s) {
  if (s.empty()) return false;
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!letter(s[0])) return false;
  for (char16_t c : s)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_') return false;
  return true;
}

thread_local int t_init_count = 0;
thread_local DWORD t_init_mode = 0;

LPOLESTR task_string(std::u16string_view s) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
  p[s.size()] = 0;
  return p;
}

HRESULT progid_to_clsid(std::u16string_view progid, CLSID& out) {
  {
    std::lock_guard lock(g_builtin_mutex);
    for (auto& [clsid, b] : builtins())
      if (!b.progid.empty() && iequals16(b.progid, progid)) {
        out = clsid;
        return S_OK;
      }
  }
  if (!is_progid_text(progid))
    return report_error(CO_E_CLASSSTRING, "\"" + to_utf8(progid) + "\" is not a ProgID");
  std::string name = to_utf8(progid);
  std::string text;
  HRESULT hr = reg::get_string(HKEY_CLASSES_ROOT, name + "\\CLSID", "", text);
  if (not_found(hr)) {
    // A version-independent ProgID may name its class only through CurVer.
    std::string current;
    if (SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, name + "\\CurVer", "", current)) &&
        is_progid_text(to_u16(current)))
      hr = reg::get_string(HKEY_CLASSES_ROOT, current + "\\CLSID", "", text);
  }
  if (not_found(hr))
    return report_error(REGDB_E_CLASSNOTREG, "The ProgID \"" + name + "\" is not registered");
  if (FAILED(hr)) return hive_failure(hr);
  auto g = parse_guid(std::string_view(text));
  if (!g)
    return report_error(CO_E_CLASSSTRING, "The ProgID \"" + name + "\" names \"" + text + "\", which is not a CLSID");
  out = *g;
  return S_OK;
}

}  // namespace

void register_builtin_class(REFCLSID clsid, std::u16string_view progid, ClassCreateFn create) {
  if (!create) return;
  std::lock_guard lock(g_builtin_mutex);
  builtins()[clsid] = Builtin{std::u16string(progid), create};
}

bool register_builtin_classes(std::span<const BuiltinClass> classes) {
  for (const BuiltinClass& c : classes) register_builtin_class(*c.clsid, c.progid, c.create);
  return true;
}

ClassCreateFn builtin_creator(REFCLSID clsid) {
  Builtin b;
  return find_builtin(clsid, b) ? b.create : nullptr;
}

// ---------------------------------------------------------------- registration of classes

HRESULT register_class(const ClassRegistration& e, std::string_view module_path) {
  if (module_path.empty() || module_path[0] != '/')
    return report_error(E_INVALIDARG, "The module path of a class registration must be absolute");
  std::string clsid_text = guid_to_string(e.clsid);
  std::string key = clsid_key(e.clsid);
  RegistryBatch batch;
  auto step = [](HRESULT hr) { return FAILED(hr) ? hive_failure(hr) : S_OK; };
  HRESULT hr = reg::delete_tree(HKEY_CLASSES_ROOT, key);
  if (FAILED(hr) && !not_found(hr)) return hive_failure(hr);
  if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key, "", e.description)))) return hr;
  if (!e.progid.empty() && FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key + "\\ProgID", "", e.progid))))
    return hr;
  if (!e.version_independent_progid.empty() &&
      FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", "",
                                       e.version_independent_progid))))
    return hr;
  if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", module_path)))) return hr;
  if (!e.threading_model.empty() && FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key + "\\InprocServer32",
                                                                     "ThreadingModel", e.threading_model))))
    return hr;
  if (e.typelib &&
      FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key + "\\TypeLib", "", guid_to_string(*e.typelib)))))
    return hr;
  if (e.appid && FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, key, "AppID", guid_to_string(*e.appid)))))
    return hr;
  if (e.programmable && FAILED(hr = step(reg::create_key(HKEY_CLASSES_ROOT, key + "\\Programmable")))) return hr;
  for (const CATID& cat : e.implemented_categories)
    if (FAILED(hr = step(reg::create_key(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + guid_to_string(cat)))))
      return hr;
  if (!e.progid.empty()) {
    std::string pk(e.progid);
    if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, pk, "", e.description)))) return hr;
    if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, pk + "\\CLSID", "", clsid_text)))) return hr;
  }
  if (!e.version_independent_progid.empty()) {
    std::string vk(e.version_independent_progid);
    std::string_view text =
        e.version_independent_description.empty() ? e.description : e.version_independent_description;
    if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, vk, "", text)))) return hr;
    if (FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, vk + "\\CLSID", "", clsid_text)))) return hr;
    if (!e.progid.empty() && FAILED(hr = step(reg::set_string(HKEY_CLASSES_ROOT, vk + "\\CurVer", "", e.progid))))
      return hr;
  }
  hr = batch.commit();
  return FAILED(hr) ? hive_failure(hr) : S_OK;
}

HRESULT unregister_class(const ClassRegistration& e) {
  std::string clsid_text = guid_to_string(e.clsid);
  RegistryBatch batch;
  HRESULT hr = reg::delete_tree(HKEY_CLASSES_ROOT, clsid_key(e.clsid));
  if (FAILED(hr) && !not_found(hr)) return hive_failure(hr);
  for (std::string_view id : {e.progid, e.version_independent_progid}) {
    if (id.empty()) continue;
    std::string key(id), named;
    hr = reg::get_string(HKEY_CLASSES_ROOT, key + "\\CLSID", "", named);
    auto g = parse_guid(std::string_view(named));
    if (SUCCEEDED(hr) && g && *g != e.clsid) continue;  // the ProgID belongs to another class now
    hr = reg::delete_tree(HKEY_CLASSES_ROOT, key);
    if (FAILED(hr) && !not_found(hr)) return hive_failure(hr);
  }
  hr = batch.commit();
  return FAILED(hr) ? hive_failure(hr) : S_OK;
}

HRESULT register_classes(std::span<const ClassRegistration> entries, std::string_view module_path) {
  RegistryBatch batch;
  for (auto& e : entries)
    if (HRESULT hr = register_class(e, module_path); FAILED(hr)) return hr;
  HRESULT hr = batch.commit();
  return FAILED(hr) ? hive_failure(hr) : S_OK;
}

HRESULT unregister_classes(std::span<const ClassRegistration> entries) {
  RegistryBatch batch;
  for (auto& e : entries)
    if (HRESULT hr = unregister_class(e); FAILED(hr)) return hr;
  HRESULT hr = batch.commit();
  return FAILED(hr) ? hive_failure(hr) : S_OK;
}

std::string module_path_of(const void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

HRESULT register_server(std::string_view path_in, bool unregister) {
  std::string path(path_in);
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  Library lib;
  HRESULT hr = load_library(path, "", lib);
  if (FAILED(hr)) return hr;
  const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(own_export(lib.handle, name));
  if (!fn) return report_error(ERROR_PROC_NOT_FOUND_HR, "The library " + path + " does not export " + name);
  // One batch: a registration lands in the hive as one replacement of the
  // file, or (when it fails) not at all.
  RegistryBatch batch;
  try {
    hr = fn();
  } catch (...) {
    batch.abandon();
    return report_error(E_UNEXPECTED, std::string(name) + " of " + path + " raised an exception");
  }
  if (FAILED(hr)) {
    batch.abandon();
    // The library said nothing more: the hive's own text (which file, which
    // line, why) is what the person needs.
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info)
      SetErrorInfo(0, info.get());
    else if (!reg::last_error().empty())
      report_error(hr, std::string(name) + " of " + path + " failed: " + reg::last_error());
    return hr;
  }
  HRESULT written = batch.commit();
  if (FAILED(written)) return hive_failure(written);
  return hr;
}

}  // namespace orvane::com

// ---------------------------------------------------------------- flat API

using namespace orvane::com;

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
  DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
  if (t_init_count > 0 && t_init_mode != mode) return RPC_E_CHANGED_MODE;
  t_init_mode = mode;
  return t_init_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_init_count > 0) --t_init_count;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  try {
    Builtin b;
    if (find_builtin(rclsid, b)) {
      return create_object<ClassFactory>(riid, ppv, b.create);
    }
    std::string clsid_text = guid_to_string(rclsid);
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
      return report_error(REGDB_E_CLASSNOTREG, "Class " + clsid_text + " has no server of the requested kind "
                                               "(only in-process servers exist here)");
    std::string path;
    HRESULT hr = reg::get_string(HKEY_CLASSES_ROOT, "CLSID\\" + clsid_text + "\\InprocServer32", "", path);
    if (not_found(hr) || (SUCCEEDED(hr) && path.empty()))
      return report_error(REGDB_E_CLASSNOTREG, "Class " + clsid_text + " is not registered");
    if (FAILED(hr)) return hive_failure(hr);
    Library lib;
    hr = load_library(path, " of class " + clsid_text, lib);
    if (FAILED(hr)) return hr;
    if (!lib.get_class_object)
      return report_error(CO_E_ERRORINDLL, "The server library " + path + " of class " + clsid_text +
                                               " does not export DllGetClassObject");
    hr = lib.get_class_object(rclsid, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;  // aggregation asks for IUnknown only
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {
  std::vector<std::pair<std::string, Library>> candidates;
  {
    std::lock_guard lock(g_library_mutex);
    for (auto& [path, lib] : libraries())
      if (lib.can_unload_now) candidates.emplace_back(path, lib);
  }
  for (auto& [path, lib] : candidates) {
    if (lib.can_unload_now() != S_OK) continue;
    std::lock_guard lock(g_library_mutex);
    if (libraries().erase(path)) ::dlclose(lib.handle);
  }
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  try {
    CLSID found;
    HRESULT hr = progid_to_clsid(lpszProgID, found);
    if (SUCCEEDED(hr)) *lpclsid = found;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!lpsz || !pclsid) return E_INVALIDARG;
  std::u16string_view text(lpsz);
  if (!text.empty() && text[0] == u'{') {
    auto g = parse_guid(text);
    if (!g) return report_error(CO_E_CLASSSTRING, "\"" + to_utf8(text) + "\" is not a braced GUID");
    *pclsid = *g;
    return S_OK;
  }
  if (!is_progid_text(text))
    return report_error(CO_E_CLASSSTRING, "\"" + to_utf8(text) + "\" is neither a braced GUID nor a ProgID");
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  try {
    Builtin b;
    std::u16string progid;
    if (find_builtin(clsid, b) && !b.progid.empty()) {
      progid = b.progid;
    } else {
      std::string clsid_text = guid_to_string(clsid), text;
      HRESULT hr = reg::get_string(HKEY_CLASSES_ROOT, "CLSID\\" + clsid_text + "\\ProgID", "", text);
      if (not_found(hr) || (SUCCEEDED(hr) && text.empty()))
        return report_error(REGDB_E_CLASSNOTREG, "Class " + clsid_text + " has no registered ProgID");
      if (FAILED(hr)) return hive_failure(hr);
      progid = to_u16(text);
    }
    *lplpszProgID = task_string(progid);
    return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
