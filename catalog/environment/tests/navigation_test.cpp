// Navigation and lookups of the catalog environment over a small tree:
//
//   Topo ─ Roads ─ S1 ─ P1, P2
//        │       └ S2 ─ P3
//        ├ Rivers ─ R1 ─ Q1 ─ I1 ─ A1
//        └ Empty
#include "environment_doubles.h"

namespace drav::catalog::testing {
namespace {

// Builds the tree drawn above in the doubles, each parent before its children, and asks the
// environment to move through it by level, by path and by ID. Results are compared by entry name,
// or by pointer where the very same object must come back. The call log in the script shows which
// lookups the environment made on the way.
class Navigation : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_HR(S_OK, initialize());
    topo_ = add_node(u"Topo");
    roads_ = add_node(u"Roads", topo_.get());
    rivers_ = add_node(u"Rivers", topo_.get());
    empty_ = add_node(u"Empty", topo_.get());
    s1_ = add_node(u"S1", roads_.get());
    s2_ = add_node(u"S2", roads_.get());
    p1_ = add_node(u"P1", s1_.get());
    // P2 and P3 need no field: the tree in the script holds them, and by_name finds them there.
    add_node(u"P2", s1_.get());
    add_node(u"P3", s2_.get());
    r1_ = add_node(u"R1", rivers_.get());
    q1_ = add_node(u"Q1", r1_.get());
    i1_ = add_node(u"I1", q1_.get());
    a1_ = add_node(u"A1", i1_.get());
  }
  // Gives a missing entry a printable name, so that a table can expect "<null>" like any other
  // result.
  static std::string name_of(IPCatEntry* e) {
    if (!e) return "<null>";
    Bstr n;
    e->get_Name(n.put());
    return n.utf8();
  }
  // A null list and an empty list both give an empty vector. Tests that must tell them apart check
  // the pointer as well.
  static std::vector<std::string> names_of(IPCatEntryCollection* list) {
    std::vector<std::string> out;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IPCatEntry> e;
      list->Entry(i, e.put());
      out.push_back(name_of(e.get()));
    }
    return out;
  }
  // The pointers are borrowed from the script's tree and stay good only while it holds the nodes.
  // Names serve as keys, so two nodes of the same name would leave only the later one here.
  std::map<std::string, IPCatEntry*> by_name() {
    std::map<std::string, IPCatEntry*> out;
    for (const TreeNode& n : doubles_.script->tree) out[orvane::com::to_utf8(n.name)] = n.entry.get();
    return out;
  }

  ComPtr<IPCatEntry> topo_, roads_, rivers_, empty_, s1_, s2_, p1_, r1_, q1_, i1_, a1_;
};

TEST_F(Navigation, GetAscendantClimbsAtLeastOneLevel) {
  // The climb takes one step before it looks at the level. From A1 to the series level it passes
  // I1 and Q1 and stops at R1; Q1 asked for a product still moves up to R1, and S1 asked for an
  // area of interest, a level below it, gives its parent Roads. Topo has no parent, hence
  // E_POINTER.
  const struct {
    pcatEntryLevel level;
    const char* from;
    HRESULT hr;
    const char* expected;
  } cases[] = {{pcatELClass, "P1", S_OK, "Roads"},         {pcatELSeries, "A1", S_OK, "R1"},
               {pcatELAOI, "S1", S_OK, "Roads"},           {pcatELProduct, "Q1", S_OK, "R1"},
               {pcatELClass, "Topo", E_POINTER, "<null>"}, {pcatELOther, "S1", E_POINTER, "<null>"}};
  auto nodes = by_name();
  for (const auto& c : cases) {
    ComPtr<IPCatEntry> found;
    // Indexing the map with a name that is not in the tree yields a null entry, so a misspelt row
    // would test the null input instead.
    EXPECT_HR(c.hr, env_->GetAscendant(c.level, nodes[c.from], found.put())) << c.from;
    EXPECT_EQ(c.expected, name_of(found.get())) << c.from;
  }
  ComPtr<IPCatEntry> found;
  // Refused for the level alone, although P1 does have a solution above it.
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->GetAscendant(pcatELSolution, p1_.get(), found.put()),
                    u"Solution cannot have an ascendant", u"OndrelCOM.PCatEnvironment.1", IPCatEnvironment::iid);
  EXPECT_ERROR_INFO(E_POINTER, env_->GetAscendant(pcatELClass, nullptr, found.put()), u"Input PCat Entry is NULL");
  EXPECT_ERROR_INFO(E_POINTER, env_->GetAscendant(pcatELClass, p1_.get(), nullptr), u"Output Pointer is NULL");
}

TEST_F(Navigation, GetDescendantsListsALevelDepthFirstByParent) {
  // Products of Topo come out parent by parent: P1 and P2 under S1, P3 under S2, then Q1 under R1;
  // Empty adds nothing. For levels that are not below the start the results differ and are fixed
  // row by row: its own level gives S_FALSE and no list for S1, a level further up gives S_OK and
  // an empty list for P1, and solutions give S_FALSE or E_POINTER.
  const struct {
    pcatEntryLevel level;
    const char* from;
    HRESULT hr;
    bool list;
    std::vector<std::string> expected;
  } cases[] = {{pcatELProduct, "Topo", S_OK, true, {"P1", "P2", "P3", "Q1"}},
               {pcatELSeries, "Topo", S_OK, true, {"S1", "S2", "R1"}},
               {pcatELAOI, "Rivers", S_OK, true, {"A1"}},
               {pcatELClass, "Topo", S_OK, true, {"Roads", "Rivers", "Empty"}},
               {pcatELSeries, "S1", S_FALSE, false, {}},
               {pcatELClass, "P1", S_OK, true, {}},
               {pcatELSolution, "Empty", S_FALSE, false, {}},
               {pcatELSolution, "Roads", E_POINTER, false, {}}};
  auto nodes = by_name();
  for (const auto& c : cases) {
    ComPtr<IPCatEntryCollection> list;
    EXPECT_HR(c.hr, env_->GetDescendants(c.level, nodes[c.from], list.put())) << c.from << " " << c.level;
    // Tells an empty list from no list, which names_of cannot do.
    EXPECT_EQ(c.list, static_cast<bool>(list)) << c.from << " " << c.level;
    EXPECT_EQ(c.expected, names_of(list.get())) << c.from << " " << c.level;
  }
  // Each level's own kind of list.
  ComPtr<IPCatEntryCollection> classes;
  ASSERT_HR(S_OK, env_->GetDescendants(pcatELClass, topo_.get(), classes.put()));
  ComPtr<IPCatClassCollection> typed;
  // A list of classes must also answer for the typed collection interface, since callers may go on
  // with that one.
  EXPECT_HR(S_OK, classes->QueryInterface(IPCatClassCollection::iid, typed.put_void()));
}

TEST_F(Navigation, GetPCatEntryByPathWalksTheNamesDown) {
  // The place of the miss decides the result. An unknown solution gives S_FALSE, but an unknown
  // name further down gives S_OK with no entry. "Topo::Roads::S9::P1" ends at S9, although a P1
  // exists under S1. An empty name in the middle is an invalid argument, while an empty solution
  // name gives E_POINTER.
  const struct {
    const char16_t* path;
    HRESULT hr;
    const char* expected;
  } cases[] = {{u"Topo", S_OK, "Topo"},
               {u"Topo::Roads::S1::P1", S_OK, "P1"},
               {u"Topo::Rivers::R1::Q1::I1::A1", S_OK, "A1"},
               {u"Nowhere", S_FALSE, "<null>"},
               {u"Topo::Nope", S_OK, "<null>"},
               {u"Topo::Roads::S9::P1", S_OK, "<null>"},
               {u"Topo::::Maps", E_INVALIDARG, "<null>"},
               {u"::Maps", E_POINTER, "<null>"}};
  for (const auto& c : cases) {
    ComPtr<IPCatEntry> found;
    EXPECT_HR(c.hr, env_->GetPCatEntryByPath(Bstr(c.path), found.put())) << orvane::com::to_utf8(c.path);
    EXPECT_EQ(c.expected, name_of(found.get())) << orvane::com::to_utf8(c.path);
  }
  doubles_.script->calls.clear();
  ComPtr<IPCatEntry> found;
  EXPECT_HR(S_OK, env_->GetPCatEntryByPath(Bstr(u"Topo::Sheet:1"), found.put()));
  // Only a double colon separates names. "Topo::Sheet:1" splits into "Topo" and "Sheet:1", so one
  // child is asked for and its name keeps the single colon.
  EXPECT_EQ((std::vector<std::string>{"Sheet:1 of Topo"}), doubles_.script->of("child "));
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->GetPCatEntryByPath(Bstr(u""), found.put()), u"Input Path is Invalid");
}

TEST_F(Navigation, GetPCatEntryByIdAsksEveryLevelOfEveryClassInTurn) {
  doubles_.script->calls.clear();
  ComPtr<IUID> id;
  ASSERT_HR(S_OK, a1_->get_ID(id.put()));
  ComPtr<IPCatEntry> found;
  ASSERT_HR(S_OK, env_->GetPCatEntryById(id.get(), found.put()));
  EXPECT_EQ(a1_.get(), found.get());
  // A1 sits at the lowest level of the second class, so this is nearly the longest search the tree
  // allows: solutions, classes, then four levels for Roads and four for Rivers. The search ends
  // with the hit, so Empty is not asked.
  EXPECT_EQ((std::vector<std::string>{"solution", "class", "series Roads", "product Roads", "instance Roads",
                                      "aoi Roads", "series Rivers", "product Rivers", "instance Rivers", "aoi Rivers"}),
            doubles_.script->of("by id "));

  // Entries from higher levels, which are found before the search gets to the areas of interest.
  const struct { IPCatEntry* entry; } found_first[] = {{topo_.get()}, {roads_.get()}, {p1_.get()}};
  for (const auto& c : found_first) {
    ASSERT_HR(S_OK, c.entry->get_ID(id.put()));
    ASSERT_HR(S_OK, env_->GetPCatEntryById(id.get(), found.put()));
    EXPECT_EQ(c.entry, found.get());
  }
  ComPtr<IUID> unknown;
  ASSERT_HR(S_OK, drav::cdb::new_uid(unknown));
  // A fresh ID that no node carries. The search runs through every class, finds nothing and
  // reports S_OK; the entry left from the loop above must be gone from the output.
  ASSERT_HR(S_OK, unknown->Generate());
  EXPECT_HR(S_OK, env_->GetPCatEntryById(unknown.get(), found.put()));
  EXPECT_FALSE(found);
  EXPECT_ERROR_INFO(E_INVALIDARG, env_->GetPCatEntryById(nullptr, found.put()), u"Input ID is NULL");
}

TEST_F(Navigation, SolutionsAndTheAdministratorTestGoToTheirManagers) {
  ComPtr<IPCatSolution> solution;
  EXPECT_HR(S_OK, env_->GetSolutionByName(Bstr(u"Topo"), solution.put()));
  // The solution is first turned into an IPCatEntry, so that pointers of the same interface are
  // compared.
  EXPECT_EQ(topo_.get(), ComPtr<IPCatEntry>(solution.get()).get());
  EXPECT_HR(S_FALSE, env_->GetSolutionByName(Bstr(u"Nowhere"), solution.put()));
  EXPECT_HR(S_OK, env_->DeleteSolution(VARIANT_TRUE, solution.get(), nullptr));
  EXPECT_EQ((std::vector<std::string>{" with descendants (none)"}), doubles_.script->of("delete solution"));

  VARIANT_BOOL admin = VARIANT_FALSE;
  ComPtr<IPCatPermissionManager> permissions;
  ASSERT_HR(S_OK, env_->get_PCatPermissionManager(permissions.put()));
  // The cast down holds because the environment's managers come from the makers of the doubles.
  // Setting the flag on this object works only if get_IsAdministrator asks the same permission
  // manager that the property returned.
  static_cast<PermissionDouble*>(permissions.get())->administrator = VARIANT_TRUE;
  EXPECT_HR(S_OK, env_->get_IsAdministrator(&admin));
  EXPECT_EQ(VARIANT_TRUE, admin);
  EXPECT_ERROR_INFO(E_POINTER, env_->get_IsAdministrator(nullptr), u"Output Pointer is NULL");
  // An error of the permission manager reaches the caller unchanged instead of reading as "not an
  // administrator".
  doubles_.script->results["administrator test"] = E_ACCESSDENIED;
  EXPECT_HR(E_ACCESSDENIED, env_->get_IsAdministrator(&admin));
}

}  // namespace
}  // namespace drav::catalog::testing
