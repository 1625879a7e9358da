// The backend-neutral COM classes of the geodatabase library (internal:
// clients see only the interfaces): names, fields, domains, query filters
// and the small enumerators. Each class's code lives in the file named
// beside it; what they need of a workspace goes through backend.h.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "orvane/com/object.h"
#include "orvane/com/list_enum.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "schema.h"

namespace orvane::geodatabase::detail {

using com::ComObject;
using com::ComPtr;
using com::SupportErrorInfo;

// ---------------------------------------------------------------- small helpers

// Text without leading and trailing blanks (spaces, tabs, line ends).
std::u16string_view trim_blanks(std::u16string_view s);

// [out] BSTR from text.
inline HRESULT out_bstr(std::u16string_view text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}
// Hands out `object` as interface I (QueryInterface, a reference added).
template <typename I, typename T>
HRESULT hand_out(T* object, I** out) {
  return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}
// [out] an enumerator over `items` (E_OUTOFMEMORY when none can be made).
template <typename IEnum, typename Item>
HRESULT list_out(std::vector<Item> items, IEnum** out) {
  ComPtr<IEnum> e = com::make_list_enum<IEnum, Item>(std::move(items));
  if (!e) return E_OUTOFMEMORY;
  *out = e.detach();
  return S_OK;
}
inline VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
template <typename T>
void out_null(T** p) {
  if (!p) fail(E_POINTER, "Output pointer is NULL");
  *p = nullptr;
}
template <typename T>
void out_check(T* p) {
  if (!p) fail(E_POINTER, "Output pointer is NULL");
}

// Whether a dataset (a feature class or a table) is of the type asked for;
// every one is of halvexDatasetTypeAny.
inline bool of_dataset_type(halvexDatasetType asked, bool feature_class) {
  return asked == halvexDatasetTypeAny ||
         asked == (feature_class ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable);
}
// A workspace's listing of the type asked for: `add(false)` lists its
// tables, then `add(true)` its feature classes, each when asked for.
template <typename Add>
void list_dataset_types(halvexDatasetType asked, Add&& add) {
  if (of_dataset_type(asked, false)) add(false);
  if (of_dataset_type(asked, true)) add(true);
}

// ---------------------------------------------------------------- names.cpp

// The COM face of a workspace's name in every backend: the path it names
// (the workspace's file or folder, or a connection file) as its path name
// and its name string. A backend's name class derives from
// WorkspaceNameObject<itself, More...> (More: the interfaces only it
// answers) and implements the rest (its factory, connection properties,
// type, opening).
template <typename Name, typename... More>
class WorkspaceNameObject
    : public ComObject<Name, IWorkspaceName, IName, More..., SupportErrorInfo<IWorkspaceName, IName, More...>> {
 public:
  WorkspaceNameObject() = default;
  explicit WorkspaceNameObject(std::u16string path) : path_(std::move(path)) {}
  // IWorkspaceName
  HRESULT get_PathName(BSTR* pathName) override {
    return guarded(IWorkspaceName::iid, [&] {
      out_null(pathName);
      return out_bstr(path_, pathName);
    });
  }
  HRESULT put_PathName(BSTR pathName) override {
    return guarded(IWorkspaceName::iid, [&] {
      path_ = com::bstr_view(pathName);
      return S_OK;
    });
  }
  // IName: the same path.
  HRESULT get_NameString(BSTR* nameString) override {
    return guarded(IName::iid, [&] {
      out_null(nameString);
      return out_bstr(path_, nameString);
    });
  }
  HRESULT put_NameString(BSTR nameString) override {
    return guarded(IName::iid, [&] {
      path_ = com::bstr_view(nameString);
      return S_OK;
    });
  }

 protected:
  ~WorkspaceNameObject() override = default;
  std::u16string path_;
};

class WorkspaceNameObj final : public WorkspaceNameObject<WorkspaceNameObj, IPersistStream> {
 public:
  WorkspaceNameObj() = default;
  WorkspaceNameObj(LocalKind kind, std::u16string path) : WorkspaceNameObject(std::move(path)), kind_(kind) {}
  // IWorkspaceName (the path in WorkspaceNameObject)
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) override;
  HRESULT get_ConnectionProperties(IPropertySet** connectionProperties) override;
  HRESULT put_ConnectionProperties(IPropertySet* connectionProperties) override;
  HRESULT get_Type(halvexWorkspaceType* type) override;
  // IName
  HRESULT Open(IUnknown** unknown) override;
  // IPersistStream
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  ~WorkspaceNameObj() override = default;
  LocalKind kind() const;
  std::optional<LocalKind> kind_;
};

// The COM face of a table's or feature class's name in every backend, and
// what every backend answers the same way from the name's
//   std::u16string dataset_name() const;        // as the workspace opens it
//   halvexDatasetType dataset_type() const;
// A backend's name class derives from DatasetNameObject<itself> and
// implements the rest (its workspace's name, opening, privileges).
template <typename Name>
class DatasetNameObject
    : public ComObject<Name, IDatasetName, IName, ISQLPrivilege, SupportErrorInfo<IDatasetName, IName, ISQLPrivilege>> {
 public:
  // IDatasetName
  HRESULT get_Name(BSTR* name) override {
    return guarded(IDatasetName::iid, [&] {
      out_null(name);
      return out_bstr(self().dataset_name(), name);
    });
  }
  HRESULT get_Type(halvexDatasetType* type) override {
    return guarded(IDatasetName::iid, [&] {
      out_check(type);
      *type = self().dataset_type();
      return S_OK;
    });
  }
  // A table or feature class holds no datasets of its own.
  HRESULT get_SubsetNames(IEnumDatasetName** names) override {
    return guarded(IDatasetName::iid, [&] {
      out_null(names);
      return list_out<IEnumDatasetName, ComPtr<IDatasetName>>({}, names);
    });
  }
  // IName
  HRESULT get_NameString(BSTR* nameString) override {
    return guarded(IName::iid, [&] {
      out_null(nameString);
      return out_bstr(self().dataset_name(), nameString);
    });
  }

 protected:
  ~DatasetNameObject() override = default;

 private:
  Name& self() { return static_cast<Name&>(*this); }
};

class DatasetNameObj final : public DatasetNameObject<DatasetNameObj> {
 public:
  DatasetNameObj(LocalKind kind, std::u16string workspace_path, std::u16string name, halvexDatasetType type)
      : kind_(kind), workspace_path_(std::move(workspace_path)), name_(std::move(name)), type_(type) {}
  // IDatasetName (the rest in DatasetNameObject)
  HRESULT get_WorkspaceName(IWorkspaceName** workspaceName) override;
  // IName
  HRESULT put_NameString(BSTR nameString) override;
  HRESULT Open(IUnknown** unknown) override;
  // ISQLPrivilege
  HRESULT get_SQLPrivileges(LONG* privileges) override;
  HRESULT Grant(BSTR grantee, LONG privileges, VARIANT_BOOL withGrant) override;
  HRESULT Revoke(BSTR grantee, LONG privileges) override;

  const std::u16string& dataset_name() const { return name_; }
  halvexDatasetType dataset_type() const { return type_; }

 private:
  ~DatasetNameObj() override = default;
  LocalKind kind_;
  std::u16string workspace_path_;
  std::u16string name_;
  halvexDatasetType type_;
};

// ---------------------------------------------------------------- fields.cpp

// Set once a field of a table's field list (or its geometry definition)
// has been edited: the table then hands out a fresh list, so that the edit
// stays with the caller who made it.
using EditMark = std::shared_ptr<std::atomic<bool>>;

class GeometryDefObj final
    : public ComObject<GeometryDefObj, IGeometryDefEdit, SupportErrorInfo<IGeometryDef, IGeometryDefEdit>> {
 public:
  static constexpr LONG kMaxGrids = 3;
  GeometryDefObj() = default;
  // The definition of a table's geometry field, editable as a definition
  // for another dataset (see EditMark).
  GeometryDefObj(const FieldDef& f, EditMark mark);
  // A copy of any geometry definition.
  explicit GeometryDefObj(IGeometryDef* other);
  HRESULT get_GeometryType(halvexGeometryType* type) override;
  HRESULT get_HasZ(VARIANT_BOOL* hasZ) override;
  HRESULT get_HasM(VARIANT_BOOL* hasM) override;
  HRESULT get_SpatialReference(ISpatialReference** spatialReference) override;
  HRESULT get_GridCount(LONG* count) override;
  HRESULT get_GridSize(LONG index, double* size) override;
  HRESULT put_GeometryType(halvexGeometryType type) override;
  HRESULT put_HasZ(VARIANT_BOOL hasZ) override;
  HRESULT put_HasM(VARIANT_BOOL hasM) override;
  HRESULT putref_SpatialReference(ISpatialReference* spatialReference) override;
  HRESULT put_GridCount(LONG count) override;
  HRESULT put_GridSize(LONG index, double size) override;

 private:
  ~GeometryDefObj() override = default;
  void edited() const;
  double& grid(LONG index);  // E_INVALIDARG outside 0 to GridCount-1
  halvexGeometryType type_ = halvexGeometryNull;
  bool has_z_ = false;
  bool has_m_ = false;
  ComPtr<ISpatialReference> sr_;
  std::vector<double> grids_;
  EditMark mark_;
};

class FieldObj final : public ComObject<FieldObj, IFieldEdit, IClone, SupportErrorInfo<IField, IFieldEdit, IClone>> {
 public:
  FieldObj() = default;
  // A field of a table's field list: its domain is looked up in
  // `workspace`; its edits change this object only, never the table (see
  // EditMark).
  FieldObj(const FieldDef& def, IWorkspace* workspace, EditMark mark)
      : def_(def), ws_(workspace), mark_(std::move(mark)) {}
  explicit FieldObj(const FieldDef& def) : def_(def) {}

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_AliasName(BSTR* alias) override;
  HRESULT get_Type(halvexFieldType* type) override;
  HRESULT get_Length(LONG* length) override;
  HRESULT get_Precision(LONG* precision) override;
  HRESULT get_Scale(LONG* scale) override;
  HRESULT get_IsNullable(VARIANT_BOOL* nullable) override;
  HRESULT get_Editable(VARIANT_BOOL* editable) override;
  HRESULT get_Required(VARIANT_BOOL* required) override;
  HRESULT get_DefaultValue(VARIANT* value) override;
  HRESULT get_Domain(IDomain** domain) override;
  HRESULT get_DomainFixed(VARIANT_BOOL* fixed) override;
  HRESULT get_GeometryDef(IGeometryDef** geometryDef) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT put_AliasName(BSTR alias) override;
  HRESULT put_Type(halvexFieldType type) override;
  HRESULT put_Length(LONG length) override;
  HRESULT put_Precision(LONG precision) override;
  HRESULT put_Scale(LONG scale) override;
  HRESULT put_IsNullable(VARIANT_BOOL nullable) override;
  HRESULT put_Editable(VARIANT_BOOL editable) override;
  HRESULT put_Required(VARIANT_BOOL required) override;
  HRESULT put_DefaultValue(VARIANT value) override;
  HRESULT putref_Domain(IDomain* domain) override;
  HRESULT put_DomainFixed(VARIANT_BOOL fixed) override;
  HRESULT putref_GeometryDef(IGeometryDef* geometryDef) override;
  // IClone
  HRESULT Clone(IClone** clone) override;
  HRESULT Assign(IClone* src) override;
  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override;
  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

 private:
  ~FieldObj() override = default;
  template <typename Body>
  HRESULT edit(Body&& body);
  FieldDef def_;
  // Given by putref_GeometryDef, or made on the first get_GeometryDef of a
  // table's geometry field, so that edits of it show through the field.
  ComPtr<IGeometryDef> geometry_def_;
  ComPtr<IWorkspace> ws_;  // whose stored domains the field names
  EditMark mark_;          // of the table's list the field belongs to
};

// A field list: the fields of a table (made from its schema; no field can
// be added, but the fields can be edited as definitions, see EditMark) or
// a list being built (class Fields).
class FieldsObj final : public ComObject<FieldsObj, IFieldsEdit, SupportErrorInfo<IFields, IFieldsEdit>> {
 public:
  FieldsObj() = default;
  FieldsObj(SchemaPtr schema, IWorkspace* ws);
  HRESULT get_FieldCount(LONG* count) override;
  HRESULT get_Field(LONG index, IField** field) override;
  HRESULT FindField(BSTR name, LONG* index) override;
  HRESULT FindFieldByAliasName(BSTR alias, LONG* index) override;
  HRESULT AddField(IField* field) override;
  // Whether one of the fields of a table's list has been edited.
  bool edited() const { return mark_ && mark_->load(std::memory_order_relaxed); }

 private:
  ~FieldsObj() override = default;
  IField* field_at(std::size_t i);
  std::u16string name_of(std::size_t i, bool alias);
  SchemaPtr schema_;
  ComPtr<IWorkspace> ws_;  // whose stored domains the field names
  std::vector<ComPtr<IField>> fields_;
  EditMark mark_;
};

// The list a table caches may be handed out again unless one of its
// fields was edited.
inline bool reusable_field_list(const ComPtr<IFields>& list) {
  auto* own = dynamic_cast<FieldsObj*>(list.get());
  return own && !own->edited();
}

// ---------------------------------------------------------------- domains.cpp

struct DomainData {
  LONG id = -1;
  std::u16string name;
  halvexDomainType type = halvexDomainTypeCodedValue;
  halvexFieldType field_type = halvexFieldTypeInteger;
  std::u16string description;
  std::u16string owner;
  halvexMergePolicyType merge = halvexMergePolicyDefaultValue;
  halvexSplitPolicyType split = halvexSplitPolicyDefaultValue;
  com::Variant min, max;
  std::vector<std::pair<com::Variant, std::u16string>> codes;
};

// Where a workspace's domain writes each change through: one per backend.
// Each call is one write of its own and throws when it fails, before the
// domain object changes.
class DomainStore {
 public:
  enum class Text { description, owner };
  enum class Policy { merge, split };
  enum class End { min, max };
  virtual ~DomainStore() = default;
  virtual void set_text(LONG id, Text which, std::u16string_view text) = 0;
  virtual void set_policy(LONG id, Policy which, LONG policy) = 0;
  virtual void add_code(LONG id, std::size_t position, const VARIANT& code, std::u16string_view name) = 0;
  virtual void delete_code(LONG id, std::size_t position) = 0;
  virtual void set_range_end(LONG id, End which, const VARIANT& value) = 0;
};

// A code or range end in its own type (VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR
// or VT_DATE); throws ORV_E_DOMAIN_INVALID for any other.
com::Variant normalise_code(const VARIANT& given);
// Codes compare as numbers when both are numbers.
bool same_code(const VARIANT& a, const VARIANT& b);
// A domain as any implementation of IDomain gives it, to be stored (its
// codes and range ends normalised); throws ORV_E_DOMAIN_INVALID for one
// without a name or of an unknown type.
DomainData domain_data_of(IDomain* domain);

// One domain object for both kinds; ICodedValueDomain or IRangeDomain is
// answered by kind. A domain of a workspace writes its changes through.
class DomainObj final
    : public ComObject<DomainObj, IDomain, IClone, SupportErrorInfo<IDomain, ICodedValueDomain, IRangeDomain>>,
      public ICodedValueDomain,
      public IRangeDomain {
 public:
  explicit DomainObj(halvexDomainType type) { d_.type = type; }
  DomainObj(DomainData data, std::shared_ptr<DomainStore> store) : d_(std::move(data)), store_(std::move(store)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return ComObject::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return ComObject::AddRef(); }
  ULONG Release() override { return ComObject::Release(); }
  HRESULT query_extra(REFIID riid, void** ppv);

  // IDomain
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_Type(halvexDomainType* type) override;
  HRESULT get_FieldType(halvexFieldType* type) override;
  HRESULT put_FieldType(halvexFieldType type) override;
  HRESULT get_Description(BSTR* description) override;
  HRESULT put_Description(BSTR description) override;
  HRESULT get_Owner(BSTR* owner) override;
  HRESULT put_Owner(BSTR owner) override;
  HRESULT get_MergePolicy(halvexMergePolicyType* policy) override;
  HRESULT put_MergePolicy(halvexMergePolicyType policy) override;
  HRESULT get_SplitPolicy(halvexSplitPolicyType* policy) override;
  HRESULT put_SplitPolicy(halvexSplitPolicyType policy) override;
  // ICodedValueDomain
  HRESULT get_CodeCount(LONG* count) override;
  HRESULT get_Name(LONG index, BSTR* name) override;
  HRESULT get_Value(LONG index, VARIANT* value) override;
  HRESULT AddCode(VARIANT value, BSTR name) override;
  HRESULT DeleteCode(VARIANT value) override;
  // IRangeDomain
  HRESULT get_MinValue(VARIANT* value) override;
  HRESULT put_MinValue(VARIANT value) override;
  HRESULT get_MaxValue(VARIANT* value) override;
  HRESULT put_MaxValue(VARIANT value) override;
  // IClone
  HRESULT Clone(IClone** clone) override;
  HRESULT Assign(IClone* src) override;
  HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) override;
  HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

  const DomainData& data() const { return d_; }

 private:
  ~DomainObj() override = default;
  DomainData d_;
  std::shared_ptr<DomainStore> store_;  // set for a workspace's own domain
};

// ---------------------------------------------------------------- filter.cpp

// The IQueryFilter part of the query and spatial filters: the sub-field
// list ("*" for all fields), the where clause and the postfix clause, and
// the IQueryFilter methods of the same names over them.
class QueryFilterText {
 public:
  HRESULT get_SubFields(BSTR* subFields) const;
  HRESULT put_SubFields(BSTR subFields);
  HRESULT AddField(BSTR fieldName);
  HRESULT get_WhereClause(BSTR* whereClause) const;
  HRESULT put_WhereClause(BSTR whereClause);
  HRESULT get_PostfixClause(BSTR* postfixClause) const;
  HRESULT put_PostfixClause(BSTR postfixClause);

 private:
  std::u16string sub_fields_ = u"*", where_, postfix_;
};

// A filter class's IQueryFilter methods over its QueryFilterText; Base is
// the class's ComObject (listing IQueryFilter or an interface derived from it).
template <typename Base>
class QueryFilterMethods : public Base {
 public:
  HRESULT get_SubFields(BSTR* subFields) override { return text_.get_SubFields(subFields); }
  HRESULT put_SubFields(BSTR subFields) override { return text_.put_SubFields(subFields); }
  HRESULT AddField(BSTR fieldName) override { return text_.AddField(fieldName); }
  HRESULT get_WhereClause(BSTR* whereClause) override { return text_.get_WhereClause(whereClause); }
  HRESULT put_WhereClause(BSTR whereClause) override { return text_.put_WhereClause(whereClause); }
  HRESULT get_PostfixClause(BSTR* postfixClause) override { return text_.get_PostfixClause(postfixClause); }
  HRESULT put_PostfixClause(BSTR postfixClause) override { return text_.put_PostfixClause(postfixClause); }

 protected:
  ~QueryFilterMethods() override = default;

 private:
  QueryFilterText text_;
};

class QueryFilterObj final
    : public QueryFilterMethods<ComObject<QueryFilterObj, IQueryFilter, SupportErrorInfo<IQueryFilter>>> {
 private:
  ~QueryFilterObj() override = default;
};

// ---------------------------------------------------------------- selection.cpp

// What a selection set needs of its table's backend.
class SelectionSource {
 public:
  virtual ~SelectionSource() = default;
  // A search of the rows with these object IDs (ascending) that also pass
  // the filter.
  virtual ComPtr<ICursor> search_ids(IQueryFilter* filter, bool recycling, const std::vector<LONG>& ids) = 0;
  virtual ComPtr<ITable> table() = 0;
  // Whether the other source is the same table on the same connection.
  virtual bool same_table(const SelectionSource& other) const = 0;
};

// Refuses a selection type or option that is not known (E_INVALIDARG).
void check_selection_kind(halvexSelectionType type, halvexSelectionOption option);

class SelectionSetObj final : public ComObject<SelectionSetObj, ISelectionSet, SupportErrorInfo<ISelectionSet>> {
 public:
  SelectionSetObj(std::shared_ptr<SelectionSource> source, std::vector<LONG> ids);
  HRESULT get_Count(LONG* count) override;
  HRESULT IDs(IEnumIDs** ids) override;
  HRESULT Add(LONG OID) override;
  HRESULT AddList(LONG count, LONG* OIDs) override;
  HRESULT RemoveList(LONG count, LONG* OIDs) override;
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) override;
  HRESULT Combine(ISelectionSet* other, halvexSetOperation operation, ISelectionSet** result) override;
  HRESULT get_Target(ITable** table) override;

  const std::vector<LONG>& ids() const { return ids_; }

 private:
  ~SelectionSetObj() override = default;
  std::shared_ptr<SelectionSource> source_;
  std::vector<LONG> ids_;  // ascending, unique
};

class EnumIDsObj final : public ComObject<EnumIDsObj, IEnumIDs> {
 public:
  explicit EnumIDsObj(std::vector<LONG> ids) : ids_(std::move(ids)) {}
  HRESULT Next(LONG* OID) override;
  HRESULT Reset() override;

 private:
  ~EnumIDsObj() override = default;
  std::vector<LONG> ids_;
  std::size_t next_ = 0;
};

class EnumSubtypeObj final : public ComObject<EnumSubtypeObj, IEnumSubtype> {
 public:
  explicit EnumSubtypeObj(std::vector<std::pair<LONG, std::u16string>> items) : items_(std::move(items)) {}
  HRESULT Next(BSTR* name, LONG* code) override;
  HRESULT Reset() override;

 private:
  ~EnumSubtypeObj() override = default;
  std::vector<std::pair<LONG, std::u16string>> items_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------- sql_syntax.cpp

// A name split at its points ("a.b.c": a, b, c).
std::vector<std::u16string> split_dots(std::u16string_view s);
// ISQLSyntax's ParseTableName, ParseColumnName and QualifyColumnName (the
// outputs that are given are set; empty parts as empty texts).
void parse_table_name(BSTR full_name, BSTR* db, BSTR* owner, BSTR* table);
void parse_column_name(BSTR full_name, BSTR* db, BSTR* owner, BSTR* table, BSTR* column);
HRESULT qualify_column_name(BSTR table, BSTR column, BSTR* full_name);

}  // namespace orvane::geodatabase::detail
