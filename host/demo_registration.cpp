// The first section of `dravhost demo`: every component library of the
// install (lib*Ondrel*.so in <prefix>/lib, the type library first) and every
// platform library that serves classes (liborvane*.so with a DllRegisterServer
// of its own) is registered into the hive through that export, and what the
// hive then holds is summed up: type libraries, application IDs, component
// categories with their classes, and the classes by server and threading
// model (the full list is in the hive; one line per class would bury the
// rest of the demo).
#include <algorithm>
#include <map>

#include "demo.h"
#include "orvane/com/activation.h"
#include "orvane/com/guid.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"

namespace dravhost {
namespace {

using namespace orvane::com;
namespace reg = orvane::os::registry;

std::string text_value(const std::string& key, const char* name = "") {
  std::string v;
  reg::get_string(HKEY_CLASSES_ROOT, key, name, v);
  return v;
}

std::vector<std::string> subkeys(const std::string& key) {
  std::vector<std::string> names;
  reg::list_subkeys(HKEY_CLASSES_ROOT, key, names);
  return names;
}

// The type library before the components, then any others, each group by name.
std::vector<std::string> component_libraries(const std::string& libdir) {
  std::vector<std::string> found = orvane::os::find_files(libdir, "lib*Ondrel*.so");
  auto rank = [](const std::string& n) {
    return n.find("OLB") != std::string::npos ? 0 : n.find("COM") != std::string::npos ? 1 : 2;
  };
  std::stable_sort(found.begin(), found.end(), [&](auto& a, auto& b) { return rank(a) < rank(b); });
  for (auto& n : found) n = orvane::os::combine(libdir, n);
  return found;
}

std::vector<std::string> platform_libraries(const std::string& libdir) {
  std::vector<std::string> found = orvane::os::find_files(libdir, "liborvane*.so");
  std::sort(found.begin(), found.end());
  for (auto& n : found) n = orvane::os::combine(libdir, n);
  return found;
}

void print_type_libraries() {
  for (auto& id : subkeys("TypeLib"))
    for (auto& version : subkeys("TypeLib\\" + id)) {
      std::string key = "TypeLib\\" + id + "\\" + version;
      std::string path;
      for (auto& lcid : subkeys(key))
        for (auto& platform : subkeys(key + "\\" + lcid))
          if (path.empty()) path = text_value(key + "\\" + lcid + "\\" + platform);
      say("type library %s %s \"%s\" in %s", id.c_str(), version.c_str(), text_value(key).c_str(),
          orvane::os::file_name(path).c_str());
    }
}

void print_categories() {
  ComPtr<ICatInformation> info;
  HRESULT hr = create_instance(CLSID_StdComponentCategoriesMgr, info);
  ComPtr<IEnumCATEGORYINFO> cats;
  if (FAILED(hr) || FAILED(hr = info->EnumCategories(LOCALE_EN_US, cats.put())) || !cats) {
    say("component categories cannot be listed: %s", describe(hr).c_str());
    return;
  }
  CATEGORYINFO c;
  ULONG got = 0;
  while (cats->Next(1, &c, &got) == S_OK) {
    std::string members;
    ComPtr<IEnumGUID> classes;
    if (SUCCEEDED(info->EnumClassesOfCategories(1, &c.catid, static_cast<ULONG>(-1), nullptr, classes.put()))) {
      GUID clsid;
      while (classes->Next(1, &clsid, &got) == S_OK)
        members += (members.empty() ? "" : ", ") + text_value("CLSID\\" + guid_to_string(clsid) + "\\ProgID");
    }
    say("category \"%s\": %s", to_utf8(c.szDescription).c_str(), members.empty() ? "(no classes)" : members.c_str());
  }
}

void print_classes() {
  std::map<std::string, int> by_server, by_model;
  int count = 0;
  for (auto& id : subkeys("CLSID")) {
    const std::string key = "CLSID\\" + id + "\\InprocServer32";
    if (!reg::key_exists(HKEY_CLASSES_ROOT, key)) continue;
    ++count;
    ++by_server[orvane::os::file_name(text_value(key))];
    std::string model = text_value(key, "ThreadingModel");
    ++by_model[model.empty() ? "no model" : model];
  }
  auto join = [](const std::map<std::string, int>& counts) {
    std::string s;
    for (auto& [name, n] : counts) s += (s.empty() ? "" : ", ") + name + " " + std::to_string(n);
    return s;
  };
  if (count == 0) {
    say("no classes registered");
    return;
  }
  say("%d classes with an in-process server (%s; threading %s), %zu application IDs", count,
      join(by_server).c_str(), join(by_model).c_str(), subkeys("AppID").size());
}

}  // namespace

int register_libraries(DemoState& state) {
  section("Registration into the hive " + orvane::os::registry_path());
  int failures = 0;
  auto libraries = component_libraries(orvane::os::combine(state.prefix, "lib"));
  if (libraries.empty()) say("no component libraries (lib*Ondrel*.so) in %s/lib yet", state.prefix.c_str());
  int platform = 0;
  for (auto& path : platform_libraries(orvane::os::combine(state.prefix, "lib"))) {
    // The runtime and the libraries without classes export no DllRegisterServer.
    HRESULT hr = register_server(path);
    if (hr == ERROR_PROC_NOT_FOUND_HR) continue;
    if (SUCCEEDED(hr)) {
      ++platform;
    } else {
      ++failures;
      say("FAILED: registering %s: %s (%s)", orvane::os::file_name(path).c_str(), describe(hr).c_str(),
          to_utf8(current_error_description()).c_str());
    }
  }
  say("registered %d platform libraries", platform);
  for (auto& path : libraries) {
    HRESULT hr = register_server(path);
    if (SUCCEEDED(hr)) {
      say("registered %s", orvane::os::file_name(path).c_str());
    } else {
      ++failures;
      say("FAILED: registering %s: %s (%s)", orvane::os::file_name(path).c_str(), describe(hr).c_str(),
          to_utf8(current_error_description()).c_str());
    }
  }
  print_type_libraries();
  print_classes();
  print_categories();
  return failures;
}

}  // namespace dravhost
