// Test support of the data models: a library workspace with the tables of
// the data models (imported from the product library's base schema), a
// stand-in for the library environment that hands out the real managers
// and a small file manager, and that file manager's files, which keep
// their contents as plain files in a store folder of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/schema_import.h>
#include <drav/cdb/testing/stub_files.h>
#include <drav/cdb/testing/stub_environments.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/testing/error_info.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/os/system.h>

#include "CKBDatasetManager.h"
#include "CKBModelManager.h"
#include "CKBModelVersionManager.h"

namespace drav::models::testing {

using namespace drav::cdb::testing;
using orvane::com::ComObject;
using orvane::com::make_object;
namespace fs = std::filesystem;

// A library file: a name, a type, a reference count and its contents as a
// plain file. GetLatest copies the contents into a folder under the name.
class FakeLibraryFile final : public CountsReferences<StubFileObject<FakeLibraryFile, ICDBReferencedObject>> {
 public:
  FakeLibraryFile(std::u16string name, std::u16string type, std::string contents, int* stores)
      : name_(std::move(name)), type_(std::move(type)), contents_(std::move(contents)), stores_(stores) {
    EXPECT_HR_OK(cdb::new_uid(id_));
    EXPECT_HR_OK(id_->Generate());
  }
  std::u16string key() const { return key_of(const_cast<FakeLibraryFile*>(this)); }

  HRESULT get_ID(IUID** out) override { return id_.copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }
  HRESULT get_DisplayName(BSTR* out) override { return Bstr(name_).copy_to(out); }
  HRESULT get_FileType(BSTR* out) override { return Bstr(type_).copy_to(out); }
  HRESULT GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* copied) override {
    *copied = VARIANT_FALSE;
    std::ofstream out(fs::path(orvane::com::to_utf8(orvane::com::bstr_view(folder))) / orvane::com::to_utf8(name_),
                      std::ios::binary);
    out << contents_;
    *copied = out ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT IsEqual(ICDBObject* other, VARIANT_BOOL* equal) override {
    *equal = other && key_of(other) == key() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  ~FakeLibraryFile() override = default;
  ComPtr<IUID> id_;
  std::u16string name_, type_;
  std::string contents_;
  int* stores_;
};

// The library's files by key. CreateCKBFile reads the file <folder>/<name>.
class FakeFileManager final : public StubFileManager<FakeFileManager> {
 public:
  std::map<std::u16string, ComPtr<FakeLibraryFile>> files;
  int stores = 0;
  HRESULT create_result = S_OK;

  ComPtr<FakeLibraryFile> add(std::u16string name, std::u16string type, std::string contents) {
    auto file = make_object<FakeLibraryFile>(std::move(name), std::move(type), std::move(contents), &stores);
    files[file->key()] = file;
    return file;
  }
  HRESULT GetFile(IUID* id, ICKBFile** out) override {
    *out = nullptr;
    std::u16string key;
    cdb::uid_key(id, key);
    auto it = files.find(key);
    if (it == files.end()) return S_FALSE;
    return it->second->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
  }
  HRESULT CreateCKBFile(BSTR name, BSTR, BSTR type, BSTR folder, BSTR, ITrackCancel*, ICKBFile** out) override {
    *out = nullptr;
    if (FAILED(create_result)) return create_result;
    std::ifstream in(fs::path(orvane::com::to_utf8(orvane::com::bstr_view(folder))) /
                         orvane::com::to_utf8(orvane::com::bstr_view(name)),
                     std::ios::binary);
    if (!in) return E_FAIL;
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto file = add(std::u16string(orvane::com::bstr_view(name)), std::u16string(orvane::com::bstr_view(type)),
                    std::move(contents));
    return file->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
  }
  HRESULT Store() override {
    ++stores;
    return S_OK;
  }

 private:
  ~FakeFileManager() override = default;
};

// The product library environment as the data-model objects reach it: the
// three data-model managers (real ones) and a file manager.
class FakeLibrary final : public drav::cdb::testing::StubLibraryEnvironment<FakeLibrary> {
 public:
  explicit FakeLibrary(IProductEnvironment* environment) {
    models = make_object<CCKBModelManager>();
    versions = make_object<CCKBModelVersionManager>();
    datasets = make_object<CCKBDatasetManager>();
    files = make_object<FakeFileManager>();
    EXPECT_HR_OK(models->Initialize(environment));
    EXPECT_HR_OK(versions->Initialize(environment));
    EXPECT_HR_OK(datasets->Initialize(environment));
  }
  ComPtr<CCKBModelManager> models;
  ComPtr<CCKBModelVersionManager> versions;
  ComPtr<CCKBDatasetManager> datasets;
  ComPtr<FakeFileManager> files;

  HRESULT Store() override {
    for (ICDBManager* m : {static_cast<ICDBManager*>(models.get()), static_cast<ICDBManager*>(versions.get()),
                           static_cast<ICDBManager*>(datasets.get())})
      if (HRESULT hr = m->Store(); FAILED(hr)) return hr;
    return S_OK;
  }
  HRESULT Shutdown() override {
    HRESULT result = S_OK;
    for (ICDBManager* m : {static_cast<ICDBManager*>(datasets.get()), static_cast<ICDBManager*>(versions.get()),
                           static_cast<ICDBManager*>(models.get())})
      if (HRESULT hr = m->Shutdown(); FAILED(hr)) result = hr;
    return result;
  }
  HRESULT get_CKBFileManager(ICKBFileManager** out) override { return give(files, out); }
  HRESULT get_CKBModelManager(ICKBModelManager** out) override { return give(models, out); }
  HRESULT get_CKBModelVersionManager(ICKBModelVersionManager** out) override { return give(versions, out); }
  HRESULT get_CKBDatasetManager(ICKBDatasetManager** out) override { return give(datasets, out); }
  template <typename C, typename I>
  static HRESULT give(const ComPtr<C>& object, I** out) {
    if (!out) return E_POINTER;
    *out = object.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }

 private:
  ~FakeLibrary() override = default;
};

using drav::cdb::testing::import_tables;

class ModelsFixture : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A library environment of its own on another connection: what a later
  // run of the host sees.
  struct Other {
    ComPtr<TestEnvironment> environment;
    ComPtr<FakeLibrary> library;
  };
  Other second_library();

  // A model with a version (not stored).
  ComPtr<ICKBModelVersion> new_version(ICKBModel* model, tagCDBVersionData v, ICKBFile* schema = nullptr);
  ComPtr<ICKBModel> new_model(std::u16string_view name);
  std::string local_path(std::u16string_view file_name) const;
  static std::string read_file(const std::string& path);

  ComPtr<FakeLibrary> library_;
  std::vector<Other> others_;
};

// A schema document with two feature classes and a table, one of whose
// fields takes a coded-value domain.
extern const std::string kSchemaDocument;

}  // namespace drav::models::testing
