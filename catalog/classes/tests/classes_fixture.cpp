// The class tests' fixture: tables, doubles, managers and plain-SQL rows.
#include "classes_fixture.h"

#include <cstdio>

#include "drav/catalog/makers.h"

namespace drav::catalog::testing {

using drav::cdb::testing::TestColumn;

// Builds in order of need: the tables exist before add_solution opens one of them, the tools are
// registered before managers are initialized, and the world is there before the first solution is
// added to it.
void ClassesFixture::SetUp() {
  LibraryFixture::SetUp();
  // A skip in the base SetUp ends only that function, so without this test the code below would
  // run without what the base sets up.
  if (IsSkipped()) return;
  const std::vector<TestColumn> classes = {{u"NAME", halvexFieldTypeString},
                                           {u"ALIAS", halvexFieldTypeString},
                                           {u"DESCRIPTION", halvexFieldTypeString},
                                           {u"ACTIVE", halvexFieldTypeSmallInteger},
                                           {u"PARENTID", halvexFieldTypeString, 38},
                                           {u"TEMPLATEMXDID", halvexFieldTypeString, 38},
                                           {u"PRODUCTXMLID", halvexFieldTypeString, 38},
                                           {u"DEFAULTDMVID", halvexFieldTypeString, 38},
                                           {u"DEFAULTPCVID", halvexFieldTypeString, 38},
                                           {u"GEOGRAPHICEXTENT", halvexFieldTypeSmallInteger},
                                           {u"USESRELATIONALQUERY", halvexFieldTypeSmallInteger}};
  drav::cdb::testing::create_stored_table(workspace(), u"PCAT_PRODUCTCLASS", classes);
  drav::cdb::testing::create_stored_table(workspace(), u"PCAT_SOLUTION",
                                          {{u"NAME", halvexFieldTypeString},
                                           {u"ALIAS", halvexFieldTypeString},
                                           {u"DESCRIPTION", halvexFieldTypeString},
                                           {u"ACTIVE", halvexFieldTypeSmallInteger}});
  register_tool(CLSID_PCatClassManager);
  register_tool(CLSID_TestSolutionManager);
  // Set through a free function, so the setting outlives this fixture object; TearDown has to
  // replace it.
  set_class_schema_document_for_testing(orvane::com::to_u16(DRAV_CLASS_SCHEMA_DOCUMENT));
  w_ = make_world(environment());
  solution_ = add_solution(u"S");
}

// Lets go in reverse order: the solution, then the world, and only then the base, whose
// environment and workspace they were built on.
void ClassesFixture::TearDown() {
  solution_ = nullptr;
  w_ = {};
  set_class_schema_document_for_testing(u"");
  LibraryFixture::TearDown();
}

// Components go into the environment before the managers are initialized against it, and the class
// manager comes after the solution manager it sits under. The catalog keeps plain pointers to the
// managers, so the returned World has to live as long as its catalog is used. Passing a library
// lets several worlds share its files.
ClassesFixture::World ClassesFixture::make_world(TestEnvironment* env, ComPtr<TestClassLibrary> library) {
  World w;
  w.catalog = orvane::com::make_object<ClassCatalog>();
  w.library = library ? library : orvane::com::make_object<TestClassLibrary>();
  w.streams = orvane::com::make_object<TestStreams>();
  env->add_component(u"PCatEnvironment", static_cast<IPCatEnvironment*>(w.catalog.get()));
  env->add_component(u"PLEnvironment", static_cast<IPLEnvironment*>(w.library.get()));
  env->add_component(u"PNEnvironment", static_cast<IComponent*>(w.streams.get()));
  w.solutions = orvane::com::make_object<TestSolutionManager>();
  EXPECT_HR_OK(w.solutions->InitializeForClass(nullptr, nullptr, env, nullptr));
  ComPtr<IPCatClassManager> made;
  EXPECT_HR_OK(make_class_manager(made.put()));
  // The cast isn't checked; it relies on make_class_manager building a CPCatClassManager.
  w.classes = ComPtr<CPCatClassManager>(static_cast<CPCatClassManager*>(made.get()));
  EXPECT_HR_OK(w.classes->InitializeUnderSolutionManager(w.solutions.get(), env));
  w.series = orvane::com::make_object<TestSeriesManager>();
  w.versions = orvane::com::make_object<TestClassVersionManager>();
  // The key is the parent's level, not the manager's own: classes are children of a solution, so
  // the class manager stands under pcatELSolution and the series manager under pcatELClass.
  w.catalog->children[pcatELSolution] = w.classes.get();
  w.catalog->children[pcatELClass] = w.series.get();
  w.catalog->class_versions = w.versions.get();
  return w;
}

// Gives a second class manager over the same solutions and environment. The catalog's children map
// still points to w_.classes, not to this one.
ComPtr<CPCatClassManager> ClassesFixture::fresh_class_manager() {
  ComPtr<CPCatClassManager> manager = orvane::com::make_object<CPCatClassManager>();
  EXPECT_HR_OK(manager->InitializeUnderSolutionManager(w_.solutions.get(), environment()));
  return manager;
}

// The spatial reference is set on the object by hand because PCAT_SOLUTION has no column for it.
// w_ must be built first.
ComPtr<TestSolution> ClassesFixture::add_solution(const char16_t* name) {
  ComPtr<TestSolution> solution = w_.solutions->Create(name);
  ComPtr<TestSpatialRef> aoi = orvane::com::make_object<TestSpatialRef>();
  EXPECT_HR_OK(orvane::geometry::create_spatial_reference(4326, aoi->reference.put()));
  solution->aoi = ComPtr<ICKBSpatialRef>(aoi.get());
  EXPECT_HR_OK(w_.solutions->Store());
  return solution;
}

// A null parent means the fixture's own solution. If CreateClass fails, the failure is recorded
// and the result may be null, which name_of and alias_of accept.
ComPtr<IPCatClass> ClassesFixture::create(const char16_t* name, IPCatSolution* parent, ICKBFile* xml, ICKBFile* mxd) {
  ComPtr<IPCatClass> item;
  EXPECT_HR_OK(w_.classes->CreateClass(Bstr(name), Bstr(u"about"), VARIANT_TRUE, VARIANT_FALSE,
                                       parent ? parent : solution_.get(), xml, mxd, nullptr, item.put()));
  return item;
}

// Adds the row by plain SQL, past the managers, so this helper creates no datasets and fires no
// catalog events. Columns not named in the statement get no value. Returns the new row's GFID.
std::string ClassesFixture::insert_class_row(const std::string& name, const std::string& alias,
                                             const std::string& parent) {
  char gfid[64];
  // The counter is padded to 12 digits, so the first row gets
  // {0000BBBB-0000-0000-0000-000000000001}: 38 characters, the width given to PARENTID.
  std::snprintf(gfid, sizeof gfid, "{0000BBBB-0000-0000-0000-%012d}", ++next_row_);
  // Doubles each single quote so that it stays inside the SQL literal: O'Neil becomes 'O''Neil'.
  auto quoted = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return "'" + out + "'";
  };
  sql_exec("INSERT INTO PCAT_PRODUCTCLASS (GFID, NAME, ALIAS, DESCRIPTION, ACTIVE, PARENTID) VALUES ('" +
           std::string(gfid) + "', " + quoted(name) + ", " + quoted(alias) + ", '', -1, '" + parent + "')");
  return gfid;
}

// If the check itself fails, that is recorded as a test failure and there keeps whatever the call
// left in it, false at the start.
bool ClassesFixture::exists(const std::u16string& dataset, bool feature_class) {
  bool there = false;
  EXPECT_HR_OK(class_dataset_exists(workspace(), dataset, feature_class, there));
  return there;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, and the
// calling test goes on.
void ClassesFixture::drop_dataset(const std::u16string& dataset, bool feature_class) {
  ComPtr<IFeatureWorkspace> features;
  ASSERT_HR_OK(workspace()->QueryInterface(IFeatureWorkspace::iid, features.put_void()));
  ComPtr<IUnknown> opened;
  if (feature_class) {
    ComPtr<IFeatureClass> fc;
    ASSERT_HR_OK(features->OpenFeatureClass(Bstr(dataset), fc.put()));
    opened = fc.get();
  } else {
    ComPtr<ITable> table;
    ASSERT_HR_OK(features->OpenTable(Bstr(dataset), table.put()));
    opened = table.get();
  }
  ComPtr<IDataset> named;
  ASSERT_HR_OK(opened->QueryInterface(IDataset::iid, named.put_void()));
  // Drops this reference before the delete, so that named is the only one the helper still holds.
  opened = nullptr;
  ASSERT_HR_OK(named->Delete());
}

// Lists the suffixes of the datasets that exist, in the order of kClassDatasets, so expected lists
// must follow that order.
std::vector<std::string> ClassesFixture::datasets_of(const std::u16string& base) {
  std::vector<std::string> out;
  for (const ClassDataset& d : kClassDatasets)
    if (exists(class_dataset_name(base, d.suffix), d.feature_class)) out.push_back(orvane::com::to_utf8(d.suffix));
  return out;
}

// A null item gives an empty text, so a test can compare the result of a failed lookup without
// crashing.
std::string ClassesFixture::name_of(IPCatClass* item) {
  Bstr name;
  if (item) item->get_Name(name.put());
  return name.utf8();
}

std::string ClassesFixture::alias_of(IPCatClass* item) {
  Bstr alias;
  if (item) item->get_Alias(alias.put());
  return alias.utf8();
}

// Uses the same key form as uid_text, turned into UTF-8; a null entry follows its null-id path.
std::string ClassesFixture::gfid_of(IPCatEntry* entry) {
  ComPtr<IUID> id;
  if (entry) entry->get_ID(id.put());
  return orvane::com::to_utf8(uid_text(id.get()));
}

}  // namespace drav::catalog::testing
