// Test support of the framework engine: a private hive, application-data
// folder and install tree with the components library registered in it,
// small managers and components to hand to the classes, and a look at the
// information database's MESSAGES table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <Ondrel/framework.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/guid.h>
#include <orvane/system/interfaces.h>
#include <orvane/com/object.h>
#include <orvane/com/testing.h>
#include <orvane/extensions/interfaces.h>
#include <orvane/os/registry.h>

#include "drav/testing/private_folder.h"

namespace drav::engine::testing {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-engine", true);
    dir_ = folder_->dir();
    install_ = dir_ / "install";
    fs::create_directories(install_ / "Bin");
    std::ofstream(install_ / "Bin" / "PropertyManagerInstall.txt") << "[DRAV]\r\nRELEASEVERSION=9.2\r\n";
    ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                     install_.string() + "/"));
    ASSERT_HR(S_OK, orvane::com::register_server(ONDREL_COM_PATH));
  }
  void TearDown() override { folder_.reset(); }

  template <typename I>
  static ComPtr<I> create(REFCLSID clsid) {
    ComPtr<I> object;
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, object.put_void()));
    return object;
  }

  // The schema documents of the install tree, then the framework extension
  // and its product library, as an application starts them.
  void start_framework() {
    fs::create_directories(install_ / "Framework" / "Schema" / "Workspace");
    for (const char* doc : {"CKB_Base_GX.xml", "CDR_Base_GX.xml", "CDR_BaseToolVersion_GX.xml"})
      fs::copy_file(fs::path(DRAV_SCHEMA_DIR) / doc, install_ / "Framework" / "Schema" / "Workspace" / doc);
    framework_ = create<IFrameworkExtension>(CLSID_DRAVFrameworkEngineExtension);
    ASSERT_TRUE(framework_);
    ASSERT_HR(S_OK, framework_->get_ProductLibrary(library_.put()));
  }

  // "PROJECT|MESSAGE" of every MESSAGES row, oldest first, read with the
  // sqlite3 tool.
  std::vector<std::string> messages() const {
    const fs::path db = dir_ / "appdata" / "HALVEX" / "DRAV" / "DRAVInfo.mdb";
    std::vector<std::string> rows;
    if (!fs::exists(db)) return rows;
    const std::string command =
        "sqlite3 -separator '|' '" + db.string() + "' 'SELECT PROJECT, MESSAGE FROM MESSAGES ORDER BY ID' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return rows;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      rows.push_back(s);
    }
    ::pclose(pipe);
    return rows;
  }

  fs::path dir_, install_;
  std::optional<drav::testing::PrivateFolder> folder_;
  ComPtr<IFrameworkExtension> framework_;
  ComPtr<IProductLibrary> library_;
};

// A manager with a fixed ID and name.
class FakeManager final : public ComObject<FakeManager, ICDBManager> {
 public:
  FakeManager(std::u16string id, std::u16string name) : id_(std::move(id)), name_(std::move(name)) {}
  HRESULT get_ID(BSTR* out) override { return Bstr(id_).copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  HRESULT get_LastMod(BSTR* out) override { return Bstr(u"").copy_to(out); }
  HRESULT get_IsEditable(VARIANT_BOOL* out) override {
    *out = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Clear() override { return S_OK; }

 private:
  std::u16string id_, name_;
};

inline ComPtr<ICDBManager> manager(std::u16string id, std::u16string name) {
  ComPtr<FakeManager> m = orvane::com::make_object<FakeManager>(std::move(id), std::move(name));
  return ComPtr<ICDBManager>(m.get());
}

}  // namespace drav::engine::testing
