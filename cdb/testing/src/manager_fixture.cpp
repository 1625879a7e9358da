// The manager test fixture, the sample classes and the test decorators
// (see manager_fixture.h).
#include "drav/cdb/testing/manager_fixture.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <thread>

#include <orvane/geodatabase/forwarding.h>
#include <orvane/geometry/factory.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/core/CDRAVUtils.h"
#include "drav/testing/required_tool.h"

namespace drav::cdb::testing {

using orvane::com::ComObject;
using orvane::com::make_object;
namespace gdb = orvane::geodatabase;

// ---------------------------------------------------------------- sample item manager

HRESULT CSampleItemManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL");
  // The core gets its table name here, from the name this object was made with, before the shared
  // initialization runs. One class can thus serve both the plain table and the feature class.
  core_.table_name_ = Bstr(table_);
  return InitializeBase(environment, nullptr);
}

// The lookup every manager makes: cache first, then (unless the cache is
// complete) the table.
HRESULT CSampleItemManager::GetItem(IUID* id, ICDBNamedObject** item) {
  if (!item) return fail(E_POINTER, "Output ICDBNamedObject is NULL");
  *item = nullptr;
  // Only failures stop the lookup here. A success code other than S_OK, such as S_FALSE, lets it
  // go on to the cache.
  if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  if (hr != S_OK) return hr;
  // QueryInterface adds the caller's reference; the one held by `cached` goes away on return.
  if (cached) return cached->QueryInterface(ICDBNamedObject::iid, reinterpret_cast<void**>(item));
  // With a complete cache a miss is already the answer: S_FALSE and a null item, without reading
  // the table.
  if (core_.complete_cache()) return S_FALSE;
  ComPtr<IRowBuffer> row;
  hr = GetRowByID(id, row.put());
  // Whatever is not S_OK goes out unchanged while `*item` is still null. A caller therefore has to
  // compare with S_OK, as SUCCEEDED would also let S_FALSE through.
  if (hr != S_OK) return hr;
  ComPtr<CSampleItem> loaded = make_object<CSampleItem>();
  if (!loaded) return E_OUTOFMEMORY;
  // The local pointer owns the new item until the QueryInterface below adds the caller's
  // reference, so a failed InitFromRow hands out nothing and drops that ownership.
  if (HRESULT h = loaded->InitFromRow(this, core_.environment(), row.get()); FAILED(h)) return h;
  return loaded->QueryInterface(ICDBNamedObject::iid, reinterpret_cast<void**>(item));
}

// Makes an item on a fresh row buffer, not on a row from CreateRow, and gives it this manager and
// the environment as its context.
HRESULT CSampleItemManager::CreateItem(BSTR name, BSTR description, ICDBNamedObject** item) {
  if (!item) return fail(E_POINTER, "Output ICDBNamedObject is NULL");
  *item = nullptr;
  if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
  // OpenTable may return a success code and still leave no table, so the pointer is tested on its
  // own before it is used.
  if (!core_.table()) return E_POINTER;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  ComPtr<CSampleItem> created = make_object<CSampleItem>();
  if (!created) return E_OUTOFMEMORY;
  if (HRESULT hr = created->InitNewNamed(name, description, this, core_.environment(), row.get()); FAILED(hr))
    return hr;
  return created->QueryInterface(ICDBNamedObject::iid, reinterpret_cast<void**>(item));
}

HRESULT CSampleItemManager::LoadAll() {
  if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
  return LoadCompleteTable<CSampleItem>(this, u"", u"*");
}

HRESULT CSampleItemManager::LoadAllUnmade() {
  if (HRESULT hr = OpenTable(); FAILED(hr)) return hr;
  return LoadRowsUnmade<CSampleItem>(u"", u"*");
}

// Listing: what a manager needs is cached, then GetAllCached collects it.
// The layer has no typed collection of named objects; any of its
// collections holds them, since GetAllCached adds through the untyped
// ICDBObjectCollectionAdmin (a domain manager uses its own typed one).
HRESULT CSampleItemManager::GetAll(std::vector<ComPtr<ICDBNamedObject>>& items) {
  // Emptied before anything can fail, so that after an error the caller does not see the items of
  // an earlier call.
  items.clear();
  ComPtr<CCDBRelationshipCollection> collection = make_object<CCDBRelationshipCollection>();
  // GetAllCached takes the address of a collection pointer. It is given the existing collection
  // through a plain pointer without a reference of its own; `collection` stays the owner and is
  // read again below.
  ICDBObjectCollection* as_collection = static_cast<ICDBRelationshipCollection*>(collection.get());
  if (HRESULT hr = GetAllCached(&as_collection); FAILED(hr)) return hr;
  // The ComPtr conversion queries for the interface. An object without ICDBNamedObject would thus
  // become a null entry in the list and not be skipped.
  for (const ComPtr<ICDBObject>& o : collection->items()) items.emplace_back(ComPtr<ICDBNamedObject>(o));
  return S_OK;
}

// ---------------------------------------------------------------- sample link manager

HRESULT CSampleLinkManager::InitializeWithManagers(ICDBManager* origin, ICDBManager* destination,
                                                   IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Output IProductEnvironment is NULL");
  return InitializeRelManager(origin, destination, this, environment, nullptr);
}

HRESULT CSampleLinkManager::Create(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** link) {
  if (!link) return fail(E_POINTER, "Output ICDBRelationship is NULL");
  *link = nullptr;
  ComPtr<CCDBRelationship> created;
  if (HRESULT hr = CreateRelationship(origin, destination, created); FAILED(hr)) return hr;
  return created->QueryInterface(ICDBRelationship::iid, reinterpret_cast<void**>(link));
}

// Shared tail of ByOrigin, ByDestination and All: it turns the key object into its key text and
// gathers the links of the chosen index. It loads nothing itself, so its callers run
// LoadRelationships first.
HRESULT CSampleLinkManager::collect(const Index& index, ICDBObject* key_object, ICDBRelationshipCollection** links) {
  if (!links) return fail(E_POINTER, "Output ICDBRelationshipCollection is NULL");
  *links = nullptr;
  // The collection stays local until it is filled. If a later step fails, it is released here and
  // `*links` remains null.
  ComPtr<CCDBRelationshipCollection> collection = make_object<CCDBRelationshipCollection>();
  std::u16string key;
  // No key object means no key: CollectLinks then gets a null key pointer, which is how All asks
  // for every link. An object whose key cannot be read is an error and does not fall back to that
  // case.
  if (key_object)
    if (HRESULT hr = object_key(key_object, key); FAILED(hr)) return hr;
  if (HRESULT hr = CollectLinks(index, key_object ? &key : nullptr, collection.get()); FAILED(hr)) return hr;
  *links = collection.detach();
  return S_OK;
}

HRESULT CSampleLinkManager::ByOrigin(ICDBObject* origin, ICDBRelationshipCollection** links) {
  if (!origin) return fail(E_POINTER, "Input ICDBObject is NULL");
  // Loading comes before collecting, since collect looks only at the index it is handed.
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  return collect(by_origin_, origin, links);
}
HRESULT CSampleLinkManager::ByDestination(ICDBObject* destination, ICDBRelationshipCollection** links) {
  if (!destination) return fail(E_POINTER, "Input ICDBObject is NULL");
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  return collect(by_destination_, destination, links);
}
HRESULT CSampleLinkManager::All(ICDBRelationshipCollection** links) {
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  // Without a key object the choice of index does not narrow the result; the origin index is the
  // one walked.
  return collect(by_origin_, nullptr, links);
}
HRESULT CSampleLinkManager::Between(ICDBObject* origin, ICDBObject* destination, ICDBRelationship** link) {
  if (!link) return fail(E_POINTER, "Output ICDBRelationship is NULL");
  *link = nullptr;
  if (HRESULT hr = LoadRelationships(); FAILED(hr)) return hr;
  HRESULT hr = GetRelationshipByOriginAndDestination(origin, destination, link);
  // Success codes are folded into S_OK, so S_FALSE does not reach the caller. Whether a link
  // exists is told by `*link` being null or not.
  return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------- environment

ComPtr<TestEnvironment> make_environment(IWorkspace* workspace) {
  // The result is checked with EXPECT, as GoogleTest's ASSERT macros cannot be used in a function
  // that returns a value. After a failure the environment is still returned and the test goes on.
  ComPtr<TestEnvironment> env = make_object<TestEnvironment>();
  EXPECT_HR_OK(env->Initialize(nullptr, workspace));
  return env;
}

// The string argument is ignored. The workspace is stored before the registry is initialized,
// because the registry is handed this environment and can ask it for tables from then on.
HRESULT TestEnvironment::Initialize(BSTR, IWorkspace* workspace) {
  if (!workspace) return E_POINTER;
  workspace_ = workspace;
  registry_ = make_object<CCDBToolVersionManager>();
  if (!registry_) return E_OUTOFMEMORY;
  return registry_->Initialize(this);
}

// Hands out the registry with a reference for the caller. After Shutdown this is S_OK with a null
// pointer, so callers need to look at the pointer too.
HRESULT TestEnvironment::get_ToolVersionManager(ICDBToolVersionManager** out) {
  if (!out) return E_POINTER;
  *out = registry_.get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT TestEnvironment::TableExists(BSTR name, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  ComPtr<IWorkspace2> names(workspace_);
  if (!names) return E_NOINTERFACE;
  // Asks for a dataset of any type, so a feature class counts as existing. OpenTable relies on
  // this to reach its feature class branch.
  return names->get_NameExists(halvexDatasetTypeAny, name, exists);
}

HRESULT TestEnvironment::OpenTable(BSTR name, ITable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  // As a product environment does, a table that is not there is S_FALSE and
  // none, for the manager to say so.
  VARIANT_BOOL exists = VARIANT_TRUE;
  if (HRESULT hr = TableExists(name, &exists); FAILED(hr)) return hr;
  if (exists == VARIANT_FALSE) return S_FALSE;
  ComPtr<ITable> opened;
  // As a product environment does, a feature class of that name is opened
  // as a table too (a remote workspace tells tables and feature classes
  // apart by their names).
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace_.get(), name, opened.put()); FAILED(hr)) {
    ComPtr<IFeatureClass> features;
    // If neither way of opening works, the error reported is the one from the table attempt; the
    // feature class error is dropped.
    if (FAILED(CDRAVUtils::Workspace_OpenFeatureClass(workspace_.get(), name, features.put())) || !features) return hr;
    opened = ComPtr<ITable>(features);
  }
  // The hook sees each table just before it is handed out and may replace it, for example with the
  // wrapper from table_without_insert_ids.
  if (table_hook) opened = table_hook(opened);
  *table = opened.detach();
  return S_OK;
}

HRESULT TestEnvironment::FindComponentByName(BSTR name, IComponent** component) {
  if (!component) return E_POINTER;
  *component = nullptr;
  const std::u16string wanted(orvane::com::bstr_view(name));
  // Counted before the search, so lookups of components that are not there count as well. The
  // first lookup of a name creates its counter at zero and makes it 1.
  ++lookups_[wanted];
  auto it = components_.find(wanted);
  if (it != components_.end()) return it->second.copy_to(component);
  // An unknown component is not an error: the answer is S_OK with a null pointer.
  return S_OK;
}

// The registry holds a back pointer to its environment: release it first.
HRESULT TestEnvironment::Shutdown() {
  // Components go first, while the registry still exists. The workspace and the lookup counts are
  // kept, so a test can still read the counts after a shutdown.
  components_.clear();
  registry_ = nullptr;
  return S_OK;
}

// ---------------------------------------------------------------- versioned workspace

namespace {

// Wraps a real workspace so that it also offers IVersion and IVersionEdit. Data calls go to the
// inner workspace; reconciling touches no data, but is recorded in a log the test shares and
// answered with the result set there.
class VersionedWorkspace final
    : public ComObject<VersionedWorkspace, IWorkspace, IFeatureWorkspace, IWorkspaceEdit, IDataset, IWorkspace2,
                       IVersion, IVersionEdit> {
 public:
  VersionedWorkspace(ComPtr<IWorkspace> inner, std::shared_ptr<VersionLog> log)
      : ws_(std::move(inner)), fw_(ws_), edit_(ws_), ds_(ws_), ws2_(ws_), log_(std::move(log)) {}
  // An interface missing from the list above is answered by the inner workspace. A pointer
  // obtained this way belongs to the inner object, and querying it further does not lead back to
  // this wrapper.
  HRESULT query_extra(REFIID riid, void** ppv) { return ws_->QueryInterface(riid, ppv); }

  ORV_FORWARD_WORKSPACE(ws_)
  ORV_FORWARD_FEATURE_WORKSPACE(fw_)
  ORV_FORWARD_WORKSPACE_EDIT(edit_)
  ORV_FORWARD_DATASET_BUT_WORKSPACE(ds_)
  HRESULT get_Workspace(IWorkspace** w) override {
    // Not forwarded like the rest of IDataset: the inner workspace would name itself, and code
    // that goes from dataset to workspace would lose the version interfaces.
    if (!w) return E_POINTER;
    *w = this;
    // The pointer handed out is a plain `this`, so the caller's reference has to be added by hand.
    AddRef();
    return S_OK;
  }
  // IWorkspace2
  HRESULT get_NameExists(halvexDatasetType t, BSTR n, VARIANT_BOOL* e) override {
    return ws2_->get_NameExists(t, n, e);
  }
  // IVersion
  HRESULT get_VersionName(BSTR* name) override {
    // The name is allocated anew on each call, and the caller frees it.
    if (!name) return E_POINTER;
    *name = SysAllocString(u"SDE.DEFAULT");
    return S_OK;
  }
  HRESULT RefreshVersion() override { return S_OK; }
  // IVersionEdit
  HRESULT Reconcile(BSTR target, VARIANT_BOOL* conflicts) override {
    // Counted before the result is known, so attempts that are set up to fail are counted too.
    ++log_->reconciles;
    log_->last_version = std::u16string(orvane::com::bstr_view(target));
    // Reports no conflicts whatever result the log holds; a test steers the outcome through
    // `reconcile_result` alone, which is read at each call.
    if (conflicts) *conflicts = VARIANT_FALSE;
    return log_->reconcile_result;
  }

 private:
  ~VersionedWorkspace() override = default;
  // Has to remain the first member. Members are initialized in the order of their declaration, and
  // the four pointers below are queried from this one.
  ComPtr<IWorkspace> ws_;
  ComPtr<IFeatureWorkspace> fw_;
  ComPtr<IWorkspaceEdit> edit_;
  ComPtr<IDataset> ds_;
  ComPtr<IWorkspace2> ws2_;
  // Shared with the test, which can read the counts or change the result while the workspace is in
  // use, and after it is gone.
  std::shared_ptr<VersionLog> log_;
};

// Insert cursors that lose the object ID of every row they insert.
class IdlessCursor final : public ComObject<IdlessCursor, ICursor> {
 public:
  explicit IdlessCursor(ComPtr<ICursor> inner) : c_(std::move(inner)) {}
  HRESULT query_extra(REFIID riid, void** ppv) { return c_->QueryInterface(riid, ppv); }
  HRESULT get_Fields(IFields** f) override { return c_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return c_->FindField(n, i); }
  HRESULT NextRow(IRow** r) override { return c_->NextRow(r); }
  HRESULT UpdateRow(IRow* r) override { return c_->UpdateRow(r); }
  HRESULT DeleteRow() override { return c_->DeleteRow(); }
  // The row is really inserted and the inner cursor's result is kept; only the ID is wiped. If the
  // row is stored as 7, the caller gets S_OK and an empty VARIANT. A null `oid` is passed on and
  // left alone.
  HRESULT InsertRow(IRowBuffer* b, VARIANT* oid) override {
    HRESULT hr = c_->InsertRow(b, oid);
    if (oid) VariantClear(oid);
    return hr;
  }
  HRESULT Flush() override { return c_->Flush(); }

 private:
  ~IdlessCursor() override = default;
  ComPtr<ICursor> c_;
};

// A table that differs from the one it wraps in Insert alone, whose cursors become IdlessCursor
// objects. Rows made with CreateRow or found by a search keep their IDs.
class IdlessTable final : public ComObject<IdlessTable, ITable> {
 public:
  explicit IdlessTable(ComPtr<ITable> inner) : t_(std::move(inner)) {}
  // Other interfaces come from the real table, so a caller that goes on through one of them, such
  // as IFeatureClass, gets insert cursors that do report IDs.
  HRESULT query_extra(REFIID riid, void** ppv) { return t_->QueryInterface(riid, ppv); }
  HRESULT get_Fields(IFields** f) override { return t_->get_Fields(f); }
  HRESULT FindField(BSTR n, LONG* i) override { return t_->FindField(n, i); }
  HRESULT get_HasOID(VARIANT_BOOL* b) override { return t_->get_HasOID(b); }
  HRESULT get_OIDFieldName(BSTR* n) override { return t_->get_OIDFieldName(n); }
  HRESULT AddField(IField* f) override { return t_->AddField(f); }
  HRESULT DeleteField(IField* f) override { return t_->DeleteField(f); }
  HRESULT CreateRow(IRow** r) override { return t_->CreateRow(r); }
  HRESULT GetRow(LONG id, IRow** r) override { return t_->GetRow(id, r); }
  HRESULT CreateRowBuffer(IRowBuffer** b) override { return t_->CreateRowBuffer(b); }
  HRESULT DeleteSearchedRows(IQueryFilter* f) override { return t_->DeleteSearchedRows(f); }
  HRESULT RowCount(IQueryFilter* f, LONG* c) override { return t_->RowCount(f, c); }
  HRESULT Search(IQueryFilter* f, VARIANT_BOOL r, ICursor** c) override { return t_->Search(f, r, c); }
  HRESULT Update(IQueryFilter* f, VARIANT_BOOL r, ICursor** c) override { return t_->Update(f, r, c); }
  HRESULT Insert(VARIANT_BOOL b, ICursor** c) override {
    ComPtr<ICursor> real;
    if (HRESULT hr = t_->Insert(b, real.put()); FAILED(hr)) return hr;
    // The wrapper holds its own reference to the real cursor, so `real` may go out of scope;
    // detach passes the wrapper's reference to the caller.
    ComPtr<IdlessCursor> wrapped = make_object<IdlessCursor>(real);
    *c = wrapped.detach();
    return S_OK;
  }
  HRESULT Select(IQueryFilter* f, halvexSelectionType t, halvexSelectionOption o, IWorkspace* w,
                 ISelectionSet** s) override {
    return t_->Select(f, t, o, w, s);
  }

 private:
  ~IdlessTable() override = default;
  ComPtr<ITable> t_;
};

// Makes one column description. A length of 0 means "not given" and leaves the field's own default
// in place.
ComPtr<IField> field(const char16_t* name, halvexFieldType type, LONG length = 0) {
  ComPtr<IFieldEdit> f;
  gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
  f->put_Name(Bstr(name));
  f->put_Type(type);
  if (length) f->put_Length(length);
  // Each column made here accepts nulls, so a test can insert rows that fill only some of the
  // columns.
  f->put_IsNullable(VARIANT_TRUE);
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

// Makes the point geometry column that a feature class needs. The geometry definition is completed
// before the field receives it.
ComPtr<IField> shape_field() {
  ComPtr<IGeometryDefEdit> def;
  gdb::create_geodatabase_object(CLSID_GeometryDef, IGeometryDefEdit::iid, def.put_void());
  def->put_GeometryType(halvexGeometryPoint);
  ComPtr<ISpatialReference> sr;
  orvane::geometry::create_spatial_reference(4326, sr.put());
  def->putref_SpatialReference(sr.get());
  ComPtr<IFieldEdit> f;
  gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
  f->put_Name(Bstr(u"SHAPE"));
  f->put_Type(halvexFieldTypeGeometry);
  f->putref_GeometryDef(def.get());
  return ComPtr<IField>(static_cast<IField*>(f.get()));
}

// Builds the field collection in the order of the list, which is the order in which the columns
// are handed to the table's creation.
ComPtr<IFields> fields_of(std::vector<ComPtr<IField>> list) {
  ComPtr<IFieldsEdit> fields;
  gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  for (auto& f : list) fields->AddField(f.get());
  return ComPtr<IFields>(static_cast<IFields*>(fields.get()));
}

// The columns every table of the layer starts with.
std::vector<ComPtr<IField>> stored_columns() {
  // 38 characters are what a GUID takes as text in braces: 32 hex digits, 4 hyphens and 2 braces.
  return {field(u"GFID", halvexFieldTypeString, 38), field(u"CREATOR", halvexFieldTypeString, 255),
          field(u"CREATION_DATE", halvexFieldTypeDate), field(u"EDITOR", halvexFieldTypeString, 255),
          field(u"LAST_MOD", halvexFieldTypeDate)};
}

// Both lists are taken by value, so the caller's stay as they are. Calls can be nested to add
// several groups, with the columns of `base` in front.
std::vector<ComPtr<IField>> with(std::vector<ComPtr<IField>> base, std::vector<ComPtr<IField>> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

}  // namespace

void create_stored_table(IWorkspace* workspace, const char16_t* name, const std::vector<TestColumn>& columns,
                         bool audit) {
  // Without `audit` the table gets the GFID column but none of the creator, editor and date
  // columns.
  std::vector<ComPtr<IField>> list =
      audit ? stored_columns() : std::vector<ComPtr<IField>>{field(u"GFID", halvexFieldTypeString, 38)};
  // Only a string column without a length gets the default of 255. A string of 64 stays 64, and an
  // integer column with 0 stays 0, which field() takes as no length.
  for (const TestColumn& c : columns)
    list.push_back(field(c.name, c.type, c.length || c.type != halvexFieldTypeString ? c.length : 255));
  // The braces matter: with parentheses this line would declare a function named `fw` that takes a
  // parameter named `workspace`.
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  // ASSERT leaves only this function. The calling test runs on after a failure unless it checks
  // for a fatal failure itself.
  ASSERT_HR_OK(fw->CreateTable(Bstr(name), fields_of(std::move(list)).get(), nullptr, nullptr, Bstr(u""), t.put()));
}

void create_layer_tables(IWorkspace* workspace) {
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  // A function and not a list, so that each table gets field objects of its own instead of sharing
  // them.
  auto named = [] {
    return std::vector<ComPtr<IField>>{field(u"NAME", halvexFieldTypeString, 255),
                                       field(u"ALIAS", halvexFieldTypeString, 255),
                                       field(u"DESCRIPTION", halvexFieldTypeString, 255)};
  };
  create_tool_version_table(workspace, u"CKB_TOOLVERSION", true);
  ASSERT_HR_OK(fw->CreateTable(Bstr(u"CKB_RELMANAGER"),
                               fields_of(with(stored_columns(), {field(u"TOOLID", halvexFieldTypeString, 38),
                                                                 field(u"ORIGINID", halvexFieldTypeString, 38),
                                                                 field(u"DESTINATIONID", halvexFieldTypeString, 38)}))
                                   .get(),
                               nullptr, nullptr, Bstr(u""), t.put()));
  ASSERT_HR_OK(fw->CreateTable(Bstr(u"CKB_SAMPLE"), fields_of(with(stored_columns(), named())).get(), nullptr, nullptr,
                               Bstr(u""), t.put()));
  ComPtr<IFeatureClass> fc;
  // Has the columns of CKB_SAMPLE plus the shape, so the sample item manager can run on either of
  // them.
  ASSERT_HR_OK(fw->CreateFeatureClass(Bstr(u"CKB_SAMPLEFC"),
                                      fields_of(with(with(stored_columns(), named()), {shape_field()})).get(), nullptr,
                                      nullptr, halvexFeatureTypeSimple, Bstr(u"SHAPE"), Bstr(u""), fc.put()));
}

void create_tool_version_table(IWorkspace* workspace, const char16_t* name, bool with_stamp_column,
                               bool with_change_column) {
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  std::vector<ComPtr<IField>> columns =
      with(stored_columns(), {field(u"MAJOR", halvexFieldTypeInteger), field(u"MINOR", halvexFieldTypeInteger),
                              field(u"EDITION", halvexFieldTypeInteger), field(u"REVISION", halvexFieldTypeInteger),
                              field(u"VERSIONDATE", halvexFieldTypeString, 64),
                              field(u"VERSIONCOMMENT", halvexFieldTypeString, 255),
                              field(u"CLSID", halvexFieldTypeString, 38)});
  if (with_stamp_column) columns.push_back(field(u"TOOLLASTMOD", halvexFieldTypeString, 64));
  // The change column is added only together with the stamp column: (true, false) adds TOOLLASTMOD
  // alone, and (false, true) adds neither.
  if (with_stamp_column && with_change_column) columns.push_back(field(u"TOOLCHANGEID", halvexFieldTypeString, 38));
  ComPtr<ITable> t;
  ASSERT_HR_OK(fw->CreateTable(Bstr(name), fields_of(columns).get(), nullptr, nullptr, Bstr(u""), t.put()));
}

// Puts the version layer over `inner`; the result keeps `inner` alive and belongs to the caller.
// `log` has to point to a log, as Reconcile writes to it.
HRESULT make_versioned_workspace(IWorkspace* inner, std::shared_ptr<VersionLog> log, IWorkspace** out) {
  if (!inner || !out) return E_POINTER;
  ComPtr<VersionedWorkspace> ws = make_object<VersionedWorkspace>(ComPtr<IWorkspace>(inner), std::move(log));
  *out = static_cast<IWorkspace*>(ws.detach());
  return S_OK;
}

ComPtr<ITable> table_without_insert_ids(ComPtr<ITable> real) {
  ComPtr<IdlessTable> t = make_object<IdlessTable>(std::move(real));
  return ComPtr<ITable>(static_cast<ITable*>(t.get()));
}

// ---------------------------------------------------------------- fixture

namespace {
// The busy timeout of the tests' connections, and of a rival's.
constexpr int kBusyTimeoutMs = 2000, kRivalBusyTimeoutMs = 120000;
}  // namespace

// GoogleTest appends this to the test's name, so the result has to differ for each backend and
// consist of letters, digits or underscores.
std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::remote ? "remote" : "local";
}

void LibraryFixture::SetUp() {
  // Comes before anything is set up. If the test ends here, TearDown still runs and finds
  // `folder_` empty.
  if (remote() && !gdbt::pg_server_available()) DRAV_MISSING_TOOL(gdbt::pg_unavailable_reason());
  // Also serves as the sign that CoInitialize was called: TearDown calls CoUninitialize only if
  // the folder exists. The two lines therefore belong together.
  folder_.emplace("drav-cdb");
  CoInitialize(nullptr);
  gdb::set_busy_timeout_ms(kBusyTimeoutMs);
  // SYSTEMTIME has the day of the week between month and day, so the third value is the weekday
  // and the fourth the day. The time is 10:30, the same in each run, which makes stored dates
  // predictable.
  SYSTEMTIME st{2026, 12, 0, 27, 10, 30, 0, 0};
  SystemTimeToVariantTime(&st, &now_);
  // The clock reads `now_` at each call, so advance() takes effect at once. It refers to this
  // fixture and has to be removed before the fixture is destroyed, which TearDown does.
  gdb::set_server_clock([this] { return now_; });
  ComPtr<IWorkspaceFactory> factory;
  Bstr p;
  if (remote()) {
    // The server helpers report errors by throwing; the handler turns an exception into a fatal
    // failure with its text.
    try {
      server_database_.emplace("drav_cdb");
      // The role new library datasets are granted to, as a server that
      // holds product libraries has it (roles are the server's, not a
      // database's; the first test to need it makes it).
      server_database_->exec(
          "DO $$ BEGIN CREATE ROLE \"CKB_USERS\" NOLOGIN; "
          "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
      p = Bstr(server_database_->write_connection_file(orvane::com::to_u16(folder_->dir())));
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    ASSERT_HR_OK(gdb::create_remote_workspace_factory(factory.put()));
  } else {
    ASSERT_HR_OK(gdb::create_workspace_factory(gdb::LocalKind::personal, factory.put()));
    ComPtr<IWorkspaceName> name;
    ASSERT_HR_OK(factory->Create(Bstr(folder_->dir()), Bstr(u"library.mdb"), nullptr, 0, name.put()));
    name->get_PathName(p.put());
  }
  // For the remote kind this is the connection file, for the local kind the database file itself,
  // which sql_query and sql_exec open directly with SQLite.
  path_ = p.utf8();
  ASSERT_HR_OK(factory->OpenFromFile(p, 0, workspace_.put()));
  // The tables have to exist before the environment, as making the environment initializes the
  // tool version manager at once.
  create_layer_tables(workspace_.get());
  environment_ = make_environment(workspace_.get());
}

void LibraryFixture::TearDown() {
  // Runs after a failed SetUp too, hence the tests for what was really made. Shutdown breaks the
  // tie between the environment and its registry before the last reference here is dropped.
  if (environment_) environment_->Shutdown();
  environment_ = nullptr;
  // The fixture's workspace is released before COM is closed, the server database dropped and the
  // folder removed, so none of these is taken away under its connection.
  workspace_ = nullptr;
  gdb::set_server_clock({});
  if (folder_) CoUninitialize();
  server_database_.reset();
  folder_.reset();
}

// Dates of this kind count in days, and a day has 86400 seconds: advance(43200) adds 0.5, which is
// twelve hours.
void LibraryFixture::advance(int seconds) { now_ += seconds / 86400.0; }

HRESULT LibraryFixture::open_separate_workspace(IWorkspace** workspace) const {
  if (remote()) return gdb::open_separate_remote_connection(orvane::com::to_u16(path_), workspace);
  return gdb::open_separate_connection(gdb::LocalKind::personal, orvane::com::to_u16(path_), workspace);
}

// Makes an environment with its own connection and registry, so it shares no cache through them
// with the fixture's. TearDown shuts down only the fixture's own environment; this one is the
// caller's to handle.
ComPtr<TestEnvironment> LibraryFixture::second_connection() {
  ComPtr<IWorkspace> ws;
  EXPECT_HR_OK(open_separate_workspace(ws.put()));
  return make_environment(ws.get());
}

// Makes an environment over the fixture's own connection, not a second one. The version layer,
// used only if `versions` is given, lies inside and the fault layer outside, so calls meet the
// fault plan first.
ComPtr<TestEnvironment> LibraryFixture::faulty(std::shared_ptr<gdbt::FaultPlan> plan,
                                               std::shared_ptr<VersionLog> versions) {
  ComPtr<IWorkspace> base = workspace_;
  if (versions) {
    ComPtr<IWorkspace> v;
    EXPECT_HR_OK(make_versioned_workspace(workspace_.get(), versions, v.put()));
    base = v;
  }
  ComPtr<IWorkspace> wrapped;
  EXPECT_HR_OK(gdbt::wrap_workspace(base.get(), std::move(plan), wrapped.put()));
  return make_environment(wrapped.get());
}

// ---------------------------------------------------------------- two writers on one name

ComPtr<TestEnvironment> LibraryFixture::rival_connection() {
  // On a server the waiting is seen from outside, through waiting_sessions, so the connection
  // needs neither an observer nor a longer timeout.
  if (remote()) return second_connection();
  // The rival waits for a commit that it lets go on, which may take long
  // on a busy machine: it does not give up before that commit ends.
  gdb::set_lock_wait_observer([waits = rival_waits_] { ++*waits; });
  // Observer and timeout are global settings, in force only while the rival's connection is
  // opened. Both are put back right after, so connections opened later get the usual 2 seconds and
  // not the rival's 2 minutes.
  gdb::set_busy_timeout_ms(kRivalBusyTimeoutMs);
  ComPtr<TestEnvironment> env = second_connection();
  gdb::set_busy_timeout_ms(kBusyTimeoutMs);
  gdb::set_lock_wait_observer({});
  return env;
}

int LibraryFixture::waiting_sessions() const {
  if (!server_database_) return 0;
  // Counts lock requests not yet granted, limited to this test's database so that other databases
  // on the same server do not disturb the count.
  auto rows = server_database_->query(
      "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
      "WHERE NOT l.granted AND a.datname = current_database()");
  return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

// Runs `first` and, from a point inside it, starts `rival` on another thread. `arm` installs a
// callback at that point; the callback holds `first` there until the rival is seen waiting or has
// finished, then lets it go on. Called with an empty function, `arm` removes the callback.
LibraryFixture::HeldCommit LibraryFixture::race_while_held(const std::function<void(std::function<void()>)>& arm,
                                                           const std::function<HRESULT()>& first,
                                                           const std::function<HRESULT()>& rival) {
  HeldCommit out;
  std::thread other;
  std::atomic<bool> done{false};
  arm([&] {
    // The callback may be reached more than once within `first`; only the first time starts a
    // rival.
    if (out.held) return;
    out.held = true;
    // Read before the thread starts, so that even a wait that begins at once is above this count.
    const int waits_before = *rival_waits_;
    other = std::thread([&] {
      // COM is initialized per thread, so the rival's thread needs its own call.
      CoInitialize(nullptr);
      out.rival = rival();
      // Error information belongs to the thread that caused it. It has to be read here, before COM
      // is closed on this thread, and could not be fetched after the join.
      out.rival_error = error_text();
      CoUninitialize();
      // Set last, once the result and its text are stored. It also ends the loop below when the
      // rival got through without waiting, in which case `rival_waited` stays false.
      done = true;
    });
    while (!done && !out.rival_waited)
      out.rival_waited = remote() ? waiting_sessions() > 0 : *rival_waits_ > waits_before;
  });
  // Runs on the calling thread. A rival that waits for the lock can finish only after this
  // releases it, so the join comes later.
  out.first = first();
  // The callback refers to local variables of this function and must be gone before they are.
  arm({});
  // The thread writes into `out`, so it has to end before `out` is returned. It is not joinable if
  // the callback was never reached.
  if (other.joinable()) other.join();
  return out;
}

// Uses the manager's check before insertions as the holding point for race_while_held: the names
// have been checked, but the rows are not yet inserted. This is the gap in which a second writer
// could pass the same check if no lock kept it out.
LibraryFixture::HeldCommit LibraryFixture::store_while_held(const ManagerCore& held,
                                                            const std::function<HRESULT()>& first,
                                                            const std::function<HRESULT()>& rival) {
  // The manager is not const; its core is handed out read-only.
  ManagerCore& core = const_cast<ManagerCore&>(held);
  // A copy, because the member is replaced below and the copy is needed both to run the real check
  // and to restore it.
  const std::function<HRESULT()> check = core.check_before_insertions_;
  if (!check) {
    ADD_FAILURE() << "the manager checks no names inside its commit";
    return {};
  }
  auto arm = [&](std::function<void()> hold) {
    if (!hold) {
      core.check_before_insertions_ = check;
      return;
    }
    // Captured by value, as this function stays in the manager after `arm` has returned.
    core.check_before_insertions_ = [check, hold]() -> HRESULT {
      const HRESULT hr = check();
      // Held only after a successful check. If the check fails, no rival starts, `held` stays
      // false and the commit sees the check's own error.
      if (SUCCEEDED(hr)) hold();
      return hr;
    };
  };
  return race_while_held(arm, first, rival);
}

void LibraryFixture::expect_one_of_two_writers_stored(const ManagerCore& held, const std::function<HRESULT()>& first,
                                                      const std::function<HRESULT()>& rival, HRESULT code,
                                                      std::u16string_view text) {
  const HeldCommit race = store_while_held(held, first, rival);
  // Fatal, because without a held commit the results below would say nothing about two writers.
  ASSERT_TRUE(race.held) << "the first writer's commit checked no names";
  EXPECT_HR_OK(race.first);
  EXPECT_TRUE(race.rival_waited) << "the rival did not wait for the first writer's lock";
  // The rival has to fail with exactly this code and message, since the first writer's row is
  // stored by the time its turn comes.
  EXPECT_HR(code, race.rival) << race.rival_error;
  EXPECT_EQ(race.rival_error, orvane::com::to_utf8(text));
}

ComPtr<CSampleItemManager> LibraryFixture::sample_manager(TestEnvironment* env, std::u16string_view table,
                                                          bool complete_cache) {
  ComPtr<CSampleItemManager> m = make_object<CSampleItemManager>(table, complete_cache);
  // A null `env` means the fixture's own environment.
  EXPECT_HR_OK(m->Initialize(env ? env : environment_.get()));
  return m;
}

void LibraryFixture::register_tool(REFCLSID tool, TestEnvironment* env) {
  TestEnvironment* e = env ? env : environment_.get();
  ComPtr<IUID> uid;
  ASSERT_HR_OK(uid_of_guid(tool, uid));
  ASSERT_HR_OK(e->registry()->UpdateToolVersion(uid.get(), tagCDBVersionData{9, 3, 0, 1398}));
}

namespace {

// The cast is needed because the character functions are undefined for negative values, which
// bytes above 127 have where char is signed.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Quotes a name and doubles the quotes inside it, so a"b becomes "a""b".
std::string sql_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The SQLite form of a test's statement for the remote kind, which keeps
// each user's tables in a schema of the user's name and quotes every table
// and column name: bare names of tables and columns of the user's schema
// (found without regard to case, as SQLite finds them) become the quoted
// names the server knows; literals, quoted names and everything else stay.
std::string remote_form(const gdbt::ScratchDatabase& db, const std::string& statement) {
  // Each table's columns: a column name found in the statement's own
  // tables wins over one of another table that differs only in case.
  std::map<std::string, std::string> tables;
  std::map<std::string, std::map<std::string, std::string>> columns_of;
  const std::string schema = gdbt::ScratchDatabase::kUser;
  // Reads ordinary tables only. Positive column numbers leave out the server's system columns, and
  // dropped columns remain in the catalog and have to be filtered out.
  for (auto& row : db.query("SELECT c.relname, a.attname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                            "WHERE c.relkind = 'r' AND n.nspname = '" + schema + "'")) {
    // Keys are upper case and values the real spelling. emplace keeps the first entry, so of two
    // names that differ only in case the one read first is used.
    tables.emplace(upper(*row[0]), *row[0]);
    columns_of[upper(*row[0])].emplace(upper(*row[1]), *row[1]);
  }
  // The statement's pieces: literals and quoted names as they are, bare words.
  struct Piece {
    std::string text;
    bool word;
  };
  std::vector<Piece> pieces;
  // Cuts the statement into quoted texts, words and single characters. Joined again, the pieces
  // give exactly the input, so whatever is not replaced comes out as it was.
  for (std::size_t i = 0; i < statement.size();) {
    const char c = statement[i];
    std::size_t end = i + 1;
    if (c == '\'' || c == '"') {
      while (end < statement.size()) {
        if (statement[end] == c) {
          // A doubled quote belongs to the text: 'it''s' is one piece and does not end after "it".
          if (end + 1 < statement.size() && statement[end + 1] == c) {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    } else if (is_name_start(c)) {
      while (end < statement.size() && is_name_char(statement[end])) ++end;
    }
    pieces.push_back({statement.substr(i, end - i), is_name_start(c)});
    i = end;
  }
  std::map<std::string, std::string> columns;
  // Columns of the tables named in the statement go in first. A later insert does not replace an
  // existing key, so their spelling wins over that of the other tables added next.
  for (const Piece& p : pieces)
    if (p.word && tables.count(upper(p.text)))
      columns.insert(columns_of[upper(p.text)].begin(), columns_of[upper(p.text)].end());
  for (auto& [table, names] : columns_of) columns.insert(names.begin(), names.end());
  std::string out;
  for (const Piece& p : pieces) {
    const std::string key = p.word ? upper(p.text) : std::string();
    // Tables are tried before columns, so a word that is both is taken as the table.
    // CKB_SAMPLE.NAME becomes the quoted schema, table and column joined by dots, since the dot is
    // a piece of its own.
    if (auto t = tables.find(key); p.word && t != tables.end()) {
      out += sql_name(schema) + "." + sql_name(t->second);
    } else if (auto col = columns.find(key); p.word && col != columns.end()) {
      out += sql_name(col->second);
    } else {
      out += p.text;
    }
  }
  return out;
}

// A value of PostgreSQL's in SQLite's text form: booleans as 1 and 0,
// timestamps ("YYYY-MM-DD HH:MM:SS") in the form the local kinds store
// dates in.
std::string local_text_form(std::string text, unsigned type) {
  constexpr unsigned kBoolean = 16, kTimestamp = 1114;
  if (type == kBoolean) return text == "t" ? "1" : "0";
  // Only timestamps without fractions have 19 characters: 10 for the date, a blank and 8 for the
  // time. The blank at index 10 becomes a T and ".000Z" is added; other lengths are returned
  // unchanged.
  if (type == kTimestamp && text.size() == 19) {
    text[10] = 'T';
    return text + ".000Z";
  }
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> LibraryFixture::sql_rows(const std::string& table,
                                                               const std::string& columns) const {
  // Both arguments go into the statement as they are, so `columns` may hold expressions such as
  // the one sql_hex returns. The order by OBJECTID gives the rows a fixed sequence to compare
  // with.
  return sql_query("SELECT " + columns + " FROM " + table + " ORDER BY OBJECTID");
}

std::vector<std::vector<std::string>> LibraryFixture::sql_query(const std::string& sql) const {
  std::vector<std::vector<std::string>> out;
  if (remote()) {
    try {
      // Filled by the query with one type per column, which is what local_text_form needs to
      // choose the conversion.
      std::vector<unsigned> types;
      for (auto& row : server_database_->query(remote_form(*server_database_, sql), &types)) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < row.size(); ++i)
          values.push_back(row[i] ? local_text_form(*row[i], types[i]) : "<null>");
        out.push_back(std::move(values));
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return out;
  }
  sqlite3* db = nullptr;
  // Opens a connection of its own, past the managers and the fixture's workspace, so it shows what
  // has been committed and not what a manager still holds.
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path_;
    // SQLite usually returns a handle even when opening fails, and it has to be closed all the
    // same.
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        // SQLite gives numbers as text too, and a null pointer for NULL. The text is valid only
        // until the next step, so it is copied at once.
        const unsigned char* text = sqlite3_column_text(st, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      out.push_back(std::move(row));
    }
  }
  // The statement has to go before the connection, which sqlite3_close would otherwise refuse to
  // close. After a failed prepare `st` is null, and finalizing that does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// PostgreSQL's encode writes lower-case digits and SQLite's hex upper-case ones; upper() makes
// both backends give the same text.
std::string LibraryFixture::sql_hex(const std::string& column) const {
  return remote() ? "upper(encode(" + column + ", 'hex'))" : "hex(" + column + ")";
}

void LibraryFixture::sql_exec(const std::string& statement) const {
  if (remote()) {
    try {
      server_database_->exec(remote_form(*server_database_, statement));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Another connection may hold the lock for a moment, so the statement waits up to 2 seconds
  // before it fails.
  sqlite3_busy_timeout(db, 2000);
  char* error = nullptr;
  // SQLite runs all statements in the text, each committed by itself unless the text opens a
  // transaction. One left open is rolled back when the connection closes.
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Runs `body` in a forked child and returns its exit code, or -1 if the fork or the wait fails or
// the child dies by a signal. SQLite connections opened before the fork must not be used in
// `body`; it has to open its own.
int LibraryFixture::in_other_process(const std::function<int()>& body) const {
  const pid_t child = fork();
  if (child == 0) {
    // Stays 99 if `body` throws, so tests should not use that code for a result of their own.
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    // Leaves without running exit handlers or static destructors, which belong to the parent.
    // Failures that GoogleTest records in the child are lost with it, so `body` has to report
    // through its code, of which only the low 8 bits arrive: 256 would read as 0.
    _exit(code);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------- helpers

std::string error_text() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo takes the error object away from the thread, so a second call in a row returns an
  // empty text.
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR d = nullptr;
  info->GetDescription(&d);
  info->Release();
  // attach takes over the string that GetDescription allocated and frees it after the conversion.
  return Bstr::attach(d).utf8();
}

namespace {
// An ID object whose value can be any text, including text that is not a GUID, for tests of how
// bad IDs are handled. Only reading the value works.
class FakeUid final : public ComObject<FakeUid, IUID> {
 public:
  explicit FakeUid(std::u16string value) : value_(std::move(value)) {}
  HRESULT get_Value(VARIANT* v) override { return Variant(Bstr(value_)).copy_to(v); }
  HRESULT put_Value(VARIANT) override { return E_NOTIMPL; }
  HRESULT Generate() override { return E_NOTIMPL; }
  HRESULT Compare(IUID*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_SubType(LONG*) override { return E_NOTIMPL; }
  HRESULT put_SubType(LONG) override { return E_NOTIMPL; }

 private:
  ~FakeUid() override = default;
  std::u16string value_;
};
}  // namespace

ComPtr<IUID> fake_uid(std::u16string_view value) {
  ComPtr<FakeUid> u = make_object<FakeUid>(std::u16string(value));
  return ComPtr<IUID>(static_cast<IUID*>(u.get()));
}

std::u16string key_of(ICDBObject* object) {
  std::u16string key;
  // If the key cannot be read, the failure is recorded and the test goes on with whatever `key`
  // holds.
  EXPECT_HR_OK(object_key(object, key));
  return key;
}

std::u16string text_of(BSTR b) { return std::u16string(orvane::com::bstr_view(b)); }

}  // namespace drav::cdb::testing
