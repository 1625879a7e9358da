// Test support of the settings store: every test gets its own application-
// data folder, registry hive and install tree (HKLM SOFTWARE\DRAV InstallDir
// names it), a fresh "this process has not imported yet", and helpers that
// look at the information database and its fallback log, and record the
// AfterPropertyChanged events a sink receives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <Ondrel/core.h>
#include <orvane/com/activation.h>
#include <orvane/com/com.h>
#include <orvane/com/testing.h>
#include <orvane/os/registry.h>

#include "drav/core/PropertyTree.h"
#include "drav/core/SettingsClasses.h"
#include "drav/core/StaticDRAVInfoDatabase.h"
#include "drav/testing/error_info.h"
#include "drav/testing/private_folder.h"

namespace drav::core::testing {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The description of the thread's error information (handed over once).
inline std::string error_description() { return orvane::com::to_utf8(drav::testing::take_error_info().description); }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-settings", true);
    dir_ = folder_->dir();
    install_ = dir_ / "install";
    fs::create_directories(install_ / "Bin");
    ASSERT_EQ(orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                               install_.string() + "/"),
              S_OK);
    // Settings files may hold objects of these classes.
    orvane::com::register_builtin_class(CLSID_DRAVPropertySet, u"OndrelCOM.DRAVPropertySet.1", CreateDRAVPropertySet);
    orvane::com::register_builtin_class(CLSID_DRAVPropertyValue, u"OndrelCOM.DRAVPropertyValue.1",
                                        CreateDRAVPropertyValue);
    PropertyTree::ResetImportedFlagForTesting();
  }

  void TearDown() override {
    PropertyTree::ResetImportedFlagForTesting();
    folder_.reset();
  }

  // Replaces the install folder's Bin folder with the files of `from`.
  void use_bin(const fs::path& from) {
    fs::remove_all(install_ / "Bin");
    fs::create_directories(install_ / "Bin");
    for (const auto& entry : fs::directory_iterator(from))
      fs::copy_file(entry.path(), install_ / "Bin" / entry.path().filename());
  }

  // "A new process": forget the import, so that the next settings object
  // imports again (every object of the previous one must be released).
  void new_process() { PropertyTree::ResetImportedFlagForTesting(); }

  static ComPtr<IPropertyManager> manager() {
    ComPtr<IPropertyManager> m;
    EXPECT_HR(S_OK, CreatePropertyManager(nullptr, IPropertyManager::iid, m.put_void()));
    return m;
  }

  // Runs a statement on the information database; the rows' first field as text.
  static std::vector<std::string> query(std::u16string_view sql, const std::vector<SqlValue>& params = {}) {
    std::vector<std::string> out;
    StaticDRAVInfoDatabase* db = StaticDRAVInfoDatabase::GetInstance();
    if (db) {
      RecordSet rs;
      EXPECT_HR(S_OK, db->ExecuteSQL(sql, params, &rs)) << orvane::com::to_utf8(db->LastError());
      for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(orvane::com::to_utf8(rs.Text(0).value_or(u"<null>")));
    }
    StaticDRAVInfoDatabase::ReleaseInstance();
    return out;
  }

  // The fallback log as UTF-8 text.
  static std::string log_text() {
    const std::string bytes = read_file(StaticDRAVInfoDatabase::GetLogPath());
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return orvane::com::to_utf8(units);
  }

  // The stored value of a setting through the manager; nothing when absent.
  static std::optional<std::string> setting(const char* path, const char* name) {
    ComPtr<IPropertyManager> m = manager();
    if (!m) return std::nullopt;
    VARIANT_BOOL exists = VARIANT_FALSE;
    EXPECT_HR(S_OK, m->DoesPropertyExist(Bstr(path), Bstr(name), &exists));
    if (exists != VARIANT_TRUE) return std::nullopt;
    Bstr value;
    EXPECT_HR(S_OK, m->GetStringProperty(Bstr(path), Bstr(name), value.put()));
    return value.utf8();
  }

  fs::path dir_, install_;
  std::optional<drav::testing::PrivateFolder> folder_;
};

// One AfterPropertyChanged call as a sink saw it.
struct ChangeEvent {
  std::string sink;
  std::string folder_path;
  std::string name;
  VARTYPE vt = VT_EMPTY;
  std::string text;         // VT_BSTR
  IUnknown* object = nullptr;  // VT_UNKNOWN (not referenced)
};

class RecordingSink final : public ComObject<RecordingSink, IPropertyManagerEvents> {
 public:
  RecordingSink(std::string name, std::vector<ChangeEvent>* events) : name_(std::move(name)), events_(events) {}
  HRESULT AfterPropertyChanged(BSTR strFolderPath, BSTR strPropertyName, VARIANT PropertyValue) override {
    ChangeEvent e{name_, Bstr(strFolderPath).utf8(), Bstr(strPropertyName).utf8(), PropertyValue.vt, {}, nullptr};
    if (PropertyValue.vt == VT_BSTR) e.text = Bstr(PropertyValue.bstrVal).utf8();
    if (PropertyValue.vt == VT_UNKNOWN) e.object = PropertyValue.punkVal;
    events_->push_back(e);
    return E_FAIL;  // a listener's failure changes nothing
  }

 private:
  ~RecordingSink() override = default;
  std::string name_;
  std::vector<ChangeEvent>* events_;
};

// Advises a sink on a manager and unadvises it at the end of the scope (the
// listener list is process-wide).
class Advised {
 public:
  Advised(IPropertyManager* manager, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> cpc;
    EXPECT_HR(S_OK, manager->QueryInterface(IConnectionPointContainer::iid, cpc.put_void()));
    EXPECT_HR(S_OK, cpc->FindConnectionPoint(IPropertyManagerEvents::iid, point_.put()));
    EXPECT_HR(S_OK, point_->Advise(sink, &cookie_));
    EXPECT_NE(cookie_, 0u);
  }
  ~Advised() {
    if (point_) point_->Unadvise(cookie_);
  }

 private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace drav::core::testing
