// dravhost: runs the system's main jobs the way the host application does.
//
//   dravhost demo --prefix <install prefix>
//
// The demo registers every component library of the install (lib*Ondrel*.so
// in <prefix>/lib, the type library first) into the registry hive named by
// ORVANE_REGISTRY, through the libraries' own DllRegisterServer, and prints
// what the registry then holds: type libraries, application IDs, component
// categories with their classes, and the registered classes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvane/com/activation.h"
#include "orvane/com/com.h"
#include "orvane/com/guid.h"
#include "orvane/os/paths.h"
#include "orvane/os/registry.h"

using namespace orvane::com;
namespace reg = orvane::os::registry;

namespace {

int usage() {
  std::fprintf(stderr, "usage: dravhost demo --prefix <install prefix>\n");
  return 2;
}

std::string message_of(HRESULT hr) {
  Bstr text = Bstr::attach(DravFormatMessage(hr));
  std::string s = text.is_null() ? std::string("unknown error") : text.utf8();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return std::string(code) + " " + s;
}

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

// The component libraries of the install: the type library before the
// components, then any others, each group by name.
std::vector<std::string> component_libraries(const std::string& libdir) {
  std::vector<std::string> found = orvane::os::find_files(libdir, "lib*Ondrel*.so");
  auto rank = [](const std::string& n) { return n.find("OLB") != std::string::npos ? 0 : n.find("COM") != std::string::npos ? 1 : 2; };
  std::stable_sort(found.begin(), found.end(), [&](auto& a, auto& b) { return rank(a) < rank(b); });
  for (auto& n : found) n = orvane::os::combine(libdir, n);
  return found;
}

void print_type_libraries() {
  auto libs = subkeys("TypeLib");
  std::printf("\nType libraries (%zu):\n", libs.size());
  for (auto& id : libs)
    for (auto& version : subkeys("TypeLib\\" + id)) {
      std::string key = "TypeLib\\" + id + "\\" + version;
      std::string path;
      for (auto& lcid : subkeys(key))
        for (auto& platform : subkeys(key + "\\" + lcid))
          if (path.empty()) path = text_value(key + "\\" + lcid + "\\" + platform);
      std::printf("  %s %s  %s  %s\n", id.c_str(), version.c_str(), text_value(key).c_str(), path.c_str());
    }
}

void print_app_ids() {
  auto ids = subkeys("AppID");
  std::printf("\nApplication IDs (%zu):\n", ids.size());
  for (auto& id : ids) {
    std::string named = text_value("AppID\\" + id, "AppID");
    std::printf("  %-40s %s\n", id.c_str(), named.empty() ? text_value("AppID\\" + id).c_str() : ("-> " + named).c_str());
  }
}

void print_categories() {
  ComPtr<ICatInformation> info;
  HRESULT hr = create_instance(CLSID_StdComponentCategoriesMgr, info);
  if (FAILED(hr)) {
    std::printf("\nComponent categories: the manager cannot be created: %s\n", message_of(hr).c_str());
    return;
  }
  std::printf("\nComponent categories (served by liborvanecom):\n");
  ComPtr<IEnumCATEGORYINFO> cats;
  if (FAILED(info->EnumCategories(LOCALE_EN_US, cats.put())) || !cats) return;
  CATEGORYINFO c;
  ULONG got = 0;
  int count = 0;
  while (cats->Next(1, &c, &got) == S_OK) {
    ++count;
    std::printf("  %s \"%s\"\n", guid_to_string(c.catid).c_str(), to_utf8(c.szDescription).c_str());
    ComPtr<IEnumGUID> members;
    if (FAILED(info->EnumClassesOfCategories(1, &c.catid, static_cast<ULONG>(-1), nullptr, members.put()))) continue;
    GUID clsid;
    while (members->Next(1, &clsid, &got) == S_OK) {
      std::string key = "CLSID\\" + guid_to_string(clsid);
      std::printf("      %s %s\n", guid_to_string(clsid).c_str(), text_value(key + "\\ProgID").c_str());
    }
  }
  if (count == 0) std::printf("  (none described)\n");
}

void print_classes() {
  std::vector<std::string> classes;
  for (auto& k : subkeys("CLSID"))
    if (reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + k + "\\InprocServer32")) classes.push_back(k);
  std::printf("\nRegistered classes (%zu):\n", classes.size());
  for (auto& id : classes) {
    std::string key = "CLSID\\" + id;
    std::string server = orvane::os::file_name(text_value(key + "\\InprocServer32"));
    std::string model = text_value(key + "\\InprocServer32", "ThreadingModel");
    std::printf("  %s %-40s %-10s %s\n", id.c_str(), text_value(key + "\\ProgID").c_str(),
                model.empty() ? "-" : model.c_str(), server.c_str());
  }
}

int demo(const std::string& prefix) {
  std::printf("dravhost demo: install prefix %s\n", prefix.c_str());
  std::printf("dravhost demo: registry hive %s\n", orvane::os::registry_path().c_str());
  CoInitialize(nullptr);
  int failures = 0;

  auto libraries = component_libraries(orvane::os::combine(prefix, "lib"));
  if (libraries.empty())
    std::printf("dravhost demo: no component libraries (lib*Ondrel*.so) in %s/lib yet\n", prefix.c_str());
  for (auto& path : libraries) {
    HRESULT hr = register_server(path);
    if (SUCCEEDED(hr)) {
      std::printf("dravhost demo: registered %s\n", orvane::os::file_name(path).c_str());
    } else {
      ++failures;
      std::printf("dravhost demo: registering %s failed: %s\n  %s\n", orvane::os::file_name(path).c_str(),
                  message_of(hr).c_str(), to_utf8(current_error_description()).c_str());
    }
  }

  std::string install_dir;
  if (SUCCEEDED(reg::get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install_dir)))
    std::printf("\nInstall folder (HKEY_LOCAL_MACHINE\\SOFTWARE\\DRAV InstallDir): %s\n", install_dir.c_str());
  print_type_libraries();
  print_app_ids();
  print_categories();
  print_classes();

  CoUninitialize();
  std::printf("\ndravhost demo: done%s\n", failures ? " (with registration failures)" : "");
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "demo") != 0) return usage();
  std::string prefix = ".";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
      prefix = argv[++i];
    else
      return usage();
  }
  return demo(prefix);
}
