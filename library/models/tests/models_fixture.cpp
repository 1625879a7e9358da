/*
 * Builds the workspace that a data-model test runs in, takes it down again and makes the models,
 * versions and further libraries a test asks for. SetUp points the app-data and temp folders into
 * the test's own folder before it creates the library. TearDown shuts the libraries down before it
 * lifts those redirections and hands over to the base fixture.
 */
#include "models_fixture.h"

namespace drav::models::testing {

namespace {
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// The host's model test reads the same document.
const std::string kSchemaDocument = read_text(DRAV_TOPOGRAPHY_SCHEMA);

void ModelsFixture::SetUp() {
  LibraryFixture::SetUp();
  // TearDown still runs after a skip or a fatal failure here, with library_ null, hence its check.
  if (IsSkipped() || HasFatalFailure()) return;
  orvane::os::set_app_data_folder_override(folder_->dir() + "/appdata");
  fs::create_directories(folder_->dir() + "/tmp");
  orvane::os::set_temp_folder_override(folder_->dir() + "/tmp");
  import_tables(workspace(), DRAV_BASE_SCHEMA, {u"CKB_DATAMODEL", u"CKB_DATAMODELVERSION", u"CKB_DATASET"});
  library_ = make_object<FakeLibrary>(environment());
  environment()->add_component(u"PLEnvironment", library_.get());
}

void ModelsFixture::TearDown() {
  if (library_) library_->Shutdown();
  for (Other& o : others_) {
    o.library->Shutdown();
    o.environment->Shutdown();
  }
  others_.clear();
  library_ = nullptr;
  orvane::os::set_app_data_folder_override(std::nullopt);
  orvane::os::set_temp_folder_override(std::nullopt);
  LibraryFixture::TearDown();
}

ModelsFixture::Other ModelsFixture::second_library() {
  Other o;
  o.environment = second_connection();
  o.library = make_object<FakeLibrary>(o.environment.get());
  // The library file manager is the same one: files are not what is tested.
  o.library->files = library_->files;
  o.environment->add_component(u"PLEnvironment", o.library.get());
  // The copy in others_ keeps both objects alive, so TearDown can shut them down after the
  // caller's copy is gone.
  others_.push_back(o);
  return o;
}

ComPtr<ICKBModel> ModelsFixture::new_model(std::u16string_view name) {
  ComPtr<ICKBModel> model;
  // A failure is recorded but does not end the test: the caller gets back whatever is in model,
  // which starts as null.
  EXPECT_HR_OK(library_->models->CreateModel(Bstr(name), Bstr(u"a model"), model.put()));
  return model;
}

ComPtr<ICKBModelVersion> ModelsFixture::new_version(ICKBModel* model, tagCDBVersionData v, ICKBFile* schema) {
  ComPtr<ICKBModelVersion> version;
  EXPECT_HR_OK(model->CreateModelVersion(v, Bstr(u"2026-12-27"), Bstr(u"first"), ckbSTWorkspaceXML, schema,
                                         version.put()));
  return version;
}

std::string ModelsFixture::local_path(std::u16string_view file_name) const {
  return folder_->dir() + "/appdata/HALVEX/DRAV/" + orvane::com::to_utf8(file_name);
}

std::string ModelsFixture::read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace drav::models::testing
