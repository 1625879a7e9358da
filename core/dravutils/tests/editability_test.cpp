// Editability, edit sessions and versions: the privilege table, read-only
// local databases, the default version, stopping a versioned edit session
// (reconcile after a redefined version; a failed save is reported), the
// connected user, versioned topologies, high precision, the SQL Server
// Express port fallback, and paths as polylines.
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <drav/core/SettingsClasses.h>
#include <orvane/datasources/datasources.h>
#include <orvane/os/registry.h>
#include <orvane/geodatabase/dataset_extras.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geometry/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

#include "drav/testing/fake_workspace.h"
#include "test_env.h"

namespace {

using namespace h13test;
using drav::testing::FakeName;
using drav::testing::FakeTable;
using drav::testing::FakeTopology;
using drav::testing::FakeWorkspace;
using orvane::com::make_object;

// The save result that leads to a reconcile and a second save.
constexpr HRESULT kRedefined = DRAV_HR(0x80041105);
// A failure with no special handling, used for saves and for the reconcile.
constexpr HRESULT kBusy = DRAV_HR(0x800415A0);

class EditabilityTest : public UtilsTest {
 protected:
  // The connect handler and the list of attempted addresses live outside the fixture. Left in
  // place, they would answer and add to the connections of a later test.
  void TearDown() override {
    orvane::datasources::set_connect_handler({});
    orvane::datasources::clear_connect_attempts();
    UtilsTest::TearDown();
  }
};

TEST_F(EditabilityTest, EnterpriseTablesNeedAllFourPrivileges) {
  auto ws = make_object<FakeWorkspace>();
  auto t = make_object<FakeTable>(u"PROD.GIS.T", ws.get());
  // The grants are bit masks: 15 is 1 + 2 + 4 + 8, while 7 lacks the 8 and 1 has a single
  // privilege. One missing bit is enough for FALSE.
  for (auto [granted, expected] : {std::pair{7, VARIANT_FALSE}, {15, VARIANT_TRUE}, {1, VARIANT_FALSE}}) {
    // The temporary pointer releases its reference at the end of this statement, so full_name has
    // to hold one of its own.
    t->full_name = make_object<FakeName>(granted).get();
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output that was not written
    // fails the comparison. The other tests in this fixture start their outputs the same way.
    VARIANT_BOOL editable = 7;
    ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
    EXPECT_EQ(editable, expected) << granted;
  }
  // For an enterprise workspace the privileges settle the answer, and the table's own editable
  // flag is not consulted.
  EXPECT_EQ(t->edit_answer_asked, 0);
  auto no_privileges = make_object<FakeName>(15);
  // A name without the privilege interface is an error here, whereas DatasetName_CheckPrivileges
  // answers S_OK and FALSE for it.
  no_privileges->disable(IID_ISQLPrivilege);
  t->full_name = no_privileges.get();
  VARIANT_BOOL editable = 7;
  EXPECT_HR(E_POINTER, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The input table pointer has not been initialized.",
                       CDRAVUtils::Table_IsEditable(nullptr, &editable));
  EXPECT_HR(E_POINTER, CDRAVUtils::Table_IsEditable(t.get(), nullptr));
}

TEST_F(EditabilityTest, LocalTablesAskTheTableUnlessTheFileIsReadOnly) {
  auto ws = make_object<FakeWorkspace>();
  ws->kind = halvexWorkspaceTypeLocalDatabase;
  // The file has to exist on disk, because the read-only check further down looks at the
  // permissions of the file that path_name points to.
  const std::string file = path("local.mdb");
  { std::ofstream(file) << "x"; }
  ws->path_name = orvane::com::to_u16(file);
  auto t = make_object<FakeTable>(u"T", ws.get());
  VARIANT_BOOL editable = 7;
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_EQ(editable, VARIANT_TRUE);
  t->editable = VARIANT_FALSE;
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_EQ(editable, VARIANT_FALSE);
  // One question for each of the two calls so far. The count is the baseline for showing that the
  // read-only case does not ask.
  EXPECT_EQ(t->edit_answer_asked, 2);

  // A read-only database file: FALSE without asking the table.
  t->editable = VARIANT_TRUE;
  // Taking away write permission changes the answer to FALSE even though the table itself would
  // now say TRUE.
  chmod(file.c_str(), 0444);
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_EQ(editable, VARIANT_FALSE);
  EXPECT_EQ(t->edit_answer_asked, 2);

  // A file-system workspace asks the table; another kind is never editable.
  ws->kind = halvexWorkspaceTypeFileSystem;
  // path_name still points to the read-only file, so TRUE here shows that the file check applies
  // to local databases and not to file-system workspaces.
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_EQ(editable, VARIANT_TRUE);
  // The table would still answer TRUE, so the FALSE comes from the kind of workspace.
  ws->kind = static_cast<halvexWorkspaceType>(5);
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(t.get(), &editable));
  EXPECT_EQ(editable, VARIANT_FALSE);
}

TEST_F(EditabilityTest, TablesOfAPersonalGeodatabase) {
  namespace gdb = orvane::geodatabase;
  // This test runs on a real local geodatabase instead of the fakes, so the table, its name and
  // the edit state come from the platform.
  ComPtr<IWorkspace> ws = drav::testing::make_local_workspace(dir_, "edit");
  ASSERT_TRUE(ws);
  ComPtr<IFieldsEdit> fields;
  ASSERT_HR(S_OK, gdb::create_geodatabase_object(CLSID_Fields, IID_IFieldsEdit, fields.put_void()));
  ComPtr<IFieldEdit> field;
  ASSERT_HR(S_OK, gdb::create_geodatabase_object(CLSID_Field, IID_IFieldEdit, field.put_void()));
  field->put_Name(Bstr("NAME"));
  field->put_Type(halvexFieldTypeString);
  // The field is named and typed before it joins the collection, and the collection is complete
  // before CreateTable receives it.
  fields->AddField(field.get());
  ComPtr<ITable> table;
  ASSERT_HR(S_OK, ws.as<IFeatureWorkspace>()->CreateTable(Bstr("PCAT_SOLUTION"), fields.get(), nullptr, nullptr,
                                                          Bstr(""), table.put()));
  VARIANT_BOOL editable = 7;
  ASSERT_HR(S_OK, CDRAVUtils::Table_IsEditable(table.get(), &editable));
  EXPECT_EQ(editable, VARIANT_TRUE);

  ComPtr<ITable> opened;
  // The table is opened again by name, so the name read below comes from the geodatabase and not
  // from the pointer CreateTable returned.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_OpenTable(ws.get(), Bstr(u"PCAT_SOLUTION"), opened.put()));
  Bstr table_name;
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetName(opened.get(), table_name.put()));
  EXPECT_EQ(text(table_name), u"PCAT_SOLUTION");

  VARIANT_BOOL editing = 7;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditing(ws.get(), &editing));
  EXPECT_EQ(editing, VARIANT_FALSE);
  // Local workspaces are not versioned.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditingDefault(ws.get(), &editing));
  EXPECT_EQ(editing, VARIANT_FALSE);
  VARIANT_BOOL connected = 7;
  // A local workspace gives S_OK with FALSE for a user name, so callers need not check the kind of
  // workspace first.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsConnectedAsUser(ws.get(), Bstr(u"GIS"), &connected));
  EXPECT_EQ(connected, VARIANT_FALSE);
}

TEST_F(EditabilityTest, PrivilegeTable) {
  struct Case {
    LONG granted, asked;
    VARIANT_BOOL expected;
  };
  // The asked bits must be granted in full: 7 contains 3, but 3 shares only the 1 with 5, so that
  // fails. Asking for 0 is FALSE although nothing is missing, and so are 16 and -1, which reach
  // outside the four privilege bits.
  const Case cases[] = {
      {7, 3, VARIANT_TRUE},    {3, 5, VARIANT_FALSE},   {15, 15, VARIANT_TRUE}, {15, 0, VARIANT_FALSE},
      {15, 16, VARIANT_FALSE}, {15, -1, VARIANT_FALSE}, {8, 8, VARIANT_TRUE},   {0, 1, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    auto name = make_object<FakeName>(c.granted);
    VARIANT_BOOL has = 7;
    ASSERT_HR(S_OK, CDRAVUtils::DatasetName_CheckPrivileges(name.get(), c.asked, &has));
    EXPECT_EQ(has, c.expected) << c.granted << " asked " << c.asked;
  }
  auto without = make_object<FakeName>(15);
  // A name without the privilege interface counts as having no privileges, although it was built
  // with 15, and the call still succeeds.
  without->disable(IID_ISQLPrivilege);
  VARIANT_BOOL has = 7;
  ASSERT_HR(S_OK, CDRAVUtils::DatasetName_CheckPrivileges(without.get(), 1, &has));
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The ipName pointer has not been initialized.",
                       CDRAVUtils::DatasetName_CheckPrivileges(nullptr, 1, &has));
}

TEST_F(EditabilityTest, EditSessionAndDefaultVersion) {
  auto ws = make_object<FakeWorkspace>();
  VARIANT_BOOL answer = 7;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditingDefault(ws.get(), &answer));
  EXPECT_EQ(answer, VARIANT_TRUE);  // on the default version, no edit session open
  ws->version_name = u"GIS.WORK";
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditingDefault(ws.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);
  ws->version_name = u"sde.default";  // the comparison is exact
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditingDefault(ws.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);
  // Without this interface the fake gives an error, whereas the local geodatabase in the test
  // above gives S_OK and FALSE.
  ws->disable(IID_IVersionedWorkspace);
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_IsEditingDefault(ws.get(), &answer));

  // The fake is put into an edit session directly, so Workspace_IsEditing has a state to report
  // that no utility call created.
  ws->StartEditing(VARIANT_FALSE);
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsEditing(ws.get(), &answer));
  EXPECT_EQ(answer, VARIANT_TRUE);
  ws->disable(IID_IWorkspaceEdit);
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_IsEditing(ws.get(), &answer));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input workspace is invalid", CDRAVUtils::Workspace_IsEditing(nullptr, &answer));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input workspace is invalid",
                       CDRAVUtils::Workspace_IsEditingDefault(nullptr, &answer));
}

TEST_F(EditabilityTest, StopEditingVersioned) {
  using Calls = std::vector<std::u16string>;
  struct Case {
    const char* what;
    // The results the fake's saves return, in order; two entries mean that a second save is
    // expected.
    std::vector<HRESULT> saves;
    bool versioned;
    HRESULT discard;
    HRESULT expected;
    // The calls expected on the workspace, in order. They show whether the session ended with a
    // save or with a discard, which the result code alone does not.
    Calls calls;
  };
  // A redefined version is reconciled against the workspace's own version name and saved once
  // more. If that second save fails, its error is returned and nothing is discarded. Other failed
  // saves are followed by a discard, and the caller gets the save's error even when the discard
  // fails too, as in the E_FAIL case.
  const Case cases[] = {
      {"saved", {S_OK}, true, S_OK, S_OK, {u"save"}},
      {"redefined, reconciled, saved", {kRedefined, S_OK}, true, S_OK, S_OK, {u"save", u"reconcile GIS.WORK", u"save"}},
      {"redefined, second save fails",
       {kRedefined, kBusy},
       true,
       S_OK,
       kBusy,
       {u"save", u"reconcile GIS.WORK", u"save"}},
      // A save that fails otherwise discards the edits and says so.
      {"save fails", {kBusy}, true, S_OK, kBusy, {u"save", u"discard"}},
      {"save fails, discard fails", {kBusy}, true, E_FAIL, kBusy, {u"save", u"discard"}},
      {"redefined without versions", {kRedefined}, false, S_OK, kRedefined, {u"save", u"discard"}},
  };
  for (const Case& c : cases) {
    auto ws = make_object<FakeWorkspace>();
    ws->version_name = u"GIS.WORK";
    ws->save_results = c.saves;
    ws->discard_result = c.discard;
    // Without IVersion there is nothing to reconcile, so kRedefined is handled like any other
    // failed save: discard, then return the error.
    if (!c.versioned) ws->disable(IID_IVersion);
    ws->StartEditing(VARIANT_FALSE);
    // COM keeps the error object per thread. Clearing it makes sure that a description found below
    // was set by this case and not by an earlier one.
    SetErrorInfo(0, nullptr);
    EXPECT_HR(c.expected, CDRAVUtils::Workspace_StopEditingVersioned(ws.get())) << c.what;
    EXPECT_EQ(ws->calls, c.calls) << c.what;
    // The message says that the edits have been discarded, so it is checked only where the discard
    // succeeded.
    if (c.calls.back() == u"discard" && SUCCEEDED(c.discard)) {
      EXPECT_EQ(take_error().description, u"The edits could not be saved and have been discarded.") << c.what;
    }
  }
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_StopEditingVersioned(nullptr));

  auto ws = make_object<FakeWorkspace>();
  // The one queued save result is kRedefined, so the kBusy expected below can only come from the
  // reconcile. A reconcile that fails ends the attempt with its own error.
  ws->save_results = {kRedefined};
  ws->reconcile_result = kBusy;
  EXPECT_HR(kBusy, CDRAVUtils::Workspace_StopEditingVersioned(ws.get()));
}

TEST_F(EditabilityTest, ConnectedUserIsComparedUpperCased) {
  auto ws = make_object<FakeWorkspace>();
  ws->connection_properties = drav::testing::property_set({{u"USER", u"gis"}});
  struct Case {
    const char16_t* user;
    VARIANT_BOOL expected;
  };
  // The stored user gis is upper-cased and then compared with the argument as it was passed. So
  // GIS matches, while gis does not, although it is the very text stored. Callers have to pass the
  // name in upper case.
  for (const Case& c : {Case{u"GIS", VARIANT_TRUE}, Case{u"gis", VARIANT_FALSE}, Case{u"GIS2", VARIANT_FALSE}}) {
    VARIANT_BOOL connected = 7;
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_IsConnectedAsUser(ws.get(), Bstr(c.user), &connected));
    EXPECT_EQ(connected, c.expected) << Bstr(c.user).utf8();
  }
  VARIANT_BOOL connected = 7;
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input string is invalid",
                       CDRAVUtils::Workspace_IsConnectedAsUser(ws.get(), nullptr, &connected));
  // The two null arguments have different codes: E_INVALIDARG for the string, E_POINTER for the
  // workspace.
  EXPECT_UTILS_FAILURE(E_POINTER,
                       u"The return object (ipWorkspace) is null. (Does not point to a raw interface pointer)",
                       CDRAVUtils::Workspace_IsConnectedAsUser(nullptr, Bstr(u"GIS"), &connected));
}

TEST_F(EditabilityTest, VersionedTopologies) {
  auto ws = make_object<FakeWorkspace>();
  auto fd = make_object<FakeTable>(u"FD", ws.get(), halvexDatasetTypeFeatureDataset);
  VARIANT_BOOL answer = 7;
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);  // no topology container at all

  // This exposes the topology container that the fake dataset hid until now. Its list is still
  // empty, and an empty container passes where a missing one did not.
  fd->enable_all();
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_TRUE);  // a container without topologies

  auto versioned = make_object<FakeTopology>(VARIANT_TRUE);
  auto not_versioned = make_object<FakeTopology>(VARIANT_FALSE);
  // The second argument leaves out the version interface, so the TRUE given first cannot be read
  // from this topology.
  auto no_interface = make_object<FakeTopology>(VARIANT_TRUE, false);
  fd->topologies = {ComPtr<ITopology>(versioned.get())};
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_TRUE);
  // The call list has been growing since the start of the test, so a single refresh also shows
  // that the two earlier calls, with no topologies to look at, did not refresh the workspace.
  EXPECT_EQ(ws->calls, std::vector<std::u16string>{u"refresh"});
  // The versioned topology is still in the list, so one that is not versioned is enough to turn
  // the answer for the whole dataset to FALSE.
  fd->topologies.push_back(ComPtr<ITopology>(not_versioned.get()));
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);
  // A topology that cannot say whether it is versioned counts as not versioned, and the call does
  // not fail.
  fd->topologies = {ComPtr<ITopology>(no_interface.get())};
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);
  // In a local database every topology passes.
  ws->kind = halvexWorkspaceTypeLocalDatabase;
  // The same topology gave FALSE above; only the workspace kind has changed.
  fd->topologies = {ComPtr<ITopology>(not_versioned.get())};
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), &answer));
  EXPECT_EQ(answer, VARIANT_TRUE);
  EXPECT_HR(E_POINTER, CDRAVUtils::Dataset_HasVersionedTopology(fd.get(), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::Dataset_HasVersionedTopology(nullptr, &answer));
}

TEST_F(EditabilityTest, HighPrecision) {
  struct Case {
    halvexWorkspaceType kind;
    LONG major, minor;
    VARIANT_BOOL expected;
  };
  // The threshold is release 2.2, with the major number compared first: 3.0 passes although its
  // minor is below 2, and 1.9 fails although its minor is above it. A file-system workspace is
  // refused whatever its release.
  const Case cases[] = {
      {halvexWorkspaceTypeRemoteDatabase, 2, 1, VARIANT_FALSE},
      {halvexWorkspaceTypeRemoteDatabase, 2, 2, VARIANT_TRUE},
      {halvexWorkspaceTypeRemoteDatabase, 3, 0, VARIANT_TRUE},
      {halvexWorkspaceTypeRemoteDatabase, 1, 9, VARIANT_FALSE},
      {halvexWorkspaceTypeFileSystem, 3, 0, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    auto ws = make_object<FakeWorkspace>();
    ws->kind = c.kind;
    ws->release_major = c.major;
    ws->release_minor = c.minor;
    VARIANT_BOOL answer = 7;
    ASSERT_HR(S_OK, CDRAVUtils::Workspace_SupportsHighPrecision(ws.get(), &answer));
    EXPECT_EQ(answer, c.expected) << c.major << "." << c.minor;
  }
  auto ws = make_object<FakeWorkspace>();
  VARIANT_BOOL answer = 7;
  EXPECT_UTILS_FAILURE(E_POINTER, u"Null Workspace", CDRAVUtils::Workspace_SupportsHighPrecision(nullptr, &answer));
  // A null output gives E_INVALIDARG and a null workspace E_POINTER, the reverse of
  // Table_IsEditable, so callers cannot rely on one code for both functions.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The return object (bSupportsHighPrecision) is null.",
                       CDRAVUtils::Workspace_SupportsHighPrecision(ws.get(), nullptr));

  auto fc = make_object<FakeTable>(u"FC", ws.get(), halvexDatasetTypeFeatureClass);
  ASSERT_HR(S_OK, CDRAVUtils::Dataset_IsHighPrecision(fc.get(), &answer));
  EXPECT_EQ(answer, VARIANT_FALSE);  // no spatial reference
  // With a spatial reference present, its own precision decides, whatever the release of the
  // workspace.
  for (VARIANT_BOOL high : {VARIANT_TRUE, VARIANT_FALSE}) {
    fc->spatial_reference = make_object<drav::testing::FakeSpatialReference>(high).get();
    ASSERT_HR(S_OK, CDRAVUtils::Dataset_IsHighPrecision(fc.get(), &answer));
    EXPECT_EQ(answer, high);
  }
  EXPECT_UTILS_FAILURE(E_POINTER, u"Null Dataset", CDRAVUtils::Dataset_IsHighPrecision(nullptr, &answer));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The return object (bIsHighPrecision) is null.",
                       CDRAVUtils::Dataset_IsHighPrecision(fc.get(), nullptr));
}

template <typename T>
class PropertyManagerStubs : public orvane::com::ComObject<T, IPropertyManager> {
 public:
  // The stub bodies for the whole interface sit in a base class so that a derived fake can
  // override just the methods it needs. In one class, the stub and the real body of a method would
  // clash as duplicate definitions.
  ONDREL_STUB_IPropertyManager_ALL
};

// The settings store as the port fallback uses it: long properties by
// folder and name, each call recorded.
class FakePropertyManager final : public PropertyManagerStubs<FakePropertyManager> {
 public:
  // The code under test creates its own manager through COM, so the test has no pointer to that
  // object. Static members let it seed and inspect the settings anyway, but they also outlive the
  // objects, so a test must clear them before use.
  static inline std::map<std::u16string, LONG> longs;
  static inline std::vector<std::u16string> calls;
  // This has the form of a class factory function, so it can be registered for a CLSID in place of
  // the real manager's.
  static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
    return orvane::com::create_object<FakePropertyManager>(riid, ppv);
  }
  // Folder and name are joined with a bar, so one map can hold properties of several folders. The
  // test's expected keys have to use the same form.
  static std::u16string key(BSTR folder, BSTR name) {
    return drav::testing::str(folder) + u"|" + drav::testing::str(name);
  }

  HRESULT DoesPropertyExist(BSTR f, BSTR n, VARIANT_BOOL* e) override {
    calls.push_back(u"exists " + key(f, n));
    *e = longs.count(key(f, n)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // The lookup throws for a key that is not stored, so code that reads a property without first
  // asking whether it exists makes the test fail.
  HRESULT GetLongProperty(BSTR f, BSTR n, LONG* v) override {
    calls.push_back(u"get " + key(f, n));
    *v = longs.at(key(f, n));
    return S_OK;
  }
  // Writing replaces a value that is already there, and the call list shows that a write took
  // place.
  HRESULT SetLongProperty(BSTR f, BSTR n, LONG v) override {
    calls.push_back(u"set " + key(f, n));
    longs[key(f, n)] = v;
    return S_OK;
  }
};

TEST_F(EditabilityTest, SqlExpressConnectionFallsBackToTheStoredPort) {
  namespace ds = orvane::datasources;
  // From here on, creating a property manager yields the fake. The settings store test below
  // registers the real one for the same CLSID, so each of the two tests registers its own and does
  // not depend on which runs first.
  orvane::com::register_builtin_class(CLSID_PropertyManager, u"", FakePropertyManager::create);
  FakePropertyManager::longs.clear();
  FakePropertyManager::calls.clear();
  const std::u16string key = u"DRAV FRAMEWORK|SQL EXPRESS SERVER PORT";

  // The default address answers: no setting is touched.
  ds::set_connect_handler([](std::u16string_view) { return S_OK; });
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  ASSERT_TRUE(dsm);
  // The instance name is appended to the machine name, and a single attempt shows that the port
  // was not tried.
  EXPECT_EQ(ds::connect_attempts(), std::vector<std::u16string>{u"WS01\\sqlexpress"});
  EXPECT_TRUE(FakePropertyManager::calls.empty());

  // Only a port answers: the first fallback stores 2301.
  ds::clear_connect_attempts();
  ds::set_connect_handler([](std::u16string_view server) {
    // A comma marks an address with a port, so the plain instance name is refused and
    // WS01\sqlexpress,2301 is accepted.
    return server.find(u',') != std::u16string_view::npos ? S_OK : ORV_E_DATA_SERVER_NOT_REACHED;
  });
  ASSERT_HR(S_OK, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  EXPECT_EQ(ds::connect_attempts(), (std::vector<std::u16string>{u"WS01\\sqlexpress", u"WS01\\sqlexpress,2301"}));
  EXPECT_EQ(FakePropertyManager::longs.at(key), 2301);
  // The property is checked and then written. There is no read in between, because the default
  // port is used when nothing is stored.
  EXPECT_EQ(FakePropertyManager::calls, (std::vector<std::u16string>{u"exists " + key, u"set " + key}));
  Bstr server;
  // The manager returned belongs to the second connection, so its server name includes the port.
  dsm->get_ServerName(server.put());
  EXPECT_EQ(text(server), u"WS01\\sqlexpress,2301");

  // A stored port is read and used.
  ds::clear_connect_attempts();
  // This replaces the stored 2301 with a different port, so the address below proves that the
  // setting is read and the default is not simply used again.
  FakePropertyManager::longs[key] = 1433;
  ASSERT_HR(S_OK, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  EXPECT_EQ(ds::connect_attempts().back(), u"WS01\\sqlexpress,1433");

  // A wrong stored port: the second connection's failure, the setting kept.
  ds::set_connect_handler([](std::u16string_view) { return ORV_E_DATA_SERVER_NOT_REACHED; });
  EXPECT_HR(ORV_E_DATA_SERVER_NOT_REACHED,
            CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  // The pointer held the manager from the previous success, so it must come back null and not keep
  // a server that this call did not reach.
  EXPECT_FALSE(dsm);
  // A stored port that does not work is neither reset to 2301 nor removed, so the next connection
  // will try it again.
  EXPECT_EQ(FakePropertyManager::longs.at(key), 1433);

  // Any other failure of the first connection is returned as it is.
  FakePropertyManager::calls.clear();
  // With the handler removed the connection fails with ORV_E_NO_DATA_SERVER. Only
  // ORV_E_DATA_SERVER_NOT_REACHED leads to the port fallback, so the settings must stay untouched
  // here.
  ds::set_connect_handler({});
  EXPECT_HR(ORV_E_NO_DATA_SERVER, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(nullptr, dsm.put()));
  // A null machine name is treated as empty text, which leaves just the instance part of the
  // address.
  EXPECT_EQ(ds::connect_attempts().back(), u"\\sqlexpress");
  EXPECT_TRUE(FakePropertyManager::calls.empty());
  EXPECT_HR(E_POINTER, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), nullptr));
}

// The same fallback through the settings store itself: the port lands in
// the per-user settings and is read from there by the next connection.
TEST_F(EditabilityTest, SqlExpressPortIsKeptInTheSettingsStore) {
  namespace ds = orvane::datasources;
  // APPDATA points into the test's own directory, so the settings written here do not land in the
  // profile of the user running the tests.
  const drav::testing::ScopedEnv appdata("APPDATA", path("appdata"));
  std::filesystem::create_directories(path("install/Bin"));
  ASSERT_HR(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir",
                                                   path("install") + "/"));
  // This registers the real property manager for the CLSID, replacing a fake that another test may
  // have left there.
  orvane::com::register_builtin_class(CLSID_PropertyManager, u"", drav::core::CreatePropertyManager);
  // A new manager is created for each reading, so the port has to come from the class the
  // connection code uses too. -1 means that the property does not exist, and that is kept apart
  // from a stored value.
  auto read_port = [] {
    ComPtr<IPropertyManager> settings;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_ALL, IID_IPropertyManager,
                                     settings.put_void()));
    VARIANT_BOOL exists = VARIANT_FALSE;
    settings->DoesPropertyExist(Bstr(u"DRAV FRAMEWORK"), Bstr(u"SQL EXPRESS SERVER PORT"), &exists);
    LONG port = -1;
    if (exists == VARIANT_TRUE)
      settings->GetLongProperty(Bstr(u"DRAV FRAMEWORK"), Bstr(u"SQL EXPRESS SERVER PORT"), &port);
    return port;
  };
  // Nothing is stored at the start, so the 2301 read later must have been written by the
  // connection.
  EXPECT_EQ(read_port(), -1);

  ds::set_connect_handler([](std::u16string_view server) {
    return server.find(u',') != std::u16string_view::npos ? S_OK : ORV_E_DATA_SERVER_NOT_REACHED;
  });
  ComPtr<IDataServerManager> dsm;
  ASSERT_HR(S_OK, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  EXPECT_EQ(ds::connect_attempts().back(), u"WS01\\sqlexpress,2301");
  EXPECT_EQ(read_port(), 2301);

  {
    // The block releases this manager before the next connection starts, so the new port has to
    // reach that connection through the store and not through an object the test still holds.
    ComPtr<IPropertyManager> settings;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_PropertyManager, nullptr, CLSCTX_ALL, IID_IPropertyManager,
                                     settings.put_void()));
    ASSERT_HR(S_OK, settings->SetLongProperty(Bstr(u"DRAV FRAMEWORK"), Bstr(u"SQL EXPRESS SERVER PORT"), 1433));
  }
  // The handler still refuses the address without a port, so the connection goes through the
  // fallback again and this time picks up 1433.
  ASSERT_HR(S_OK, CDRAVUtils::DataServerManager_ConnectToSQLExpressServer(Bstr(u"WS01"), dsm.put()));
  EXPECT_EQ(ds::connect_attempts().back(), u"WS01\\sqlexpress,1433");
}

TEST_F(EditabilityTest, PathAsPolyline) {
  ComPtr<IGeometry> path;
  ASSERT_HR(S_OK, orvane::geometry::create_geometry(halvexGeometryPath, path.put()));
  ComPtr<IPolyline> polyline;
  ASSERT_HR(S_OK, CDRAVUtils::Path_CreatePolyline(path.as<IPath>().get(), polyline.put()));
  auto parts = polyline.as<IGeometryCollection>();
  LONG count = 0;
  parts->get_GeometryCount(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IGeometry> part;
  parts->get_Geometry(0, part.put());
  // The part is the very path that was passed in and not a copy, so polyline and path share one
  // geometry, and a change made through one shows in the other.
  EXPECT_TRUE(orvane::com::same_object(part.get(), path.get()));

  // A path the platform cannot take as a part: its refusal, and no polyline.
  struct ForeignPath final : orvane::com::ComObject<ForeignPath, IPath> {
    // Only IPath is implemented, with stub bodies, so the object passes the parameter type but is
    // not a geometry of the platform's own.
    ONDREL_STUB_IPath_ALL
  };
  auto foreign = make_object<ForeignPath>();
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::Path_CreatePolyline(foreign.get(), polyline.put()));
  // The variable held the polyline from the first call, so the failed call must leave it null and
  // not hand back the old result.
  EXPECT_FALSE(polyline);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The input geometry is NULL",
                       CDRAVUtils::Path_CreatePolyline(nullptr, polyline.put()));
  // Both null cases set an error text of their own, with E_INVALIDARG for the input and E_POINTER
  // for the output.
  EXPECT_UTILS_FAILURE(E_POINTER, u"The output pointer is NULL",
                       CDRAVUtils::Path_CreatePolyline(path.as<IPath>().get(), nullptr));
}

}  // namespace
