#include "CKBModelVersion.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <drav/cdb/helpers.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/filestore/local_paths.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/xml_import.h>
#include <orvane/os/system.h>
#include <orvane/geodatabase/interfaces/classes.h>

#include "manager_support.h"

namespace drav::models {

namespace fs = std::filesystem;
using orvane::com::to_u16;
using orvane::com::to_utf8;
using orvane::com::Variant;

namespace {

// The UID a column value names: none for NULL, empty and for a value that
// is no GUID text (a malformed key names nothing).
HRESULT uid_of_value(const Variant& value, ComPtr<IUID>& id) {
  id = nullptr;
  if (value.vt() != VT_BSTR || SysStringLen(value->bstrVal) == 0) return S_OK;
  if (!cdb::is_guid_text(orvane::com::bstr_view(value->bstrVal))) return S_OK;
  ComPtr<IUID> made;
  if (HRESULT hr = cdb::new_uid(made); FAILED(hr)) return hr;
  if (FAILED(made->put_Value(value))) return S_OK;
  id = made;
  return S_OK;
}

// The value to write for a held ID: its GUID text, or NULL.
HRESULT value_of_uid(IUID* id, Variant& value) {
  if (!id) {
    value = Variant::null();
    return S_OK;
  }
  return id->get_Value(value.put());
}

HRESULT id_of(ICDBObject* object, ComPtr<IUID>& id) {
  id = nullptr;
  if (!object) return S_OK;
  return object->get_ID(id.put());
}

HRESULT personal_workspace_factory(ComPtr<IWorkspaceFactory>& factory) {
  return CoCreateInstance(CLSID_PersonalGeodatabaseWorkspaceFactory, nullptr, CLSCTX_ALL, IWorkspaceFactory::iid,
                          factory.put_void());
}

bool file_exists(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return false;
}

// Removes a temporary folder and what it holds, whatever happened in it.
void remove_folder(const std::u16string& folder) {
  std::error_code ec;
  fs::remove_all(fs::path(to_utf8(folder)), ec);
}

}  // namespace

std::u16string local_workspace_folder() { return to_u16(orvane::os::app_data_folder()) + u"/HALVEX/DRAV/"; }

HRESULT local_workspace_file_name(std::u16string_view model_name, const tagCDBVersionData& version,
                                  std::u16string& file_name) {
  file_name = std::u16string(model_name) + u" " + cdb::version_text(version) + u".mdb";
  if (filestore::is_plain_file_name(file_name)) return S_OK;
  const std::u16string shown = file_name;
  file_name.clear();
  return cdb::report(E_INVALIDARG,
                     "The model name of \"" + to_utf8(shown) +
                         "\" cannot name a file in the per-user folder: it must not hold a path separator or a "
                         "colon",
                     CCKBModelVersion::kProgID, ICKBModelVersion::iid);
}

// ---------------------------------------------------------------- loading, creation, rows

HRESULT CCKBModelVersion::FindModelVersionFields() {
  if (!fields_) return E_FAIL;
  if (idx_schematype_ != -1) return S_OK;
  static const Bstr type(u"SCHEMATYPE"), schema(u"TEMPLATESCHEMAID"), model(u"MODELID"), workspace(u"WORKSPACEID");
  return find_fields(fields_.get(), {{type, &idx_schematype_},
                                     {schema, &idx_schemaid_},
                                     {model, &idx_modelid_},
                                     {workspace, &idx_workspaceid_}});
}

HRESULT CCKBModelVersion::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindModelVersionFields(); FAILED(hr)) return hr;
  Variant type;
  if (HRESULT hr = row_->get_Value(idx_schematype_, type.put()); FAILED(hr)) return hr;
  if (type.vt() == VT_I4 || type.vt() == VT_I2) schema_type_ = type.vt() == VT_I4 ? type->lVal : type->iVal;
  const std::pair<LONG, ComPtr<IUID>*> ids[] = {
      {idx_schemaid_, &schema_id_}, {idx_modelid_, &model_id_}, {idx_workspaceid_, &workspace_id_}};
  for (auto [index, id] : ids) {
    Variant value;
    if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    if (HRESULT hr = uid_of_value(value, *id); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCKBModelVersion::InitNewModelVersion(tagCDBVersionData version, BSTR date, BSTR comment, ckbSchemaType type,
                                              ICKBFile* schema, ICKBModel* model, ICDBManager* manager,
                                              IProductEnvironment* environment, IRowBuffer* row) {
  if (!model) return err(E_POINTER, "Input ICKBModel is NULL");
  // The local copy's name is checked before anything is registered: a name
  // that steps out of the per-user folder must not reach the disk.
  Bstr model_name;
  if (HRESULT hr = model->get_Name(model_name.put()); FAILED(hr)) return hr;
  std::u16string file_name;
  if (HRESULT hr = local_workspace_file_name(model_name.view(), version, file_name); FAILED(hr)) return hr;
  if (HRESULT hr = InitNewVersion(version, date, comment, manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = put_Schema(schema); FAILED(hr)) return hr;
  if (HRESULT hr = put_Model(model); FAILED(hr)) return hr;
  schema_type_ = type;
  std::u16string folder;
  if (HRESULT hr = GetLocalWorkspacePath(folder, file_name); FAILED(hr)) return hr;
  // A new version of a model name and numbers starts without a stale copy.
  if (!folder.empty() && !file_name.empty()) (void)std::remove(to_utf8(folder + file_name).c_str());
  return S_OK;
}

HRESULT CCKBModelVersion::ReadIdColumn(LONG index, ComPtr<IUID>& id, bool& changed) {
  changed = false;
  Variant value;
  if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
  ComPtr<IUID> stored;
  if (HRESULT hr = uid_of_value(value, stored); FAILED(hr)) return hr;
  if (!stored) {
    changed = id != nullptr;
    id = nullptr;
    return S_OK;
  }
  VARIANT_BOOL same = VARIANT_FALSE;
  if (id && FAILED(id->Compare(stored.get(), &same))) same = VARIANT_FALSE;
  if (same == VARIANT_TRUE) return S_OK;
  id = stored;
  changed = true;
  return S_OK;
}

HRESULT CCKBModelVersion::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindModelVersionFields(); FAILED(hr)) return hr;
  if (to_row == VARIANT_TRUE) {
    if (HRESULT hr = row_->put_Value(idx_schematype_, Variant(schema_type_)); FAILED(hr)) return hr;
    const std::pair<LONG, IUID*> ids[] = {
        {idx_schemaid_, schema_id_.get()}, {idx_modelid_, model_id_.get()}, {idx_workspaceid_, workspace_id_.get()}};
    for (auto [index, id] : ids) {
      Variant value;
      if (HRESULT hr = value_of_uid(id, value); FAILED(hr)) return hr;
      if (HRESULT hr = row_->put_Value(index, value); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  Variant type;
  if (HRESULT hr = row_->get_Value(idx_schematype_, type.put()); FAILED(hr)) return hr;
  if (type.vt() == VT_I4 || type.vt() == VT_I2) schema_type_ = type.vt() == VT_I4 ? type->lVal : type->iVal;
  // What an ID resolved to goes with the ID when the row names another.
  bool changed = false;
  if (HRESULT hr = ReadIdColumn(idx_schemaid_, schema_id_, changed); FAILED(hr)) return hr;
  if (changed) schema_ = nullptr;
  if (HRESULT hr = ReadIdColumn(idx_modelid_, model_id_, changed); FAILED(hr)) return hr;
  if (changed) model_ = nullptr;
  if (HRESULT hr = ReadIdColumn(idx_workspaceid_, workspace_id_, changed); FAILED(hr)) return hr;
  if (changed) opened_ = nullptr;
  return S_OK;
}

void CCKBModelVersion::ReleaseReferences() {
  schema_ = nullptr;
  model_ = nullptr;
  opened_ = nullptr;
}

// ---------------------------------------------------------------- the model and the schema file

HRESULT CCKBModelVersion::ResolveSchema() {
  if (schema_ || !schema_id_) return S_OK;
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr)) return hr;
  HRESULT hr = files->GetFile(schema_id_.get(), schema_.put());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelVersion::ResolveModel() {
  if (model_ || !model_id_) return S_OK;
  ComPtr<ICKBModelManager> models;
  if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBModelManager, models); FAILED(hr)) return hr;
  HRESULT hr = models->GetModel(model_id_.get(), model_.put());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBModelVersion::get_Model(ICKBModel** out) {
  if (!out) return err(E_POINTER, "Output ICKBModel is NULL");
  *out = nullptr;
  if (FAILED(ResolveModel())) return S_FALSE;
  return model_.copy_to(out);
}

HRESULT CCKBModelVersion::put_Model(ICKBModel* model) {
  model_ = model;
  (void)id_of(model, model_id_);
  return object_changed();
}

HRESULT CCKBModelVersion::get_SchemaType(ckbSchemaType* out) {
  if (!out) return err(E_POINTER, "Output ckbSchemaType is NULL");
  *out = static_cast<ckbSchemaType>(schema_type_);
  return S_OK;
}

HRESULT CCKBModelVersion::put_SchemaType(ckbSchemaType type) {
  schema_type_ = type;
  return object_changed();
}

HRESULT CCKBModelVersion::get_Schema(ICKBFile** out) {
  if (!out) return err(E_POINTER, "Output ICKBFile is NULL");
  *out = nullptr;
  if (FAILED(ResolveSchema())) return S_FALSE;
  return schema_.copy_to(out);
}

HRESULT CCKBModelVersion::put_Schema(ICKBFile* schema) {
  // The file set before loses this version's reference, also when it was
  // never read since the version was loaded.
  if (HRESULT hr = ResolveSchema(); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::RemoveFileReference(environment_, schema_.get()); FAILED(hr)) return hr;
  schema_ = schema;
  if (HRESULT hr = cdb::AddFileReference(environment_, schema); FAILED(hr)) return hr;
  (void)id_of(schema, schema_id_);
  return object_changed();
}

HRESULT CCKBModelVersion::SetWorkspace(ICKBFile* file) {
  if (!file) return E_POINTER;
  Bstr type;
  if (FAILED(file->get_FileType(type.put()))) return E_FAIL;
  if (!cdb::equal_ignoring_case(type.view(), u"mdb")) return E_INVALIDARG;
  ComPtr<IUID> id;
  if (HRESULT hr = file->get_ID(id.put()); FAILED(hr)) return hr;
  if (HRESULT hr = cdb::AddFileReference(environment_, file); FAILED(hr)) return hr;
  // The file set before loses this version's reference.
  if (workspace_id_) {
    VARIANT_BOOL same = VARIANT_FALSE;
    if (FAILED(workspace_id_->Compare(id.get(), &same)) || same != VARIANT_TRUE) {
      ComPtr<ICKBFileManager> files;
      if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
        return hr;
      ComPtr<ICKBFile> previous;
      if (HRESULT hr = files->GetFile(workspace_id_.get(), previous.put()); FAILED(hr)) return hr;
      if (HRESULT hr = cdb::RemoveFileReference(environment_, previous.get()); FAILED(hr)) return hr;
    } else {
      if (HRESULT hr = cdb::RemoveFileReference(environment_, file); FAILED(hr)) return hr;
    }
  }
  workspace_id_ = id;
  return object_changed();
}

HRESULT CCKBModelVersion::CompareTo(ICKBModelVersion* other, cdbVOCompare* result) {
  if (!result) return err(E_POINTER, "Output Enum is NULL");
  *result = cdbVOCDifferent;
  if (!other) return S_OK;
  ComPtr<ICKBModel> theirs;
  if (HRESULT hr = other->get_Model(theirs.put()); FAILED(hr)) return hr;
  if (HRESULT hr = ResolveModel(); FAILED(hr)) return hr;
  if (!model_ && !theirs) {
    *result = cdbVOCEqual;
    return S_OK;
  }
  if (!model_ || !theirs) return S_OK;
  VARIANT_BOOL same = VARIANT_FALSE;
  if (HRESULT hr = model_->IsEqual(theirs.get(), &same); FAILED(hr)) return hr;
  if (same != VARIANT_TRUE) return S_OK;
  return CompareToVersion(other, result);
}

// ---------------------------------------------------------------- the local workspace

HRESULT CCKBModelVersion::GetLocalWorkspacePath(std::u16string& folder, std::u16string& file_name) {
  folder.clear();
  file_name.clear();
  if (orvane::os::app_data_folder().empty()) return S_OK;
  if (HRESULT hr = ResolveModel(); FAILED(hr)) return hr;
  if (!model_) return E_POINTER;
  Bstr name;
  if (HRESULT hr = model_->get_Name(name.put()); FAILED(hr)) return hr;
  if (HRESULT hr = local_workspace_file_name(name.view(), version_, file_name); FAILED(hr)) return hr;
  folder = local_workspace_folder();
  return S_OK;
}

HRESULT CCKBModelVersion::GetWorkspace(ITrackCancel* tracker, IWorkspace** out) {
  if (!out) return err(E_POINTER, "Output IWorkspace is NULL");
  *out = nullptr;
  // Only "there is no workspace" is S_OK with null; every failure is told.
  if (HRESULT hr = OpenLocalWorkspace(tracker); FAILED(hr)) return hr;
  return opened_.copy_to(out);
}

HRESULT CCKBModelVersion::OpenPath(const std::string& path) {
  if (path.empty()) return E_INVALIDARG;
  ComPtr<IWorkspaceFactory> factory;
  if (HRESULT hr = personal_workspace_factory(factory); FAILED(hr)) return hr;
  ComPtr<IWorkspace> workspace;
  if (HRESULT hr = factory->OpenFromFile(Bstr(path), 0, workspace.put()); FAILED(hr)) return hr;
  opened_ = workspace;
  return S_OK;
}

HRESULT CCKBModelVersion::OpenLocalWorkspace(ITrackCancel* tracker) {
  if (opened_) return S_OK;
  std::u16string folder, file_name;
  if (HRESULT hr = GetLocalWorkspacePath(folder, file_name); FAILED(hr)) return hr;
  if (folder.empty() || file_name.empty()) return S_OK;
  const std::string path = to_utf8(folder + file_name);
  // A copy that exists counts as present, also when it may not be read.
  // Asked without opening it: the copy may be open here already, and
  // closing a descriptor of it would drop the locks of its connection.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0) return OpenPath(path);
  if (!workspace_id_ && !schema_id_) return S_OK;
  std::error_code ec;
  fs::create_directories(fs::path(to_utf8(folder)), ec);
  if (workspace_id_) {
    if (HRESULT hr = FetchWorkspaceFile(folder, file_name); FAILED(hr)) return hr;
  } else {
    if (HRESULT hr = BuildAndStore(folder, file_name, tracker); FAILED(hr)) return hr;
  }
  return OpenPath(path);
}

HRESULT CCKBModelVersion::FetchWorkspaceFile(const std::u16string& folder, const std::u16string& file_name) {
  ComPtr<ICKBFileManager> files;
  if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr)) return hr;
  ComPtr<ICKBFile> file;
  if (HRESULT hr = files->GetFile(workspace_id_.get(), file.put()); FAILED(hr)) return hr;
  if (!file) {
    std::u16string key;
    (void)cdb::uid_key(workspace_id_.get(), key);
    return err(E_POINTER, "The workspace file " + to_utf8(key) + " of the model version is not in the library");
  }
  VARIANT_BOOL copied = VARIANT_FALSE;
  if (HRESULT hr = file->GetLatest(Bstr(folder), nullptr, &copied); FAILED(hr)) return hr;
  if (file_exists(to_utf8(folder + file_name))) return S_OK;
  Bstr stored;
  (void)file->get_DisplayName(stored.put());
  return err(E_FAIL, "The workspace file \"" + stored.utf8() +
                         "\" of the model version does not give its local copy \"" + to_utf8(file_name) + "\"");
}

// Builds the copy from the schema document and stores it as the version's
// workspace file. Whatever fails, the copy is removed again.
HRESULT CCKBModelVersion::BuildAndStore(const std::u16string& folder, const std::u16string& file_name,
                                        ITrackCancel* tracker) {
  const std::string path = to_utf8(folder + file_name);
  auto work = [&]() -> HRESULT {
    if (HRESULT hr = CreateWorkspaceFromSchema(folder, file_name); FAILED(hr)) return hr;
    ComPtr<ICKBFileManager> files;
    if (HRESULT hr = library_manager(environment_, &IPLEnvironment::get_CKBFileManager, files); FAILED(hr))
      return hr;
    ComPtr<ICKBFile> stored;
    if (HRESULT hr = files->CreateCKBFile(Bstr(file_name), Bstr(u""), Bstr(u"mdb"), Bstr(folder), Bstr(u""), tracker,
                                          stored.put());
        FAILED(hr))
      return hr;
    if (!stored) return E_POINTER;
    return SetWorkspace(stored.get());
  };
  HRESULT hr = work();
  if (FAILED(hr)) keeping_error_info([&] { (void)std::remove(path.c_str()); });
  return hr;
}

HRESULT CCKBModelVersion::CreateWorkspaceFromSchema(const std::u16string& folder, const std::u16string& file_name) {
  if (folder.empty() || file_name.empty()) return E_INVALIDARG;
  if (!schema_id_) return S_FALSE;
  if (HRESULT hr = ResolveSchema(); FAILED(hr)) return hr;
  if (!schema_) {
    std::u16string key;
    (void)cdb::uid_key(schema_id_.get(), key);
    return err(E_POINTER, "The schema document " + to_utf8(key) + " of the model version is not in the library");
  }
  Bstr temp;
  if (HRESULT hr = CDRAVUtils::CreateTempDir(temp.put()); FAILED(hr)) return hr;
  const std::u16string temp_folder = temp.str();
  auto work = [&]() -> HRESULT {
    VARIANT_BOOL copied = VARIANT_FALSE;
    if (HRESULT hr = schema_->GetLatest(Bstr(temp_folder), nullptr, &copied); FAILED(hr)) return hr;
    if (copied != VARIANT_TRUE) return err(E_FAIL, "The schema document of the model version cannot be copied out");
    Bstr display;
    if (HRESULT hr = schema_->get_DisplayName(display.put()); FAILED(hr)) return hr;
    std::string document;
    if (FAILED(filestore::build_local_path(temp_folder, display.view(), document)))
      return err(E_INVALIDARG, "The schema document's name \"" + display.utf8() + "\" is not a plain file name");
    ComPtr<IWorkspaceFactory> factory;
    if (HRESULT hr = personal_workspace_factory(factory); FAILED(hr)) return hr;
    ComPtr<IWorkspaceName> name;
    if (HRESULT hr = factory->Create(Bstr(folder), Bstr(file_name), nullptr, 0, name.put()); FAILED(hr)) return hr;
    ComPtr<IName> as_name(name);
    if (!as_name) return E_NOINTERFACE;
    ComPtr<IUnknown> opened;
    if (HRESULT hr = as_name->Open(opened.put()); FAILED(hr)) return hr;
    ComPtr<IWorkspace> workspace(opened);
    if (!workspace) return E_NOINTERFACE;
    ComPtr<IGdbXmlImport> importer;
    if (HRESULT hr = CoCreateInstance(CLSID_GdbImporter, nullptr, CLSCTX_ALL, IGdbXmlImport::iid, importer.put_void());
        FAILED(hr))
      return hr;
    ComPtr<IEnumNameMapping> mapping;
    VARIANT_BOOL conflicts = VARIANT_FALSE;
    if (HRESULT hr = importer->GenerateNameMapper(Bstr(document), workspace.get(), mapping.put(), &conflicts);
        FAILED(hr))
      return hr;
    // A document that gives nothing to import would leave the version with
    // an empty template workspace.
    ComPtr<INameMapping> first;
    if (!mapping || mapping->Next(first.put()) != S_OK || !first)
      return err(E_FAIL, "The schema document \"" + display.utf8() + "\" describes no table or feature class");
    if (HRESULT hr = mapping->Reset(); FAILED(hr)) return hr;
    return importer->ImportWorkspace(Bstr(document), mapping.get(), workspace.get(), VARIANT_TRUE);
  };
  HRESULT hr = work();
  keeping_error_info([&] { remove_folder(temp_folder); });
  return hr;
}

}  // namespace drav::models
