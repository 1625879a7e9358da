// Test support for compound files, shared by the test suites that write
// them: files, streams, child processes and the independent reader
// (python3-olefile) that judges what was written. Include from tests only.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drav/testing/private_folder.h"
#include "orvane/com/api.h"
#include "orvane/com/ptr.h"
#include "orvane/com/testing.h"
#include "orvane/os/text.h"
#include "orvane/storage/storage.h"
#include "drav/testing/required_tool.h"

namespace orvane::storage::test {

using Bytes = std::vector<std::uint8_t>;
using com::ComPtr;

inline constexpr DWORD kExclusiveRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

inline std::u16string u16(const std::string& s) { return os::to_u16(s); }

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// "abc" as the core's stream format writes a string: presence byte, 32-bit
// length, UTF-16LE units.
inline const Bytes kAbcRecord = {0x01, 0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00};

inline Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void put_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline HRESULT open_storage(const std::string& path, DWORD mode, ComPtr<IStorage>& out) {
  return StgOpenStorage(u16(path).c_str(), nullptr, mode, nullptr, 0, out.put());
}

inline HRESULT create_storage(const std::string& path, DWORD mode, ComPtr<IStorage>& out) {
  return StgCreateDocfile(u16(path).c_str(), mode, 0, out.put());
}

inline HRESULT write_stream(IStorage* stg, const std::u16string& name, const Bytes& data, DWORD extra = 0) {
  ComPtr<IStream> s;
  HRESULT hr = stg->CreateStream(name.c_str(), kExclusiveRW | extra, 0, 0, s.put());
  if (FAILED(hr)) return hr;
  if (!data.empty()) hr = s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  return hr;
}

inline HRESULT read_stream(IStorage* stg, const std::u16string& name, Bytes& out) {
  out.clear();
  ComPtr<IStream> s;
  HRESULT hr = stg->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put());
  if (FAILED(hr)) return hr;
  STATSTG st;
  hr = s->Stat(&st, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  out.resize(st.cbSize.QuadPart);
  ULONG got = 0;
  hr = out.empty() ? S_OK : s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
  if (SUCCEEDED(hr) && got != out.size()) hr = E_FAIL;
  return hr;
}

inline std::string hex(const Bytes& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (auto c : b) s += kHex[c >> 4], s += kHex[c & 15];
  return s;
}

// What the independent reader sees in a compound file.
struct OleView {
  bool ok = false;
  std::string error;
  std::string root_clsid;                    // "" when null
  std::map<std::string, std::string> streams;  // "storage/stream" -> hex of the bytes
  std::vector<std::string> storages;
};

// The interpreter that has Debian's olefile module: the system's own python3
// (a python3 earlier on the search path, such as a version manager's, may not
// see Debian's modules), else whatever python3 the search path gives; ""
// when neither has the module.
inline const std::string& olefile_python() {
  static const std::string python = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      const std::string probe = std::string(candidate) + " -c 'import olefile' >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

inline bool have_olefile() { return !olefile_python().empty(); }

// Ends a test that needs olefile without it: a skip, or a failure under
// DRAV_REQUIRE_TOOLS (drav/testing/required_tool.h).
#define SKIP_WITHOUT_OLEFILE()                                                                \
  do {                                                                                        \
    if (!::orvane::storage::test::have_olefile())                                             \
      DRAV_MISSING_TOOL("python3-olefile is not installed (scripts/bootstrap installs it)"); \
  } while (0)

// Runs a short python3 script with olefile and the file path as argument;
// the script's standard output.
inline std::string run_python(const std::string& script, const std::string& path, const std::string& dir,
                              int& status) {
  const std::string file = dir + "/ole_reader.py";
  {
    std::ofstream out(file);
    out << script;
  }
  const std::string command = olefile_python() + " '" + file + "' '" + path + "' 2>&1";
  std::string output;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return output;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  status = ::pclose(p);
  return output;
}

inline OleView ole_read(const std::string& path, const std::string& dir) {
  static const char* kScript = R"(import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print("C " + (ole.root.clsid or "-"))
for entry in ole.listdir(streams=True, storages=True):
    name = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        print("S " + name + " " + (ole.openstream(entry).read().hex() or "-"))
    else:
        print("D " + name)
)";
  OleView view;
  int status = 0;
  const std::string out = run_python(kScript, path, dir, status);
  if (status != 0) {
    view.error = out;
    return view;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 2) continue;
    const std::string rest = line.substr(2);
    if (line[0] == 'C') view.root_clsid = rest == "-" ? "" : rest;
    if (line[0] == 'D') view.storages.push_back(rest);
    if (line[0] == 'S') {
      const auto space = rest.rfind(' ');
      const std::string h = rest.substr(space + 1);
      view.streams[rest.substr(0, space)] = h == "-" ? "" : h;
    }
  }
  view.ok = true;
  return view;
}

// Overwrites an existing stream in place with olefile (which can change a
// stream's bytes but not its size).
inline bool ole_overwrite(const std::string& path, const std::string& stream, const Bytes& data,
                          const std::string& dir) {
  const std::string script = "import sys, olefile\nole = olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
                             "ole.write_stream('" + stream + "', bytes.fromhex('" + hex(data) + "'))\nole.close()\n";
  int status = 0;
  run_python(script, path, dir, status);
  return status == 0;
}

// Runs `body` in a child process and gives its exit status (the body's
// result), or -1 when it did not exit normally.
template <typename F>
int in_child(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvane::storage::test
