// Data model versions: the local copy's name, comparison by numbers, the
// rows they write and read back, the references on their files, and the
// template workspace built from the schema document, stored in the library
// and fetched from it again, with the documents that cannot be built.
#include <gtest/gtest.h>

#include "models_fixture.h"

namespace drav::models::testing {
namespace {

DRAV_ON_BOTH_BACKENDS(VersionTest, ModelsFixture);

ComPtr<ICKBModelVersionCollection> all_versions(CCKBModelVersionManager* manager) {
  ComPtr<ICKBModelVersionCollection> all;
  EXPECT_HR_OK(manager->GetAll(all.put()));
  return all;
}

// The count starts at -1, so a get_Count that writes nothing cannot pass for an empty collection
// where a test expects 0.
LONG count_of(ICDBObjectCollection* collection) {
  LONG n = -1;
  EXPECT_HR_OK(collection->get_Count(&n));
  return n;
}

TEST_P(VersionTest, TheLocalCopyIsNamedAfterTheModelAndTheVersion) {
  std::u16string name;
  ASSERT_HR_OK(local_workspace_file_name(u"Topography", {2, 1, 0, 5}, name));
  EXPECT_EQ(name, u"Topography 2.1.0.5.mdb");
  // 4000000000 is above 2147483647, the largest signed 32-bit number, so a signed conversion would
  // put a negative number into the name. The two dots in a row are kept: dots without a separator
  // are no reason to refuse a name.
  ASSERT_HR_OK(local_workspace_file_name(u"a..b", {4000000000u, 0, 0, 1}, name));
  EXPECT_EQ(name, u"a..b 4000000000.0.0.1.mdb");
}

// A model name that would put the local copy (or the stale copy that a
// new version deletes) outside the per-user folder is refused, and the
// version is not registered: nothing is left for the next store.
TEST_P(VersionTest, AModelNameThatWouldEscapeThePerUserFolderIsRefused) {
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  // Two names hold a slash, one a backslash and one a drive colon. new_model expects success for
  // all four, so the refusal comes when a version is created, not when the model is named.
  for (std::u16string_view bad : {u"../../outside", u"sub/dir", u"..\\up", u"c:drive"}) {
    SCOPED_TRACE(orvane::com::to_utf8(bad));
    ComPtr<ICKBModel> model = new_model(bad);
    ComPtr<ICKBModelVersion> version;
    // Clears the thread's error info, so the text checked below cannot be left over from the name
    // before.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(model->CreateModelVersion({1, 0, 0, 0}, Bstr(u""), Bstr(u""), ckbSTWorkspaceXML, schema.get(),
                                        version.put()),
              E_INVALIDARG);
    EXPECT_NE(error_text().find("cannot name a file in the per-user folder"), std::string::npos);
    EXPECT_FALSE(version);
  }
  EXPECT_EQ(schema->references, 0);
  EXPECT_EQ(count_of(all_versions(library_->versions.get()).get()), 0);
  ASSERT_HR_OK(library_->Store());
  EXPECT_TRUE(sql_rows("CKB_DATAMODELVERSION", "GFID").empty());
}

TEST_P(VersionTest, ANullModelIsRefusedBeforeAnythingIsRegistered) {
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  ComPtr<ICKBModelVersion> version;
  // Goes to the manager directly, since CreateModelVersion of a model has no model argument that
  // could be null. The zero counts below show that the refused call leaves neither a reference on
  // the schema nor a version in the manager's listing.
  EXPECT_EQ(library_->versions->CreateModelVersion({1, 0, 0, 0}, Bstr(u""), Bstr(u""), ckbSTOther, schema.get(),
                                                   nullptr, version.put()),
            E_POINTER);
  EXPECT_EQ(schema->references, 0);
  EXPECT_EQ(count_of(all_versions(library_->versions.get()).get()), 0);
}

// One comparison, with the answer as seen from mine: cdbVOCOlder means that mine is the older one.
// The name becomes part of the test's name, so it has to keep to letters, digits and underscores.
struct CompareCase {
  const char* name;
  tagCDBVersionData mine, theirs;
  int models;  // 0: neither has a model, 1: different models, 2: the same model
  cdbVOCompare expected;
};

class VersionCompareTest : public ModelsFixture, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(VersionCompareTest, VersionsOfOneModelCompareByTheirNumbers) {
  const CompareCase& c = GetParam();
  ComPtr<ICKBModel> a = new_model(u"A"), b = new_model(u"B");
  ComPtr<ICKBModelVersion> mine = new_version(a.get(), c.mine);
  // Case 0 also starts with both versions under model a, because new_version creates a version
  // through a model. The models are taken off again just below.
  ComPtr<ICKBModelVersion> theirs = new_version(c.models == 1 ? b.get() : a.get(), c.theirs);
  if (c.models == 0) {
    ASSERT_HR_OK(mine->put_Model(nullptr));
    ASSERT_HR_OK(theirs->put_Model(nullptr));
  }
  cdbVOCompare answer = cdbVOCDifferent;
  ASSERT_HR_OK(mine->CompareTo(theirs.get(), &answer));
  EXPECT_EQ(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCompareTest,
    ::testing::Values(CompareCase{"numbers_not_texts", {1, 2, 0, 0}, {1, 10, 0, 0}, 2, cdbVOCOlder},
                      CompareCase{"newer", {1, 10, 0, 0}, {1, 2, 0, 0}, 2, cdbVOCNewer},
                      CompareCase{"unsigned", {4000000000u, 0, 0, 0}, {2147483647u, 0, 0, 0}, 2, cdbVOCNewer},
                      CompareCase{"equal", {3, 1, 4, 1}, {3, 1, 4, 1}, 2, cdbVOCEqual},
                      CompareCase{"other_model", {1, 0, 0, 0}, {1, 0, 0, 0}, 1, cdbVOCDifferent},
                      CompareCase{"no_models", {1, 0, 0, 0}, {7, 0, 0, 0}, 0, cdbVOCEqual}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(VersionTest, ANullOtherVersionIsDifferent) {
  // The temporary ComPtr from new_model lives until the end of the full expression, so the raw
  // pointer stays valid throughout new_version.
  ComPtr<ICKBModelVersion> v = new_version(new_model(u"A").get(), {1, 0, 0, 0});
  // Starts at an answer other than the expected one, so the test fails if CompareTo returns S_OK
  // without writing.
  cdbVOCompare answer = cdbVOCEqual;
  EXPECT_EQ(v->CompareTo(nullptr, &answer), S_OK);
  EXPECT_EQ(answer, cdbVOCDifferent);
  EXPECT_ERROR_INFO(E_POINTER, v->CompareTo(nullptr, nullptr), u"Output Enum is NULL");
}

TEST_P(VersionTest, NewAndDeletedVersionsShowAsTheManagerAndTheTableHaveThem) {
  ComPtr<ICKBModel> model = new_model(u"Roads");
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  ComPtr<ICKBModelVersion> version = new_version(model.get(), {1, 0, 0, 0}, schema.get());
  EXPECT_EQ(schema->references, 1);
  ComPtr<IUID> id;
  ASSERT_HR_OK(version->get_ID(id.put()));
  ComPtr<ICKBModelVersionCollection> related;
  // Listed and found before the store, but not among the model's stored versions.
  EXPECT_EQ(count_of(all_versions(library_->versions.get()).get()), 1);
  ComPtr<ICKBModelVersion> found;
  ASSERT_HR_OK(library_->versions->GetModelVersion(id.get(), found.put()));
  ASSERT_HR_OK(model->get_RelatedModelVersions(related.put()));
  EXPECT_EQ(count_of(related.get()), 0);
  ASSERT_HR_OK(library_->Store());
  // Drops the listing taken before the store, so the count below is that of a new one.
  related = nullptr;
  ASSERT_HR_OK(model->get_RelatedModelVersions(related.put()));
  EXPECT_EQ(count_of(related.get()), 1);

  // No Store comes between the deletion and the checks that follow: the version has already left
  // the lookup, the model's listing and the manager's listing, and the schema's count is back from
  // 1 to 0. The lookup of an ID that is gone answers S_FALSE, which is a success code, so callers
  // have to tell it from S_OK.
  ASSERT_HR_OK(model->DeleteModelVersion(version.get()));
  EXPECT_EQ(schema->references, 0);
  found = nullptr;
  EXPECT_EQ(library_->versions->GetModelVersion(id.get(), found.put()), S_FALSE);
  related = nullptr;
  ASSERT_HR_OK(model->get_RelatedModelVersions(related.put()));
  EXPECT_EQ(count_of(related.get()), 0);
  EXPECT_EQ(count_of(all_versions(library_->versions.get()).get()), 0);
}

TEST_P(VersionTest, AStoredVersionWhoseGFIDIsNoGUIDFailsTheModelsListing) {
  ComPtr<ICKBModel> model = new_model(u"Roads");
  new_version(model.get(), {1, 0, 0, 0});
  ASSERT_HR_OK(library_->Store());
  // Changes the row behind the manager's back, after the store has written it. The model's listing
  // then fails as a whole and hands out no collection, instead of leaving out the one bad version.
  sql_exec("UPDATE CKB_DATAMODELVERSION SET GFID = 'not a GUID'");
  ComPtr<ICKBModelVersionCollection> related;
  EXPECT_HR(E_POINTER, model->get_RelatedModelVersions(related.put()));
  EXPECT_FALSE(related);
}

TEST_P(VersionTest, AStoredVersionReadsBackItsModelTypeAndFiles) {
  ComPtr<ICKBModel> model = new_model(u"Roads");
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  auto old_schema = library_->files->add(u"old.xml", u"xml", kSchemaDocument);
  ComPtr<ICKBModelVersion> version = new_version(model.get(), {1, 2, 3, 4}, schema.get());
  ASSERT_HR_OK(library_->Store());
  ComPtr<IUID> id;
  ASSERT_HR_OK(version->get_ID(id.put()));

  // The managers of this library never saw the version being created, so what they return has to
  // come from the stored rows. The file manager is shared with the first library, so the reference
  // counts of schema and old_schema can be checked on the same objects.
  Other later = second_library();
  ComPtr<ICKBModelVersion> loaded;
  ASSERT_HR_OK(later.library->versions->GetModelVersion(id.get(), loaded.put()));
  // Starts at a type other than the stored one, so a getter that writes nothing is noticed.
  ckbSchemaType type = ckbSTOther;
  ASSERT_HR_OK(loaded->get_SchemaType(&type));
  EXPECT_EQ(type, ckbSTWorkspaceXML);
  ComPtr<ICKBModel> its_model;
  ASSERT_HR_OK(loaded->get_Model(its_model.put()));
  Bstr name;
  ASSERT_HR_OK(its_model->get_Name(name.put()));
  EXPECT_EQ(name.view(), u"Roads");
  // A new schema document takes the reference of the one before, also when
  // that one was never read since the load.
  ASSERT_HR_OK(loaded->put_Schema(old_schema.get()));
  EXPECT_EQ(schema->references, 0);
  EXPECT_EQ(old_schema->references, 1);
  ComPtr<ICKBFile> read;
  ASSERT_HR_OK(loaded->get_Schema(read.put()));
  EXPECT_EQ(read.get(), static_cast<ICKBFile*>(old_schema.get()));
  // Taking the schema off clears the file's column but not the schema type, which is still in the
  // row after the store.
  ASSERT_HR_OK(loaded->put_Schema(nullptr));
  ASSERT_HR_OK(later.library->Store());
  EXPECT_EQ(sql_rows("CKB_DATAMODELVERSION", "TEMPLATESCHEMAID, SCHEMATYPE"),
            (std::vector<std::vector<std::string>>{{"<null>", "6"}}));
}

TEST_P(VersionTest, OnlyPersonalGeodatabasesAreWorkspaceFiles) {
  ComPtr<ICKBModelVersion> version = new_version(new_model(u"Roads").get(), {1, 0, 0, 0});
  auto zip = library_->files->add(u"roads.zip", u"zip", "");
  auto none = library_->files->add(u"roads", u"", "");
  // Differs from mdb by case in both its name and its type, and has to be accepted all the same.
  auto upper = library_->files->add(u"Roads.MDB", u"MdB", "");
  EXPECT_EQ(version->SetWorkspace(zip.get()), E_INVALIDARG);
  EXPECT_EQ(version->SetWorkspace(none.get()), E_INVALIDARG);
  EXPECT_EQ(version->SetWorkspace(nullptr), E_POINTER);
  // A refused file must not keep a reference, since no version names it and nothing would give the
  // reference back.
  EXPECT_EQ(zip->references + none->references, 0);
  ASSERT_HR_OK(version->SetWorkspace(upper.get()));
  EXPECT_EQ(upper->references, 1);
}

// Each file carries one reference per version that names it: a file that
// is replaced or whose version goes loses it.
TEST_P(VersionTest, ReplacedWorkspaceFilesAndDeletedVersionsGiveTheirReferencesBack) {
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  ComPtr<ICKBModelVersion> version = new_version(new_model(u"Roads").get(), {1, 0, 0, 0}, schema.get());
  auto first = library_->files->add(u"first.mdb", u"mdb", ""), second = library_->files->add(u"second.mdb", u"mdb", "");
  ASSERT_HR_OK(version->SetWorkspace(first.get()));
  // Setting the same file twice must not count twice: the version gives back one reference when
  // the file is replaced, so a second one would stay for good. The count of first goes 1, 1 and
  // then 0 once second takes its place.
  ASSERT_HR_OK(version->SetWorkspace(first.get()));
  EXPECT_EQ(first->references, 1);
  ASSERT_HR_OK(version->SetWorkspace(second.get()));
  EXPECT_EQ(first->references, 0);
  EXPECT_EQ(second->references, 1);
  // The version was never stored, yet its deletion has to release both the workspace file and the
  // schema.
  ASSERT_HR_OK(library_->versions->DeleteModelVersion(version.get()));
  EXPECT_EQ(second->references, 0);
  EXPECT_EQ(schema->references, 0);
}

// ---------------------------------------------------------------- the template workspace

std::set<std::string> dataset_names(IWorkspace* workspace) {
  // A set makes the comparison independent of the order in which the workspace lists its datasets.
  std::set<std::string> names;
  ComPtr<IEnumDatasetName> all;
  EXPECT_HR_OK(workspace->get_DatasetNames(halvexDatasetTypeAny, all.put()));
  // Any answer but S_OK ends the loop, so a Next that fails is not reported here. It shows up as
  // names missing from the set.
  for (ComPtr<IDatasetName> n; all->Next(n.put()) == S_OK && n;) {
    Bstr text;
    n->get_Name(text.put());
    names.insert(text.utf8());
  }
  return names;
}

// This form of is_empty throws if the folder does not exist, so it relies on SetUp having created
// the temp folder.
bool folder_empty(const std::string& dir) { return fs::is_empty(dir); }

TEST_P(VersionTest, AVersionWithoutFilesHasNoWorkspaceAndWritesNothing) {
  ComPtr<ICKBModelVersion> version = new_version(new_model(u"Roads").get(), {1, 0, 0, 0});
  ComPtr<IWorkspace> workspace;
  // Having no files is a success with a null workspace, so callers must check the pointer as well
  // as the result.
  EXPECT_EQ(version->GetWorkspace(nullptr, workspace.put()), S_OK);
  EXPECT_FALSE(workspace);
  EXPECT_FALSE(fs::exists(local_path(u"Roads 1.0.0.0.mdb")));
  EXPECT_ERROR_INFO(E_POINTER, version->GetWorkspace(nullptr, nullptr), u"Output IWorkspace is NULL");
}

TEST_P(VersionTest, TheWorkspaceIsBuiltFromTheSchemaStoredInTheLibraryAndFetchedFromItLater) {
  ComPtr<ICKBModel> model = new_model(u"Roads");
  auto schema = library_->files->add(u"roads.xml", u"xml", kSchemaDocument);
  ComPtr<ICKBModelVersion> version = new_version(model.get(), {1, 0, 0, 0}, schema.get());
  ASSERT_HR_OK(library_->Store());

  ComPtr<IWorkspace> built;
  // The first request does all the work: it builds the local copy from the schema, adds that copy
  // to the library as a file and takes a reference on it for the version. The checks below follow
  // these results one by one.
  ASSERT_HR_OK(version->GetWorkspace(nullptr, built.put()));
  ASSERT_TRUE(built);
  EXPECT_EQ(dataset_names(built.get()), (std::set<std::string>{"ROADS", "ROAD_NAMES", "TOWNS"}));
  const std::string path = local_path(u"Roads 1.0.0.0.mdb");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(folder_empty(folder_->dir() + "/tmp"));
  // The copy became a library file of its own, named like the copy.
  ASSERT_EQ(library_->files->files.size(), 2u);
  ComPtr<FakeLibraryFile> stored;
  for (auto& [key, file] : library_->files->files)
    if (file.get() != schema.get()) stored = file;
  Bstr name, type;
  stored->get_Name(name.put());
  stored->get_FileType(type.put());
  EXPECT_EQ(name.view(), u"Roads 1.0.0.0.mdb");
  EXPECT_EQ(type.view(), u"mdb");
  EXPECT_EQ(stored->references, 1);
  // Asked again, the same workspace; nothing is built or stored anew.
  ComPtr<IWorkspace> again;
  ASSERT_HR_OK(version->GetWorkspace(nullptr, again.put()));
  // Compares the pointers, not the contents: the version has to hand out the workspace it already
  // holds.
  EXPECT_EQ(again.get(), built.get());
  EXPECT_EQ(library_->files->files.size(), 2u);
  // The version was first stored before it had a workspace. This second store has to write the new
  // file's key into the existing row, which is where the later run finds it.
  ASSERT_HR_OK(library_->Store());
  EXPECT_EQ(sql_rows("CKB_DATAMODELVERSION", "WORKSPACEID"),
            (std::vector<std::vector<std::string>>{{orvane::com::to_utf8(stored->key())}}));

  // Another run without the local copy fetches it from the library.
  built = again = nullptr;
  // TearDown calls Shutdown on this library again, so a second call has to be harmless.
  library_->Shutdown();
  fs::remove(path);
  Other later = second_library();
  ComPtr<IUID> id;
  // The version is still asked for its ID after its library was shut down, so that much must keep
  // working on an object a caller holds.
  ASSERT_HR_OK(version->get_ID(id.put()));
  ComPtr<ICKBModelVersion> loaded;
  ASSERT_HR_OK(later.library->versions->GetModelVersion(id.get(), loaded.put()));
  ComPtr<IWorkspace> fetched;
  ASSERT_HR_OK(loaded->GetWorkspace(nullptr, fetched.put()));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(dataset_names(fetched.get()), (std::set<std::string>{"ROADS", "ROAD_NAMES", "TOWNS"}));
  // The later library shares this file manager, so building and storing the workspace anew would
  // have added a third file. Two files mean that the stored copy was fetched.
  EXPECT_EQ(library_->files->files.size(), 2u);
}

TEST_P(VersionTest, AWorkspaceFileThatIsNotInTheLibraryIsReported) {
  ComPtr<ICKBModelVersion> version = new_version(new_model(u"Roads").get(), {1, 0, 0, 0});
  auto file = library_->files->add(u"Roads 1.0.0.0.mdb", u"mdb", "");
  ASSERT_HR_OK(version->SetWorkspace(file.get()));
  // The local pointer keeps the file object alive, but GetFile no longer finds its key and answers
  // S_FALSE with a null file. As that is a success code, GetWorkspace has to notice the missing
  // file itself and turn it into an error.
  library_->files->files.clear();
  ComPtr<IWorkspace> workspace;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(version->GetWorkspace(nullptr, workspace.put()), E_POINTER);
  EXPECT_NE(error_text().find("is not in the library"), std::string::npos);
  EXPECT_FALSE(workspace);
}

// The message is a piece of text that the reported error must contain, not the whole error.
struct BadSchema {
  const char* name;
  std::string document;
  const char* message;
};

class BadSchemaTest : public ModelsFixture, public ::testing::WithParamInterface<BadSchema> {};

// A schema document that cannot be built leaves neither a local copy nor a
// library file behind, and says why; the next request tries again.
TEST_P(BadSchemaTest, ADocumentThatCannotBeBuiltIsReportedAndLeavesNothing) {
  ComPtr<ICKBModel> model = new_model(u"Roads");
  auto schema = library_->files->add(u"roads.xml", u"xml", GetParam().document);
  ComPtr<ICKBModelVersion> version = new_version(model.get(), {1, 0, 0, 0}, schema.get());
  for (int attempt = 0; attempt < 2; ++attempt) {
    ComPtr<IWorkspace> workspace;
    // Cleared in each round, so the second attempt has to report the error anew and cannot pass on
    // the text of the first.
    SetErrorInfo(0, nullptr);
    // Which failure code comes back is left open; the message below is what tells the cases apart.
    EXPECT_TRUE(FAILED(version->GetWorkspace(nullptr, workspace.put())));
    EXPECT_NE(error_text().find(GetParam().message), std::string::npos) << error_text();
    EXPECT_FALSE(workspace);
    EXPECT_FALSE(fs::exists(local_path(u"Roads 1.0.0.0.mdb")));
    // The one file is the schema itself, so a failed build has added nothing to the library.
    EXPECT_EQ(library_->files->files.size(), 1u);
    EXPECT_TRUE(folder_empty(folder_->dir() + "/tmp"));
  }
}

// The first document never closes its elements, and the error has to name the schema file. The
// second is well formed, but field C takes a domain that the document does not define, and the
// error has to name that domain. The third is well formed too but holds no table or feature class,
// which has to count as an error and not as an empty workspace.
INSTANTIATE_TEST_SUITE_P(
    Documents, BadSchemaTest,
    ::testing::Values(
        BadSchema{"not_well_formed", "<WorkspaceDocument version=\"1\"><Table name=\"T\">", "roads.xml"},
        BadSchema{"missing_domain",
                  R"(<WorkspaceDocument version="1"><Table name="T"><Fields>
                       <Field name="OBJECTID" type="OID"/><Field name="C" type="Integer" domain="Nowhere"/>
                     </Fields></Table></WorkspaceDocument>)",
                  "Nowhere"},
        BadSchema{"nothing_to_import", R"(<WorkspaceDocument version="1"></WorkspaceDocument>)",
                  "describes no table or feature class"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace drav::models::testing
