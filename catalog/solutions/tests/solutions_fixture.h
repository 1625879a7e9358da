// Test support of the solution and series levels: doubles of the library
// objects they count references on (stored spatial references, library
// files), of the class and product levels around them, of the permission
// manager and of the extraction component's stream writer; and a fixture
// with PCAT_SOLUTION and the series table of class "TOPO" on both backends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <Ondrel/extraction.h>
#include <Ondrel/framework.h>

#include <drav/cdb/testing/manager_fixture.h>
#include <drav/cdb/testing/stub_environments.h>

#include "drav/catalog/testing/doubles.h"
#include "drav/catalog/PCatEntryCollections.h"
#include "drav/catalog/solutions/PCatSeriesManager.h"
#include "drav/catalog/solutions/PCatSolutionManager.h"

namespace drav::catalog::testing {

using drav::cdb::Variant;

// A new reference to a double, as one of its interfaces.
template <typename I, typename T>
HRESULT hand_out(const ComPtr<T>& object, I** out) {
  if (!out) return E_POINTER;
  *out = object.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Stub bases: every member of their interfaces "not implemented", for the
// doubles below to replace the few a test needs.
#define SOLUTIONS_STUB(Name, Iface, ...)                          \
  template <typename T, typename... More>                         \
  class Name : public orvane::com::ComObject<T, Iface, More...> { \
   public:                                                        \
    __VA_ARGS__                                                   \
  }
SOLUTIONS_STUB(SpatialRefStub, ICKBSpatialRef, ONDREL_STUB_ICKBSpatialRef_ALL);
SOLUTIONS_STUB(FileStub, ICKBFile, ONDREL_STUB_ICKBFile_ALL);
SOLUTIONS_STUB(SpatialRefManagerStub, ICKBSpatialRefManager, ONDREL_STUB_ICKBSpatialRefManager_ALL);
SOLUTIONS_STUB(FileManagerStub, ICKBFileManager, ONDREL_STUB_ICKBFileManager_ALL);
SOLUTIONS_STUB(PermissionManagerStub, IPCatPermissionManager, ONDREL_STUB_IPCatPermissionManager_ALL);
SOLUTIONS_STUB(ClassStub, IPCatClass, ONDREL_STUB_IPCatClass_ALL);
SOLUTIONS_STUB(ClassManagerStub, IPCatClassManager, ONDREL_STUB_IPCatClassManager_ALL);
SOLUTIONS_STUB(ProductStub, IPCatProduct, ONDREL_STUB_IPCatProduct_ALL);
SOLUTIONS_STUB(ProductManagerStub, IPCatProductManager, ONDREL_STUB_IPCatProductManager_ALL);
SOLUTIONS_STUB(EntryTypeStub, IPCatEntryType, ONDREL_STUB_IPCatEntryType_ALL);

// ---------------------------------------------------------------- library

class TestSpatialRef final : public SpatialRefStub<TestSpatialRef, ICDBReferencedObject> {
 public:
  explicit TestSpatialRef(std::u16string gfid) : gfid_(std::move(gfid)) {}
  HRESULT get_ID(IUID** out) override;
  HRESULT AddReference() override { return ++count, S_OK; }
  HRESULT RemoveReference() override { return --count, S_OK; }
  HRESULT get_ReferenceCount(LONG* out) override { return *out = count, S_OK; }
  LONG count = 0;
  std::u16string gfid_;

 private:
  ~TestSpatialRef() override = default;
};

// A library file whose latest version is a small file written into the
// folder asked for, under its display name; check-out and check-in answer
// what a test sets.
class TestFile final : public FileStub<TestFile, ICDBReferencedObject> {
 public:
  TestFile(std::u16string gfid, std::u16string display) : gfid_(std::move(gfid)), display_(std::move(display)) {}
  HRESULT get_ID(IUID** out) override;
  HRESULT get_Name(BSTR* out) override { return Bstr(display_).copy_to(out); }
  HRESULT AddReference() override { return ++count, S_OK; }
  HRESULT RemoveReference() override { return --count, S_OK; }
  HRESULT get_ReferenceCount(LONG* out) override { return *out = count, S_OK; }
  HRESULT get_DisplayName(BSTR* out) override { return Bstr(display_).copy_to(out); }
  HRESULT get_FileType(BSTR* out) override { return Bstr(file_type).copy_to(out); }
  HRESULT get_FileLocation(BSTR* out) override { return Bstr(location).copy_to(out); }
  HRESULT GetLatest(BSTR folder, ITrackCancel*, VARIANT_BOOL* done) override;
  HRESULT CheckOut(BSTR folder, ITrackCancel*, VARIANT_BOOL* done) override;
  HRESULT CheckIn(ITrackCancel*, VARIANT_BOOL* done) override;
  HRESULT UndoCheckOut(VARIANT_BOOL* done) override { return *done = VARIANT_TRUE, S_OK; }

  LONG count = 0;
  std::u16string gfid_, display_, file_type = u"mxd", location, checked_out_to, contents = u"map";
  VARIANT_BOOL check_out_result = VARIANT_TRUE, check_in_result = VARIANT_TRUE;
  HRESULT check_in_hr = S_OK;
  int check_ins = 0;

 private:
  ~TestFile() override = default;
};

class TestSpatialRefManager final : public SpatialRefManagerStub<TestSpatialRefManager> {
 public:
  HRESULT Store() override { return ++stores, S_OK; }
  HRESULT GetSpatialRef(IUID* id, ICKBSpatialRef** out) override;
  ComPtr<TestSpatialRef> add(std::u16string gfid);
  std::map<std::u16string, ComPtr<TestSpatialRef>> refs;
  int stores = 0;

 private:
  ~TestSpatialRefManager() override = default;
};

// Files by GFID; a new file keeps the name, type, folder and storage path
// it was made with.
class TestFileManager final : public FileManagerStub<TestFileManager> {
 public:
  HRESULT Store() override { return ++stores, S_OK; }
  HRESULT GetFile(IUID* id, ICKBFile** out) override;
  HRESULT CreateCKBFile(BSTR name, BSTR description, BSTR type, BSTR folder, BSTR comment, ITrackCancel*,
                        ICKBFile** out) override;
  HRESULT CreateCKBFileAtPath(BSTR name, BSTR description, BSTR type, BSTR folder, BSTR comment, BSTR storage,
                              ITrackCancel*, ICKBFile** out) override;
  ComPtr<TestFile> add(std::u16string gfid, std::u16string display);
  std::map<std::u16string, ComPtr<TestFile>> files;
  std::vector<ComPtr<TestFile>> created;
  int stores = 0;
  // How the check-out and check-in of the files made from now on answer.
  VARIANT_BOOL new_check_out = VARIANT_TRUE, new_check_in = VARIANT_TRUE;
  HRESULT new_check_in_hr = S_OK;

 private:
  ~TestFileManager() override = default;
  int next_ = 0;
};

class SolutionsLibrary final : public drav::cdb::testing::StubLibraryEnvironment<SolutionsLibrary> {
 public:
  HRESULT get_CurrentUser(ICKBUser** out) override { return user.copy_to(out); }
  HRESULT get_CKBSpatialRefManager(ICKBSpatialRefManager** out) override { return hand_out(spatial_refs, out); }
  HRESULT get_CKBFileManager(ICKBFileManager** out) override { return hand_out(files, out); }
  ComPtr<ICKBUser> user{orvane::com::make_object<TestUser>().get()};
  ComPtr<TestSpatialRefManager> spatial_refs{orvane::com::make_object<TestSpatialRefManager>()};
  ComPtr<TestFileManager> files{orvane::com::make_object<TestFileManager>()};

 private:
  ~SolutionsLibrary() override = default;
};

// ---------------------------------------------------------------- permissions

// Grants a list of paths: GetPermissionsByUser lists them all,
// GetPermissionByUserAndEntry finds the one on exactly the entry's path.
class PathPermissions final : public PermissionManagerStub<PathPermissions> {
 public:
  HRESULT GetPermissionsByUser(ICKBUser*, IPCatPermissionCollection** out) override;
  HRESULT GetPermissionByUserAndEntry(ICKBUser*, IPCatEntry* entry, IPCatPermission** out) override;
  std::vector<std::u16string> granted;

 private:
  ~PathPermissions() override = default;
};

// ---------------------------------------------------------------- class level

// A catalog class under a solution: its ID, name, catalog ID (built under
// its solution's) and template map document.
class TestClass final : public ClassStub<TestClass> {
 public:
  TestClass(std::u16string gfid, std::u16string name, IPCatSolution* solution);
  HRESULT get_ID(IUID** out) override;
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }
  HRESULT get_PCatID(IPCatID** out) override;
  HRESULT get_TemplateMXD(ICKBFile** out) override { return template_mxd.copy_to(out); }
  HRESULT CompareTo(IPCatEntry* other, pcatEntryCompare* result) override;
  std::u16string gfid_, name_;
  ComPtr<IPCatSolution> solution_;
  ComPtr<ICKBFile> template_mxd;

 private:
  ~TestClass() override = default;
};

// The classes of solutions: listed per solution, found by ID, deleted
// (noted; `fail_on` makes the deletion of that class fail).
class TestClassManager final : public ClassManagerStub<TestClassManager> {
 public:
  HRESULT GetEntryByID(IUID* id, IPCatEntry** out) override;
  HRESULT GetClassById(IUID* id, IPCatClass** out) override;
  HRESULT GetRelatedClasses(IPCatSolution* solution, IPCatClassCollection** out) override;
  HRESULT DeleteClass(VARIANT_BOOL descendants, IPCatClass* klass, ITrackCancel*) override;
  std::vector<ComPtr<TestClass>> classes;
  std::vector<std::string> deleted;
  std::string fail_on;

 private:
  ~TestClassManager() override = default;
};

// ---------------------------------------------------------------- product level

class TestProduct final : public ProductStub<TestProduct> {
 public:
  TestProduct(std::u16string gfid, std::u16string name, std::u16string series)
      : gfid_(std::move(gfid)), name_(std::move(name)), series_(std::move(series)) {}
  HRESULT get_ID(IUID** out) override;
  HRESULT get_Name(BSTR* out) override { return Bstr(name_).copy_to(out); }
  std::u16string gfid_, name_, series_;

 private:
  ~TestProduct() override = default;
};

// The products of series (by the series' GFID); deletions noted.
class TestProductManager final : public ProductManagerStub<TestProductManager> {
 public:
  HRESULT GetRelatedProducts(IPCatSeries* series, IPCatProductCollection** out) override;
  HRESULT DeleteProduct(VARIANT_BOOL descendants, IPCatProduct* product, ITrackCancel*) override;
  HRESULT GetProductById(IUID* id, IPCatProduct** out) override;
  std::vector<ComPtr<TestProduct>> products;
  std::vector<std::string> deleted;
  std::string fail_on;

 private:
  ~TestProductManager() override = default;
};

class TestEntryType final : public EntryTypeStub<TestEntryType> {
 public:
  explicit TestEntryType(std::u16string gfid) : gfid_(std::move(gfid)) {}
  HRESULT get_ID(IUID** out) override;
  std::u16string gfid_;

 private:
  ~TestEntryType() override = default;
};

// ---------------------------------------------------------------- extraction

// "PNEnvironment" with the stream writer: the streams written, by file
// name, and what writing answers.
SOLUTIONS_STUB(ExtractionStub, IPNEnvironment, ONDREL_STUB_IPNEnvironment_ALL ONDREL_STUB_IPNUtils_ALL);

class TestExtraction final : public ExtractionStub<TestExtraction, IPNUtils> {
 public:
  HRESULT get_Name(BSTR* out) override { return Bstr(u"PNEnvironment").copy_to(out); }
  HRESULT WriteStream(BSTR path, BSTR stream, BSTR data) override;
  std::vector<std::string> written;  // "file stream data"
  HRESULT result = S_OK;

 private:
  ~TestExtraction() override = default;
};

// ---------------------------------------------------------------- fixture

// PCAT_SOLUTION and PCAT_TOPO_SERIES on a library of either backend, the
// catalog stand-in, the library doubles and the managers.
class SolutionsFixture : public drav::cdb::testing::LibraryFixture {
 public:
  static std::vector<drav::cdb::testing::TestColumn> solution_columns();
  static std::vector<drav::cdb::testing::TestColumn> series_columns();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A solution manager on an environment (the fixture's by default).
  ComPtr<CPCatSolutionManager> make_solutions(drav::cdb::testing::TestEnvironment* env = nullptr);

  ComPtr<IPCatSolution> create_solution(const char16_t* name, ICKBSpatialRef* ref = nullptr,
                                        VARIANT_BOOL visible = VARIANT_TRUE);
  static ComPtr<IUID> uid_of(const std::u16string& gfid);
  static std::string name_of(IUnknown* entry);
  static std::u16string key_of(IUnknown* object);
  std::vector<std::vector<std::string>> stored(const std::string& table, const std::string& columns);

  ComPtr<TestCatalog> catalog_;
  ComPtr<SolutionsLibrary> library_;
  ComPtr<PathPermissions> permissions_;
  ComPtr<TestClassManager> classes_;
  ComPtr<TestProductManager> products_;
  ComPtr<TestExtraction> extraction_;
  ComPtr<CPCatSolutionManager> solutions_;
};

}  // namespace drav::catalog::testing
