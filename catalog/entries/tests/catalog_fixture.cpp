// The catalog test fixture: tables, managers and plain-SQL rows.
#include "catalog_fixture.h"

#include <cstdio>

namespace drav::catalog::testing {

using drav::cdb::testing::TestColumn;
using drav::cdb::testing::TestEnvironment;

void CatalogFixture::SetUp() {
  LibraryFixture::SetUp();
  // The base may have skipped the test, and a return there does not end this method.
  if (IsSkipped()) return;
  const std::vector<TestColumn> top = {{u"NAME", halvexFieldTypeString},
                                       {u"ALIAS", halvexFieldTypeString},
                                       {u"DESCRIPTION", halvexFieldTypeString},
                                       {u"ACTIVE", halvexFieldTypeSmallInteger}};
  std::vector<TestColumn> below = top;
  below.push_back({u"PARENTID", halvexFieldTypeString, 38});
  drav::cdb::testing::create_stored_table(workspace(), LevelTraits<1>::table, top);
  drav::cdb::testing::create_stored_table(workspace(), LevelTraits<2>::table, below);
  drav::cdb::testing::create_stored_table(workspace(), LevelTraits<3>::table, below);
  for (const CLSID* tool : {&CLSID_TestManager1, &CLSID_TestManager2, &CLSID_TestManager3}) register_tool(*tool);
  library_ = orvane::com::make_object<TestLibrary>();
  environment()->add_component(u"PLEnvironment", library_.get());
  m_ = make_managers(environment(), catalog_);
}

void CatalogFixture::TearDown() {
  m_ = {};
  catalog_ = nullptr;
  library_ = nullptr;
  LibraryFixture::TearDown();
}

CatalogFixture::Managers CatalogFixture::make_managers(TestEnvironment* env, ComPtr<TestCatalog>& catalog) {
  catalog = orvane::com::make_object<TestCatalog>();
  env->add_component(u"PCatEnvironment", catalog.get());
  Managers m{orvane::com::make_object<TopManager>(), orvane::com::make_object<MiddleManager>(),
             orvane::com::make_object<LowManager>()};
  // From the top down, since each manager takes the one above it as its parent manager.
  EXPECT_HR_OK(m.top->InitializeForClass(nullptr, nullptr, env, nullptr));
  EXPECT_HR_OK(m.middle->InitializeManagerForClass(Bstr(u"TOPO"), m.top.get(), env));
  EXPECT_HR_OK(m.low->InitializeManagerForClass(Bstr(u"TOPO"), m.middle.get(), env));
  // Keyed by the level of the parent entry: below a solution the middle manager serves. The low
  // level gets no child manager.
  catalog->children[pcatELSolution] = m.middle.get();
  catalog->children[pcatELClass] = m.low.get();
  return m;
}

std::string CatalogFixture::insert_row(const char* table, const std::string& name, const std::string& parent,
                                       const char* active) {
  char gfid[64];
  // The counter rises before use, so the first row ends in 000000000001 and later rows sort behind
  // it.
  std::snprintf(gfid, sizeof gfid, "{0000AAAA-0000-0000-0000-%012d}", ++next_row_);
  std::string columns = "GFID, NAME, ALIAS, DESCRIPTION, ACTIVE";
  std::string quoted;
  // A quote inside an SQL literal is written twice: O'Neil becomes O''Neil. The active text goes
  // in unquoted, so NULL works as well.
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  std::string values = "'" + std::string(gfid) + "', '" + quoted + "', '', '', " + active;
  // The top table has no PARENTID column, so the column is named only when a parent is given.
  if (!parent.empty()) {
    columns += ", PARENTID";
    values += ", '" + parent + "'";
  }
  sql_exec("INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + values + ")");
  return gfid;
}

}  // namespace drav::catalog::testing
