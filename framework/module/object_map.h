// The class table of the components library: one entry for each of the 169
// classes of the type library, in registration order, with what the registry
// holds for it and, for the creatable classes that are built, the function
// that makes an instance.
//
// Registration order is the table order, and it matters: where several
// classes write the same ProgID keys, the one registered last owns them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/activation.h>

namespace drav::framework {

using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ObjectMapEntry {
  const CLSID* clsid;
  const char* name;
  bool creatable;           // has a class object
  CreateInstanceFn create;  // null while the class is not built in this library
};

// The 169 entries in registration order.
std::span<const ObjectMapEntry> object_map();

// The registry contents of one entry, derived from the naming rules of the
// library's registration scripts (texts, ProgIDs, threading model, AppID,
// Programmable, categories).
struct ClassKeys {
  std::string description;
  std::string progid;
  std::string version_independent_progid;
  std::string version_independent_description;
  std::string threading_model;
  bool has_appid = true;
  bool programmable = false;
  std::vector<CATID> categories;
};
ClassKeys class_keys(const ObjectMapEntry& entry);

// The application ID of the components library.
inline constexpr GUID kAppId = make_guid("73023D3B-437A-4B8D-9551-57ECBCE1C79D");

// The system's own component categories.
inline constexpr CATID kCatidProductionDatabaseComponents = make_guid("0CBEF46B-6416-4082-86E1-1F363A985F84");
inline constexpr CATID kCatidProductLibraryComponents = make_guid("0E087117-EB9A-4EE7-95E9-07BFB1F13FC9");

}  // namespace drav::framework
