// Schema compare and upgrade through the catalog environment (fresh
// managers, fixed orders, how the answers combine), and the names and
// paths it offers (IPCatUtils).
#include "environment_doubles.h"

namespace drav::catalog::testing {
namespace {

// Adds to the base fixture a tool version manager to pass to Compare and Upgrade. The cases need
// it to be non-null; the answers they check are scripted in the manager doubles.
class Upgrade : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    registry_ = orvane::com::make_object<RegistryDouble>();
  }
  void TearDown() override {
    registry_ = nullptr;
    EnvironmentTest::TearDown();
  }
  class RegistryDouble final : public orvane::com::ComObject<RegistryDouble, ICDBToolVersionManager> {
   public:
    ONDREL_STUB_ICDBToolVersionManager_ALL

   private:
    // The private destructor keeps the object off the stack and out of reach of a plain delete; it
    // ends through its reference count.
    ~RegistryDouble() override = default;
  };
  ComPtr<RegistryDouble> registry_;
};

// Compare asks the eleven kinds in this order and Upgrade uses it with one swap, so the expected
// counts below are positions in this list.
const std::vector<std::string> kCompareOrder = {"entry type", "solution",     "class",       "series",
                                                "product",    "instance",     "aoi",         "class version",
                                                "permission", "relationship", "masking rule"};

TEST_F(Upgrade, CompareAsksAFreshManagerOfEachKindAndCombinesTheirAnswers) {
  // Older tables are counted and the walk goes on: two older give 2 after all 11 kinds. Newer
  // entry types end it at the first kind, so the older solution is never asked and the count stays
  // 0. A different lineage outranks older in the answer but is not itself counted, which leaves 1
  // for the series.
  const struct {
    const char* what;
    std::map<std::string, cdbVOCompare> compared;
    cdbVOCompare expected;
    UINT count;
    std::size_t asked;
  } cases[] = {
      {"all current", {}, cdbVOCEqual, 0, kCompareOrder.size()},
      {"two older", {{"solution", cdbVOCOlder}, {"instance", cdbVOCOlder}}, cdbVOCOlder, 2, kCompareOrder.size()},
      {"entry types newer", {{"entry type", cdbVOCNewer}, {"solution", cdbVOCOlder}}, cdbVOCNewer, 0, 1},
      {"one of another lineage",
       {{"class", cdbVOCDifferent}, {"series", cdbVOCOlder}},
       cdbVOCDifferent,
       1,
       kCompareOrder.size()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    doubles_.script->calls.clear();
    doubles_.script->compared = c.compared;
    // An impossible count, so the cases that expect 0 fail if Compare does not write it.
    UINT count = 99;
    cdbVOCompare answer = cdbVOCEqual;
    ASSERT_HR(S_OK, env_->Compare(nullptr, registry_.get(), VARIANT_FALSE, &count, &answer));
    EXPECT_EQ(c.expected, answer);
    EXPECT_EQ(c.count, count);
    // The expected walk is a prefix of the full order: with asked = 1 it is just "entry type". The
    // same prefix must appear for making and for comparing, one manager made for each comparison.
    std::vector<std::string> expected(kCompareOrder.begin(), kCompareOrder.begin() + static_cast<long>(c.asked));
    EXPECT_EQ(expected, doubles_.script->of("make "));
    EXPECT_EQ(expected, doubles_.script->of("compare ")) << "always asked as the library's tables";
  }
  // The log now holds the last case, which made all eleven managers.
  EXPECT_TRUE(doubles_.script->of("init ").empty()) << "the managers are not initialised";
}

TEST_F(Upgrade, CompareRefusesMissingArgumentsAndStopsAtAFailingManager) {
  UINT count = 0;
  cdbVOCompare answer = cdbVOCEqual;
  // Each of these three calls leaves out one required argument, so the error text must name that
  // one. The null first argument is accepted, as the successful calls show.
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, env_->Compare(nullptr, nullptr, VARIANT_TRUE, &count, &answer),
                    u"Input tool version manager is Null", u"OndrelCOM.PCatEnvironment.1", IPCatEnvironment::iid);
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, env_->Compare(nullptr, registry_.get(), VARIANT_TRUE, &count, nullptr),
                    u"Output enumeration is Null");
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, env_->Compare(nullptr, registry_.get(), VARIANT_TRUE, nullptr, &answer),
                    u"Output integer is Null");
  doubles_.script->results = {{"compare product", E_FAIL}};
  EXPECT_HR(E_FAIL, env_->Compare(nullptr, registry_.get(), VARIANT_TRUE, &count, &answer));
  // A manager that cannot be made ends the comparison with its own code, except for E_NOTIMPL
  // below, which skips the kind.
  doubles_.script->results = {{"make class", E_OUTOFMEMORY}};
  EXPECT_HR(E_OUTOFMEMORY, env_->Compare(nullptr, registry_.get(), VARIANT_TRUE, &count, &answer));
  // A kind that is not part of the build has no tables to compare.
  doubles_.script->results = {{"make aoi", E_NOTIMPL}};
  EXPECT_HR(S_OK, env_->Compare(nullptr, registry_.get(), VARIANT_TRUE, &count, &answer));
}

TEST_F(Upgrade, UpgradeRunsEveryManagerInItsOrderAndReportsTheFirstError) {
  std::vector<std::string> order = kCompareOrder;
  std::swap(order[7], order[8]);  // the permissions before the class versions
  // Starts as unknown, so cdbUENone has to be written by the call.
  cdbUpgradeError error = cdbUEUnknown;
  ASSERT_HR(S_OK, env_->Upgrade(nullptr, registry_.get(), VARIANT_FALSE, nullptr, &error));
  EXPECT_EQ(cdbUENone, error);
  EXPECT_EQ(order, doubles_.script->of("upgrade "));

  // Two ways to stop. A failing HRESULT is returned as it is, with the error unknown; a manager
  // that succeeds but reports an error gives S_FALSE and that error. The counts include the
  // stopping manager: permissions are eighth after the swap, solutions second.
  const struct {
    const char* what;
    std::map<std::string, HRESULT> results;
    std::map<std::string, cdbUpgradeError> errors;
    HRESULT hr;
    cdbUpgradeError error;
    std::size_t upgraded;
  } cases[] = {
      {"the permissions fail", {{"upgrade permission", E_FAIL}}, {}, E_FAIL, cdbUEUnknown, 8},
      {"the solutions report an access error", {}, {{"solution", cdbUEAccessError}}, S_FALSE, cdbUEAccessError, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    doubles_.script->calls.clear();
    doubles_.script->results = c.results;
    doubles_.script->upgrade_errors = c.errors;
    EXPECT_HR(c.hr, env_->Upgrade(nullptr, registry_.get(), VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.upgraded, doubles_.script->of("upgrade ").size()) << "the tables after it are left alone";
  }
  // A missing output is E_POINTER here, where Compare answers DISP_E_EXCEPTION, and the error
  // names ICDBUpgrade as its source interface.
  EXPECT_ERROR_INFO(E_POINTER, env_->Upgrade(nullptr, registry_.get(), VARIANT_TRUE, nullptr, nullptr),
                    u"Output enumeration is Null", u"OndrelCOM.PCatEnvironment.1", ICDBUpgrade::iid);
  EXPECT_ERROR_INFO(DISP_E_EXCEPTION, env_->Upgrade(nullptr, nullptr, VARIANT_TRUE, nullptr, &error),
                    u"Input tool version manager is Null");
}

// ---------------------------------------------------------------- names and paths

using Utils = EnvironmentTest;

TEST_F(Utils, ParsePathSplitsAtDoubleColons) {
  // The number of names sets the level: one is a solution, four a product. A single colon belongs
  // to the name. An empty first name gives S_FALSE and writes nothing; an empty middle one ends
  // the parse with S_OK, the names so far and no level; a trailing separator yields an empty last
  // name, so "Topo::Maps::" is a series.
  const struct {
    const char16_t* path;
    HRESULT hr;
    int level;  // -1: left as it was
    std::vector<std::string> names;
  } cases[] = {{u"Topo", S_OK, pcatELSolution, {"Topo"}},
               {u"Topo::Maps::Series A::Sheet 12", S_OK, pcatELProduct, {"Topo", "Maps", "Series A", "Sheet 12"}},
               {u"Topo::Sheet:1", S_OK, pcatELClass, {"Topo", "Sheet:1"}},
               {u"::Maps", S_FALSE, -1, {}},
               {u"Topo::::Maps", S_OK, -1, {"Topo"}},
               {u"Topo::Maps::", S_OK, pcatELSeries, {"Topo", "Maps", ""}}};
  for (const auto& c : cases) {
    const std::string label = orvane::com::to_utf8(c.path);
    // No real level, so a level that was not written can be told apart.
    pcatEntryLevel level = static_cast<pcatEntryLevel>(-1);
    Bstr names[6];
    EXPECT_HR(c.hr, env_->ParsePath(Bstr(c.path), &level, names[0].put(), names[1].put(), names[2].put(),
                                    names[3].put(), names[4].put(), names[5].put()))
        << label;
    EXPECT_EQ(c.level, static_cast<int>(level)) << label;
    std::vector<std::string> written;
    // A null string means never written, while an empty one counts as a name; the trailing
    // separator case depends on the difference.
    for (Bstr& n : names)
      if (n.get()) written.push_back(n.utf8());
    EXPECT_EQ(c.names, written) << label;
  }
  pcatEntryLevel level;
  // Plain null strings, because both calls must fail before writing; that is also why e can stand
  // for two outputs.
  BSTR a = nullptr, b = nullptr, c = nullptr, d = nullptr, e = nullptr;
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->ParsePath(Bstr(u""), &level, &a, &b, &c, &d, &e, &e), u"Input Path is Invalid",
                    u"OndrelCOM.PCatEnvironment.1", IPCatUtils::iid);
  EXPECT_ERROR_INFO(E_POINTER, env_->ParsePath(Bstr(u"Topo"), &level, &a, &b, nullptr, &d, &e, &e),
                    u"Output Series Name is Invalid");
  EXPECT_FALSE(a) << "nothing written before the checks pass";
}

TEST_F(Utils, TheNameRulesOfEachLevel) {
  // A class name has each space or punctuation mark replaced one for one: " & " becomes three
  // underscores and ")." two. The other levels keep spaces and single colons but not "::", which
  // separates names in a path. An instance also loses "%", which pcatELOther keeps. An empty name
  // is valid for an area of interest.
  const struct {
    pcatEntryLevel level;
    const char16_t* name;
    bool valid;
    const char16_t* fixed;
  } cases[] = {{pcatELClass, u"Maps 2", false, u"Maps_2"},
               {pcatELSeries, u"Maps 2", true, u"Maps 2"},
               {pcatELProduct, u"A:B", true, u"A:B"},
               {pcatELProduct, u"A::B", false, u"A__B"},
               {pcatELOther, u"A::B", false, u"A__B"},
               {pcatELOther, u"50%", true, u"50%"},
               {pcatELClass, u"Roads & Rivers (1:50).draft", false, u"Roads___Rivers__1_50__draft"},
               {pcatELInstance, u"Sheet::1 50%", false, u"Sheet__1 50_"},
               {pcatELAOI, u"", true, u""}};
  for (const auto& c : cases) {
    const std::string label = orvane::com::to_utf8(c.name) + " at " + std::to_string(c.level);
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_HR(S_OK, env_->IsNameValid(c.level, Bstr(c.name), &valid)) << label;
    EXPECT_EQ(c.valid ? VARIANT_TRUE : VARIANT_FALSE, valid) << label;
    Bstr original(c.name);
    // FixName takes its string in and out: name starts as a borrowed pointer to the text that
    // original owns, and is replaced by the result.
    BSTR name = original.get();
    ASSERT_HR(S_OK, env_->FixName(c.level, &name)) << label;
    EXPECT_EQ(std::u16string(c.fixed), std::u16string(orvane::com::bstr_view(name))) << label;
    // Holds for names that were already valid too. If the pointer came back unchanged, the free
    // below and the destructor of original would release the same string twice.
    EXPECT_NE(name, original.get()) << "a new string; the caller's stays the caller's";
    SysFreeString(name);
  }
  // The slash, colon and question mark are each replaced, while the dot before the extension
  // stays.
  Bstr file(u"a/b:c?.mxd");
  BSTR name = file.get();
  ASSERT_HR(S_OK, env_->FixFileName(&name));
  EXPECT_EQ(u"a_b_c_.mxd", std::u16string(orvane::com::bstr_view(name)));
  SysFreeString(name);
  VARIANT_BOOL valid;
  EXPECT_HR(E_INVALIDARG, env_->IsNameValid(pcatELClass, nullptr, &valid));
  EXPECT_HR(E_INVALIDARG, env_->FixName(pcatELClass, nullptr));
}

TEST_F(Utils, ChildIdentitiesStopBelowTheAreaOfInterest) {
  // Six names make an area of interest, the deepest level, so there is no level left for a child.
  ComPtr<EntryDouble> aoi = make_entry({u"Topo", u"Roads", u"S1", u"P1", u"I1", u"A1"});
  ComPtr<IUID> id;
  ASSERT_HR(S_OK, drav::cdb::new_uid(id));
  ASSERT_HR(S_OK, id->Generate());
  ComPtr<IPCatID> child;
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->CreateChildPCatID(Bstr(u"X"), id.get(), aoi->pcat_id.get(), child.put()),
                    u"Cannot create child PCatID from the input PCatID because it is of EntryLevel AOI.");
  ComPtr<EntryDouble> solution = make_entry({u"Topo"});
  ASSERT_HR(S_OK, env_->CreateChildPCatID(Bstr(u"Roads"), id.get(), solution->pcat_id.get(), child.put()));
  Bstr path;
  ASSERT_HR(S_OK, child->get_Path(path.put()));
  // The child's path is the parent's path, the separator and the new name.
  EXPECT_EQ("Topo::Roads", path.utf8());
  // Both arguments after the entry are null, and the error reported is the one for the output.
  EXPECT_ERROR_INFO(E_POINTER, env_->CreateChildPCatIDFromEntry(solution.get(), nullptr, nullptr),
                    u"Output PCatID is NULL", u"OndrelCOM.PCatEnvironment.1", IPCatUtils::iid);
}

}  // namespace
}  // namespace drav::catalog::testing
