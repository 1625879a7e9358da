// CCKBModelVersion (coclass CKBModelVersion): one numbered version of a data
// model, a row of CKB_DATAMODELVERSION made by the model version manager.
// Beyond the version columns of the table layer it keeps
//
//   MODELID           the GFID of its data model (CKB_DATAMODEL)
//   SCHEMATYPE        a ckbSchemaType, kept as given
//   TEMPLATESCHEMAID  the GFID of the library file holding its schema document
//   WORKSPACEID       the GFID of the library file holding its template
//                     workspace, a personal geodatabase
//
// GetWorkspace opens the template workspace from a local copy in the
// per-user folder, "<app data>/HALVEX/DRAV/<model name> <version>.mdb". The
// copy is made on first need: fetched from the workspace file, or, for a
// version that has only a schema document, built from the document by the
// platform's workspace-document importer, stored as a new library file and
// set as the version's workspace file. Once on disk the copy is used as it
// is, by every later request of the same user for that model name and
// version. A copy that could not be finished is removed again, so the next
// request starts over instead of opening half a workspace.
//
// The schema and workspace files carry one reference per version that
// names them (AddFileReference / RemoveFileReference, which store the file
// manager at once).
#pragma once

#include <string>

#include <drav/cdb/CDBObjectCollectionImpl.h>
#include <drav/cdb/CDBVersionImpl.h>
#include <Ondrel/library.h>
#include <drav/library/idl/models.h>

namespace drav::models {

using cdb::Bstr;
using cdb::ComPtr;

class CCKBModelVersionCollection final
    : public cdb::CCDBTypedCollection<CCKBModelVersionCollection, ICKBModelVersionCollection,
                                      CLSID_CKBModelVersionCollection, ICKBModelVersion,
                                      ICKBModelVersionCollectionAdmin> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBModelVersionCollection;
  static constexpr std::string_view kItemMissing = "Output ICKBModelVersion is NULL";

 private:
  ~CCKBModelVersionCollection() override = default;
};

// The per-user folder of local workspace copies ("<app data>/HALVEX/DRAV/").
std::u16string local_workspace_folder();
// "<model name> <version>.mdb"; E_INVALIDARG (with error information) when
// the name could not name a file directly inside the per-user folder.
HRESULT local_workspace_file_name(std::u16string_view model_name, const tagCDBVersionData& version,
                                  std::u16string& file_name);

class CCKBModelVersion final : public cdb::CCDBVersionImpl<CCKBModelVersion, ICKBModelVersion, CLSID_CKBModelVersion> {
  using Base = cdb::CCDBVersionImpl<CCKBModelVersion, ICKBModelVersion, CLSID_CKBModelVersion>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBModelVersion;

  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  // A new version of a model: registered as created, one reference counted
  // on the schema file, and a stale local copy of the same model name and
  // numbers deleted. A null model, or a model name that cannot name a local
  // file, is refused before anything is registered.
  HRESULT InitNewModelVersion(tagCDBVersionData version, BSTR date, BSTR comment, ckbSchemaType type, ICKBFile* schema,
                              ICKBModel* model, ICDBManager* manager, IProductEnvironment* environment,
                              IRowBuffer* row);
  HRESULT ResolveSchema();
  HRESULT ResolveModel();
  HRESULT OpenLocalWorkspace(ITrackCancel* tracker);
  HRESULT FindModelVersionFields();
  HRESULT Sync(VARIANT_BOOL to_row) override;
  // The local copy's folder and file name; both empty when there is none.
  HRESULT GetLocalWorkspacePath(std::u16string& folder, std::u16string& file_name);
  HRESULT CreateWorkspaceFromSchema(const std::u16string& folder, const std::u16string& file_name);
  // Lets go of the model, the files and the workspace (the manager's
  // shut-down), which would otherwise keep each other alive.
  void ReleaseReferences();
  // The workspace file's ID, for its reference when the version goes.
  IUID* workspace_file_id() const { return workspace_id_.get(); }

  ONDREL_DECLARE_ICKBModelVersion

 private:
  ~CCKBModelVersion() override = default;
  HRESULT err(HRESULT hr, std::string_view text) const { return fail(hr, text, ICKBModelVersion::iid); }
  HRESULT OpenPath(const std::string& path);
  HRESULT FetchWorkspaceFile(const std::u16string& folder, const std::u16string& file_name);
  HRESULT BuildAndStore(const std::u16string& folder, const std::u16string& file_name, ITrackCancel* tracker);
  HRESULT ReadIdColumn(LONG index, ComPtr<IUID>& id, bool& changed);

  ComPtr<IUID> schema_id_, model_id_, workspace_id_;
  ComPtr<ICKBFile> schema_;
  ComPtr<ICKBModel> model_;
  ComPtr<IWorkspace> opened_;
  LONG schema_type_ = ckbSTOther;
  LONG idx_schematype_ = -1, idx_schemaid_ = -1, idx_modelid_ = -1, idx_workspaceid_ = -1;
};

}  // namespace drav::models
