// Test doubles of the platform's geodatabase objects for the SQL statement
// and the geodatabase access helpers: a workspace of a chosen kind and path
// with tables and feature classes, fields, dataset names, connection
// information and SQL syntax, where a test can make chosen calls fail with
// chosen HRESULTs. Every method a test does not need answers E_NOTIMPL.
//
// Test-only code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "orvane/com/com.h"
#include "orvane/com/component.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces.h"
#include "orvane/system/factory.h"

namespace drav::core::testing {

using orvane::com::Bstr;
using orvane::com::ComObject;
using orvane::com::ComPtr;

inline HRESULT out_text(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

// Calls a test makes fail: name of the call -> HRESULT.
using Faults = std::map<std::string, HRESULT>;

class FakeField final : public ComObject<FakeField, IField> {
 public:
  FakeField(std::u16string name, halvexFieldType type) : name_(std::move(name)), type_(type) {}
  HRESULT get_Name(BSTR* name) override { return out_text(name_, name); }
  HRESULT get_AliasName(BSTR* alias) override { return out_text(name_, alias); }
  HRESULT get_Type(halvexFieldType* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_Length(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Precision(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Scale(LONG*) override { return E_NOTIMPL; }
  HRESULT get_IsNullable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Editable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Required(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_DefaultValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT get_Domain(IDomain**) override { return E_NOTIMPL; }
  HRESULT get_DomainFixed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_GeometryDef(IGeometryDef**) override { return E_NOTIMPL; }

 private:
  std::u16string name_;
  halvexFieldType type_;
};

class FakeFields final : public ComObject<FakeFields, IFields> {
 public:
  explicit FakeFields(std::vector<ComPtr<IField>> fields, const Faults* faults)
      : fields_(std::move(fields)), faults_(faults) {}
  HRESULT get_FieldCount(LONG* count) override {
    if (auto f = faults_->find("FieldCount"); f != faults_->end()) return f->second;
    *count = static_cast<LONG>(fields_.size());
    return S_OK;
  }
  HRESULT get_Field(LONG index, IField** field) override {
    if (index < 0 || index >= static_cast<LONG>(fields_.size())) return E_INVALIDARG;
    return fields_[index].copy_to(field);
  }
  HRESULT FindField(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT FindFieldByAliasName(BSTR, LONG*) override { return E_NOTIMPL; }

 private:
  std::vector<ComPtr<IField>> fields_;
  const Faults* faults_;
};

class FakeWorkspace;

// A table or feature class. The fields are (name, type) pairs; the OID
// field, when there is one, is the field of type OID.
class FakeTable final : public ComObject<FakeTable, ITable, IDataset> {
 public:
  FakeTable(IWorkspace* workspace, std::u16string name, halvexDatasetType type,
            std::vector<std::pair<std::u16string, halvexFieldType>> fields)
      : workspace_(workspace), name_(std::move(name)), type_(type), field_list_(std::move(fields)) {}

  Faults faults;
  // The last query filter a search was given (sub-fields, where clause).
  std::u16string searched_fields, searched_where;

  // IClass
  HRESULT get_Fields(IFields** fields) override {
    if (auto f = faults.find("Fields"); f != faults.end()) return f->second;
    std::vector<ComPtr<IField>> list;
    for (const auto& [name, type] : field_list_) list.emplace_back(orvane::com::make_object<FakeField>(name, type));
    return ComPtr<IFields>(orvane::com::make_object<FakeFields>(std::move(list), &faults)).copy_to(fields);
  }
  HRESULT FindField(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT get_HasOID(VARIANT_BOOL* has) override {
    if (auto f = faults.find("HasOID"); f != faults.end()) return f->second;
    *has = oid_name().empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_OIDFieldName(BSTR* name) override { return out_text(oid_name(), name); }
  HRESULT AddField(IField*) override { return E_NOTIMPL; }
  HRESULT DeleteField(IField*) override { return E_NOTIMPL; }
  // ITable
  HRESULT CreateRow(IRow**) override { return E_NOTIMPL; }
  HRESULT GetRow(LONG, IRow**) override { return E_NOTIMPL; }
  HRESULT CreateRowBuffer(IRowBuffer**) override { return E_NOTIMPL; }
  HRESULT DeleteSearchedRows(IQueryFilter*) override { return E_NOTIMPL; }
  HRESULT RowCount(IQueryFilter*, LONG*) override { return E_NOTIMPL; }
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL, ICursor**) override {
    Bstr fields, where;
    filter->get_SubFields(fields.put());
    filter->get_WhereClause(where.put());
    searched_fields = fields.str();
    searched_where = where.str();
    return E_NOTIMPL;
  }
  HRESULT Update(IQueryFilter*, VARIANT_BOOL, ICursor**) override { return E_NOTIMPL; }
  HRESULT Insert(VARIANT_BOOL, ICursor**) override { return E_NOTIMPL; }
  HRESULT Select(IQueryFilter*, halvexSelectionType, halvexSelectionOption, IWorkspace*, ISelectionSet**) override {
    return E_NOTIMPL;
  }
  // IDataset
  HRESULT get_Name(BSTR* name) override {
    if (auto f = faults.find("Name"); f != faults.end()) return f->second;
    return out_text(name_, name);
  }
  HRESULT get_FullName(IName**) override { return E_NOTIMPL; }
  HRESULT get_Type(halvexDatasetType* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_Subsets(IEnumDataset**) override { return E_NOTIMPL; }
  HRESULT get_Workspace(IWorkspace** workspace) override {
    if (auto f = faults.find("Workspace"); f != faults.end()) return f->second;
    return ComPtr<IWorkspace>(workspace_).copy_to(workspace);
  }
  HRESULT CanDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Delete() override { return E_NOTIMPL; }

 private:
  std::u16string oid_name() const {
    for (const auto& [name, type] : field_list_)
      if (type == halvexFieldTypeOID) return name;
    return {};
  }

  IWorkspace* workspace_;  // not held: the workspace holds its tables
  std::u16string name_;
  halvexDatasetType type_;
  std::vector<std::pair<std::u16string, halvexFieldType>> field_list_;
};

class FakeDatasetName final : public ComObject<FakeDatasetName, IDatasetName> {
 public:
  FakeDatasetName(std::u16string name, halvexDatasetType type) : name_(std::move(name)), type_(type) {}
  HRESULT get_Name(BSTR* name) override { return out_text(name_, name); }
  HRESULT get_Type(halvexDatasetType* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_WorkspaceName(IWorkspaceName**) override { return E_NOTIMPL; }
  HRESULT get_SubsetNames(IEnumDatasetName**) override { return E_NOTIMPL; }

 private:
  std::u16string name_;
  halvexDatasetType type_;
};

using FakeEnumDatasetName = orvane::com::ListEnum<IEnumDatasetName, ComPtr<IDatasetName>>;

class FakeWorkspaceName final : public ComObject<FakeWorkspaceName, IWorkspaceName, IName> {
 public:
  explicit FakeWorkspaceName(std::u16string path) : path_(std::move(path)) {}
  HRESULT get_PathName(BSTR* path) override { return out_text(path_, path); }
  HRESULT put_PathName(BSTR) override { return E_NOTIMPL; }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory**) override { return E_NOTIMPL; }
  HRESULT get_ConnectionProperties(IPropertySet**) override { return E_NOTIMPL; }
  HRESULT put_ConnectionProperties(IPropertySet*) override { return E_NOTIMPL; }
  HRESULT get_Type(halvexWorkspaceType*) override { return E_NOTIMPL; }
  HRESULT get_NameString(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_NameString(BSTR) override { return E_NOTIMPL; }
  HRESULT Open(IUnknown**) override { return E_NOTIMPL; }

 private:
  std::u16string path_;
};

// A workspace of a kind and path. With `with_syntax`, it parses names at
// their dots (database.owner.table, owner.table) and qualifies them the
// same way. A remote workspace (kind 2) answers the connection
// information, the name-exists test and an empty domain list; its
// datasets exist under their full names.
class FakeWorkspace final
    : public ComObject<FakeWorkspace, IWorkspace, IFeatureWorkspace, IDataset, ISQLSyntax, IWorkspace2,
                       IDatabaseConnectionInfo, IWorkspaceDomains> {
 public:
  FakeWorkspace(halvexWorkspaceType kind, std::u16string path, bool with_syntax = true)
      : kind_(kind), path_(std::move(path)), with_syntax_(with_syntax) {}

  std::u16string user;  // the connected user of a remote workspace

  FakeTable* add(std::u16string name, halvexDatasetType type,
                 std::vector<std::pair<std::u16string, halvexFieldType>> fields) {
    auto table = orvane::com::make_object<FakeTable>(this, name, type, std::move(fields));
    tables_.push_back(table);
    return table.get();
  }

  HRESULT query_extra(REFIID riid, void** ppv) {
    (void)riid;
    (void)ppv;
    return E_NOINTERFACE;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!with_syntax_ && riid == ISQLSyntax::iid) return (*ppv = nullptr, E_NOINTERFACE);
    if (kind_ != halvexWorkspaceTypeRemoteDatabase &&
        (riid == IDatabaseConnectionInfo::iid || riid == IWorkspaceDomains::iid))
      return (*ppv = nullptr, E_NOINTERFACE);
    return ComObject::QueryInterface(riid, ppv);
  }

  // IWorkspace
  // "USER": the connected user.
  HRESULT get_ConnectionProperties(IPropertySet** properties) override {
    ComPtr<IPropertySet> set;
    HRESULT hr = orvane::system::create_property_set(set.put());
    if (FAILED(hr)) return hr;
    set->SetProperty(Bstr(u"USER"), orvane::com::Variant(Bstr(user)));
    return set.copy_to(properties);
  }
  HRESULT get_WorkspaceFactory(IWorkspaceFactory**) override { return E_NOTIMPL; }
  HRESULT get_Datasets(halvexDatasetType, IEnumDataset**) override { return E_NOTIMPL; }
  HRESULT get_DatasetNames(halvexDatasetType type, IEnumDatasetName** names) override {
    std::vector<ComPtr<IDatasetName>> list;
    for (auto& t : tables_) {
      halvexDatasetType own{};
      t->get_Type(&own);
      Bstr name;
      t->get_Name(name.put());
      if (type == halvexDatasetTypeAny || type == own)
        list.emplace_back(orvane::com::make_object<FakeDatasetName>(name.str(), own));
    }
    return ComPtr<IEnumDatasetName>(orvane::com::make_object<FakeEnumDatasetName>(std::move(list))).copy_to(names);
  }
  HRESULT get_PathName(BSTR* path) override { return out_text(path_, path); }
  HRESULT get_Type(halvexWorkspaceType* type) override {
    *type = kind_;
    return S_OK;
  }
  // IFeatureWorkspace
  HRESULT OpenTable(BSTR name, ITable** table) override {
    for (auto& t : tables_) {
      Bstr own;
      t->get_Name(own.put());
      if (own.view() == orvane::com::bstr_view(name)) return ComPtr<ITable>(t.get()).copy_to(table);
    }
    return ORV_E_DATASET_NOT_FOUND;
  }
  HRESULT CreateTable(BSTR, IFields*, IUID*, IUID*, BSTR, ITable**) override { return E_NOTIMPL; }
  HRESULT OpenFeatureClass(BSTR, IFeatureClass**) override { return E_NOTIMPL; }
  HRESULT CreateFeatureClass(BSTR, IFields*, IUID*, IUID*, halvexFeatureType, BSTR, BSTR, IFeatureClass**) override {
    return E_NOTIMPL;
  }
  // IDataset of the workspace: its full name carries the path.
  HRESULT get_Name(BSTR* name) override { return out_text(path_, name); }
  HRESULT get_FullName(IName** name) override {
    return ComPtr<IName>(orvane::com::make_object<FakeWorkspaceName>(path_).get()).copy_to(name);
  }
  HRESULT get_Type(halvexDatasetType* type) override {
    *type = halvexDatasetTypeContainer;
    return S_OK;
  }
  HRESULT get_Subsets(IEnumDataset**) override { return E_NOTIMPL; }
  HRESULT get_Workspace(IWorkspace** workspace) override { return ComPtr<IWorkspace>(this).copy_to(workspace); }
  HRESULT CanDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Delete() override { return E_NOTIMPL; }
  // ISQLSyntax
  HRESULT ParseTableName(BSTR full, BSTR* db, BSTR* owner, BSTR* table) override {
    std::u16string_view text = orvane::com::bstr_view(full);
    std::vector<std::u16string_view> parts;
    for (std::size_t start = 0;;) {
      const std::size_t dot = text.find(u'.', start);
      parts.push_back(text.substr(start, dot == std::u16string_view::npos ? dot : dot - start));
      if (dot == std::u16string_view::npos) break;
      start = dot + 1;
    }
    out_text(parts.size() > 2 ? parts[parts.size() - 3] : u"", db);
    out_text(parts.size() > 1 ? parts[parts.size() - 2] : u"", owner);
    out_text(parts.back(), table);
    return S_OK;
  }
  HRESULT QualifyTableName(BSTR db, BSTR owner, BSTR table, BSTR* full) override {
    std::u16string text;
    if (SysStringLen(db)) text += std::u16string(orvane::com::bstr_view(db)) + u".";
    if (SysStringLen(owner)) text += std::u16string(orvane::com::bstr_view(owner)) + u".";
    text += orvane::com::bstr_view(table);
    return out_text(text, full);
  }
  HRESULT ParseColumnName(BSTR, BSTR*, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT QualifyColumnName(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSpecialCharacter(halvexSQLSpecialCharacter, BSTR*) override { return E_NOTIMPL; }
  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType type, BSTR name, VARIANT_BOOL* exists) override {
    *exists = VARIANT_FALSE;
    for (auto& t : tables_) {
      Bstr own;
      halvexDatasetType own_type{};
      t->get_Name(own.put());
      t->get_Type(&own_type);
      if (own.view() == orvane::com::bstr_view(name) && (type == own_type || type == halvexDatasetTypeAny))
        *exists = VARIANT_TRUE;
    }
    return S_OK;
  }
  // IDatabaseConnectionInfo
  HRESULT get_ConnectedDatabase(BSTR* db) override { return out_text(u"", db); }
  HRESULT get_ConnectedUser(BSTR* name) override { return out_text(user, name); }
  // IWorkspaceDomains: none.
  HRESULT get_Domains(IEnumDomain** domains) override {
    *domains = nullptr;
    return S_OK;
  }
  HRESULT get_DomainByName(BSTR, IDomain**) override { return E_NOTIMPL; }
  HRESULT AddDomain(IDomain*, LONG*) override { return E_NOTIMPL; }
  HRESULT DeleteDomain(BSTR) override { return E_NOTIMPL; }

 private:
  halvexWorkspaceType kind_;
  std::u16string path_;
  bool with_syntax_;
  std::vector<ComPtr<FakeTable>> tables_;
};

}  // namespace drav::core::testing
