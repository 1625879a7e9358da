// A class's datasets and template map document on both backends: the four
// datasets from the schema document, the AOI spatial reference, failures
// that are reported, completion of a half-made class, and the default
// template map document with its "PNCLASS" stream.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <drav/core/CDRAVUtils.h>
#include <orvane/os/system.h>
#include <orvane/os/work_folders.h>

#include "classes_fixture.h"

namespace drav::catalog::testing {
namespace {

class ClassTablesTest : public drav::cdb::testing::OnBothBackends<ClassesFixture> {
 protected:
  LONG aoi_factory_code(const std::u16string& name) {
    ComPtr<IFeatureWorkspace> features;
    EXPECT_HR_OK(workspace()->QueryInterface(IFeatureWorkspace::iid, features.put_void()));
    ComPtr<IFeatureClass> fc;
    EXPECT_HR_OK(features->OpenFeatureClass(Bstr(name), fc.put()));
    if (!fc) return -1;
    ComPtr<IFields> fields;
    EXPECT_HR_OK(fc->get_Fields(fields.put()));
    Bstr shape;
    EXPECT_HR_OK(fc->get_ShapeFieldName(shape.put()));
    LONG index = -1;
    EXPECT_HR_OK(fields->FindField(shape, &index));
    ComPtr<IField> field;
    EXPECT_HR_OK(fields->get_Field(index, field.put()));
    ComPtr<IGeometryDef> definition;
    EXPECT_HR_OK(field->get_GeometryDef(definition.put()));
    halvexGeometryType type = halvexGeometryNull;
    EXPECT_HR_OK(definition->get_GeometryType(&type));
    EXPECT_EQ(type, halvexGeometryPolygon);
    ComPtr<ISpatialReference> reference;
    EXPECT_HR_OK(definition->get_SpatialReference(reference.put()));
    LONG code = -1;
    if (reference) reference->get_FactoryCode(&code);
    return code;
  }
  std::filesystem::path scratch() const { return std::filesystem::path(path()).parent_path() / "stream.mxd"; }
};
DRAV_INSTANTIATE_ON_BOTH_BACKENDS(ClassTablesTest);

TEST_P(ClassTablesTest, DatasetsFromTheSchemaDocument) {
  ASSERT_TRUE(create(u"Parcels"));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Parcels"), (std::vector<std::string>{"_SERIES", "_PRODUCT", "_INSTANCE", "_AOI"}));
  EXPECT_EQ(aoi_factory_code(u"PCAT_Parcels_AOI"), 4326) << "the solution's AOI spatial reference";
  EXPECT_FALSE(exists(u"PCAT_Template_SERIES")) << "the template names stay in the document";
  {
    ComPtr<IFeatureClass> aoi;
    ASSERT_HR_OK(CDRAVUtils::Workspace_OpenFeatureClass(workspace(), Bstr(u"PCAT_Parcels_AOI"), aoi.put()));
    ComPtr<IFields> fields;
    ASSERT_HR_OK(aoi->get_Fields(fields.put()));
    LONG index = -1;
    ASSERT_HR_OK(fields->FindField(Bstr(u"VERIFIED"), &index));
    ComPtr<IField> verified;
    ASSERT_HR_OK(fields->get_Field(index, verified.put()));
    ComPtr<IDomain> domain;
    ASSERT_HR_OK(verified->get_Domain(domain.put()));
    ASSERT_TRUE(domain) << "the AOI's flags keep their domain";
    Bstr name;
    ASSERT_HR_OK(domain->get_Name(name.put()));
    EXPECT_EQ(name.utf8(), "Code_CKB_Bool");
  }
  // The columns the entry levels read and write.
  sql_exec(
      "INSERT INTO PCAT_Parcels_SERIES (GFID, NAME, ALIAS, DESCRIPTION, ACTIVE, PARENTID, TEMPLATEMXDID, "
      "ENTRYTYPEID, CREATOR, EDITOR) VALUES ('{0}', 'a', '', '', -1, '{1}', NULL, NULL, 'u', 'u')");
  sql_exec(
      "INSERT INTO PCAT_Parcels_PRODUCT (GFID, NAME, PARENTID, PRODUCTCODE, BARCODE, REFERENCECODE, MXDID, "
      "ENTRYTYPEID) VALUES ('{0}', 'a', '{1}', 'p', 'b', 'r', NULL, NULL)");
  sql_exec(
      "INSERT INTO PCAT_Parcels_INSTANCE (GFID, NAME, PARENTID, SERIESID, ROTATIONANGLE, SPATIALREFERENCEID, "
      "ENTRYTYPEID, DATABASEID) VALUES ('{0}', 'a', '{1}', '{2}', 1.5, NULL, NULL, NULL)");
  EXPECT_EQ(sql_rows("PCAT_Parcels_INSTANCE", "ROTATIONANGLE")[0][0], "1.5");
}

// Failures are reported and nothing is taken for made: the class stays
// pending, and the next Store makes its datasets.
TEST_P(ClassTablesTest, CreationFailuresAreReported) {
  set_class_schema_document_for_testing(u"/nonexistent/PCat_Base_GX.xml");
  ASSERT_TRUE(create(u"Early"));
  EXPECT_FALSE(SUCCEEDED(w_.classes->Store())) << "a missing document fails the Store";
  EXPECT_TRUE(datasets_of(u"Early").empty());
  EXPECT_TRUE(sql_rows("PCAT_PRODUCTCLASS", "NAME").empty());
  set_class_schema_document_for_testing(orvane::com::to_u16(DRAV_CLASS_SCHEMA_DOCUMENT));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Early").size(), 4u);

  ComPtr<TestSolution> bare = w_.solutions->Create(u"Bare");
  ASSERT_HR_OK(w_.solutions->Store());
  ASSERT_TRUE(create(u"Orphan", bare.get()));
  EXPECT_FALSE(SUCCEEDED(w_.classes->Store())) << "a solution without AOI spatial reference";
  EXPECT_FALSE(exists(u"PCAT_Orphan_AOI", true));
}

// The scratch geodatabase the datasets are built in lies in a folder of
// this process's own in the user's temporary folder, named after whose it
// is, and goes once they are made, also when making them fails. Folders a
// process that is gone left are removed (their workspace files, and the
// folder when nothing else is in it); those of a live process and of
// another computer stay.
TEST_P(ClassTablesTest, ScratchFolderSaysWhoseItIsAndGoes) {
  namespace fs = std::filesystem;
  const fs::path temp = fs::path(folder_->dir()) / "tmp";
  fs::create_directories(temp);
  orvane::os::set_temp_folder_override(temp.string());
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string owner = "drav-class-datasets-" + orvane::os::file_name_part(orvane::os::user_name()) + "-";
  const std::string here = orvane::os::computer_name_part() + "-", gone = std::to_string(dead) + "-";
  const std::string left_whole = owner + here + gone + "0000abcd", left_with_notes = owner + here + gone + "0000abce",
                    alive = owner + here + std::to_string(::getppid()) + "-0000abcf",
                    elsewhere = owner + "elsewhere-" + gone + "0000abd0";
  for (const std::string& name : {left_whole, left_with_notes, alive, elsewhere}) {
    fs::create_directories(temp / name);
    for (const char* file : {"Temp.mdb", "Temp.mdb-journal"}) std::ofstream(temp / name / file) << "x";
  }
  std::ofstream(temp / left_with_notes / "notes.txt") << "not a workspace's";
  auto entries = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(temp)) names.insert(e.path().filename().string());
    return names;
  };

  ASSERT_TRUE(create(u"Scratch"));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Scratch").size(), 4u);
  EXPECT_EQ(entries(), (std::set<std::string>{left_with_notes, alive, elsewhere}));
  EXPECT_EQ(fs::exists(temp / left_with_notes / "Temp.mdb"), false);
  EXPECT_EQ(fs::exists(temp / left_with_notes / "notes.txt"), true);

  // A creation that fails once the scratch geodatabase is made.
  ComPtr<TestSolution> bare = w_.solutions->Create(u"Bare");
  ASSERT_HR_OK(w_.solutions->Store());
  ASSERT_TRUE(create(u"Orphan", bare.get()));
  EXPECT_FALSE(SUCCEEDED(w_.classes->Store()));
  EXPECT_EQ(entries(), (std::set<std::string>{left_with_notes, alive, elsewhere}));
  orvane::os::set_temp_folder_override(std::nullopt);
}

// A class whose series table exists but not the rest gets the rest.
TEST_P(ClassTablesTest, MissingDatasetsAreMade) {
  ComPtr<IPCatClass> half = create(u"Half");
  ASSERT_HR_OK(w_.classes->Store());
  drop_dataset(u"PCAT_Half_PRODUCT");
  drop_dataset(u"PCAT_Half_AOI", true);
  ASSERT_EQ(datasets_of(u"Half"), (std::vector<std::string>{"_SERIES", "_INSTANCE"}));
  ASSERT_HR_OK(half->put_Description(Bstr(u"again")));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(datasets_of(u"Half").size(), 4u);
}

// The classes' own datasets, by the names their rows hold; a table that
// only looks like one is not among them.
TEST_P(ClassTablesTest, DatasetsOfTheClasses) {
  ASSERT_TRUE(create(u"Under_Score"));
  ASSERT_TRUE(create(u"Plain"));
  ASSERT_HR_OK(w_.classes->Store());
  drav::cdb::testing::create_stored_table(workspace(), u"PCAT_Stray_SERIES", {{u"NAME", halvexFieldTypeString}});
  ComPtr<IBSTRArray> names;
  ASSERT_HR_OK(fresh_class_manager()->FindClassDatasets(workspace(), Bstr(u"_SERIES"), VARIANT_FALSE, names.put()));
  std::vector<std::string> found;
  LONG count = 0;
  ASSERT_HR_OK(names->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    Bstr name;
    ASSERT_HR_OK(names->GetString(i, name.put()));
    found.push_back(name.utf8());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"PCAT_Plain_SERIES", "PCAT_Under_Score_SERIES"}));
  ASSERT_HR_OK(fresh_class_manager()->FindClassDatasets(workspace(), Bstr(u"_AOI"), VARIANT_TRUE, names.put()));
  ASSERT_HR_OK(names->get_Count(&count));
  EXPECT_EQ(count, 2);
}

TEST_P(ClassTablesTest, NameBase) {
  struct Case {
    const char16_t* name;
    const char16_t* base;
  } cases[] = {{u"Roads & Rails", u"Roads___Rails"},
               {u"A.B", u"A_B"},
               {u"Plain", u"Plain"},
               {u"x~!@#$%^&*(){}[]|\\:;\"'<>,.?/ +-y", u"x______________________________y"}};
  for (const Case& c : cases) EXPECT_EQ(table_name_base(c.name), c.base) << orvane::com::to_utf8(c.name);
}

// The default template map document: asked for by a read once the catalog
// ID is built and made by the Store that writes the class, never by the
// read itself; stored in the library, marked with the class's path, and
// counted with that Store. A Cancel forgets what was asked.
TEST_P(ClassTablesTest, DefaultTemplateMapDocument) {
  ComPtr<IPCatClass> roads = create(u"Roads");
  ASSERT_HR_OK(w_.classes->Store());
  ComPtr<ICKBFile> file;
  EXPECT_HR(S_OK, roads->get_TemplateMXD(file.put()));
  EXPECT_FALSE(file) << "no catalog ID yet: nothing is asked for";
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(w_.library->files->created.empty());
  ComPtr<IPCatID> id;
  ASSERT_HR_OK(roads->get_PCatID(id.put()));
  ASSERT_HR(S_OK, roads->get_TemplateMXD(file.put()));
  EXPECT_FALSE(file) << "a read makes nothing";
  ASSERT_HR_OK(w_.classes->Cancel());
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_TRUE(w_.library->files->created.empty()) << "cancelled: nothing asked for any more";

  ASSERT_HR(S_OK, roads->get_TemplateMXD(file.put()));
  EXPECT_TRUE(w_.library->files->created.empty());
  ASSERT_HR_OK(w_.classes->Store());
  ASSERT_EQ(w_.library->files->created.size(), 1u);
  ComPtr<TestFile> made = w_.library->files->created[0];
  EXPECT_EQ(made->name, u"Roads.mxd");
  EXPECT_EQ(read_string_stream(made->content, u"PNCLASS", scratch()), u"S::Roads");
  EXPECT_GE(w_.library->files->stores, 1);
  EXPECT_EQ(made->references, 1) << "counted with the Store that made it";
  EXPECT_EQ(sql_rows("PCAT_PRODUCTCLASS", "TEMPLATEMXDID")[0][0], orvane::com::to_utf8(uid_text(made->id.get())));
  ComPtr<ICKBFile> again;
  ASSERT_HR_OK(roads->get_TemplateMXD(again.put()));
  EXPECT_EQ(again.get(), static_cast<ICKBFile*>(made.get()));
  ASSERT_HR_OK(w_.classes->Store());
  EXPECT_EQ(w_.library->files->created.size(), 1u) << "made once";
  EXPECT_EQ(made->references, 1);
}

TEST_P(ClassTablesTest, TemplateOnNetworkStorage) {
  solution_->network = VARIANT_TRUE;
  solution_->storage = Bstr(u"maps/S");
  ComPtr<IPCatClass> first = create(u"First"), second = create(u"Second");
  ComPtr<IPCatID> id;
  ASSERT_HR_OK(first->get_PCatID(id.put()));
  ComPtr<ICKBFile> file;
  ASSERT_HR_OK(first->get_TemplateMXD(file.put()));
  ASSERT_HR_OK(w_.classes->Store());
  ASSERT_HR_OK(first->get_TemplateMXD(file.put()));
  EXPECT_TRUE(file);
  ASSERT_EQ(w_.library->files->storage_paths, (std::vector<std::u16string>{u"maps/S"}));
  solution_->storage = Bstr(u"maps/../../elsewhere");
  ASSERT_HR_OK(second->get_PCatID(id.put()));
  ASSERT_HR(S_OK, second->get_TemplateMXD(file.put()));
  EXPECT_ERROR_INFO(E_INVALIDARG, w_.classes->Store(),
                    u"The solution's file storage path leaves the library's folders");
  ASSERT_HR_OK(second->get_TemplateMXD(file.put()));
  EXPECT_FALSE(file) << "a path out of the library's folders";
  EXPECT_EQ(w_.library->files->created.size(), 1u);
  ASSERT_HR_OK(w_.classes->Cancel());
}

// A template whose check-out, stream or check-in failed is no template: the
// Store that makes it reports why, the library file is given up and the
// class keeps none (a Cancel forgets that it was asked for).
TEST_P(ClassTablesTest, FailedTemplateIsNotKept) {
  struct Case {
    const char* what;
    bool check_out, check_in;
    HRESULT stream;
  } cases[] = {
      {"check-out", false, true, S_OK}, {"stream", true, true, E_ACCESSDENIED}, {"check-in", true, false, S_OK}};
  int n = 0;
  for (const Case& c : cases) {
    w_.library->files->refuse_check_out = !c.check_out;
    w_.library->files->refuse_check_in = !c.check_in;
    w_.streams->result = c.stream;
    ComPtr<IPCatClass> item = create((u"Failing" + std::u16string(1, char16_t(u'A' + n++))).c_str());
    ComPtr<IPCatID> id;
    ASSERT_HR_OK(item->get_PCatID(id.put()));
    ComPtr<ICKBFile> file;
    EXPECT_HR(S_OK, item->get_TemplateMXD(file.put())) << c.what;
    EXPECT_TRUE(FAILED(w_.classes->Store())) << c.what;
    ASSERT_HR_OK(item->get_TemplateMXD(file.put()));
    EXPECT_FALSE(file) << c.what;
    EXPECT_EQ(w_.library->files->deletions, n) << c.what << ": the new file is given up";
    EXPECT_TRUE(w_.library->files->files.empty()) << c.what;
    ASSERT_HR_OK(w_.classes->Cancel());
  }
  ASSERT_HR_OK(w_.classes->Store()) << "nothing asked for any more";
  EXPECT_TRUE(w_.library->files->files.empty());
}

}  // namespace
}  // namespace drav::catalog::testing
