// The catalog environment's managers: the order they are made and
// registered in, how each is initialised, the per-class maps and every
// way of reaching them.
#include "environment_doubles.h"

namespace drav::catalog::testing {
namespace {

// Runs an initialised environment over test doubles. A test asks env_ for managers, then reads
// from doubles_ which were made, in what order, with what arguments and under which parent. Labels
// such as "series Roads" join the kind of manager with its class name, and the script can make a
// chosen call fail through its results map.
class Managers : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_HR(S_OK, initialize());
  }
};

// The managers made once per environment, in the order the collection must list them. The order
// matters to the tests below: solution and class lead because per-class managers stand under them.
const std::vector<std::string> kOnceManagers = {"solution",   "class",        "class version",
                                                "entry type", "masking rule", "dataset links",
                                                "file links", "permission",   "relationship"};

TEST_F(Managers, TheCollectionListsTheNineInTheirFixedOrderEachInitialisedItsOwnWay) {
  EXPECT_EQ(kOnceManagers, collection());
  // Asking again must neither make nor register a manager a second time, which would lengthen the
  // list.
  EXPECT_EQ(kOnceManagers, collection()) << "made once";
  ManagerState* classes = doubles_.find("class");
  ManagerState* relationships = doubles_.find("relationship");
  ASSERT_TRUE(classes && relationships);
  // An initialisation argument is an interface pointer; state_of leads from it back to the record
  // of the double, so this checks that the class manager was given the very solution manager the
  // environment made.
  EXPECT_EQ(doubles_.state_of(classes->init_arguments[0]), doubles_.find("solution"));
  EXPECT_EQ(classes->environment, product_.get());
  // The relationship manager takes its model versions from the library environment and, as second
  // argument, the class version manager made before it.
  EXPECT_EQ(relationships->init_arguments[0], static_cast<IUnknown*>(library_->model_versions.get()));
  EXPECT_EQ(doubles_.state_of(relationships->init_arguments[1]), doubles_.find("class version"));
  EXPECT_EQ(doubles_.find("permission")->environment, product_.get());
}

TEST_F(Managers, APerClassManagerIsMadeUnderTheManagersAboveIt) {
  ComPtr<IPCatProductManager> products;
  ASSERT_HR(S_OK, env_->GetProductManager(Bstr(u"Roads"), products.put()));
  // One request for a product manager makes the whole chain above it, top down. Managers further
  // down the fixed order, such as class version, are not made yet.
  EXPECT_EQ((std::vector<std::string>{"solution", "class", "series", "product"}), doubles_.script->of("make "));
  EXPECT_EQ("product Roads", doubles_.label_of(products.get()));
  ManagerState* series = doubles_.find("series Roads");
  EXPECT_EQ(doubles_.state_of(series->parent), doubles_.find("class"));
  EXPECT_EQ(doubles_.state_of(doubles_.find("product Roads")->parent), series);
  std::vector<std::string> expected = {"solution", "class", "series Roads", "product Roads"};
  // Listing the managers makes those still missing and appends them. Solution and class (indexes 0
  // and 1) were made by the request above, so the rest starts at index 2 and follows the two Roads
  // managers.
  for (std::size_t i = 2; i < kOnceManagers.size(); ++i) expected.push_back(kOnceManagers[i]);
  EXPECT_EQ(expected, collection());

  // Class names are keys as given: roads is another class than Roads.
  ComPtr<IPCatSeriesManager> lower, again;
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"roads"), lower.put()));
  // Asked for after "roads", to show that the second key did not replace the first.
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), again.put()));
  EXPECT_EQ("series roads", doubles_.label_of(lower.get()));
  EXPECT_EQ("series Roads", doubles_.label_of(again.get()));
}

TEST_F(Managers, LookupsByLevelAndByEntry) {
  ComPtr<IPCatManager> m;
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->GetSeriesManager(Bstr(u""), reinterpret_cast<IPCatSeriesManager**>(m.put())),
                    u"Input Class Name is Invalid", u"OndrelCOM.PCatEnvironment.1", IPCatEnvironmentAdmin::iid);
  // The class name is null here too, yet the error names the output pointer.
  EXPECT_ERROR_INFO(E_POINTER, env_->GetManager(pcatELClass, nullptr, nullptr), u"Output IPCatManager is NULL");

  // Solution and class managers ignore the class name, so "X" does no harm. An empty name is
  // accepted for the series level here, giving the label "series " with its trailing blank,
  // although GetSeriesManager refuses it. A level without a manager gives S_OK and null, not an
  // error.
  const struct {
    pcatEntryLevel level;
    const char16_t* class_name;
    const char* expected;
  } by_level[] = {{pcatELSolution, u"X", "solution"},
                  {pcatELClass, u"X", "class"},
                  {pcatELSeries, u"", "series "},
                  {pcatELProduct, u"Roads", "product Roads"},
                  {pcatELInstance, u"Roads", "instance Roads"},
                  {pcatELAOI, u"Roads", "aoi Roads"},
                  {pcatELOther, u"Roads", "<null>"}};
  for (const auto& c : by_level) {
    // Cleared for each row, so that a manager from the row before cannot pass for this row's
    // result.
    m = nullptr;
    EXPECT_HR(S_OK, env_->GetManager(c.level, Bstr(c.class_name).get(), m.put())) << c.expected;
    EXPECT_EQ(c.expected, doubles_.label_of(m.get()));
  }

  // The manager of an entry's children, for the entry's class.
  ComPtr<IPCatManager> series;
  ASSERT_HR(S_OK, env_->GetManager(pcatELSeries, Bstr(u"Roads").get(), series.put()));
  // The length of the path sets the level of the entry, and the answer is the manager one level
  // further down: one name is a solution, so its children belong to the class manager; three names
  // are a series, so the answer is "product Roads". Six names are an area of interest, which has
  // nothing below it, hence null.
  const struct {
    std::vector<std::u16string> path;
    IUnknown* own_manager;
    const char* expected;
  } by_entry[] = {{{u"Topo"}, nullptr, "class"},
                  {{u"Topo", u"Roads"}, nullptr, "series Roads"},
                  {{u"Topo", u"Roads", u"S1"}, series.get(), "product Roads"},
                  {{u"Topo", u"Roads", u"S1", u"P1", u"I1", u"A1"}, nullptr, "<null>"}};
  for (const auto& c : by_entry) {
    ComPtr<ICDBManager> own;
    // Rows that name no manager of their own get the class manager, so the entry is made with a
    // manager in every row.
    if (!c.own_manager) {
      ASSERT_HR(S_OK, env_->GetClassManager(reinterpret_cast<IPCatClassManager**>(own.put())));
    }
    ComPtr<EntryDouble> entry = make_entry(c.path, c.own_manager ? c.own_manager : own.get());
    m = nullptr;
    EXPECT_HR(S_OK, env_->GetManagerOfEntry(entry.get(), m.put())) << c.expected;
    EXPECT_EQ(c.expected, doubles_.label_of(m.get()));
  }
  EXPECT_ERROR_INFO(E_POINTER, env_->GetManagerOfEntry(nullptr, m.put()), u"Input IPCatEntry is NULL");
}

TEST_F(Managers, AForgottenClassGetsNewManagersWhileTheOldOnesStayRegistered) {
  ComPtr<IPCatSeriesManager> old_series, new_series;
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), old_series.put()));
  EXPECT_HR(E_INVALIDARG, env_->ForgetClassManagers(Bstr(u"")));
  // Forgetting empties the map for the class but leaves the collection alone. The next request
  // therefore makes a second "series Roads", and the collection lists both.
  ASSERT_HR(S_OK, env_->ForgetClassManagers(Bstr(u"Roads")));
  ASSERT_HR(S_OK, env_->GetSeriesManager(Bstr(u"Roads"), new_series.put()));
  EXPECT_NE(old_series.get(), new_series.get());
  std::vector<std::string> all = collection();
  EXPECT_EQ(2, std::count(all.begin(), all.end(), "series Roads"));

  // Cancel reaches both; Store and Refresh only the one the map holds.
  doubles_.script->calls.clear();
  ASSERT_HR(S_OK, env_->Cancel());
  std::vector<std::string> cancelled = doubles_.script->of("cancel ");
  EXPECT_EQ(2, std::count(cancelled.begin(), cancelled.end(), "series Roads"));
  ASSERT_HR(S_OK, env_->Refresh(VARIANT_FALSE));
  std::vector<std::string> refreshed = doubles_.script->of("refresh ");
  // The log still holds the cancel calls, but of() picks entries by their prefix, so only refresh
  // calls are counted.
  EXPECT_EQ(1, std::count(refreshed.begin(), refreshed.end(), "series Roads"));
}

TEST_F(Managers, AFailedMakeOrInitialisationLeavesTheManagerOutAndIsTriedAgain) {
  // The two failures surface differently: the permission property returns the error of the
  // initialisation, while the entry type property returns S_OK with a null manager.
  doubles_.script->results["init permission"] = E_ACCESSDENIED;
  doubles_.script->results["init entry type"] = E_FAIL;
  ComPtr<IPCatPermissionManager> permissions;
  EXPECT_HR(E_ACCESSDENIED, env_->get_PCatPermissionManager(permissions.put()));
  ComPtr<IPCatEntryTypeManager> entry_types;
  EXPECT_HR(S_OK, env_->get_PCatEntryTypeManager(entry_types.put()));
  EXPECT_FALSE(entry_types);
  // LoadManagers stops at the first failure (the entry types, third).
  ComPtr<IProductManagerCollection> managers;
  // E_FAIL and not E_ACCESSDENIED: the entry type manager comes before the permission manager in
  // the fixed order, so its failure is the one reported.
  EXPECT_HR(E_FAIL, env_->get_Managers(managers.put()));

  doubles_.script->results.clear();
  // The failure was not remembered: with the scripted results gone, the same property makes and
  // initialises the manager.
  ASSERT_HR(S_OK, env_->get_PCatPermissionManager(permissions.put()));
  EXPECT_EQ("permission", doubles_.label_of(permissions.get()));
  std::vector<std::string> all = collection();
  EXPECT_EQ(1, std::count(all.begin(), all.end(), "permission")) << "only the initialised one is registered";
  EXPECT_EQ(1, std::count(all.begin(), all.end(), "entry type"));

  // A per-class manager whose initialisation fails leaves no map entry.
  doubles_.script->results["init product Rail"] = E_FAIL;
  ComPtr<IPCatInstanceManager> instances;
  // The instance manager for Rail needs the product manager for Rail first. The E_FAIL of that
  // parent is not passed on; the caller sees S_FALSE.
  EXPECT_HR(S_FALSE, env_->GetInstanceManager(Bstr(u"Rail"), instances.put())) << "no product manager to stand under";
  doubles_.script->results.clear();
  // Had the failed product manager stayed in the map, this retry would not start afresh with a new
  // one.
  ASSERT_HR(S_OK, env_->GetInstanceManager(Bstr(u"Rail"), instances.put()));
  EXPECT_EQ("instance Rail", doubles_.label_of(instances.get()));
}

TEST_F(Managers, WithoutTheLibraryEnvironmentThereIsNoRelationshipManager) {
  // Removed after initialize() has run and still felt below, so the environment looks this
  // component up when it makes the relationship manager, not earlier.
  product_->components.erase(u"PLEnvironment");
  ComPtr<IPCatRelationshipManager> relationships;
  EXPECT_HR(S_OK, env_->get_PCatRelationshipManager(relationships.put()));
  EXPECT_FALSE(relationships);
  ComPtr<IProductManagerCollection> managers;
  // The single property reports the missing manager as S_OK and null, but listing all managers
  // needs every one of them and fails.
  EXPECT_HR(E_POINTER, env_->get_Managers(managers.put()));
  // A lookup of a component is a miss, not a failure: the product library
  // asks every domain environment for the components it does not hold.
  ComPtr<IComponent> found;
  EXPECT_HR(S_OK, env_->FindComponentByName(Bstr(u"PCatClassManager"), found.put()));
  EXPECT_EQ("class", doubles_.label_of(found.get()));
  EXPECT_HR(S_OK, env_->FindComponentByName(Bstr(u"PCatRelationshipManager"), found.put()));
  EXPECT_FALSE(found);
  // The class ID travels as text, in the form guid_text gives it.
  EXPECT_HR(S_OK, env_->FindComponentByCLSID(Bstr(drav::cdb::guid_text(CLSID_PCatPermissionManager)), found.put()));
  EXPECT_EQ("permission", doubles_.label_of(found.get()));
  EXPECT_ERROR_INFO(E_POINTER, env_->FindComponentByName(nullptr, found.put()), u"Input ComponentName string is NULL");
}

TEST_F(Managers, WithoutAnAOIMakerAreasOfInterestAreNotAvailable) {
  EXPECT_TRUE(default_makers().aoi) << "the default makers make AOI managers";
  ManagerMakers makers = doubles_.makers();
  makers.aoi = nullptr;
  // The makers are handed over when an environment is made, so a changed set needs an environment
  // of its own beside env_.
  ComPtr<CPCatEnvironment> without;
  ASSERT_HR(S_OK, CPCatEnvironment::make(makers, without));
  ASSERT_HR(S_OK, without->Initialize(product_.get()));
  ComPtr<IPCatAOIManager> aois;
  EXPECT_ERROR_INFO(E_NOTIMPL, without->GetAOIManager(Bstr(u"Roads"), aois.put()),
                    u"Areas of interest are not available", u"OndrelCOM.PCatEnvironment.1", IPCatEnvironmentAdmin::iid);
  ComPtr<IPCatManager> below_instances;
  // The lookup by level passes on the same error as the direct call.
  EXPECT_HR(E_NOTIMPL, without->GetManager(pcatELAOI, Bstr(u"Roads").get(), below_instances.put()));
  ComPtr<IPCatInstanceManager> instances;
  EXPECT_HR(S_OK, without->GetInstanceManager(Bstr(u"Roads"), instances.put())) << "the levels above are there";
}

TEST_F(Managers, ThePropertiesRefuseANullOutput) {
  // Errors of the properties carry the IID of IPCatEnvironment, while the lookups above carry that
  // of IPCatEnvironmentAdmin. Each kind of method reports the interface it belongs to.
  EXPECT_ERROR_INFO(E_POINTER, env_->get_PCatClassVersionManager(nullptr), u"Output Pointer is NULL",
                    u"OndrelCOM.PCatEnvironment.1", IPCatEnvironment::iid);
  EXPECT_ERROR_INFO(E_POINTER, env_->get_PCatEntryFileRelationshipManager(nullptr), u"Output Pointer is NULL");
  EXPECT_ERROR_INFO(E_POINTER, env_->GetSolutionManager(nullptr), u"Output Pointer is NULL");
}

}  // namespace
}  // namespace drav::catalog::testing
