/*
 * Sets up the tables, managers and in-memory files that the database tests run on.
 * DatabasesFixture::SetUp creates the tables first, then attaches a FakeLibrary whose managers are
 * initialised on the fixture's environment, and then registers it as a component. A MemoryFile
 * moves bytes between its `contents` and a real folder: GetLatest writes them out and CheckIn
 * reads them back from the folder that CheckOut noted. TearDown releases the managers before the
 * base fixture goes.
 */
#include "databases_fixture.h"

#include <fstream>

#include <orvane/os/paths.h>
#include <orvane/os/system.h>
#include <orvane/geodatabase/interfaces/rows.h>

namespace drav::databases::testing {

namespace gdb = orvane::geodatabase;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

std::string utf8(std::u16string_view text) { return orvane::com::to_utf8(text); }

HRESULT write_into(BSTR folder, const Bstr& name, const std::string& contents) {
  const std::string path = orvane::os::combine(orvane::os::native_path(utf8(orvane::com::bstr_view(folder))),
                                               utf8(name.view()));
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return out ? S_OK : E_FAIL;
}

}  // namespace

HRESULT MemoryFile::GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) {
  *ok = VARIANT_FALSE;
  // Counted before the write, so a fetch that fails is counted too.
  ++fetches;
  if (HRESULT hr = write_into(folder, name_, contents); FAILED(hr)) return hr;
  *ok = VARIANT_TRUE;
  return S_OK;
}

// Goes through GetLatest, so a check-out also adds one to `fetches`. A file that is already out
// gives S_FALSE with `ok` false and stays with the folder it was first checked out to.
HRESULT MemoryFile::CheckOut(BSTR folder, ITrackCancel* t, VARIANT_BOOL* ok) {
  *ok = VARIANT_FALSE;
  if (status == ckbFSOut) return S_FALSE;
  // The status and the folder are set after this succeeds, so a failed write leaves the file
  // checked in.
  if (HRESULT hr = GetLatest(folder, t, ok); hr != S_OK) return hr;
  status = ckbFSOut;
  checkout = std::u16string(orvane::com::bstr_view(folder));
  orvane::com::Bstr me;
  cdb::current_user(me);
  editor_ = me;
  workstation = orvane::com::to_u16(orvane::os::computer_name());
  return S_OK;
}

HRESULT MemoryFile::CheckIn(ITrackCancel*, VARIANT_BOOL* ok) {
  *ok = VARIANT_FALSE;
  if (status == ckbFSIn) return S_FALSE;
  const std::string path =
      orvane::os::combine(orvane::os::native_path(utf8(checkout)), utf8(name_.view()));
  // read_file gives an empty string for a file it cannot open, so without this test a missing copy
  // would replace `contents` with nothing.
  if (!orvane::os::file_exists(path)) return DRAV_HR(0x80070002);
  contents = read_file(path);
  status = ckbFSIn;
  ++checkins;
  *ok = VARIANT_TRUE;
  return S_OK;
}

// Each call generates a new ID, so adding the same name twice makes two files.
ComPtr<MemoryFile> MemoryFileManager::add(std::u16string_view name, std::string data) {
  ComPtr<MemoryFile> file = make_object<MemoryFile>();
  ComPtr<IUID> id;
  cdb::new_uid(id);
  id->Generate();
  file->put_ID(id.get());
  file->set_name(name);
  file->contents = std::move(data);
  // The map key is read from the file's ID, so put_ID has to come before this line.
  files[key_text(file.get())] = file;
  return file;
}

// An unknown ID gives S_FALSE and a null file rather than an error. For a known one,
// QueryInterface adds the reference that the caller then owns.
HRESULT MemoryFileManager::GetFile(IUID* id, ICKBFile** out) {
  *out = nullptr;
  std::u16string key;
  cdb::uid_key(id, key);
  auto it = files.find(key);
  if (it == files.end()) return S_FALSE;
  return it->second->QueryInterface(ICKBFile::iid, reinterpret_cast<void**>(out));
}

void FakeLibrary::attach(IProductEnvironment* environment) {
  users = make_object<CCKBUserManager>();
  spatial_refs = make_object<CCKBSpatialRefManager>();
  databases = make_object<CCKBDatabaseManager>();
  EXPECT_HR_OK(users->Initialize(environment));
  EXPECT_HR_OK(spatial_refs->Initialize(environment));
  EXPECT_HR_OK(databases->Initialize(environment));
}

// The environment was given this object as a component, so dropping the fixture's pointer need not
// destroy it; the managers are therefore let go explicitly.
void FakeLibrary::release() {
  users = nullptr;
  spatial_refs = nullptr;
  databases = nullptr;
  files = nullptr;
}

// This getter and the two below dereference their manager, so they may be called only between
// attach() and release().
HRESULT FakeLibrary::get_CKBSpatialRefManager(ICKBSpatialRefManager** out) {
  return spatial_refs->QueryInterface(ICKBSpatialRefManager::iid, reinterpret_cast<void**>(out));
}
HRESULT FakeLibrary::get_CKBDatabaseManager(ICKBDatabaseManager** out) {
  return databases->QueryInterface(ICKBDatabaseManager::iid, reinterpret_cast<void**>(out));
}
HRESULT FakeLibrary::get_CKBUserManager(ICKBUserManager** out) {
  return users->QueryInterface(ICKBUserManager::iid, reinterpret_cast<void**>(out));
}

// `columns` is taken by value because the three name columns are put in front of it. With an empty
// list and `named` true, the table gets NAME, ALIAS and DESCRIPTION.
void create_table(IWorkspace* workspace, const char16_t* name, std::vector<Column> columns, bool audit, bool named) {
  if (named)
    columns.insert(columns.begin(), {Column{u"NAME", halvexFieldTypeString}, Column{u"ALIAS", halvexFieldTypeString},
                                     Column{u"DESCRIPTION", halvexFieldTypeString}});
  drav::cdb::testing::create_stored_table(workspace, name, columns, audit);
}

std::vector<std::string> field_names(IWorkspace* workspace, const char16_t* name) {
  std::vector<std::string> out;
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  EXPECT_HR_OK(fw->OpenTable(Bstr(name), t.put()));
  // EXPECT does not leave the function, so a table that did not open is caught here and gives an
  // empty list.
  if (!t) return out;
  ComPtr<IFields> fields;
  t->get_Fields(fields.put());
  LONG n = 0;
  fields->get_FieldCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    Bstr text;
    f->get_Name(text.put());
    out.push_back(text.utf8());
  }
  return out;
}

// A failed ASSERT leaves this function only; the calling test runs on with the failure recorded.
void drop_table(IWorkspace* workspace, const char16_t* name) {
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  ASSERT_HR_OK(fw->OpenTable(Bstr(name), t.put()));
  ComPtr<IDataset> dataset{t};
  ASSERT_TRUE(dataset);
  ASSERT_HR_OK(dataset->Delete());
}

void DatabasesFixture::SetUp() {
  LibraryFixture::SetUp();
  // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
  // checked before the workspace is used.
  if (IsSkipped() || HasFatalFailure()) return;
  create_table(workspace(), u"CKB_USER",
               {{u"USERNAME", halvexFieldTypeString}, {u"LASTNAME", halvexFieldTypeString},
                {u"FIRSTNAME", halvexFieldTypeString}});
  create_table(workspace(), u"CKB_SPATIALREFERENCE",
               {{u"SPATIALREFERENCE", halvexFieldTypeBlob}, {u"REFCOUNT", halvexFieldTypeInteger}});
  create_table(workspace(), u"CKB_DATABASE",
               {{u"DATABASETYPE", halvexFieldTypeInteger},
                {u"FILEID", halvexFieldTypeString},
                {u"CONNECTIONINFO", halvexFieldTypeBlob},
                {u"REFCOUNT", halvexFieldTypeInteger}});
  library_ = make_object<FakeLibrary>();
  library_->attach(environment());
  environment()->add_component(u"PLEnvironment", library_.get());
}

void DatabasesFixture::TearDown() {
  // TearDown also runs after a SetUp that stopped early, when library_ is still null.
  if (library_) library_->release();
  library_ = nullptr;
  LibraryFixture::TearDown();
}

void DatabasesFixture::create_instance_table(const char16_t* klass) {
  const std::u16string name = u"PCAT_" + std::u16string(klass) + u"_INSTANCE";
  create_table(workspace(), name.c_str(),
               {{u"DATABASEID", halvexFieldTypeString}, {u"SPATIALREFERENCEID", halvexFieldTypeString}});
}

void DatabasesFixture::create_solution_table() {
  create_table(workspace(), u"PCAT_SOLUTION", {{u"AOISPATIALREFID", halvexFieldTypeString}});
}

// `name` goes into the select list as it is, so it may be an expression such as
// sql_hex("CONNECTIONINFO"); the first value of each row is taken.
std::vector<std::string> DatabasesFixture::column(const std::string& table, const std::string& name) const {
  std::vector<std::string> out;
  for (auto& row : sql_rows(table, name)) out.push_back(row.at(0));
  return out;
}

// MemoryFileManager files its entries under this text and looks them up by cdb::uid_key, so the
// two have to give the same text for one ID.
std::u16string key_text(ICDBObject* object) {
  std::u16string key;
  cdb::object_key(object, key);
  return key;
}

}  // namespace drav::databases::testing
