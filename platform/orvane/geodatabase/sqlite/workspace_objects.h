// The COM classes of the SQLite (GeoPackage) backend: the workspace
// factory and workspace, its tables, rows, cursors and selections, and the
// translation of query filters into SQLite SQL. One header, so that classes
// that hand each other out can see each other; each class's code lives in
// the file named beside it.
#pragma once

#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "blob_streams.h"
#include "connection.h"
#include "cursor_object.h"
#include "objects.h"
#include "orvane/geodatabase/where.h"
#include "row_object.h"
#include "rowdata.h"
#include "table_object.h"
#include "workspace_object.h"

namespace orvane::geodatabase::detail {

using com::ComObject;
using com::ComPtr;
using com::SupportErrorInfo;

class WorkspaceObj;
class TableObj;

// The envelope of a shape, for the extent in gpkg_contents: false for an
// empty shape, no geometry or coordinates that are not finite.
struct Extent {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool shape_extent(const VARIANT& shape, Extent& out);

// ---------------------------------------------------------------- workspace_factory.cpp

class WorkspaceFactoryObj final
    : public ComObject<WorkspaceFactoryObj, IWorkspaceFactory, SupportErrorInfo<IWorkspaceFactory>> {
 public:
  explicit WorkspaceFactoryObj(LocalKind kind) : kind_(kind) {}
  HRESULT GetWorkspaceName(BSTR parentDirectory, BSTR fileName, IWorkspaceName** workspaceName) override;
  HRESULT Create(BSTR parentDirectory, BSTR name, IPropertySet* connectionProperties, OLE_HANDLE hWnd,
                 IWorkspaceName** workspaceName) override;
  HRESULT IsWorkspace(BSTR fileName, VARIANT_BOOL* isWorkspace) override;
  HRESULT Open(IPropertySet* connectionProperties, OLE_HANDLE hWnd, IWorkspace** workspace) override;
  HRESULT OpenFromFile(BSTR fileName, OLE_HANDLE hWnd, IWorkspace** workspace) override;
  HRESULT get_WorkspaceType(halvexWorkspaceType* type) override;

 private:
  ~WorkspaceFactoryObj() override = default;
  LocalKind kind_;
};

// The shared connection for a path (opened when needed).
std::shared_ptr<Connection> shared_connection(LocalKind kind, const std::u16string& path);

// ---------------------------------------------------------------- workspace.cpp

class WorkspaceObj final : public WorkspaceObject<WorkspaceObj, IGeodatabaseRelease> {
 public:
  explicit WorkspaceObj(std::shared_ptr<Connection> c) : c_(std::move(c)) {}
  Connection& connection() const { return *c_; }
  const std::shared_ptr<Connection>& shared() const { return c_; }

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
  ONDREL_DECLARE_IWorkspaceDomains
  ONDREL_DECLARE_IGeodatabaseRelease

  // For WorkspaceObject.
  static constexpr halvexConnectionDBMS kDBMS = halvexDBMSSQLite;
  // A personal geodatabase's SQL takes the wildcards of its origin.
  std::pair<const char16_t*, const char16_t*> like_wildcards() const {
    return c_->kind() == LocalKind::personal ? std::pair(u"*", u"?") : std::pair(u"%", u"_");
  }
  DATE current_time() const { return server_now(); }

  // For the other classes.
  ComPtr<TableObj> open_table(std::u16string_view name, bool feature_class_only);
  ComPtr<TableObj> create_table(std::u16string_view name, IFields* fields, bool feature_class,
                                std::u16string_view shape_field);
  void delete_dataset(std::u16string_view name);

 private:
  ~WorkspaceObj() override = default;
  std::shared_ptr<Connection> c_;
};

// Datasets are opened when Next reaches them.
class EnumDatasetObj final : public ComObject<EnumDatasetObj, IEnumDataset, SupportErrorInfo<IEnumDataset>> {
 public:
  struct Item {
    std::u16string name;
    bool feature_class;
  };
  EnumDatasetObj(ComPtr<WorkspaceObj> ws, std::vector<Item> items) : ws_(std::move(ws)), items_(std::move(items)) {}
  HRESULT Next(IDataset** dataset) override;
  HRESULT Reset() override;

 private:
  ~EnumDatasetObj() override = default;
  ComPtr<WorkspaceObj> ws_;
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

// Domains stored in a workspace (domain_store.cpp).
std::optional<DomainData> load_domain(Connection& c, std::u16string_view name);
std::vector<DomainData> load_domains(Connection& c);
// Stores a domain read through IDomain (any implementation); gives its ID.
LONG store_domain(Connection& c, IDomain* domain);
// The workspace's domain of the field's domain name, adding the field's
// domain object when the workspace has none of that name; gives the stored
// name.
std::u16string ensure_field_domain(Connection& c, const FieldDef& field);
ComPtr<IDomain> domain_object(const std::shared_ptr<Connection>& c, std::u16string_view name);
// The write-through of the stored domains of a connection.
std::shared_ptr<DomainStore> domain_store(const std::shared_ptr<Connection>& c);

// A search of one table, translated from a query filter.
struct Query {
  std::vector<int> fields;  // fetched field indexes, the OID field first
  std::string condition;    // without WHERE, or empty
  std::vector<gdb::where::Value> parameters;
  std::string order_by;     // "ORDER BY ..." or empty
  // Set by a spatial filter: search cursors project shapes into it
  // (spatial_filter.cpp).
  ComPtr<ISpatialReference> output_spatial_reference;
  // The whole SELECT of `fields`.
  std::string select_sql(const TableSchema& schema) const;
};
Query build_query(const Connection& c, const TableSchema& schema, IQueryFilter* filter);
// Binds the parameters of the query's condition from `first` on.
void bind_query(sqlite3* db, sqlite3_stmt* s, const Query& q, int first = 1);

// When `filter` is a spatial filter with a geometry: narrows q's condition
// to the rows whose shapes pass it, and takes its output spatial reference
// into q. Throws for a filter that cannot be used with the table.
void apply_spatial_filter(const Connection& c, const TableSchema& s, IQueryFilter* filter, Query& q);

// Replaces the fetched shape of a row by a copy projected into `output`.
void project_output(const TableSchema& s, RowData& data, ISpatialReference* output);

// ---------------------------------------------------------------- table.cpp

class TableObj final : public TableObject<TableObj> {
 public:
  // The caller has acquired the table's schema lock for this object.
  TableObj(ComPtr<WorkspaceObj> ws, SchemaPtr schema);

  HRESULT query_extra(REFIID riid, void** ppv);

  // IClass (the readers in TableObject)
  HRESULT AddField(IField* field) override;
  HRESULT DeleteField(IField* field) override;
  // ITable
  HRESULT CreateRow(IRow** row) override;
  HRESULT GetRow(LONG OID, IRow** row) override;
  // ITableRowLock: inside an edit session the database's write lock is taken
  // first, as a write takes it, and held until the session ends; outside
  // one, the row as GetRow reads it.
  HRESULT GetRowForUpdate(LONG OID, IRow** row) override;
  // ITableRowLock: the database's write lock, inside an edit session.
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
  // IFeatureClassLoad
  HRESULT put_LoadOnlyMode(VARIANT_BOOL loadOnly) override;
  // IClassSchemaEdit
  HRESULT AlterAliasName(BSTR alias) override;
  // ISubtypes
  HRESULT put_SubtypeFieldName(BSTR name) override;
  HRESULT put_DefaultSubtypeCode(LONG code) override;
  HRESULT get_Subtypes(IEnumSubtype** subtypes) override;
  HRESULT get_SubtypeName(LONG code, BSTR* name) override;
  HRESULT AddSubtype(LONG code, BSTR name) override;
  HRESULT DeleteSubtype(LONG code) override;
  HRESULT get_Domain(LONG code, BSTR fieldName, IDomain** domain) override;
  HRESULT putref_Domain(LONG code, BSTR fieldName, IDomain* domain) override;
  // IModelInfo
  HRESULT put_ModelName(BSTR name) override;
  // IDatasetEdit
  HRESULT IsEditable(VARIANT_BOOL* isEditable) override;
  // ITableIndexes (the methods in TableObject): a name-folded field under
  // COLLATE NOCASE, which the where clauses' UPPER comparisons use where
  // it cannot lose a row (where_sqlite.h).
  IndexSpec index_of(std::u16string_view fields);
  bool has_index(const IndexSpec& spec);
  void create_index(const IndexSpec& spec);
  void drop_index(const IndexSpec& spec);

  // For rows and cursors.
  SchemaPtr schema();  // current, reloaded after schema changes
  // What a new row buffer is made from: the schema this object last read,
  // without a look at the database, while this connection has changed no
  // schema since. No other connection can change the table's fields in
  // the meantime: that needs the exclusive schema lock, and this object
  // holds the shared one; and an insert takes a buffer's values by field
  // name should the table have changed by the time it is written.
  SchemaPtr buffer_schema();
  SchemaPtr described() { return schema(); }
  std::optional<std::array<double, 4>> shape_envelope();  // as gpkg_contents keeps it
  bool deletable() const { return !connection().read_only(); }
  void drop() { ws_->delete_dataset(name_); }
  std::vector<LONG> object_ids(const TableSchema& s, IQueryFilter* filter, bool only_one);
  std::shared_ptr<SelectionSource> selection_source();
  Connection& connection() const { return ws_->connection(); }
  WorkspaceObj* workspace() const { return ws_.get(); }
  ComPtr<IFields> fields_for(const SchemaPtr& schema);
  bool load_only() const { return load_only_; }
  // Grows the extent in gpkg_contents by a geometry (feature classes).
  void note_shape(const VARIANT& shape);
  void note_extent(const Extent& extent);
  ComPtr<IRow> make_row(const SchemaPtr& schema, LONG oid, RowData data);
  ComPtr<IRow> fetch_row(LONG oid);  // null when there is none
  void delete_rows(const Query& q);

 private:
  ~TableObj() override;
  ComPtr<WorkspaceObj> ws_;
  SchemaPtr schema_;
  std::uint64_t schema_generation_ = 0;  // the connection's generation when schema_ was read
  ComPtr<IFields> fields_;  // of schema_
  std::u16string name_;
  bool load_only_ = false;
};

ComPtr<TableObj> open_table_object(const ComPtr<WorkspaceObj>& ws, const SchemaPtr& schema);

// ---------------------------------------------------------------- rows.cpp

// The object ID of a row whose OID column reads `id` (-1 past the largest).
inline LONG oid_of_row_id(std::int64_t id) {
  return id > std::numeric_limits<LONG>::max() ? -1 : static_cast<LONG>(id);
}

class RowObj final : public RowObject<RowObj> {
 public:
  // A row of `table` (oid >= 0), or a row buffer (oid -1).
  RowObj(ComPtr<TableObj> table, SchemaPtr schema, ComPtr<IFields> fields, LONG oid, RowData data);
  // A row made with room for a block of `room` bytes after it, in the same
  // allocation, where its data keeps a copy that fits (a search's kept
  // rows: one allocation each instead of two). Null when memory runs out.
  static ComPtr<RowObj> make_with_room(std::size_t room, ComPtr<TableObj> table, SchemaPtr schema,
                                       ComPtr<IFields> fields);
  // (Rows are made by new or by make_with_room: freed as both allocate. The
  // class's own new pairs with its own delete where the compiler checks.)
  static void* operator new(std::size_t n) { return ::operator new(n); }
  static void* operator new(std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
  static void operator delete(void* p) noexcept { ::operator delete(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

  // IRowBuffer
  HRESULT get_Value(LONG index, VARIANT* value) override;
  HRESULT put_Value(LONG index, VARIANT value) override;
  HRESULT get_Fields(IFields** fields) override;
  // IRow (the rest in RowObject)
  HRESULT Delete() override;
  // IFeature, IFeatureBuffer
  HRESULT get_Shape(IGeometry** shape) override;
  HRESULT putref_Shape(IGeometry* shape) override;

  // For cursors.
  TableObj* table() const { return table_.get(); }
  const SchemaPtr& schema() const { return schema_; }
  LONG oid() const { return oid_of_search_ ? oid_of_row_id(data_.row_id()) : oid_; }
  RowData& data() { return data_; }
  // A search's next row, its values in data(): its object ID, or (of a
  // table with an OID field) the one its data reads, when asked.
  void reset(LONG oid) {
    oid_ = oid;
    oid_of_search_ = false;
  }
  void reset_to_row_id() { oid_of_search_ = true; }
  void store();                        // IRow::Store without the guard
  // The value of field i for an insert (current, else original).
  void value(int i, VARIANT* out);
  // A copy of the shape made straight from the stored bytes, for
  // get_ShapeCopy: false (nothing made) when the row holds a shape object
  // already (read before, or set), which is then the one to copy.
  bool copy_stored_shape(IGeometry** out);

 private:
  friend class RowObject<RowObj>;
  ~RowObj() override = default;
  void check_index(LONG index) const;
  bool value_changed(std::size_t i) const { return data_.changed(i); }
  void original_value(std::size_t i, VARIANT* out) { data_.original(schema_->fields[i], i, out); }
  ComPtr<TableObj> table_;
  SchemaPtr schema_;
  ComPtr<IFields> fields_;
  LONG oid_;
  bool oid_of_search_ = false;  // the object ID is data_.row_id()
  RowData data_;
};

// Finds our RowObj behind a row or buffer interface (null for others).
RowObj* row_object(IUnknown* p);

// ---------------------------------------------------------------- cursors.cpp

// Insert cursors: one row in its stored form (see cursors.cpp).
struct PendingRow {
  std::int64_t oid = 0;
  std::size_t first = 0;            // its values in the cursor's values_: every field but the OID, in order, from here
  bool has_extent = false;          // the shape's envelope at InsertRow, for the table's extent
  Extent extent;
  std::vector<PendingSource> sources;  // values written from their sources after the row
};

// The memory a buffered insert cursor had for its rows, given back to its
// connection as it goes and taken by the connection's next one, so that
// the next one's rows go into memory that the process has already (see
// Connection::spare_insert_memory). No row is in it: the rows are empty,
// and the values' slots and the bytes are room that the next cursor
// writes before it reads.
struct InsertCursorMemory {
  std::vector<PendingRow> rows;  // empty, with room
  std::unique_ptr<StoredValue[]> values;
  std::size_t values_size = 0;
  std::unique_ptr<char[]> bytes;
  std::size_t bytes_size = 0;
};

class CursorObj final : public CursorObject<CursorObj> {
 public:
  enum class Kind { search, update, insert };
  // `recycling`: for an insert cursor, whether it buffers.
  CursorObj(ComPtr<TableObj> table, SchemaPtr schema, Kind kind, bool recycling);

  HRESULT NextRow(IRow** row) override;
  HRESULT UpdateRow(IRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) override;
  HRESULT Flush() override;

  // Starts the search (search and update cursors).
  void start(const Query& q);
  // Starts a search of the given object IDs only (selection sets).
  void start_ids(const Query& q, const std::vector<LONG>& ids);

 private:
  friend class CursorObject<CursorObj>;
  ~CursorObj() override;
  const SchemaPtr& schema() const { return schema_; }
  const ComPtr<IFields>& field_list() const { return fields_; }
  ComPtr<IRow> next_feature();
  void insert_feature(IFeatureBuffer* buffer, VARIANT* oid);
  ComPtr<IRow> next();
  // Whether the next row is read in place by the row handed out last: it
  // becomes the next one when nobody but this cursor holds it any more
  // (the usual loop releases each row before it asks for the next), so no
  // new object and no references to take again. Nobody can take a
  // reference to an object without holding one, so a count of one cannot
  // grow behind this cursor's back. It must still read the statement's
  // row, untouched (a change or a decoded object would have detached it).
  bool reads_in_place() const noexcept {
    return kind_ == Kind::search && !recycling_ && !finished_ && statement_ && last_ &&
           live_.attached == &last_->data() && last_->ref_count() == 1 && !query_.output_spatial_reference;
  }
  // The end (rc SQLITE_DONE) or failure (thrown) of a step read in place:
  // the row handed out last lets go.
  void end_in_place(int rc);
  // The end of the search at a step that gave `rc` other than SQLITE_ROW:
  // SQLITE_DONE ends it; a failure is thrown, and kept, so that the search
  // stays failed (the statement was reset: stepping it again would start
  // over with rows the client has read).
  void end_search(int rc);
  static constexpr std::size_t kBufferedRows = 10000;
  void insert(IUnknown* buffer, VARIANT* oid);
  void gather(IUnknown* buffer, PendingRow& row);
  void gather_values(RowObj* ours, IRowBuffer* theirs, IFields* their_fields, PendingRow& row);
  void gather_value(RowObj* ours, IRowBuffer* theirs, IFields* their_fields, PendingRow& row, std::size_t field,
                    std::size_t column);
  // Writes `count` rows, 1 or rows_per_insert_ (none with sources then),
  // in one INSERT.
  void write(const PendingRow* rows, std::size_t count, bool with_oid);
  // The rows buffered, from the first, written without their IDs (false
  // at the first that got another ID than the one handed out) or under
  // them.
  bool write_pending(bool with_oid);
  std::int64_t next_free_oid();
  void flush();
  // Before a flush of many bytes inside a transaction: room in the page
  // cache for the rows' pages beside those the transaction left dirty
  // (Connection::session_cache_room), or where there is not that much, the
  // dirty pages go to the log first. A savepoint copies into its journal
  // every page that existed when it began and that is written after, and
  // the page cache writes out its oldest dirty pages as it fills; a flush
  // whose rows fill the cache would otherwise copy nearly every page the
  // transaction wrote before it into that journal. (Room costs less than
  // the pages written out: those that the next rows change again, such as
  // the table's last leaf, then go into the log twice, and SQLite reads
  // the log back from the first of them at the commit to sum it anew.)
  void write_out_cache_before_large_write(Connection& c);
  static constexpr std::uint64_t kCacheOutBytes = std::uint64_t{1} << 20;
  bool flushing_ = false;  // rows are written inside the flush's own write
  void discard_pending();
  ComPtr<TableObj> table_;
  SchemaPtr schema_;
  ComPtr<IFields> fields_;
  Kind kind_;
  bool recycling_;
  Query query_;
  Statement statement_;
  LiveRow live_;  // the statement's current row, read in place by the newest row
  bool copy_rows_ = false;  // the client keeps rows: each is copied when read
  bool finished_ = false;
  std::optional<com::ComError> failed_;  // why the search ended, when it failed
  ComPtr<RowObj> recycled_;
  ComPtr<RowObj> last_;  // the row handed out last (not recycling): reused once only this cursor holds it
  LONG current_ = -1;
  // Insert cursors: the row being written (unbuffered), the buffered rows,
  // and the last buffer seen (usually the same one each time).
  bool buffered_;
  Statement oid_statement_;  // the INSERT that names the OID (buffered rows)
  // Buffered rows are written rows_per_insert_ at a time (when more than
  // one fits the statement's parameters), by these two INSERTs of that
  // many rows: each statement costs SQLite a good deal beyond its rows
  // (with AUTOINCREMENT a look at the table's sequence and a write of it).
  static constexpr std::size_t kRowsPerInsert = 16;
  std::size_t rows_per_insert_ = 0;  // 0: not worked out yet
  Statement many_statement_, many_oid_statement_;
  PendingRow current_row_;
  std::vector<PendingRow> pending_;  // the first pending_count_ are buffered rows
  // The values of the rows gathered (the buffered ones, or the one being
  // written), row after row, and the bytes of their texts and blobs: kept
  // from one flush to the next, so that rows are gathered into memory they
  // already have.
  // The first values_used_ of values_ (values_size_ of them, not cleared)
  // are the rows'.
  std::unique_ptr<StoredValue[]> values_;
  std::size_t values_size_ = 0, values_used_ = 0;
  void grow_values(std::size_t at_least);
  // The first bytes_used_ of bytes_ (bytes_size_ of them, not cleared)
  // are the rows'. A value of a buffer of this table is written into room
  // made for it there (room_for); the general way encodes a value into
  // scratch_, whose bytes then move in.
  std::unique_ptr<char[]> bytes_;
  std::size_t bytes_size_ = 0, bytes_used_ = 0;
  std::string scratch_;
  char* room_for(std::size_t n) {
    if (bytes_size_ - bytes_used_ < n) grow_bytes(bytes_used_ + n);
    return bytes_.get() + bytes_used_;
  }
  void grow_bytes(std::size_t at_least);
  // A buffered cursor's memory from its connection, and back to it.
  void take_spare_memory() noexcept;
  void give_back_memory() noexcept;
  static constexpr std::size_t kLongValue = 4096;  // room asked for beyond this: the general way
  // The most bytes a buffer's first row has room made for, and the most of
  // the bytes and of the values that its connection keeps for the next.
  static constexpr std::size_t kBytesReserved = std::size_t{16} << 20;
  std::size_t pending_count_ = 0;
  std::int64_t next_oid_ = 0;
  std::uint64_t pending_epoch_ = 0;
  ComPtr<IUnknown> last_buffer_;
  RowObj* last_row_ = nullptr;
  std::unique_ptr<StoredDateWriter> dates_;  // made with the first row
};

}  // namespace orvane::geodatabase::detail
