// CPCatClass (coclass PCatClass): a catalog class, the second level of the
// catalog, one row of PCAT_PRODUCTCLASS. Besides the entry's columns it
// keeps
//
//   PRODUCTXMLID, TEMPLATEMXDID  library files it counts one reference on
//   DEFAULTDMVID, DEFAULTPCVID   default data model version and class version
//   GEOGRAPHICEXTENT, USESRELATIONALQUERY   16-bit flags, 0 or -1
//   PARENTID                     the GFID of its solution
//
// and it owns four datasets named after its name base (class_tables.h).
// Related objects load on first use from their IDs.
//
// Reference counts on the two files change with the Store that writes the
// class: setters, creation, copies and deletion note the changes here, and
// the class manager applies them once its commit succeeded (Cancel drops
// them), so a cancelled or failed change never moves a stored count.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <Ondrel/framework.h>

#include "drav/catalog/PCatEntryImpl.h"
#include "drav/catalog/idl/classes.h"

namespace drav::catalog {

class CPCatClass final
    : public CPCatEntryImpl<CPCatClass, IPCatClass, CLSID_PCatClass, IPCatClassAdmin, IPCatClassTables> {
  using Base = CPCatEntryImpl<CPCatClass, IPCatClass, CLSID_PCatClass, IPCatClassAdmin, IPCatClassTables>;

 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatClass;
  // Libraries hold classes stored twice under one name by writers that
  // raced before the name was checked inside the commit: both load, to be
  // listed and deleted.
  static constexpr bool kLoadsTwins = true;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return Base::InterfaceSupportsErrorInfo(riid); }

  // ------------------------------------------------------------ class operations
  HRESULT InitNewClass(BSTR name, BSTR description, VARIANT_BOOL visible, VARIANT_BOOL use_geographic_extent,
                       IPCatSolution* parent, ICKBFile* product_xml, ICKBFile* template_mxd, ICDBManager* manager,
                       IProductEnvironment* environment, IRowBuffer* row);
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override;
  HRESULT LoadProductXML();
  HRESULT LoadDefaultDataModelVersion();
  HRESULT LoadDefaultClassVersion();
  HRESULT EnsureClassVersionManager();
  // Makes sure the class holds its template map document, by its ID; when
  // `make_default` and the class has none, asks for the default one, which
  // the class manager's next commit makes (S_FALSE when the class has no
  // catalog ID yet).
  HRESULT LoadTemplateMxd(bool make_default = true);
  // The default template map document, made now when the class has none
  // (what the class manager's commit calls for a class asked for it).
  HRESULT MakeDefaultDocument() override;
  // Creates whichever of the class's four datasets is missing, in the
  // library's workspace or in another one (the provisional datasets of a
  // class not stored yet, see PCatClassManager.h).
  HRESULT CreateClassTables();
  HRESULT CreateClassTablesIn(IWorkspace* workspace) override;
  // The name base from a name: the name with every character that table
  // names cannot hold replaced by "_".
  HRESULT SetTableNameBase(BSTR name);

  // ------------------------------------------------------------ IPCatEntry
  HRESULT get_ParentEntry(IPCatEntry** out) override;
  HRESULT IsVisibleForUser(ICKBUser* user, IPCatPermissionManager* permissions, VARIANT_BOOL* visible) override;
  HRESULT get_NameKey(BSTR* key) override;

  ONDREL_DECLARE_IPCatClass

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override;

  // ------------------------------------------------------------ IPCatClassAdmin
  HRESULT ApplyFileReferences() override;
  HRESULT DropFileReferences() override;
  HRESULT ReleaseFiles() override;

  // ------------------------------------------------------------ IPCatClassTables
  HRESULT GetNames(std::u16string_view* stored_name, std::u16string_view* name_base,
                   std::u16string_view* parent_key) override {
    if (!stored_name || !name_base || !parent_key) return E_POINTER;
    *stored_name = this->stored_name();
    *name_base = this->name_base().view();
    *parent_key = this->parent_key();
    return S_OK;
  }

  // The name base of the class's datasets (its NAME).
  const Bstr& name_base() const noexcept { return this->name_; }
  // The name as stored or given (before its rewrite into the name base).
  std::u16string_view stored_name() const noexcept {
    return stored_name_.empty() ? this->name_.view() : std::u16string_view(stored_name_);
  }
  // The reference changes noted and not yet applied, by file (for tests).
  LONG pending_references(ICKBFile* file) const;

 private:
  ~CPCatClass() override = default;

  HRESULT find_class_fields();
  HRESULT library(ComPtr<IPLEnvironment>& out) const;
  HRESULT file_manager(ComPtr<ICKBFileManager>& out) const;
  // The file setters' common part.
  HRESULT set_file(ComPtr<ICKBFile>& held, ComPtr<IUID>& id, ICKBFile* file);
  HRESULT load_file(ComPtr<IUID>& id, ComPtr<ICKBFile>& held);
  void note_reference(ICKBFile* file, LONG delta);
  HRESULT class_versions(ComPtr<IPCatClassVersionManager>& out);
  HRESULT make_default_template();

  ComPtr<IUID> product_xml_id_, dmv_id_, pcv_id_, template_id_;
  ComPtr<ICKBFile> product_xml_, template_;
  ComPtr<ICKBModelVersion> dmv_;
  ComPtr<IPCatClassVersion> pcv_;
  ComPtr<IPCatClassVersionManager> class_version_manager_;
  VARIANT_BOOL geographic_extent_ = VARIANT_FALSE, relational_query_ = VARIANT_FALSE;
  LONG idx_template_ = -1, idx_product_xml_ = -1, idx_dmv_ = -1, idx_pcv_ = -1, idx_geographic_ = -1,
       idx_relational_ = -1, idx_parent_ = -1;
  std::u16string stored_name_;
  // Reference changes noted since the last commit, one entry per file.
  std::vector<std::pair<ComPtr<ICKBFile>, LONG>> pending_refs_;
};

}  // namespace drav::catalog
