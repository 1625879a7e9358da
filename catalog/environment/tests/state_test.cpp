// The working state: current entry, active entry, focus-map instance and
// current class version, saved in the settings store and restored from it;
// Validate against the production database's current data model version.
#include "environment_doubles.h"

namespace drav::catalog::testing {
namespace {

// Exercises the environment's remembered state through the settings double: the tests plant or
// read the stored texts under these two keys and compare them with what the properties return. The
// current entry is stored as its path and the class version as its ID. Setting a class version
// also runs Validate, which goes through the framework extension to the production database, so
// the fixture supplies both. A counter connected to the event source shows which puts raise a
// change.
constexpr char16_t kEntryKey[] = u"PCAT PROPERTIES|PCAT CURRENT PCAT ENTRY";
constexpr char16_t kVersionKey[] = u"PCAT PROPERTIES|PCAT CURRENT CLASS VERSION";

class State : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    extension_ = orvane::com::make_object<ExtensionDouble>();
    // Validate gets to the production database through this extension; a test that sets it to null
    // makes validation fail.
    product_->extension = ComPtr<IFrameworkExtension>(extension_.get());
    ASSERT_HR(S_OK, initialize());
    counter_ = orvane::com::make_object<ChangeCounter>();
    // Connected after initialize(), and read as a running total.
    advise(IPCatEvents::iid, counter_.get());
  }
  void TearDown() override {
    // The fixture's own references go first, before the base class takes the environment down.
    counter_ = nullptr;
    extension_ = nullptr;
    EnvironmentTest::TearDown();
  }
  PDDouble* production() {
    // The inner cast selects the interface from which the outer one can go down to the double.
    // Both rely on the extension double holding a DatabaseDouble. The result is borrowed, and null
    // once a test has cleared pd.
    return static_cast<DatabaseDouble*>(static_cast<IProductionDatabase*>(extension_->database.get()))->pd.get();
  }
  // Gives the ID in the text form that both the settings and the scripted links use.
  static std::u16string id_text(IPCatClassVersion* version) {
    ComPtr<IUID> id;
    version->get_ID(id.put());
    std::u16string key;
    drav::cdb::uid_key(id.get(), key);
    return key;
  }

  ComPtr<ExtensionDouble> extension_;
  ComPtr<ChangeCounter> counter_;
};

TEST_F(State, NothingSetNothingStored) {
  ComPtr<IPCatEntry> entry;
  ComPtr<IPCatClassVersion> version;
  ComPtr<IPCatInstance> instance;
  // An unset value is S_OK with null, so callers have to test the pointer and not just the result.
  EXPECT_HR(S_OK, env_->get_CurrentPCatEntry(entry.put()));
  EXPECT_HR(S_OK, env_->get_ActivePCatEntry(entry.put()));
  EXPECT_HR(S_OK, env_->get_FocusMapPCatInstance(instance.put()));
  EXPECT_HR(S_OK, env_->get_CurrentClassVersion(version.put()));
  EXPECT_FALSE(entry || version || instance);
  EXPECT_ERROR_INFO(E_POINTER, env_->get_CurrentPCatEntry(nullptr), u"Output Pointer is NULL",
                    u"OndrelCOM.PCatEnvironment.1", IPCatEnvironment::iid);
}

TEST_F(State, OnlyAChangedCurrentEntryRaisesAChangeTheOthersRaiseOnEveryPut) {
  ComPtr<IPCatEntry> a = entry_at({u"A"}), b = entry_at({u"B"});
  ComPtr<IPCatEntry> instance_entry = add_node(u"I");  // any entry answers for an instance here
  // The rows run in order on one environment, and each depends on the state the row before left.
  // "current A again" raises nothing because A is already current, and "current still clear"
  // because null already is. The active entry and the focus-map instance raise a change even when
  // the same value, or null, is put twice.
  const struct {
    const char* what;
    std::function<HRESULT()> put;
    int raised;
  } cases[] = {
      {"current A", [&] { return env_->put_CurrentPCatEntry(a.get()); }, 1},
      {"current A again", [&] { return env_->put_CurrentPCatEntry(a.get()); }, 0},
      {"current B", [&] { return env_->put_CurrentPCatEntry(b.get()); }, 1},
      {"current cleared", [&] { return env_->put_CurrentPCatEntry(nullptr); }, 1},
      {"current still clear", [&] { return env_->put_CurrentPCatEntry(nullptr); }, 0},
      {"active A", [&] { return env_->put_ActivePCatEntry(a.get()); }, 1},
      {"active A again", [&] { return env_->put_ActivePCatEntry(a.get()); }, 1},
      {"focus none", [&] { return env_->put_FocusMapPCatInstance(nullptr); }, 1},
      {"focus none again", [&] { return env_->put_FocusMapPCatInstance(nullptr); }, 1},
  };
  for (const auto& c : cases) {
    // The counter is never reset, so each row looks at the difference.
    const int before = counter_->changes;
    EXPECT_HR(S_OK, c.put()) << c.what;
    EXPECT_EQ(c.raised, counter_->changes - before) << c.what;
  }
}

TEST_F(State, SaveStateKeepsTheCurrentEntrysPathAndTheClassVersionsId) {
  ComPtr<IPCatEntry> topo = add_node(u"Topo");
  ComPtr<IPCatEntry> maps = add_node(u"Maps", topo.get());
  ComPtr<IPCatClassVersion> version = add_class_version();
  ASSERT_HR(S_OK, env_->put_CurrentPCatEntry(maps.get()));
  production()->current = nullptr;
  product_->extension = nullptr;  // Validate cannot run: the put fails, the version stays set
  // The put takes the version over before it validates. Validation fails for want of an extension,
  // the error is returned, and the version remains set for SaveState to write.
  EXPECT_HR(E_POINTER, env_->put_CurrentClassVersion(version.get()));
  ASSERT_HR(S_OK, env_->SaveState());
  // The entry is kept as its names joined by a double colon, the same form GetPCatEntryByPath
  // reads.
  EXPECT_EQ(u"Topo::Maps", SettingsDouble::values[kEntryKey]);
  EXPECT_EQ(id_text(version.get()), SettingsDouble::values[kVersionKey]);

  // Another environment on the same library reads both back.
  ComPtr<CPCatEnvironment> next;
  // Nothing was put into this environment, so whatever it returns must come from the settings,
  // whose values are static and shared with env_.
  ASSERT_HR(S_OK, CPCatEnvironment::make(doubles_.makers(), next));
  ASSERT_HR(S_OK, next->Initialize(product_.get()));
  ComPtr<IPCatEntry> entry;
  ASSERT_HR(S_OK, next->get_CurrentPCatEntry(entry.put()));
  // The path is resolved against the same tree, so the very same entry object comes back, not a
  // copy.
  EXPECT_EQ(maps.get(), entry.get());
  ComPtr<IPCatClassVersion> restored;
  ASSERT_HR(S_OK, next->get_CurrentClassVersion(restored.put()));
  EXPECT_EQ(version.get(), restored.get());
  // This environment is local to the test, so it is shut down here before its reference goes.
  next->Shutdown();
}

TEST_F(State, AStoredEntryOrClassVersionThatIsGoneReadsAsNone) {
  // As a path lookup these four end differently: S_OK without an entry, S_FALSE, E_INVALIDARG and
  // E_POINTER. The property turns them all into S_OK and no entry, so stale settings do not fail a
  // caller who only reads.
  const struct {
    const char* what;
    std::u16string entry_path;
  } cases[] = {{"deleted", u"Topo::Gone"},
               {"no solution", u"Nowhere"},
               {"malformed", u"Topo::::Maps"},
               {"without solution name", u"::Maps"}};
  add_node(u"Topo");
  for (const auto& c : cases) {
    SettingsDouble::values[kEntryKey] = c.entry_path;
    ComPtr<IPCatEntry> entry;
    EXPECT_HR(S_OK, env_->get_CurrentPCatEntry(entry.put())) << c.what;
    EXPECT_FALSE(entry) << c.what;
  }
  // Well formed, but the ID of no class version here, unlike the text in the next test, which
  // cannot be parsed at all.
  SettingsDouble::values[kVersionKey] = u"{00000000-0000-0000-0000-0000000000AB}";
  ComPtr<IPCatClassVersion> version;
  EXPECT_HR(S_OK, env_->get_CurrentClassVersion(version.put()));
  EXPECT_FALSE(version);
  // SaveState without a class version drops the one that is gone.
  ASSERT_HR(S_OK, env_->SaveState());
  EXPECT_EQ(0u, SettingsDouble::values.count(kVersionKey));
}

// A stored text that is no ID at all would fail every read and every Store.
TEST_F(State, AStoredClassVersionTextThatIsNoIdIsDropped) {
  SettingsDouble::values[kVersionKey] = u"not an id";
  ComPtr<IPCatClassVersion> version;
  EXPECT_HR(S_OK, env_->get_CurrentClassVersion(version.put()));
  EXPECT_FALSE(version);
  // Reading alone removes the bad text, so the next read finds no value.
  EXPECT_EQ(0u, SettingsDouble::values.count(kVersionKey));
  // Planted again, because the read above already removed the first one; this time Store has to
  // get rid of it.
  SettingsDouble::values[kVersionKey] = u"still not an id";
  EXPECT_HR(S_OK, env_->Store());
  EXPECT_EQ(0u, SettingsDouble::values.count(kVersionKey));
}

TEST_F(State, ASettingsStoreThatCannotBeReadFailsTheRead) {
  // Failures are keyed by operation. If the store cannot say whether a value exists, the read
  // fails with that error; if the value exists but cannot be fetched, it counts as not set.
  SettingsDouble::failures["exists"] = E_ACCESSDENIED;
  ComPtr<IPCatEntry> entry;
  EXPECT_HR(E_ACCESSDENIED, env_->get_CurrentPCatEntry(entry.put()));
  // Assigning the whole map also removes the "exists" failure, so the read gets past that step and
  // fails at fetching the value planted below.
  SettingsDouble::failures = {{"get", E_FAIL}};
  SettingsDouble::values[kEntryKey] = u"Topo";
  EXPECT_HR(S_OK, env_->get_CurrentPCatEntry(entry.put())) << "an unreadable value counts as none";
}

TEST_F(State, ValidateKeepsOnlyAClassVersionLinkedToTheCurrentDataModelVersion) {
  ComPtr<IPCatClassVersion> version = add_class_version();
  ComPtr<ICKBModelVersion> model_version(orvane::com::make_object<ModelVersionDouble>().get());
  std::u16string lower = id_text(version.get());
  // IDs contain only ASCII characters, so lowering them one by one is enough.
  for (char16_t& c : lower) c = static_cast<char16_t>(std::tolower(c));
  // The version is kept only when there is a current data model version and one of the links
  // carries the version's ID, compared without regard to letter case. In the "linked" row the
  // match is the second link, so looking at the first alone would not do.
  const struct {
    const char* what;
    bool model_version_set;
    std::vector<std::u16string> links;
    bool kept;
  } cases[] = {{"no current data model version", false, {id_text(version.get())}, false},
               {"linked", true, {u"{11111111-1111-1111-1111-111111111111}", id_text(version.get())}, true},
               {"linked in other letter case", true, {lower}, true},
               {"no links", true, {}, false},
               {"linked to another", true, {u"{11111111-1111-1111-1111-111111111111}"}, false}};
  for (const auto& c : cases) {
    production()->current = c.model_version_set ? model_version : nullptr;
    doubles_.script->links = c.links;
    // Put anew in each row, since the row before may have dropped it. Dropping is not an error:
    // the put returns S_OK either way, and only the read below tells the difference.
    EXPECT_HR(S_OK, env_->put_CurrentClassVersion(version.get())) << c.what;
    ComPtr<IPCatClassVersion> current;
    EXPECT_HR(S_OK, env_->get_CurrentClassVersion(current.put()));
    EXPECT_EQ(c.kept, current.get() == version.get()) << c.what;
  }
  // Neither keeping nor dropping a class version raises a change, unlike a changed current entry.
  EXPECT_EQ(0, counter_->changes) << "no event";
  EXPECT_HR(S_OK, env_->put_CurrentClassVersion(nullptr));

  // A production database without its environment: E_POINTER.
  static_cast<DatabaseDouble*>(static_cast<IProductionDatabase*>(extension_->database.get()))->pd = nullptr;
  // Fails although the class version was just cleared: the production environment is needed even
  // when there is nothing to check.
  EXPECT_HR(E_POINTER, env_->Validate());
}

TEST_F(State, ValidateDoesNotKeepAClassVersionItRestoredForTheCheck) {
  ComPtr<IPCatClassVersion> version = add_class_version();
  production()->current = ComPtr<ICKBModelVersion>(orvane::com::make_object<ModelVersionDouble>().get());
  doubles_.script->links = {id_text(version.get())};
  // Planted straight into the settings and not put, so the environment's own member is empty when
  // Validate starts.
  SettingsDouble::values[kVersionKey] = id_text(version.get());
  ASSERT_HR(S_OK, env_->Validate());
  // The member stays empty; the next read restores it.
  doubles_.script->calls.clear();
  ComPtr<IPCatClassVersion> current;
  ASSERT_HR(S_OK, env_->get_CurrentClassVersion(current.put()));
  EXPECT_EQ(version.get(), current.get());
  // One lookup by ID after the log was cleared shows that the read had to restore the version
  // itself. Had Validate kept the one it restored, the count would be 0.
  EXPECT_EQ(1u, doubles_.script->of("class version by id").size());
}

}  // namespace
}  // namespace drav::catalog::testing
