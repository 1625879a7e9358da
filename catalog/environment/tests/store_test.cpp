// Store, cancel and refresh of the catalog environment over its managers:
// the order of the walks, the one edit operation of the last pass, what a
// failure leaves behind.
#include "environment_doubles.h"

#include <drav/testing/local_workspace.h>
#include <drav/testing/private_folder.h>
#include <orvane/com/boundary.h>

namespace drav::catalog::testing {
namespace {

// Store runs here against a real local workspace, while the managers are doubles that log their
// calls in a shared script. edit_ is the edit interface of that same workspace, so a case can open
// editing as a client would and see what the environment leaves open.
class Store : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    folder_.emplace("drav-pcat-store");
    product_->workspace = drav::testing::make_local_workspace(folder_->dir(), "library");
    ASSERT_TRUE(product_->workspace);
    edit_ = orvane::com::query<IWorkspaceEdit>(product_->workspace.get());
    // This is a borrowed pointer: edit_ keeps the workspace alive, so TearDown clears this before
    // it releases edit_.
    doubles_.script->watched = edit_.get();
    ASSERT_HR(S_OK, initialize());
    // A solution, a class and series of two classes, in the order of a
    // client that made them.
    ComPtr<IPCatSeriesManager> series;
    // The order of these two requests is the order of the last two names in kTopDown; swapping
    // them would break the comparisons of whole walks.
    ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Rivers"), series.put()));
    ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), series.put()));
    ComPtr<IProductManagerCollection> all;
    ASSERT_HR(S_OK, env_->get_Managers(all.put()));
    // Setup may log calls of its own; dropping them lets each case compare the log with exact
    // lists.
    doubles_.script->calls.clear();
  }
  void TearDown() override {
    doubles_.script->watched = nullptr;
    edit_ = nullptr;
    EnvironmentTest::TearDown();
    // The library was made inside this folder, so the folder goes after the edit interface and the
    // base fixture.
    folder_.reset();
  }
  bool editing() {
    // Starting from false means a failed query reads as not editing.
    VARIANT_BOOL on = VARIANT_FALSE;
    edit_->IsBeingEdited(&on);
    return on != VARIANT_FALSE;
  }

  std::optional<drav::testing::PrivateFolder> folder_;
  ComPtr<IWorkspaceEdit> edit_;
};

// Parents come before what depends on them, and both passes of Store use this order. Positions
// matter to the failure cases: "class version" is third of eleven and "series Rivers" tenth.
const std::vector<std::string> kTopDown = {"solution",   "class",         "class version", "relationship",
                                           "entry type", "masking rule",  "permission",    "dataset links",
                                           "file links", "series Rivers", "series Roads"};

TEST_F(Store, WritesTopDownEachManagerThenAllInOneEditOperation) {
  // New entries pending in three levels raise their events parents first.
  ComPtr<EventRecorder> listener = orvane::com::make_object<EventRecorder>();
  advise(IPCatEntryEvents::iid, listener.get());
  // The entries are queued deepest first, so the expected Topo, Roads, A can come from the walk
  // and not from the order of queuing.
  doubles_.find("series Roads")->pending.push_back({EntryEvent::added, entry_at({u"Topo", u"Roads", u"A"})});
  doubles_.find("class")->pending.push_back({EntryEvent::added, entry_at({u"Topo", u"Roads"})});
  doubles_.find("solution")->pending.push_back({EntryEvent::added, entry_at({u"Topo"})});

  ASSERT_HR(S_OK, env_->Store());
  EXPECT_EQ(kTopDown, doubles_.script->of("refresh "));
  EXPECT_EQ(kTopDown, doubles_.script->of("store "));
  EXPECT_EQ((std::vector<std::string>{"add Topo", "add Roads", "add A"}), listener->seen);
  for (const std::string& e : doubles_.script->edits)
    EXPECT_NE(e.find(": in an edit operation"), std::string::npos) << e;
  EXPECT_FALSE(editing()) << "what the store started it stopped";
}

TEST_F(Store, LeavesTheClientsEditOperationOpen) {
  ASSERT_HR(S_OK, edit_->StartEditing(VARIANT_FALSE));
  ASSERT_HR(S_OK, edit_->StartEditOperation());
  ASSERT_HR(S_OK, env_->Store());
  // One edit for each of the eleven managers, made inside the operation the client already had
  // open.
  EXPECT_EQ(kTopDown.size(), doubles_.script->edits.size());
  VARIANT_BOOL operation = VARIANT_FALSE;
  ASSERT_TRUE(editing());
  edit_->IsInEditOperation(&operation);
  EXPECT_EQ(VARIANT_TRUE, operation);
  // The operation is closed before the session that holds it, and VARIANT_FALSE ends the session
  // without saving.
  edit_->StopEditOperation();
  edit_->StopEditing(VARIANT_FALSE);
}

TEST_F(Store, WithoutAnEditableLibraryOnlyEachManagersOwnCommitRuns) {
  // Two ways to have nothing to edit: a library marked not editable, then one marked editable but
  // without a workspace. The log is not cleared between them, so the last check covers both.
  product_->editable = VARIANT_FALSE;
  ASSERT_HR(S_OK, env_->Store());
  EXPECT_EQ(kTopDown, doubles_.script->of("refresh "));
  EXPECT_TRUE(doubles_.script->of("store ").empty());
  product_->editable = VARIANT_TRUE;
  product_->workspace = nullptr;
  ASSERT_HR(S_OK, env_->Store());
  EXPECT_TRUE(doubles_.script->of("store ").empty());
}

TEST_F(Store, AFailureEndsTheWalkAndLeavesNoEditingOpen) {
  // Counts include the failing call. A refresh failing at the third manager gives 3 refreshed and
  // 0 stored; a store failing at the tenth comes after all 11 refreshes and leaves "series Roads"
  // unstored.
  const struct {
    const char* failing;
    std::size_t refreshed, stored;
  } cases[] = {{"refresh class version", 3, 0}, {"store series Rivers", kTopDown.size(), 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    doubles_.script->calls.clear();
    doubles_.script->results = {{c.failing, E_FAIL}};
    EXPECT_HR(E_FAIL, env_->Store());
    EXPECT_EQ(c.refreshed, doubles_.script->of("refresh ").size());
    EXPECT_EQ(c.stored, doubles_.script->of("store ").size());
    EXPECT_FALSE(editing()) << "the edit operation aborted, editing stopped without saving";
  }
  // The same environment must store normally once the managers stop failing.
  doubles_.script->results.clear();
  EXPECT_HR(S_OK, env_->Store());
}

TEST_F(Store, ASaveStateFailureStoresNothing) {
  ComPtr<IPCatEntry> entry = entry_at({u"Topo"});
  // A current entry gives Store some state to save. Its failure must come back before even the
  // first refresh, hence the empty log.
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(entry.get()));
  SettingsDouble::failures["set"] = E_ACCESSDENIED;
  EXPECT_HR(E_ACCESSDENIED, env_->Store());
  EXPECT_TRUE(doubles_.script->calls.empty());
}

TEST_F(Store, RefreshCommitsParentsFirstAndForgetsTheUnsavedState) {
  ComPtr<IPCatEntry> solution = add_node(u"Topo");
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(solution.get()));
  ASSERT_HR(S_OK, env_->Refresh(VARIANT_TRUE));
  EXPECT_EQ(kTopDown, doubles_.script->of("refresh-recycle ")) << "a new child is never written before its new parent";
  ComPtr<IPCatEntry> current;
  ASSERT_HR(S_OK, env_->get_CurrentPCatEntry(current.put()));
  EXPECT_FALSE(current) << "not saved, so not restored";

  // Saved by Store, it comes back after a Refresh.
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(solution.get()));
  ASSERT_HR(S_OK, env_->Store());
  ASSERT_HR(S_OK, env_->Refresh(VARIANT_FALSE));
  ASSERT_HR(S_OK, env_->get_CurrentPCatEntry(current.put()));
  EXPECT_EQ(solution.get(), current.get());
}

TEST_F(Store, CancelReachesEveryManagerAndRestoresTheSavedEntry) {
  ComPtr<IPCatEntry> solution = add_node(u"Topo");
  // The saved path is put straight into the settings, so Cancel has something to restore without a
  // Store before it.
  SettingsDouble::values[u"PCAT PROPERTIES|PCAT CURRENT PCAT ENTRY"] = u"Topo";
  ASSERT_HR(S_OK, env_->Cancel());
  ComPtr<IProductManagerCollection> all;
  ASSERT_HR(S_OK, env_->get_Managers(all.put()));
  LONG count = 0;
  all->get_Count(&count);
  // The expected number is taken from the environment's own collection, not from kTopDown, and the
  // order is not checked here.
  EXPECT_EQ(static_cast<std::size_t>(count), doubles_.script->of("cancel ").size());
  ComPtr<IPCatEntry> current;
  ASSERT_HR(S_OK, env_->get_CurrentPCatEntry(current.put()));
  EXPECT_EQ(solution.get(), current.get());

  doubles_.script->results = {{"cancel permission", E_FAIL}};
  EXPECT_HR(E_FAIL, env_->Cancel());
}

}  // namespace
}  // namespace drav::catalog::testing
