// The COM classes of the remote workspaces (enterprise geodatabases on a
// PostgreSQL server): the workspace factory, the workspace and its names,
// tables and feature classes, rows and cursors. One header, since the
// classes hand each other out; the code is in workspace.cpp, table.cpp,
// rows.cpp and cursors.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "catalog.h"
#include "connection.h"
#include "connection_file.h"
#include "cursor_object.h"
#include "objects.h"
#include "row_object.h"
#include "table_object.h"
#include "workspace_object.h"

namespace orvane::geodatabase::detail::pg {

using com::ComObject;
using com::ComPtr;
using com::SupportErrorInfo;

// One connection to the server and what hangs on it: the edit session and
// the schema locks this connection holds. Shared by the workspace and every
// object it hands out.
struct Session {
  std::unique_ptr<Connection> db;
  std::u16string path;  // the connection file; empty when opened from properties
  ConnectionProperties props;
  std::string user;  // the role the session runs as
  bool editing = false;
  bool in_operation = false;
  bool has_edits = false;
  bool upgrading = false;                   // holds the workspace's upgrade lock
  std::map<std::string, int> shared_locks;  // lock name -> tables holding it
  std::map<std::string, int> exclusive_locks;
  // Moves on every schema change made through this session and on every
  // rollback (which may undo one): table objects reload their description
  // when it has moved since they read it.
  std::uint64_t schema_generation = 0;
  // The server's clock less this machine's, as last measured, and when:
  // stamps are this machine's clock moved by it, measured again once a
  // minute, instead of a query per stamp.
  std::optional<std::chrono::system_clock::duration> clock_offset;
  std::chrono::steady_clock::time_point clock_measured{};

  // Runs `body` as one unit: its own transaction outside an edit session,
  // a savepoint inside one (so that a failed write leaves the session's
  // transaction usable and the rest of the session's edits in place).
  template <typename Body>
  void atomic(Body&& body) {
    if (db->in_transaction()) {
      db->savepoint("drav_write");
      try {
        body();
      } catch (...) {
        db->rollback_to("drav_write");
        db->release("drav_write");
        ++schema_generation;
        throw;
      }
      db->release("drav_write");
    } else {
      db->begin();
      try {
        body();
      } catch (...) {
        db->rollback();
        ++schema_generation;
        throw;
      }
      db->commit();
    }
    if (editing) has_edits = true;
  }
  // One prepared statement as its own unit (see atomic), the savepoint
  // sent with it in one round trip.
  Result write_prepared(const std::string& sql, const std::vector<Param>& params) {
    Result r = db->in_transaction() ? db->exec_prepared_alone(sql, params) : db->exec_prepared(sql, params);
    if (editing) has_edits = true;
    return r;
  }
  // A write sent with the next statement (Connection::exec_prepared_later).
  void write_later(const std::string& sql, const std::vector<Param>& params, std::string missing) {
    db->exec_prepared_later(sql, params, std::move(missing));
    if (editing) has_edits = true;
  }
  // A single statement needs no unit of its own outside a transaction.
  template <typename Body>
  void write(Body&& body) {
    if (db->in_transaction()) {
      atomic(std::forward<Body>(body));
    } else {
      body();
    }
  }
};
using SessionPtr = std::shared_ptr<Session>;

// The session for a connection file, shared by the opens of that file on
// one thread; `separate` makes one of its own.
SessionPtr open_session(const std::u16string& connection_file, bool separate);
// A session from connection properties (SERVER, INSTANCE, DATABASE, USER
// and PASSWORD, which is used for this connection only).
SessionPtr open_session(IPropertySet* properties);

class RemoteWorkspaceObj;
class RemoteTableObj;

class RemoteFactoryObj final
    : public ComObject<RemoteFactoryObj, IWorkspaceFactory, SupportErrorInfo<IWorkspaceFactory>> {
 public:
  HRESULT GetWorkspaceName(BSTR parentDirectory, BSTR fileName, IWorkspaceName** workspaceName) override;
  HRESULT Create(BSTR parentDirectory, BSTR name, IPropertySet* connectionProperties, OLE_HANDLE hWnd,
                 IWorkspaceName** workspaceName) override;
  HRESULT IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) override;
  HRESULT Open(IPropertySet* connectionProperties, OLE_HANDLE hWnd, IWorkspace** workspace) override;
  HRESULT OpenFromFile(BSTR fileName, OLE_HANDLE hWnd, IWorkspace** workspace) override;
  HRESULT get_WorkspaceType(halvexWorkspaceType* type) override;

 private:
  ~RemoteFactoryObj() override = default;
};

// The name of a remote workspace: its connection file.
class RemoteWorkspaceNameObj final : public WorkspaceNameObject<RemoteWorkspaceNameObj> {
 public:
  explicit RemoteWorkspaceNameObj(std::u16string path) : WorkspaceNameObject(std::move(path)) {}
  // IWorkspaceName (the path in WorkspaceNameObject)
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) override;
  HRESULT get_ConnectionProperties(IPropertySet** connectionProperties) override;
  HRESULT put_ConnectionProperties(IPropertySet* connectionProperties) override;
  HRESULT get_Type(halvexWorkspaceType* type) override;
  // IName
  HRESULT Open(IUnknown** unknown) override;

 private:
  ~RemoteWorkspaceNameObj() override = default;
};

// The name of a table or feature class, with its privileges as the server
// keeps them (GRANT and REVOKE).
class RemoteDatasetNameObj final : public DatasetNameObject<RemoteDatasetNameObj> {
 public:
  RemoteDatasetNameObj(ComPtr<RemoteWorkspaceObj> ws, DatasetEntry entry) : ws_(std::move(ws)), d_(std::move(entry)) {}
  HRESULT get_WorkspaceName(IWorkspaceName** workspaceName) override;
  HRESULT put_NameString(BSTR nameString) override;
  HRESULT Open(IUnknown** unknown) override;
  HRESULT get_SQLPrivileges(LONG* privileges) override;
  HRESULT Grant(BSTR grantee, LONG privileges, VARIANT_BOOL withGrant) override;
  HRESULT Revoke(BSTR grantee, LONG privileges) override;

  // owner.table
  std::u16string dataset_name() const { return com::to_u16(d_.owner + "." + d_.name); }
  halvexDatasetType dataset_type() const {
    return d_.feature_class ? halvexDatasetTypeFeatureClass : halvexDatasetTypeTable;
  }

 private:
  ~RemoteDatasetNameObj() override = default;
  ComPtr<RemoteWorkspaceObj> ws_;
  DatasetEntry d_;
};

class RemoteWorkspaceObj final
    : public WorkspaceObject<RemoteWorkspaceObj, IWorkspaceUpgradeMode, IWorkspaceUpgradeMode> {
 public:
  explicit RemoteWorkspaceObj(SessionPtr s) : s_(std::move(s)) {}
  Session& session() const { return *s_; }
  const SessionPtr& shared() const { return s_; }

  ONDREL_DECLARE_IWorkspace
  ONDREL_DECLARE_IWorkspace2
  // IFeatureWorkspace (opening in WorkspaceObject)
  HRESULT CreateTable(BSTR name, IFields* fields, IUID* clsid, IUID* extclsid, BSTR configKeyword,
                      ITable** table) override;
  HRESULT CreateFeatureClass(BSTR name, IFields* fields, IUID* clsid, IUID* extclsid, halvexFeatureType featureType,
                             BSTR shapeFieldName, BSTR configKeyword, IFeatureClass** featureClass) override;
  HRESULT CreateQueryDef(IQueryDef** queryDef) override;  // query_def.cpp
  ONDREL_DECLARE_IFeatureWorkspaceManage
  ONDREL_DECLARE_IWorkspaceEdit
  // IDataset (the rest in WorkspaceObject)
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_FullName(IName** fullName) override;
  HRESULT Delete() override;
  // ISQLSyntax (the rest in WorkspaceObject)
  HRESULT QualifyTableName(BSTR dbName, BSTR ownerName, BSTR tableName, BSTR* fullName) override;
  // IDatabaseConnectionInfo2 (the rest in WorkspaceObject)
  HRESULT get_ConnectedDatabase(BSTR* database) override;
  HRESULT get_ConnectedUser(BSTR* user) override;
  ONDREL_DECLARE_IWorkspaceUpgradeMode
  ONDREL_DECLARE_IWorkspaceDomains  // domain_store.cpp

  // For WorkspaceObject.
  static constexpr halvexConnectionDBMS kDBMS = halvexDBMSPostgreSQL;
  std::pair<const char16_t*, const char16_t*> like_wildcards() const { return {u"%", u"_"}; }
  DATE current_time() const;

  // For the other classes.
  ComPtr<RemoteTableObj> open_table(std::u16string_view name, bool feature_class_only);
  std::optional<DatasetEntry> find(std::u16string_view name);
  ComPtr<IDatasetName> name_of(const DatasetEntry& d);
  void delete_dataset(const DatasetEntry& d);

 private:
  ~RemoteWorkspaceObj() override = default;
  ComPtr<RemoteTableObj> create(std::u16string_view name, IFields* fields, bool feature_class,
                                std::u16string_view shape_field);
  SessionPtr s_;
};

// Domains stored in a remote workspace (domain_store.cpp).
std::optional<DomainData> load_domain(Connection& c, std::u16string_view name);
LONG store_domain(Connection& c, const DomainData& domain);
// The workspace's domain of the field's domain name, adding the field's
// domain object when the workspace has none of that name; gives the stored
// name. Runs inside the caller's unit.
std::u16string ensure_field_domain(Connection& c, const FieldDef& field);
// The stored domain (changes written through the session), or null.
ComPtr<IDomain> domain_object(const SessionPtr& s, std::u16string_view name);

// A search of one table, translated from a query filter.
struct RemoteQuery {
  std::vector<int> fields;  // fetched field indexes, the OID field first
  std::string condition;    // without WHERE, or empty
  std::vector<Param> parameters;
  std::string order_by;  // "ORDER BY ..." or empty
  // A spatial filter's output spatial reference: search cursors hand out
  // shapes projected into it.
  ComPtr<ISpatialReference> output_spatial_reference;
  std::string select_sql(const TableSchema& schema) const;
};

class RemoteRowObj;

class RemoteTableObj final : public TableObject<RemoteTableObj>, public IVersionRegistration, public ITableChanges {
 public:
  // Takes this object's shared schema lock (ORV_E_SCHEMA_LOCK_CONFLICT when
  // another connection holds the exclusive one).
  RemoteTableObj(ComPtr<RemoteWorkspaceObj> ws, DatasetEntry entry, SchemaPtr schema);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return TableObject::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return TableObject::AddRef(); }
  ULONG Release() override { return TableObject::Release(); }
  HRESULT query_extra(REFIID riid, void** ppv);

  // IVersionRegistration: the tables take every edit themselves, so none
  // is ever registered as versioned; its presence says the dataset takes
  // grants.
  HRESULT get_IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  HRESULT get_Version(IVersion** version) override;
  HRESULT get_HasUncompressedEdits(VARIANT_BOOL* hasEdits) override;
  HRESULT get_IsMovingEditsToBase(VARIANT_BOOL* moving) override;
  HRESULT UnRegisterAsVersioned(VARIANT_BOOL moveEditsToBase) override;

  // ITableChanges, on the tables of our catalog: marks are the oldest
  // transaction a snapshot saw open, rows are picked by the transaction
  // that wrote them (xmin; see table.cpp).
  HRESULT ChangeMark(BSTR* mark) override;
  HRESULT SearchChanged(IQueryFilter* filter, BSTR since, VARIANT_BOOL recycling, ICursor** cursor) override;

  // IClass (the readers in TableObject)
  HRESULT AddField(IField* field) override;
  HRESULT DeleteField(IField* field) override;
  // ITable
  HRESULT CreateRow(IRow** row) override;
  HRESULT GetRow(LONG OID, IRow** row) override;
  // ITableRowLock: SELECT ... FOR UPDATE inside the session's transaction;
  // the writers' lock is an advisory lock of that transaction.
  HRESULT GetRowForUpdate(LONG OID, IRow** row) override;
  HRESULT LockForWriters() override;
  HRESULT CreateRowBuffer(IRowBuffer** buffer) override;
  HRESULT DeleteSearchedRows(IQueryFilter* filter) override;
  HRESULT RowCount(IQueryFilter* filter, LONG* count) override;
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) override;
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) override;
  HRESULT Insert(VARIANT_BOOL useBuffering, ICursor** cursor) override;
  // IFeatureClass (the rest in FeatureClassMethods)
  HRESULT get_ShapeType(halvexGeometryType* type) override;
  HRESULT get_ShapeFieldName(BSTR* name) override;
  // IDataset (the rest in TableObject)
  HRESULT get_FullName(IName** fullName) override;
  // ISchemaLock
  HRESULT ChangeSchemaLock(halvexSchemaLockType lockType) override;
  // IDatasetEdit
  HRESULT IsEditable(VARIANT_BOOL* isEditable) override;
  // ITableIndexes (the methods in TableObject): an UPPER field as the
  // expression upper("NAME"); made and dropped by the table's owner only.
  IndexSpec index_of(std::u16string_view fields);
  bool has_index(const IndexSpec& spec);
  void create_index(const IndexSpec& spec);
  void drop_index(const IndexSpec& spec);
  // IFeatureClassLoad (table_schema.cpp, as the rest below)
  HRESULT put_LoadOnlyMode(VARIANT_BOOL loadOnly) override;
  // IClassSchemaEdit
  HRESULT AlterAliasName(BSTR alias) override;
  // IModelInfo
  HRESULT put_ModelName(BSTR name) override;
  // ISubtypes
  HRESULT put_SubtypeFieldName(BSTR name) override;
  HRESULT put_DefaultSubtypeCode(LONG code) override;
  HRESULT get_Subtypes(IEnumSubtype** subtypes) override;
  HRESULT get_SubtypeName(LONG code, BSTR* name) override;
  HRESULT AddSubtype(LONG code, BSTR name) override;
  HRESULT DeleteSubtype(LONG code) override;
  HRESULT get_Domain(LONG code, BSTR fieldName, IDomain** domain) override;
  HRESULT putref_Domain(LONG code, BSTR fieldName, IDomain* domain) override;

  // For rows and cursors.
  Session& session() const { return ws_->session(); }
  RemoteWorkspaceObj* workspace() const { return ws_.get(); }
  bool load_only() const { return load_only_; }
  const std::string& lock_name() const { return lock_name_; }  // owner.table
  // The table's description, read again after a schema change of this
  // session; rows and cursors keep the one they were made with.
  SchemaPtr schema();
  // As read last: the name, type and shape field of a table do not change,
  // and asking for them takes no round trip.
  SchemaPtr described() const { return schema_; }
  // Computed by the server (ORV_E_NOT_SUPPORTED for a table without shapes).
  std::optional<std::array<double, 4>> shape_envelope();
  bool deletable() const { return d_.described && d_.owner == session().user; }  // its owner's, if ours
  // This object's own shared lock does not stop the drop; another
  // connection's does.
  void drop() { ws_->delete_dataset(d_); }
  std::vector<LONG> object_ids(const TableSchema& s, IQueryFilter* filter, bool only_one);
  std::shared_ptr<SelectionSource> selection_source();
  ComPtr<IFields> fields_for(const SchemaPtr& schema);
  RemoteQuery build_query(const TableSchema& schema, IQueryFilter* filter) const;
  ComPtr<RemoteRowObj> make_row(const SchemaPtr& schema, LONG oid);
  // Reads the rows of a query: the statement's columns in q.fields order.
  Result run(const TableSchema& schema, const RemoteQuery& q);
  // Rows from a result into row objects (the OID first).
  static void fill_row(RemoteRowObj& row, const std::shared_ptr<const Result>& r, int index,
                       const std::shared_ptr<const std::vector<int>>& columns);
  // Field index -> result column of a query's fields.
  static std::shared_ptr<const std::vector<int>> columns_of(const TableSchema& schema, const std::vector<int>& fields);
  // Null when there is none; `lock` locks it until the session's
  // transaction ends (when one is open).
  ComPtr<RemoteRowObj> fetch_row(LONG oid, bool lock = false);
  // Writes: a new row's values (gives the new object ID), an existing row's
  // changed values, a deletion. Field indexes are those of `schema`.
  LONG insert_values(const TableSchema& schema, std::vector<int> fields, std::vector<Param> values);
  void update_values(const TableSchema& schema, LONG oid, const std::vector<int>& fields,
                     const std::vector<Param>& values);
  void delete_row(LONG oid);

 private:
  ~RemoteTableObj() override;
  ComPtr<ICursor> cursor(IQueryFilter* filter, bool recycling, int kind);
  // Runs a change of what the catalog says of the table as one unit: only
  // its owner makes one; a change of its columns (`columns`) also needs the
  // exclusive schema lock, taken for the call when this table does not hold
  // it. The description is read again afterwards.
  void change_catalog(bool columns, const std::function<void()>& body);
  // ORV_E_READ_ONLY for a table that other software wrote.
  void require_described() const;
  void set_dataset_column(const char* column, const Param& value);
  // The index of a field named so; ORV_E_FIELD_NOT_FOUND when there is none.
  int field_named(const TableSchema& s, std::u16string_view name) const;
  ComPtr<RemoteWorkspaceObj> ws_;
  DatasetEntry d_;
  SchemaPtr schema_;
  std::uint64_t generation_ = 0;  // the session's schema generation schema_ was read at
  ComPtr<IFields> fields_;
  std::string lock_name_;
  bool exclusive_ = false;
  bool load_only_ = false;
};

class RemoteRowObj final : public RowObject<RemoteRowObj> {
 public:
  // A row of `table` (oid >= 0) or a row buffer (oid -1), of the table as
  // `schema` describes it.
  RemoteRowObj(ComPtr<RemoteTableObj> table, SchemaPtr schema, LONG oid);

  HRESULT get_Value(LONG index, VARIANT* value) override;
  HRESULT put_Value(LONG index, VARIANT value) override;
  HRESULT get_Fields(IFields** fields) override;
  HRESULT Delete() override;
  HRESULT get_Shape(IGeometry** shape) override;
  HRESULT putref_Shape(IGeometry* shape) override;

  RemoteTableObj* table() const { return table_.get(); }
  const SchemaPtr& schema() const { return schema_; }
  LONG oid() const { return oid_; }
  void set_oid(LONG oid) { oid_ = oid; }
  // Fills field i as read from the table (also its original value).
  void load(std::size_t i, com::Variant v);
  // Replaces the fetched shape by a copy projected into `output`.
  void project_shape(ISpatialReference* output);
  // Makes the row row `index` of a search's result, whose columns hold the
  // fields `columns` names (field index -> column, -1 for none). Values are
  // decoded when asked for.
  void attach(std::shared_ptr<const Result> rows, int index, std::shared_ptr<const std::vector<int>> columns);
  void store();
  // The fields to write and their values: for an insert every field that
  // holds a value, for an update the changed ones.
  void values_to_write(bool insert, std::vector<int>& fields, std::vector<Param>& values);
  void stored();

 private:
  friend class RowObject<RemoteRowObj>;
  ~RemoteRowObj() override = default;
  void check_index(LONG index) const;
  bool value_changed(std::size_t i) const { return slots_ && slots_->changed[i]; }
  void original_value(std::size_t i, VARIANT* out) { original(i, out); }
  bool fetched(std::size_t i) const;
  int column(std::size_t i) const { return columns_ ? (*columns_)[i] : -1; }
  // The value as read (or loaded), decoded into *out.
  void original(std::size_t i, VARIANT* out);
  void ensure_slots();
  ComPtr<RemoteTableObj> table_;
  SchemaPtr schema_;
  LONG oid_;
  std::shared_ptr<const Result> rows_;
  int index_ = -1;
  std::shared_ptr<const std::vector<int>> columns_;
  // Made on the first change or load: values set through put_Value (or
  // decoded objects, kept so that the same object comes back), values
  // loaded or stored, and the change marks.
  struct Slots {
    std::vector<com::Variant> current, original;
    std::vector<char> has_current, has_original, changed;
  };
  std::unique_ptr<Slots> slots_;
};

class RemoteCursorObj final : public CursorObject<RemoteCursorObj> {
 public:
  enum Kind { searching, updating, inserting };
  RemoteCursorObj(ComPtr<RemoteTableObj> table, Kind kind, bool recycling);

  HRESULT NextRow(IRow** row) override;
  HRESULT UpdateRow(IRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) override;
  HRESULT Flush() override;

  void start(const RemoteQuery& q);

 private:
  friend class CursorObject<RemoteCursorObj>;
  ~RemoteCursorObj() override = default;
  const SchemaPtr& schema() const { return schema_; }
  const ComPtr<IFields>& field_list() const { return field_list_; }
  // next() and insert() refuse the cursors that read or insert none.
  ComPtr<IRow> next_feature() { return next(); }
  void insert_feature(IFeatureBuffer* buffer, VARIANT* oid) { insert(buffer, oid); }
  ComPtr<IRow> next();
  void insert(IUnknown* buffer, VARIANT* oid);
  ComPtr<RemoteTableObj> table_;
  SchemaPtr schema_;  // the table as it was when the cursor was made
  ComPtr<IFields> field_list_;
  Kind kind_;
  bool recycling_;
  std::vector<int> fields_;
  std::shared_ptr<const std::vector<int>> columns_;
  std::shared_ptr<const Result> rows_;
  int next_ = 0;
  ComPtr<RemoteRowObj> recycled_;
  LONG current_ = -1;
  ComPtr<ISpatialReference> output_;  // search cursors of a spatial filter with an output spatial reference
};

}  // namespace orvane::geodatabase::detail::pg
