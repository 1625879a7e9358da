// Custom objects on both backends: the plug-ins a stored row names are made
// again only from classes registered in-process that answer their plug-in
// interface; a custom object is stored, found by its class and deleted.
#include <gtest/gtest.h>

#include <drav/cdb/testing/manager_fixture.h>
#include <orvane/com/activation.h>
#include <orvane/com/factory.h>

#include "catalog_doubles.h"
#include "drav/extraction/PNCustomObject.h"

namespace drav::extraction {
namespace {

using drav::cdb::testing::LibraryFixture;
using drav::cdb::testing::OnBothBackends;
using namespace drav::extraction::testing;

constexpr CLSID CLSID_TestPublisher = make_guid("6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D01");
constexpr CLSID CLSID_TestNamedOnly = make_guid("6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D02");
// Must spell the same GUID as CLSID_TestPublisher: the tests write and expect this text in the
// PublisherCLSID column, while SetUp registers the class under the CLSID.
constexpr const char* kPublisher = "{6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D01}";
constexpr const char* kNamedOnly = "{6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D02}";
// SetUp registers nothing under this CLSID, which makes it the case of a well-formed identifier
// without a class.
constexpr const char* kUnregistered = "{6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D03}";

template <typename T, typename I>
class PluginStubs : public orvane::com::ComObject<T, I> {
 public:
  ONDREL_STUB_IPNNamedObject_ALL
};
// A publisher whose ID is its own CLSID.
class TestPublisher final : public PluginStubs<TestPublisher, IPNPublisher> {
 public:
  ONDREL_STUB_IPNPublisher
  HRESULT get_ID(IUID** out) override {
    ComPtr<IUID> id;
    // The same GUID as kPublisher, which the storing test expects to read back from
    // PublisherCLSID.
    drav::cdb::new_uid(u"{6A1D0C52-7E3B-4F18-9C2D-5B8E4A7F3D01}", id);
    return id.copy_to(out);
  }
};
// A registered class that is no publisher.
class TestNamedOnly final : public PluginStubs<TestNamedOnly, IPNNamedObject> {};

template <typename T>
class ClassStubs : public EntryStubs<T, IPCatClass> {
 public:
  ONDREL_STUB_IPCatClass
};
// The class "S::C"; its PCatID tells only its path.
class CatalogClass final : public ClassStubs<CatalogClass> {
 public:
  // Identity only, without the parent and type of the other entries, since get_PCatID is written
  // separately below.
  PN_TEST_IDENTITY
  HRESULT get_PCatID(IPCatID** out) override;
};
HRESULT CatalogClass::get_PCatID(IPCatID** out) {
  auto id = make_object<LevelID>();
  id->level = pcatELClass;
  // This path has to agree with the ClassPath of the inserted rows and with the one path
  // ClassCatalog resolves.
  id->path = u"S::C";
  return ComPtr<IPCatID>(id.get()).copy_to(out);
}

class ClassCatalog final : public CatalogStubs<ClassCatalog> {
 public:
  ComPtr<CatalogClass> cls = make_object<CatalogClass>();
  HRESULT GetPCatEntryByPath(BSTR path, IPCatEntry** out) override {
    *out = nullptr;
    // An unknown path is answered with S_OK and null, not S_FALSE.
    if (Bstr(path).utf8() != "S::C") return S_OK;
    return ComPtr<IPCatEntry>(static_cast<IPCatClass*>(cls.get())).copy_to(out);
  }
};

class CustomObjectTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it must be
    // checked here before the workspace is used.
    if (IsSkipped() || HasFatalFailure()) return;
    drav::cdb::testing::create_stored_table(workspace(), u"PN_CUSTOMOBJECT",
                                            {{u"EditExtensionCLSID", halvexFieldTypeString},
                                             {u"InstanceCreatorCLSID", halvexFieldTypeString},
                                             {u"InstancePopulatorCLSID", halvexFieldTypeString},
                                             {u"PublisherCLSID", halvexFieldTypeString},
                                             {u"ClassPath", halvexFieldTypeString}});
    register_tool(CLSID_PNCustomObjectManager);
    orvane::com::register_builtin_class(CLSID_TestPublisher, u"Test.Publisher", orvane::com::creator<TestPublisher>);
    orvane::com::register_builtin_class(CLSID_TestNamedOnly, u"Test.NamedOnly", orvane::com::creator<TestNamedOnly>);
    // The class needs its ID before a test asks for custom objects by class.
    catalog_->cls->identify(u"{0000000C-0000-4000-8000-000000000001}");
    environment()->add_component(u"PCatEnvironment", catalog_.get());
  }
  void TearDown() override {
    // The manager is shut down and released before the base fixture takes down its environment. It
    // is null when SetUp stopped early or the test never called manager().
    if (manager_) manager_->Shutdown();
    manager_ = nullptr;
    LibraryFixture::TearDown();
  }
  // Each call cancels the previous manager and starts a new one, which has to find its objects in
  // the table. Calling it again after a Store therefore tests what was really written.
  ComPtr<CPNCustomObjectManager> manager() {
    if (manager_) manager_->Cancel();
    manager_ = make_object<CPNCustomObjectManager>();
    // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function that
    // returns a value.
    EXPECT_HR_OK(manager_->Initialize(environment()));
    return manager_;
  }

  ComPtr<ClassCatalog> catalog_ = make_object<ClassCatalog>();
  ComPtr<CPNCustomObjectManager> manager_;
};

DRAV_INSTANTIATE_ON_BOTH_BACKENDS(CustomObjectTest);

TEST_P(CustomObjectTest, StoredIdentifiersMakeOnlyInProcessPlugins) {
  // In order: a publisher by CLSID and by ProgID, a registered class that lacks IPNPublisher, a
  // CLSID without a class, text that names no class, and no identifier.
  const std::pair<const char*, bool> cases[] = {
      {kPublisher, true},     {"Test.Publisher", true}, {kNamedOnly, false},
      {kUnregistered, false}, {"no such class", false}, {"", false},
  };
  int n = 0;
  for (auto [stored, made] : cases) {
    char gfid[64];
    // The counter fills the last twelve digits, so the rows get GFIDs ending in 000000000001 to
    // 000000000006, in the order of the cases.
    std::snprintf(gfid, sizeof gfid, "{00000000-C0C0-4000-8000-%012d}", ++n);
    sql_exec(std::string("INSERT INTO PN_CUSTOMOBJECT (GFID, PublisherCLSID, ClassPath) VALUES ('") + gfid + "', " +
             (*stored ? "'" + std::string(stored) + "'" : std::string("NULL")) + ", 'S::C')");
  }
  ComPtr<IPNCustomObjectCollection> all;
  ASSERT_HR_OK(manager()->GetAll(all.put()));
  LONG count = 0;
  ASSERT_HR_OK(all->get_Count(&count));
  // Rows whose plug-in cannot be made still count. The assertion is fatal because the loop uses i
  // to index cases, and so also relies on GetAll returning the rows in insertion order.
  ASSERT_EQ(count, 6);
  for (LONG i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].first);
    ComPtr<IPNCustomObject> object;
    ASSERT_HR_OK(all->Item(i, object.put()));
    ComPtr<IPNPublisher> publisher;
    // A plug-in that was not made is reported as S_OK with a null publisher, so the pointer is
    // what tells the cases apart.
    ASSERT_HR_OK(object->get_Publisher(publisher.put()));
    EXPECT_EQ(static_cast<bool>(publisher), cases[i].second);
    ComPtr<IPCatClass> cls;
    ASSERT_HR_OK(object->get_PCatClass(cls.put()));
    EXPECT_TRUE(cls) << "the class path resolves";
  }
}

TEST_P(CustomObjectTest, ACustomObjectIsStoredFoundByItsClassAndDeleted) {
  auto m = manager();
  ComPtr<IPNPublisher> publisher(make_object<TestPublisher>().get());
  IPCatClass* cls = catalog_->cls.get();
  ComPtr<IPNCustomObject> made;
  // Only the publisher is given. The three null plug-ins are allowed, and EditExtensionCLSID is
  // checked below to be stored as NULL.
  ASSERT_HR_OK(m->CreateCustomObject(nullptr, nullptr, nullptr, publisher.get(), cls, made.put()));
  ComPtr<IPNCustomObject> found;
  EXPECT_HR(S_OK, m->GetCustomObjectByClass(cls, found.put())) << "found before the Store";
  ASSERT_HR_OK(m->Store());
  EXPECT_EQ(sql_rows("PN_CUSTOMOBJECT", "PublisherCLSID, ClassPath, EditExtensionCLSID"),
            (std::vector<std::vector<std::string>>{{kPublisher, "S::C", "<null>"}}));
  // A fresh manager, so the object found next comes from the stored row and its publisher has to
  // be made again from the CLSID.
  m = manager();
  found = nullptr;
  // Checks for exactly S_OK, since a class without a custom object gives S_FALSE, which also
  // counts as success.
  ASSERT_HR(S_OK, m->GetCustomObjectByClass(cls, found.put()));
  ComPtr<IPNPublisher> back;
  ASSERT_HR_OK(found->get_Publisher(back.put()));
  EXPECT_TRUE(back);
  ASSERT_HR_OK(m->DeleteCustomObjectByClass(cls));
  found = nullptr;
  // The deletion is visible to lookups at once, while the check that the row is gone comes only
  // after the Store.
  EXPECT_HR(S_FALSE, m->GetCustomObjectByClass(cls, found.put()));
  ASSERT_HR_OK(m->Store());
  EXPECT_TRUE(sql_rows("PN_CUSTOMOBJECT", "GFID").empty());
}

}  // namespace
}  // namespace drav::extraction
