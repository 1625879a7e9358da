// The product library file: the check-in state table, CheckInAsVersion's
// version test, names and file types, reference counts and the store folder.
// The file works on a row of a real CKB_FILE table; its versions and its
// manager are small stand-ins that record what the file asks of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <drav/cdb/admin.h>
#include <orvane/com/boundary.h>
#include <orvane/com/factory.h>
#include <orvane/com/testing.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "CKBFile.h"
#include "drav/testing/private_folder.h"
#include "fake_library.h"

namespace drav::library {
namespace {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;
using orvane::com::Variant;

#define NOT_USED(signature) \
  HRESULT signature override { return E_NOTIMPL; }

// The bases of the doubles below: every member of the listed library
// interfaces answers E_NOTIMPL until a double overrides it.
template <typename T, typename... More>
class VersionStubs : public ComObject<T, ICKBFileVersion, More...> {
 public:
  ONDREL_STUB_ICKBFileVersion_ALL
};
template <typename T>
class VersionManagerStubs : public ComObject<T, ICKBFileVersionManager> {
 public:
  ONDREL_STUB_ICKBFileVersionManager_ALL
};
template <typename T>
class ProductEnvironmentStubs : public ComObject<T, IProductEnvironment> {
 public:
  ONDREL_STUB_IProductEnvironment_ALL
};
template <typename T, typename... More>
class ManagerStubs : public ComObject<T, ICDBManager, More...> {
 public:
  ONDREL_STUB_ICDBManager_ALL
};

bool operator<(const tagCDBVersionData& a, const tagCDBVersionData& b) {
  return std::tie(a.Major, a.Minor, a.Edition, a.Revision) < std::tie(b.Major, b.Minor, b.Edition, b.Revision);
}

struct Journal {
  int local_copies = 0, stored_copies = 0, created = 0, changed = 0;
  HRESULT local_copy_result = S_OK;
};

class FakeVersion final : public VersionStubs<FakeVersion, ICKBFileVersionAdmin, ICDBReferencedObject> {
 public:
  FakeVersion(tagCDBVersionData v, Journal& j) : version_(v), journal_(j) {}
  HRESULT get_Version(tagCDBVersionData* out) override {
    *out = version_;
    return S_OK;
  }
  HRESULT CompareToVersionData(tagCDBVersionData other, cdbVOCompare* out) override {
    *out = version_ < other ? cdbVOCOlder : other < version_ ? cdbVOCNewer : cdbVOCEqual;
    return S_OK;
  }
  HRESULT CompareTo(ICKBFileVersion* other, cdbVOCompare* out) override {
    tagCDBVersionData v{};
    other->get_Version(&v);
    return CompareToVersionData(v, out);
  }
  HRESULT GetLocalCopy(BSTR folder, ITrackCancel*, VARIANT_BOOL* ok) override {
    *ok = VARIANT_FALSE;
    if (SysStringLen(folder) == 0) return E_INVALIDARG;
    ++journal_.local_copies;
    if (FAILED(journal_.local_copy_result)) return journal_.local_copy_result;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT SetFile(ICKBFile*) override { return S_OK; }
  HRESULT CheckInContents(ITrackCancel*, VARIANT_BOOL* ok) override {
    ++journal_.stored_copies;
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddReference() override { return S_OK; }
  HRESULT RemoveReference() override {
    references = 0;
    return S_OK;
  }
  HRESULT get_ReferenceCount(LONG* out) override {
    *out = references;
    return S_OK;
  }
  LONG references = 1;

 private:
  tagCDBVersionData version_;
  Journal& journal_;
};

class FakeVersions final : public ComObject<FakeVersions, ICKBFileVersionCollection> {
 public:
  explicit FakeVersions(std::vector<ComPtr<ICKBFileVersion>> items) : items_(std::move(items)) {}
  HRESULT get_Count(LONG* out) override {
    *out = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT Item(LONG i, ICKBFileVersion** out) override { return items_.at(static_cast<std::size_t>(i)).copy_to(out); }
  NOT_USED(Add(ICKBFileVersion*))

 private:
  std::vector<ComPtr<ICKBFileVersion>> items_;
};

class FakeVersionManager final : public VersionManagerStubs<FakeVersionManager> {
 public:
  explicit FakeVersionManager(Journal& j) : journal_(j) {}
  HRESULT GetRelatedFileVersions(ICKBFile*, ICKBFileVersionCollection** out) override {
    auto c = orvane::com::make_object<FakeVersions>(versions);
    return c->QueryInterface(ICKBFileVersionCollection::iid, reinterpret_cast<void**>(out));
  }
  HRESULT CreateFileVersion(tagCDBVersionData v, BSTR, BSTR, ICKBFile*, BSTR, ITrackCancel*,
                            ICKBFileVersion** out) override {
    ++journal_.created;
    auto made = orvane::com::make_object<FakeVersion>(v, journal_);
    versions.emplace_back(made.get());
    return made->QueryInterface(ICKBFileVersion::iid, reinterpret_cast<void**>(out));
  }
  HRESULT Store() override { return S_OK; }
  std::vector<ComPtr<ICKBFileVersion>> versions;

 private:
  Journal& journal_;
};

class FakeProductEnvironment final : public ProductEnvironmentStubs<FakeProductEnvironment> {
 public:
  explicit FakeProductEnvironment(IPLEnvironment* l) : library_(l) {}
  HRESULT FindComponentByName(BSTR name, IComponent** out) override {
    *out = nullptr;
    if (orvane::com::bstr_view(name) != u"PLEnvironment") return S_OK;
    return library_->QueryInterface(IComponent::iid, reinterpret_cast<void**>(out));
  }

 private:
  ComPtr<IPLEnvironment> library_;
};

// The file manager as the file sees it: told of changes.
class FakeFileManager final : public ManagerStubs<FakeFileManager, ICDBManagerAdmin> {
 public:
  explicit FakeFileManager(Journal& j) : journal_(j) {}
  HRESULT ObjectChanged(ICDBObject*) override {
    ++journal_.changed;
    return S_OK;
  }
  HRESULT ObjectLoaded(ICDBObject*) override { return S_OK; }
  HRESULT ObjectCreated(ICDBObject*) override { return S_OK; }
  HRESULT Commit() override { return S_OK; }

 private:
  Journal& journal_;
};

ComPtr<IField> field(const char16_t* name, halvexFieldType type) {
  ComPtr<IFieldEdit> f;
  EXPECT_HR(S_OK, CoCreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER, IFieldEdit::iid, f.put_void()));
  f->put_Name(Bstr(name));
  f->put_Type(type);
  if (type == halvexFieldTypeString) f->put_Length(255);
  return ComPtr<IField>(f.get());
}

class CKBFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("drav-ckbfile", true);
    ComPtr<IWorkspaceFactory> factory;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IWorkspaceFactory::iid, factory.put_void()));
    ComPtr<IWorkspaceName> name;
    ASSERT_HR(S_OK, factory->Create(Bstr(folder_->dir()), Bstr(u"Files.mdb"), nullptr, 0, name.put()));
    ASSERT_HR(S_OK, factory->OpenFromFile(Bstr(folder_->dir() + "/Files.mdb"), 0, workspace_.put()));
    ComPtr<IFieldsEdit> fields;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IFieldsEdit::iid, fields.put_void()));
    for (const char16_t* text : {u"GFID", u"CREATOR", u"EDITOR", u"NAME", u"ALIAS", u"DESCRIPTION", u"FILETYPE",
                                 u"CHECKOUTLOCATION", u"FILELOCATION", u"WORKSTATION"})
      fields->AddField(field(text, halvexFieldTypeString).get());
    fields->AddField(field(u"STATUS", halvexFieldTypeInteger).get());
    fields->AddField(field(u"REFCOUNT", halvexFieldTypeInteger).get());
    ComPtr<IFeatureWorkspace> features = orvane::com::query<IFeatureWorkspace>(workspace_.get());
    ASSERT_HR(S_OK, features->CreateTable(Bstr(u"CKB_FILE"), fields.get(), nullptr, nullptr, Bstr(u""), table_.put()));

    versions_ = orvane::com::make_object<FakeVersionManager>(journal_);
    auto library = orvane::com::make_object<testing::FakeLibrary>();
    library->versions = versions_.get();
    environment_ = orvane::com::make_object<FakeProductEnvironment>(library.get());
    manager_ = orvane::com::make_object<FakeFileManager>(journal_);
  }

  // A new file, as the file manager makes one (first version 0.1.0.0).
  ComPtr<CCKBFile> new_file(const char16_t* name = u"Roads.mxd") {
    ComPtr<IRowBuffer> row;
    EXPECT_HR(S_OK, table_->CreateRowBuffer(row.put()));
    auto file = orvane::com::make_object<CCKBFile>();
    EXPECT_HR(S_OK, file->InitNewFile(Bstr(name), Bstr(u""), Bstr(u"mxd"), Bstr(u"/src"), Bstr(u""), manager_.get(),
                                      environment_.get(), row.get(), nullptr));
    return file;
  }

  std::optional<drav::testing::PrivateFolder> folder_;
  ComPtr<IWorkspace> workspace_;
  ComPtr<ITable> table_;
  Journal journal_;
  ComPtr<FakeVersionManager> versions_;
  ComPtr<FakeProductEnvironment> environment_;
  ComPtr<FakeFileManager> manager_;
};

enum class Op { CheckOut, CheckIn, CheckInAsVersion, UndoCheckOut };

struct StateCase {
  ckbFileStatus from;
  Op op;
  HRESULT hr;
  ckbFileStatus to;
  VARIANT_BOOL succeeded;
};

class CheckInState : public CKBFileTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CheckInState, FollowsTheTable) {
  const StateCase& c = GetParam();
  auto file = new_file();
  ASSERT_HR(S_OK, file->put_Status(c.from));
  const int created = journal_.created;
  VARIANT_BOOL ok = VARIANT_TRUE;
  HRESULT hr = E_FAIL;
  switch (c.op) {
    case Op::CheckOut: hr = file->CheckOut(Bstr(u"/work"), nullptr, &ok); break;
    case Op::CheckIn: hr = file->CheckIn(nullptr, &ok); break;
    case Op::CheckInAsVersion:
      hr = file->CheckInAsVersion(tagCDBVersionData{1, 0, 0, 0}, Bstr(u""), nullptr, &ok);
      break;
    case Op::UndoCheckOut: hr = file->UndoCheckOut(&ok); break;
  }
  EXPECT_HR(c.hr, hr);
  EXPECT_EQ(c.succeeded, ok);
  ckbFileStatus now = ckbFSOther;
  ASSERT_HR(S_OK, file->get_Status(&now));
  EXPECT_EQ(c.to, now);
  // Only a successful CheckInAsVersion adds a version.
  EXPECT_EQ(created + (c.op == Op::CheckInAsVersion && c.hr == S_OK ? 1 : 0), journal_.created);
  if (c.op == Op::CheckOut && c.hr == S_OK) {
    Bstr where;
    file->get_CheckoutLocation(where.put());
    EXPECT_EQ(u"/work", where.view());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckInState,
    ::testing::Values(StateCase{ckbFSIn, Op::CheckOut, S_OK, ckbFSOut, VARIANT_TRUE},
                      StateCase{ckbFSIn, Op::CheckIn, S_FALSE, ckbFSIn, VARIANT_FALSE},
                      StateCase{ckbFSIn, Op::CheckInAsVersion, S_FALSE, ckbFSIn, VARIANT_FALSE},
                      StateCase{ckbFSIn, Op::UndoCheckOut, S_FALSE, ckbFSIn, VARIANT_FALSE},
                      StateCase{ckbFSOut, Op::CheckOut, S_FALSE, ckbFSOut, VARIANT_FALSE},
                      StateCase{ckbFSOut, Op::CheckIn, S_OK, ckbFSIn, VARIANT_TRUE},
                      StateCase{ckbFSOut, Op::CheckInAsVersion, S_OK, ckbFSIn, VARIANT_TRUE},
                      StateCase{ckbFSOut, Op::UndoCheckOut, S_OK, ckbFSIn, VARIANT_TRUE},
                      StateCase{ckbFSOther, Op::CheckOut, S_OK, ckbFSOut, VARIANT_TRUE},
                      StateCase{ckbFSOther, Op::CheckIn, S_OK, ckbFSIn, VARIANT_TRUE},
                      StateCase{ckbFSOther, Op::CheckInAsVersion, S_OK, ckbFSIn, VARIANT_TRUE},
                      StateCase{ckbFSOther, Op::UndoCheckOut, S_FALSE, ckbFSOther, VARIANT_FALSE}));

TEST_F(CKBFileTest, CheckInAsVersionTestsTheNumberFirst) {
  auto file = new_file();
  VARIANT_BOOL ok = VARIANT_TRUE;
  // Lower than the current 0.1.0.0: refused even though the file is in.
  EXPECT_HR(E_INVALIDARG, file->CheckInAsVersion(tagCDBVersionData{0, 0, 9, 0}, Bstr(u""), nullptr, &ok));
  EXPECT_EQ(u"Input version is older than current version", orvane::com::current_error_description());
  // Equal passes the test; the file is in, so nothing is added.
  EXPECT_HR(S_FALSE, file->CheckInAsVersion(tagCDBVersionData{0, 1, 0, 0}, Bstr(u""), nullptr, &ok));
  EXPECT_EQ(VARIANT_FALSE, ok);
  EXPECT_EQ(1, journal_.created);
  ASSERT_HR(S_OK, file->put_Status(ckbFSOut));
  ASSERT_HR(S_OK, file->CheckInAsVersion(tagCDBVersionData{2, 0, 0, 0}, Bstr(u""), nullptr, &ok));
  ComPtr<ICKBFileVersion> current;
  ASSERT_HR(S_OK, file->get_CurrentVersion(current.put()));
  tagCDBVersionData v{};
  current->get_Version(&v);
  EXPECT_EQ(2u, v.Major);
  ComPtr<ICKBFileVersion> found;
  ASSERT_HR(S_OK, file->GetVersion(tagCDBVersionData{0, 1, 0, 0}, found.put()));
  EXPECT_TRUE(found);
  ASSERT_HR(S_OK, file->GetVersion(tagCDBVersionData{7, 0, 0, 0}, found.put()));
  EXPECT_FALSE(found);
}

TEST_F(CKBFileTest, CheckOutThatCannotCopyChangesNothing) {
  auto file = new_file();
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_HR(E_INVALIDARG, file->CheckOut(Bstr(u""), nullptr, &ok));
  ckbFileStatus now = ckbFSOther;
  file->get_Status(&now);
  EXPECT_EQ(ckbFSIn, now);
  Bstr where;
  file->get_CheckoutLocation(where.put());
  EXPECT_EQ(u"/src", where.view());
}

TEST_F(CKBFileTest, NamesFileTypesReferencesAndTheStoreFolder) {
  auto file = new_file();
  struct Case {
    const char16_t* name;
    const char16_t* type;
  } cases[] = {{u"Roads.mxd", u"mxd"}, {u"Roads", u""}, {u"abc.abc", u""}, {u"a.b.c", u"c"}};
  for (const Case& c : cases) {
    ASSERT_HR(S_OK, file->put_Name(Bstr(c.name)));
    Bstr type;
    ASSERT_HR(S_OK, file->get_FileType(type.put()));
    EXPECT_EQ(std::u16string_view(c.type), type.view()) << orvane::com::to_utf8(c.name);
  }
  EXPECT_HR(E_POINTER, file->put_Name(nullptr));

  LONG count = 0;
  ASSERT_HR(S_OK, file->get_ReferenceCount(&count));
  EXPECT_EQ(0, count);
  ASSERT_HR(S_OK, file->RemoveReference());
  ASSERT_HR(S_OK, file->get_ReferenceCount(&count));
  EXPECT_EQ(-1, count);  // no lower bound
  ASSERT_HR(S_OK, file->AddReference());
  ASSERT_HR(S_OK, file->get_ReferenceCount(&count));
  EXPECT_EQ(1, count);  // a negative count becomes 1

  Bstr location;
  ASSERT_HR(S_OK, file->get_FileLocation(location.put()));
  EXPECT_TRUE(location.is_null());
  const int changed = journal_.changed;
  ASSERT_HR(S_OK, file->put_FileLocation(Bstr(u"\\\\store")));
  EXPECT_EQ(changed, journal_.changed);  // not a change of the row
  Bstr with_slash;
  ASSERT_HR(S_OK, file->get_FileLocation(location.put()));
  ASSERT_HR(S_OK, file->put_FileLocation(Bstr(u"\\\\store\\")));
  ASSERT_HR(S_OK, file->get_FileLocation(with_slash.put()));
  EXPECT_EQ(location.view(), with_slash.view());
  EXPECT_EQ(u"\\\\store\\{", location.view().substr(0, 9));
}

// A file loaded from a stored row: each column as the row holds it, NULLs
// that leave a member alone, the display name of a zipped file, and a table
// that predates the reference count.
TEST_F(CKBFileTest, LoadsItsColumnsFromAStoredRow) {
  struct Case {
    const char* label;
    const char16_t* name;
    const char16_t* type;      // nullptr: NULL
    std::optional<LONG> status;
    const char16_t* location;  // nullptr: NULL
    std::optional<LONG> refcount;
    // expected
    const char16_t* display;
    ckbFileStatus loaded_status;
    bool has_store_folder;
    LONG loaded_refcount;
  };
  const Case cases[] = {
      {"zipped map document", u"Roads.zip", u"mxd", 2, u"", std::nullopt, u"Roads.mxd", ckbFSOut, false, -1},
      {"plain file", u"Roads.mxd", u"mxd", 1, u"\\\\store", 3, u"Roads.mxd", ckbFSIn, true, 3},
      {"zip without a type", u"Plan.zip", nullptr, std::nullopt, nullptr, 0, u"Plan.zip", ckbFSOther, false, 0},
      {"other file without a type", u"plan.dwg", nullptr, 1, nullptr, 0, u"plan.dwg", ckbFSIn, false, 0},
      {"status out of range", u"a.txt", u"txt", 7, u"", 1, u"a.txt", ckbFSOther, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ComPtr<IRow> stored;
    ASSERT_HR(S_OK, table_->CreateRow(stored.put()));
    ComPtr<IFields> fields;
    stored->get_Fields(fields.put());
    auto put = [&](const char16_t* column, Variant value) {
      LONG i = -1;
      fields->FindField(Bstr(column), &i);
      ASSERT_GE(i, 0);
      ASSERT_HR(S_OK, stored->put_Value(i, value));
    };
    auto text_or_null = [](const char16_t* t) { return t ? Variant(Bstr(t)) : Variant::null(); };
    put(u"GFID", Variant(Bstr(u"{6F1C2B9E-3D4A-4E5F-8A7B-9C0D1E2F3A4B}")));
    put(u"NAME", Variant(Bstr(c.name)));
    put(u"ALIAS", Variant(Bstr(u"")));
    put(u"DESCRIPTION", Variant(Bstr(u"")));
    put(u"FILETYPE", text_or_null(c.type));
    put(u"STATUS", c.status ? Variant(*c.status) : Variant::null());
    put(u"CHECKOUTLOCATION", Variant(Bstr(u"/checked/out")));
    put(u"FILELOCATION", text_or_null(c.location));
    put(u"WORKSTATION", Variant::null());
    put(u"REFCOUNT", c.refcount ? Variant(*c.refcount) : Variant::null());
    ASSERT_HR(S_OK, stored->Store());
    LONG oid = 0;
    stored->get_OID(&oid);
    ComPtr<IRow> row;
    ASSERT_HR(S_OK, table_->GetRow(oid, row.put()));

    auto file = orvane::com::make_object<CCKBFile>();
    ASSERT_HR(S_OK, file->InitFromRow(manager_.get(), environment_.get(), row.get()));
    Bstr display, type, checkout, workstation, location;
    ASSERT_HR(S_OK, file->get_DisplayName(display.put()));
    EXPECT_EQ(std::u16string_view(c.display), display.view());
    ASSERT_HR(S_OK, file->get_FileType(type.put()));
    EXPECT_EQ(c.type == nullptr, type.is_null());
    ckbFileStatus status = ckbFSIn;
    ASSERT_HR(S_OK, file->get_Status(&status));
    EXPECT_EQ(c.loaded_status, status);
    ASSERT_HR(S_OK, file->get_CheckoutLocation(checkout.put()));
    EXPECT_EQ(u"/checked/out", checkout.view());
    ASSERT_HR(S_OK, file->get_Workstation(workstation.put()));
    EXPECT_TRUE(workstation.is_null());  // NULL leaves the member
    ASSERT_HR(S_OK, file->get_FileLocation(location.put()));
    EXPECT_EQ(c.has_store_folder, !location.is_null());
    LONG count = 99;
    ASSERT_HR(S_OK, file->get_ReferenceCount(&count));
    EXPECT_EQ(c.loaded_refcount, count);
    ASSERT_HR(S_OK, stored->Delete());
  }

  // A table made before REFCOUNT existed: the count stays 0 and a write
  // leaves the missing column alone.
  ComPtr<IFieldsEdit> old_fields;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IFieldsEdit::iid,
                                   old_fields.put_void()));
  for (const char16_t* text : {u"GFID", u"CREATOR", u"EDITOR", u"NAME", u"ALIAS", u"DESCRIPTION", u"FILETYPE",
                               u"CHECKOUTLOCATION", u"FILELOCATION", u"WORKSTATION"})
    old_fields->AddField(field(text, halvexFieldTypeString).get());
  old_fields->AddField(field(u"STATUS", halvexFieldTypeInteger).get());
  ComPtr<ITable> old_table;
  ASSERT_HR(S_OK, orvane::com::query<IFeatureWorkspace>(workspace_.get())
                      ->CreateTable(Bstr(u"CKB_FILE_OLD"), old_fields.get(), nullptr, nullptr, Bstr(u""),
                                    old_table.put()));
  ComPtr<IRow> old_row;
  ASSERT_HR(S_OK, old_table->CreateRow(old_row.put()));
  LONG gfid = -1, name = -1;
  old_table->FindField(Bstr(u"GFID"), &gfid);
  old_table->FindField(Bstr(u"NAME"), &name);
  old_row->put_Value(gfid, Variant(Bstr(u"{0A1B2C3D-4E5F-4061-8273-948596A7B8C9}")));
  old_row->put_Value(name, Variant(Bstr(u"Old.mxd")));
  ASSERT_HR(S_OK, old_row->Store());
  auto file = orvane::com::make_object<CCKBFile>();
  ASSERT_HR(S_OK, file->InitFromRow(manager_.get(), environment_.get(), old_row.get()));
  LONG count = 99;
  ASSERT_HR(S_OK, file->get_ReferenceCount(&count));
  EXPECT_EQ(0, count);
  ASSERT_HR(S_OK, file->AddReference());
  EXPECT_HR(S_OK, file->Sync(VARIANT_TRUE));
}

TEST_F(CKBFileTest, DeletingTheCurrentVersionKeepsItCurrent) {
  auto file = new_file();
  ComPtr<ICKBFileVersion> current;
  ASSERT_HR(S_OK, file->get_CurrentVersion(current.put()));
  ASSERT_HR(S_OK, file->DeleteVersion(current.get()));
  EXPECT_EQ(0, static_cast<FakeVersion*>(current.get())->references);
  ComPtr<ICKBFileVersion> still;
  ASSERT_HR(S_OK, file->get_CurrentVersion(still.put()));
  EXPECT_EQ(current.get(), still.get());
  EXPECT_HR(E_POINTER, file->DeleteVersion(nullptr));
}

TEST(CKBFileCollection, HandsOutTheFilesItHolds) {
  ComPtr<ICKBFileCollection> files;
  ASSERT_HR(S_OK, orvane::com::creator<CCKBFileCollection>(nullptr, ICKBFileCollection::iid, files.put_void()));
  LONG count = -1;
  ASSERT_HR(S_OK, files->get_Count(&count));
  EXPECT_EQ(0, count);
  ComPtr<ICKBFile> file;
  EXPECT_HR(E_POINTER, files->Item(0, nullptr));
  EXPECT_EQ(u"Output ICKBFile is NULL", orvane::com::current_error_description());
}

}  // namespace
}  // namespace drav::library
