// Test support of the stored databases, spatial references and users: the
// group's tables in a library workspace, a library environment component
// ("PLEnvironment") that hands out this group's managers, and a stored
// file with its manager that keep a file's contents in memory, as the file
// store does, so that check-out, get-latest and check-in can be watched.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "drav/cdb/testing/manager_fixture.h"
#include "drav/cdb/testing/stub_environments.h"
#include "drav/cdb/testing/stub_files.h"
#include "CKBDatabase.h"
#include "CKBSpatialRef.h"
#include "CKBUser.h"

namespace drav::databases::testing {

using namespace drav::cdb::testing;
using orvane::com::make_object;
using orvane::com::Variant;

inline constexpr CLSID CLSID_MemoryFile = make_guid("6A1F2B3C-4D5E-4F60-8A7B-9C0D1E2F3A41");

// A stored file whose current contents live in memory.
class MemoryFile final : public CountedFile<MemoryFile, CLSID_MemoryFile> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.MemoryFile";
  std::string contents;
  ckbFileStatus status = ckbFSIn;
  std::u16string checkout, workstation;
  int checkins = 0, fetches = 0;

  void set_name(std::u16string_view name) { name_ = Bstr(name); }
  void set_editor(std::u16string_view editor) { editor_ = Bstr(editor); }

  HRESULT get_DisplayName(BSTR* out) override { return name_.copy_to(out); }
  HRESULT put_Name(BSTR name) override { return assign(name_, name); }
  HRESULT get_Status(ckbFileStatus* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT put_Status(ckbFileStatus s) override {
    status = s;
    return S_OK;
  }
  HRESULT get_CheckoutLocation(BSTR* out) override { return Bstr(checkout).copy_to(out); }
  HRESULT get_Workstation(BSTR* out) override { return Bstr(workstation).copy_to(out); }
  HRESULT CheckIn(ITrackCancel*, VARIANT_BOOL* ok) override;
  HRESULT CheckOut(BSTR folder, ITrackCancel* t, VARIANT_BOOL* ok) override;
  HRESULT GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) override;

 private:
  ~MemoryFile() override = default;
};

// The file manager of the memory files: lookups by ID, and a count of stores.
class MemoryFileManager final : public StoringFileManager<MemoryFileManager> {
 public:
  std::map<std::u16string, ComPtr<MemoryFile>> files;

  ComPtr<MemoryFile> add(std::u16string_view name, std::string contents);

  HRESULT GetFile(IUID* id, ICKBFile** out) override;

 private:
  ~MemoryFileManager() override = default;
};

// The library environment component with this group's managers.
class FakeLibrary final : public drav::cdb::testing::StubLibraryEnvironment<FakeLibrary> {
 public:
  ComPtr<MemoryFileManager> files = make_object<MemoryFileManager>();
  ComPtr<CCKBUserManager> users;
  ComPtr<CCKBSpatialRefManager> spatial_refs;
  ComPtr<CCKBDatabaseManager> databases;

  void attach(IProductEnvironment* environment);
  void release();

  HRESULT get_CKBFileManager(ICKBFileManager** out) override {
    return files->QueryInterface(ICKBFileManager::iid, reinterpret_cast<void**>(out));
  }
  HRESULT get_CKBSpatialRefManager(ICKBSpatialRefManager** out) override;
  HRESULT get_CKBDatabaseManager(ICKBDatabaseManager** out) override;
  HRESULT get_CKBUserManager(ICKBUserManager** out) override;

 private:
  ~FakeLibrary() override = default;
};

// A column of a test table (texts hold 255 characters).
using Column = drav::cdb::testing::TestColumn;
// Creates a table with the row format's columns (GFID and the audit columns
// unless `audit` is false) and the given ones.
void create_table(IWorkspace* workspace, const char16_t* name, std::vector<Column> columns, bool audit = true,
                  bool named = true);
// The field names of a table, through the platform.
std::vector<std::string> field_names(IWorkspace* workspace, const char16_t* table);
// Deletes a table through the platform.
void drop_table(IWorkspace* workspace, const char16_t* name);

class DatabasesFixture : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The managers, initialised on the fixture's environment.
  CCKBUserManager* users() { return library_->users.get(); }
  CCKBSpatialRefManager* spatial_refs() { return library_->spatial_refs.get(); }
  CCKBDatabaseManager* databases() { return library_->databases.get(); }
  MemoryFileManager* files() { return library_->files.get(); }

  // A catalog instance table PCAT_<klass>_INSTANCE with DATABASEID and
  // SPATIALREFERENCEID, and PCAT_SOLUTION with AOISPATIALREFID.
  void create_instance_table(const char16_t* klass);
  void create_solution_table();

  // A table's column values as text, in row order (SQL, no platform code).
  std::vector<std::string> column(const std::string& table, const std::string& name) const;
  // NAME -> REFCOUNT of a table's rows.
  std::map<std::string, std::string> counts_by_name(const std::string& table) const {
    std::map<std::string, std::string> out;
    for (auto& row : sql_rows(table, "NAME, REFCOUNT")) out[row.at(0)] = row.at(1);
    return out;
  }

  ComPtr<FakeLibrary> library_;
};

std::u16string key_text(ICDBObject* object);
// A file's bytes (empty when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace drav::databases::testing
