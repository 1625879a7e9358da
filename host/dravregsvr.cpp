// dravregsvr: registers (or unregisters) an in-process server library in the
// registry hive by calling its DllRegisterServer (DllUnregisterServer).
//
//   dravregsvr [/u] [/s] <path-to-library.so>
//
//   /u  unregister        /s  silent: nothing on standard output
//   --help (or -h, /?) prints the usage on standard output
//
// Exit status: 0 success, 1 bad arguments, 3 the library does not exist or
// does not load, 4 it lacks the export, 5 the export (or the registry write
// after it) failed. Failures are always described on standard error, with
// the HRESULT, its message text and the error information.
#include <cstdio>
#include <cstring>
#include <string>

#include "orvane/com/activation.h"
#include "orvane/com/com.h"
#include "orvane/os/registry.h"

namespace {

void print_usage(std::FILE* to) {
  std::fprintf(to,
               "usage: dravregsvr [/u] [/s] <path-to-library.so>\n"
               "  /u  call DllUnregisterServer instead of DllRegisterServer\n"
               "  /s  print nothing on success\n"
               "The registry hive is $ORVANE_REGISTRY (now: %s).\n",
               orvane::os::registry_path().c_str());
}

// A mistaken command line: what is wrong, then the usage.
int usage(const std::string& problem) {
  std::fprintf(stderr, "dravregsvr: %s\n", problem.c_str());
  print_usage(stderr);
  return 1;
}

bool is_flag(const char* arg, char letter) {
  return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') && arg[2] == '\0';
}

std::string message_of(HRESULT hr) {
  BSTR text = DravFormatMessage(hr);
  std::string s = orvane::com::bstr_view(text).empty() ? std::string("unknown error")
                                                        : orvane::com::to_utf8(orvane::com::bstr_view(text));
  SysFreeString(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string error_description() {
  IErrorInfo* info = nullptr;
  std::string s;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR d = nullptr;
    if (SUCCEEDED(info->GetDescription(&d))) s = orvane::com::to_utf8(orvane::com::bstr_view(d));
    SysFreeString(d);
    info->Release();
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
      print_usage(stdout);
      return 0;
    }
    if (is_flag(argv[i], 'u'))
      unregister = true;
    else if (is_flag(argv[i], 's'))
      silent = true;
    else if (!path && argv[i][0] != '-')
      path = argv[i];  // "/x/y.so" is a path: the flags are single letters
    else
      return usage(path && argv[i][0] != '-' ? "one library at a time: '" + std::string(argv[i]) + "' is one more"
                                             : "unknown option '" + std::string(argv[i]) + "'");
  }
  if (!path) return usage("the library to register is missing");

  CoInitialize(nullptr);
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  HRESULT hr = orvane::com::register_server(path, unregister);
  int status = 0;
  if (SUCCEEDED(hr)) {
    if (!silent)
      std::printf("%s in %s succeeded: 0x%08X %s\n", entry, path, static_cast<unsigned>(hr), message_of(hr).c_str());
  } else {
    std::string detail = error_description();
    std::fprintf(stderr, "dravregsvr: %s in %s failed: 0x%08X %s%s%s\n", entry, path, static_cast<unsigned>(hr),
                 message_of(hr).c_str(), detail.empty() ? "" : "\n  ", detail.c_str());
    status = (hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL) ? 3 : hr == ERROR_PROC_NOT_FOUND_HR ? 4 : 5;
  }
  CoUninitialize();
  return status;
}
