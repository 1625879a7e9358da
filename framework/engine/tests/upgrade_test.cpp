// The production database's upgrade on a local and on a remote workspace:
// a component that reports an error does not end the upgrade early, and a
// remote workspace leaves its upgrade mode however the upgrade ends.
#include <Ondrel/cdb.h>
#include <Ondrel/framework.h>
#include <drav/testing/required_tool.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/pg_scratch.h>

#include "engine_test_support.h"
#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"

namespace drav::engine::testing {
namespace {

namespace gdbt = orvane::geodatabase::testing;

// Runs the production database's upgrade against a fresh workspace and checks two ways it can go
// wrong. Each test body runs once per Kind: the fixture starts the framework, fetches the
// database, and new_workspace builds either an .mdb file or a scratch server database. One test
// puts a stub component into the database's component category and expects S_OK with the error in
// the out parameter. The other takes away a schema document and expects a failing HRESULT with a
// readable description. Both finish by asking the workspace whether it is still in upgrade mode.
const CATID kProductionDatabaseComponents = make_guid("0CBEF46B-6416-4082-86E1-1F363A985F84");
const CLSID kRefusingComponent = make_guid("C0FFEE00-1234-4321-8888-000000000002");

// A component of the production database whose upgrade reports that the
// user may not change its tables.
class RefusingComponent final : public ComObject<RefusingComponent, IComponent, ICDBUpgrade> {
 public:
  HRESULT get_ID(BSTR* out) override { return Bstr(orvane::com::guid_to_u16(kRefusingComponent)).copy_to(out); }
  HRESULT get_Name(BSTR* out) override { return Bstr(u"RefusingComponent").copy_to(out); }
  HRESULT Store() override { return S_OK; }
  HRESULT Cancel() override { return S_OK; }
  HRESULT Initialize(IProductEnvironment*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT Refresh(VARIANT_BOOL) override { return S_OK; }
  // Equal with a count of zero keeps this component out of any version difference, so Upgrade is
  // the one place where it shows trouble.
  HRESULT Compare(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL, UINT* count, cdbVOCompare* compare) override {
    *count = 0;
    *compare = cdbVOCEqual;
    return S_OK;
  }
  // The refusal travels in *error alone while the HRESULT stays S_OK, so a caller that tests just
  // the HRESULT would not notice it.
  HRESULT Upgrade(IWorkspace*, ICDBToolVersionManager*, VARIANT_BOOL, ITrackCancel*, cdbUpgradeError* error) override {
    *error = cdbUEAccessError;
    return S_OK;
  }
};

enum class Kind { local, remote };

class ProductionDatabaseUpgrade : public EngineTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so the framework is not started first when the remote case
    // has no server.
    if (GetParam() == Kind::remote && !gdbt::pg_server_available()) DRAV_MISSING_TOOL(gdbt::pg_unavailable_reason());
    EngineTest::SetUp();
    start_framework();
    // A fatal assertion in a helper returns from that helper only; without this check the next
    // line could use a framework_ that was never set.
    if (HasFatalFailure()) return;
    ASSERT_HR(S_OK, framework_->get_ProductionDatabase(database_.put()));
  }

  // Failures here are non-fatal and can leave the result null, so callers assert it before use.
  // The name "old" gives the database "drav_upgrade_old" or the file "old.mdb".
  ComPtr<IWorkspace> new_workspace(const char* name) {
    ComPtr<IWorkspace> workspace;
    if (GetParam() == Kind::remote) {
      // Held in the fixture because the database must outlive this function. A second call in the
      // same test would destroy the first database.
      server_.emplace(std::string("drav_upgrade_") + name);
      auto factory = create<IWorkspaceFactory>(CLSID_RemoteDatabaseWorkspaceFactory);
      const std::u16string file = server_->write_connection_file(orvane::com::to_u16(dir_.string()), u"production");
      EXPECT_HR(S_OK, factory->OpenFromFile(Bstr(file), 0, workspace.put()));
    } else {
      auto factory = create<IWorkspaceFactory>(CLSID_PersonalGeodatabaseWorkspaceFactory);
      const std::string file = std::string(name) + ".mdb";
      ComPtr<IWorkspaceName> created;
      EXPECT_HR(S_OK, factory->Create(Bstr(dir_.string()), Bstr(file), nullptr, 0, created.put()));
      EXPECT_HR(S_OK, factory->OpenFromFile(Bstr((dir_ / file).string()), 0, workspace.put()));
    }
    return workspace;
  }

  static bool in_upgrade_mode(IWorkspace* workspace) {
    ComPtr<IWorkspaceUpgradeMode> mode = orvane::com::query<IWorkspaceUpgradeMode>(workspace);
    if (!mode) return false;  // a local workspace has none
    // Starts as true so that a call which fails without writing a value still counts as being in
    // upgrade mode.
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_HR(S_OK, mode->get_IsInUpgradeMode(&on));
    return on != VARIANT_FALSE;
  }

  static bool has_table(IWorkspace* workspace, const char16_t* name) {
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_HR(S_OK, orvane::com::query<IWorkspace2>(workspace)->get_NameExists(halvexDatasetTypeTable, Bstr(name),
                                                                               &found));
    return found == VARIANT_TRUE;
  }

  HRESULT upgrade(IWorkspace* workspace, cdbUpgradeError* error) {
    return orvane::com::query<ICDBUpgrade>(database_.get())
        ->Upgrade(workspace, nullptr, VARIANT_FALSE, nullptr, error);
  }

  ComPtr<IProductionDatabase> database_;
  // Stays empty in the local case. A test's own workspace pointer is a local variable, so it is
  // released before this member is destroyed.
  std::optional<gdbt::ScratchDatabase> server_;
};

std::string kind_name(const ::testing::TestParamInfo<Kind>& param) {
  return param.param == Kind::local ? "local" : "remote";
}

// With the empty prefix, test names begin with the suite name and end in "/local" or "/remote".
INSTANTIATE_TEST_SUITE_P(, ProductionDatabaseUpgrade, ::testing::Values(Kind::local, Kind::remote), kind_name);

TEST_P(ProductionDatabaseUpgrade, AComponentsErrorIsReportedAndTheUpgradeRunsToItsEnd) {
  orvane::com::register_builtin_class(kRefusingComponent, u"Elsewhere.RefusingComponent.1",
                                      orvane::com::creator<RefusingComponent>);
  ComPtr<ICatRegister> categories = create<ICatRegister>(CLSID_StdComponentCategoriesMgr);
  CATID category = kProductionDatabaseComponents;
  // Must precede the upgrade. SetUp has already fetched the database, so the test relies on the
  // category being read after this point.
  ASSERT_HR(S_OK, categories->RegisterClassImplCategories(kRefusingComponent, 1, &category));

  ComPtr<IWorkspace> workspace = new_workspace("refused");
  ASSERT_TRUE(workspace);
  // A start value different from the expected one proves that the upgrade wrote the error.
  cdbUpgradeError error = cdbUEUnknown;
  EXPECT_HR(S_OK, upgrade(workspace.get(), &error));
  EXPECT_EQ(cdbUEAccessError, error);
  EXPECT_FALSE(in_upgrade_mode(workspace.get()));
  EXPECT_TRUE(has_table(workspace.get(), u"CDR_TOOLVERSION"));
  ASSERT_HR(S_OK, categories->UnRegisterClassImplCategories(kRefusingComponent, 1, &category));
}

// A production database from before the tool-version table, whose
// installation lacks the document of that table.
TEST_P(ProductionDatabaseUpgrade, AMissingToolVersionDocumentFailsWithItsName) {
  ComPtr<IWorkspace> workspace = new_workspace("old");
  ASSERT_TRUE(workspace);
  {
    // The block releases the table and field pointers before the upgrade begins to change the
    // schema.
    auto fields = create<IFieldsEdit>(CLSID_Fields);
    auto field = create<IFieldEdit>(CLSID_Field);
    ASSERT_HR(S_OK, field->put_Name(Bstr(u"NAME")));
    ASSERT_HR(S_OK, field->put_Type(halvexFieldTypeString));
    ASSERT_HR(S_OK, fields->AddField(field.get()));
    ComPtr<ITable> table;
    ASSERT_HR(S_OK, orvane::com::query<IFeatureWorkspace>(workspace.get())
                        ->CreateTable(Bstr(u"CDR_MAINTAINEDINSTANCE"), fields.get(), nullptr, nullptr, Bstr(u""),
                                      table.put()));
  }
  fs::remove(install_ / "Framework" / "Schema" / "Workspace" / "CDR_BaseToolVersion_GX.xml");
  cdbUpgradeError error = cdbUEUnknown;
  EXPECT_HR(ERROR_FILE_NOT_FOUND_HR, upgrade(workspace.get(), &error));
  // Read straight after the upgrade, since later COM calls on this thread may replace the error
  // information.
  const std::string text = orvane::com::to_utf8(orvane::com::current_error_description());
  EXPECT_NE(std::string::npos, text.find("CDR_BaseToolVersion_GX.xml")) << text;
  EXPECT_NE(std::string::npos, text.find("is not installed")) << text;
  EXPECT_FALSE(in_upgrade_mode(workspace.get()));
}

}  // namespace
}  // namespace drav::engine::testing
