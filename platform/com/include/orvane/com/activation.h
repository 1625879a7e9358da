// Activation support beyond the flat API: the table of classes that the
// runtime serves itself, the registration of an in-process server's classes
// in the registry hive, and registration of a server library by path.
//
// How a CLSID is activated (CoGetClassObject, CoCreateInstance):
//   1. a class of the built-in table is created by its function: the
//      runtime's own, and those of each platform library loaded in the
//      process (entered when it loads);
//   2. otherwise HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the
//      absolute path of a shared library, which is loaded once per process
//      (dlopen) and asked through its DllGetClassObject export;
//   3. a class without that key is REGDB_E_CLASSNOTREG; a library that does
//      not exist is CO_E_DLLNOTFOUND; one that does not load or lacks the
//      export is CO_E_ERRORINDLL; in each case error information names the
//      class and the path.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "orvane/com/interfaces.h"

// Codes of the component categories manager.
inline constexpr HRESULT CAT_E_CATIDNOEXIST = DRAV_HR(0x80040160);
inline constexpr HRESULT CAT_E_NODESCRIPTION = DRAV_HR(0x80040161);
// CoInitializeEx called again on a thread with the other concurrency model.
inline constexpr HRESULT RPC_E_CHANGED_MODE = DRAV_HR(0x80010106);

namespace orvane::com {

// Creates an instance of a class: [out] semantics for *ppv; `outer` is the
// controlling unknown when aggregating (refuse with CLASS_E_NOAGGREGATION
// when the class does not support it).
using ClassCreateFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// Adds a class that the runtime serves itself; CoCreateInstance finds it
// before the registry, and CLSIDFromProgID / ProgIDFromCLSID know its ProgID
// (which may be empty). Registering a CLSID again replaces the entry.
void register_builtin_class(REFCLSID clsid, std::u16string_view progid, ClassCreateFn create);

// The built-in classes of a platform library, entered when the library is
// loaded, from one table of its own:
//
//   constexpr com::BuiltinClass kClasses[] = {{&CLSID_Thing, u"", &create_thing}, ...};
//   [[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);
struct BuiltinClass {
  const CLSID* clsid;
  const char16_t* progid;
  ClassCreateFn create;
};
bool register_builtin_classes(std::span<const BuiltinClass> classes);
// The creation function of a built-in class, or null when no loaded library
// entered the CLSID.
ClassCreateFn builtin_creator(REFCLSID clsid);

// What the registry holds for one class of an in-process server.
//
//   HKCR\CLSID\{clsid}                        @ = description, AppID = {appid}
//        \InprocServer32                      @ = module path, ThreadingModel
//        \ProgID                              @ = progid
//        \VersionIndependentProgID            @ = version-independent ProgID
//        \TypeLib                             @ = {typelib}
//        \Programmable                        (empty key)
//        \Implemented Categories\{catid}      (one empty key per category)
//   HKCR\<progid>                             @ = description
//        \CLSID                               @ = {clsid}
//   HKCR\<version-independent ProgID>         @ = its description
//        \CLSID                               @ = {clsid}
//        \CurVer                              @ = progid
//
// Empty texts and null pointers leave the matching entry out.
struct ClassRegistration {
  CLSID clsid = CLSID_NULL;
  std::string_view description = {};                 // "PNSQLStatement Class"
  std::string_view progid = {};                      // "OndrelCOM.PNSQLStatement.1"
  std::string_view version_independent_progid = {};  // "OndrelCOM.PNSQLStatement"
  std::string_view threading_model = {};             // "Apartment", "Both", "Free"
  const GUID* appid = nullptr;
  const GUID* typelib = nullptr;
  bool programmable = false;
  std::span<const CATID> implemented_categories = {};
  // Text of the version-independent ProgID key when it differs from description.
  std::string_view version_independent_description = {};
};

// Writes the class's keys (its CLSID key is deleted first and written anew,
// so nothing of an older registration stays). `module_path` must be absolute.
HRESULT register_class(const ClassRegistration& entry, std::string_view module_path);
// Removes the class's CLSID key with everything below it, and each of its
// ProgID keys that still names this class. Missing keys are no failure.
HRESULT unregister_class(const ClassRegistration& entry);
// The classes of a table in order, in one registry batch; the first failure
// stops and is returned.
HRESULT register_classes(std::span<const ClassRegistration> entries, std::string_view module_path);
HRESULT unregister_classes(std::span<const ClassRegistration> entries);

// The absolute path of the shared object (or executable) that holds
// `address`. Pass an address that only the library has (a constant with
// internal linkage, say): an exported name such as DllRegisterServer may
// resolve to another library's export of the same name.
std::string module_path_of(const void* address);

// Loads the library at `path` (made absolute; loaded once per process) and
// runs its DllRegisterServer, or DllUnregisterServer, inside one registry
// batch. A missing file gives CO_E_DLLNOTFOUND, a library that does not load
// CO_E_ERRORINDLL, a missing export HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
// each with error information; otherwise the export's own result (or the
// failure to write the registry afterwards).
HRESULT register_server(std::string_view path, bool unregister = false);

}  // namespace orvane::com
