// Class-version queries, their collection and their manager.
#include "drav/extraction/PNClassVersionQuery.h"

#include "where_choice.h"

#include <Ondrel/framework.h>
#include <drav/cdb/record_lookups.h>
#include <drav/cdb/row_walk.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/DRAVSQLStatement.h>
#include <drav/core/string_table.h>
#include <orvane/com/factory.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include "own_objects.h"

namespace drav::extraction {

namespace {

// The upgrade's progress text in the string table.
constexpr unsigned kUpgradeText = 340;

// The read and write loops index this array with a Level, so the names must stand in the order of
// kSeries, kProduct, kInstance and kAOI. Swapping two of them would still compile and run, but
// would store one level's type in another level's column.
constexpr const char16_t* kTypeColumns[] = {u"SERIESTYPEID", u"PRODUCTTYPEID", u"INSTANCETYPEID", u"AOITYPEID"};

// Reports a failure under the query's own ProgID and interface, so the error text points at the
// class-version query and not at its shared base, whose query_fail names IPNQuery.
HRESULT cv_fail(HRESULT hr, std::string_view text) {
  return drav::cdb::report(hr, text, CPNClassVersionQuery::kProgID, IPNClassVersionQuery::iid);
}

HRESULT entry_types_of(IProductEnvironment* environment, ComPtr<IPCatEntryTypeManager>& out) {
  ComPtr<IPCatEnvironment> catalog;
  if (HRESULT hr = catalog_of(environment, catalog); FAILED(hr)) return hr;
  return catalog->get_PCatEntryTypeManager(out.put());
}

// Whether two catalog objects are the same (equal IDs); a failure is no.
bool same(ICDBObject* a, ICDBObject* b) {
  // Two nulls are not the same here. A caller for whom "no type" equals "no type" has to test that
  // itself, as GetClassVersionQueriesByTypes does.
  if (!a || !b) return false;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return SUCCEEDED(a->IsEqual(b, &equal)) && equal != VARIANT_FALSE;
}

}  // namespace

// ---------------------------------------------------------------- the query

HRESULT CPNClassVersionQuery::InitNewClassVersionQuery(IDRAVSQLStatement* statement, IDRAVSQLStatement* old_statement,
                                                       IPCatClassVersionDatasetRelationship* link,
                                                       IPCatEntryType* series, IPCatEntryType* product,
                                                       IPCatEntryType* instance, IPCatEntryType* aoi,
                                                       IProductEnvironment* environment, ICDBManager* manager,
                                                       IRowBuffer* row) {
  // The shared part goes first because it refuses a null statement, link, row, environment or
  // manager before any member below is set. The old statement and the four types are not tested,
  // so null is accepted for them. Neither statement's text is examined here;
  // CreateClassVersionQuery runs check_kept_statement on both before it calls this.
  if (HRESULT hr = InitNewQuery(statement, link, environment, manager, row); FAILED(hr)) return hr;
  old_statement_ = old_statement;
  types_[kSeries] = series;
  types_[kProduct] = product;
  types_[kInstance] = instance;
  types_[kAOI] = aoi;
  return S_OK;
}

// InitFromRow of the template forwards to this virtual method, so a query loaded through either
// entry gets its type columns and OLDQUERY as well as the shared columns. The base call must come
// first: it takes over the row and environment that ReadClassVersionQueryFields works with.
HRESULT CPNClassVersionQuery::InitQueryFromRow(IProductEnvironment* environment, ICDBManager* manager,
                                               IRowBuffer* row) {
  if (HRESULT hr = Base::InitQueryFromRow(environment, manager, row); FAILED(hr)) return hr;
  return ReadClassVersionQueryFields();
}

// A true to_row copies the object into its row buffer, false rereads the object from it. The
// shared columns are done first in both directions, so a failure in the own columns leaves the
// shared part already copied.
HRESULT CPNClassVersionQuery::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  return to_row != VARIANT_FALSE ? WriteClassVersionQueryFields() : ReadClassVersionQueryFields();
}

// The five own columns are required: a missing one reaches the row buffer
// as index -1, whose failure ends the read.
HRESULT CPNClassVersionQuery::ReadClassVersionQueryFields() {
  ComPtr<IPCatEntryTypeManager> types;
  // The type manager is fetched before any key is looked at, so the read fails without a catalog
  // even when all four type columns are empty.
  if (HRESULT hr = entry_types_of(environment_, types); FAILED(hr)) return hr;
  for (int level = kSeries; level <= kAOI; ++level) {
    std::u16string key;
    if (HRESULT hr = read_key(row_.get(), field_index(kTypeColumns[level]), key); FAILED(hr)) return hr;
    // Dropped before the lookup so that a reread cannot leave the type of the previous read in
    // place. An empty column and a GFID the catalog does not know both end as null, since the
    // object alone is kept and not its key.
    types_[level] = nullptr;
    if (HRESULT hr = resolve_entry_type(types.get(), key, types_[level]); FAILED(hr)) return hr;
  }
  return read_statement(row_.get(), field_index(u"OLDQUERY"), old_statement_);
}

HRESULT CPNClassVersionQuery::WriteClassVersionQueryFields() {
  for (int level = kSeries; level <= kAOI; ++level) {
    std::u16string key;
    // A level without a type keeps the empty key, which write_key stores as a database null.
    if (types_[level]) {
      if (HRESULT hr = drav::cdb::object_key(types_[level].get(), key); FAILED(hr)) return hr;
      // A type that is set but yields no key is refused. Writing its empty key would store a null,
      // and the next read would take the level for one without a type.
      if (key.empty()) return E_POINTER;
    }
    if (HRESULT hr = write_key(row_.get(), field_index(kTypeColumns[level]), key); FAILED(hr)) return hr;
  }
  return write_statement(row_.get(), field_index(u"OLDQUERY"), old_statement_.get());
}

HRESULT CPNClassVersionQuery::get_type(Level level, IPCatEntryType** out) {
  if (!out) return cv_fail(E_POINTER, "The output pointer is NULL");
  return types_[level].copy_to(out);
}
// Null is allowed and clears the level. The column itself is not touched here; it gets the new
// GFID when WriteClassVersionQueryFields runs in Sync.
HRESULT CPNClassVersionQuery::set_type(Level level, IPCatEntryType* type) {
  types_[level] = type;
  return object_changed();
}

HRESULT CPNClassVersionQuery::get_SeriesType(IPCatEntryType** out) { return get_type(kSeries, out); }
HRESULT CPNClassVersionQuery::putref_SeriesType(IPCatEntryType* type) { return set_type(kSeries, type); }
HRESULT CPNClassVersionQuery::get_ProductType(IPCatEntryType** out) { return get_type(kProduct, out); }
HRESULT CPNClassVersionQuery::putref_ProductType(IPCatEntryType* type) { return set_type(kProduct, type); }
HRESULT CPNClassVersionQuery::get_InstanceType(IPCatEntryType** out) { return get_type(kInstance, out); }
HRESULT CPNClassVersionQuery::putref_InstanceType(IPCatEntryType* type) { return set_type(kInstance, type); }
HRESULT CPNClassVersionQuery::get_AOIType(IPCatEntryType** out) { return get_type(kAOI, out); }
HRESULT CPNClassVersionQuery::putref_AOIType(IPCatEntryType* type) { return set_type(kAOI, type); }
HRESULT CPNClassVersionQuery::get_OldSQLStatement(IDRAVSQLStatement** out) {
  if (!out) return cv_fail(E_POINTER, "The output pointer is NULL");
  return old_statement_.copy_to(out);
}
HRESULT CPNClassVersionQuery::put_OldSQLStatement(IDRAVSQLStatement* statement) {
  // The check comes before the assignment, so a refused statement leaves the previous one in place
  // and the query is not marked changed. Null passes and clears the old statement.
  if (HRESULT hr = check_kept_statement(statement); FAILED(hr)) return hr;
  old_statement_ = statement;
  return object_changed();
}

// ---------------------------------------------------------------- the manager

HRESULT CPNClassVersionQueryManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", IPNClassVersionQueryManager::iid);
  // No query table is opened at this point. The lookups and CreateClassVersionQuery call
  // OpenQueryTable themselves, which puts the failure of a missing table on the first of those
  // calls and not on Initialize.
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CPNClassVersionQueryManager::OpenQueryTable() {
  // The flag is set after both the open and use_table have succeeded, so a failed attempt is made
  // again on the next call, while a successful one is not repeated.
  if (table_opened_) return S_OK;
  if (!core_.environment()) return E_POINTER;
  ComPtr<ITable> table;
  if (HRESULT hr = core_.environment()->OpenTable(Bstr(kClassVersionQueryTable), table.put()); FAILED(hr)) return hr;
  if (HRESULT used = core_.use_table(table.get()); FAILED(used)) return used;
  table_opened_ = true;
  return S_OK;
}

HRESULT CPNClassVersionQueryManager::LoadAllQueries() {
  // Needs OpenQueryTable to have run; without a table it ends with E_POINTER. Once rows_read_ is
  // true the loaded objects stand for the whole table, which GetClassVersionQuery relies on to
  // answer "not found" without another database read.
  if (rows_read_) return S_OK;
  if (!core_.table()) return E_POINTER;
  return EnsureCompleteTable<CPNClassVersionQuery>(rows_read_, u"", u"*");
}

// Loads the table if necessary, then runs the predicate over the manager's live objects and adds
// those it accepts to a new collection. The result is written to `out` by the last statement, so
// callers set *out to null beforehand. No match gives an empty collection, not null; a failure
// from the predicate ends the search and no partial list is returned.
template <typename Match>
HRESULT CPNClassVersionQueryManager::Collect(Match match, IPNClassVersionQueryCollection** out) {
  ComPtr<CPNClassVersionQueryCollection> found = orvane::com::make_object<CPNClassVersionQueryCollection>();
  if (!found) return E_OUTOFMEMORY;
  if (HRESULT hr = LoadAllQueries(); FAILED(hr)) return hr;
  for (const auto& [gfid, object] : core_.live()) {
    // An object that is not this class's own implementation comes back as null and is passed over.
    // The pointer is a plain one, kept alive by the manager's entry during the loop.
    auto* query = own_object<IPNClassVersionQueryState, CPNClassVersionQuery>(object.get());
    if (!query) continue;
    bool matches = false;
    if (HRESULT hr = match(*query, matches); FAILED(hr)) return hr;
    if (matches)
      if (HRESULT hr = found->Add(static_cast<IPNClassVersionQuery*>(query)); FAILED(hr)) return hr;
  }
  return found->QueryInterface(IPNClassVersionQueryCollection::iid, reinterpret_cast<void**>(out));
}

// The counterpart of GetClassVersionQueriesByClassVersion for the where-clause choice: same match,
// but handed out as a vector of the choice interface. A null version is no error here; it equals
// nothing, so the list stays empty and the result is S_OK.
HRESULT CPNClassVersionQueryManager::QueriesOfClassVersion(IPCatClassVersion* version,
                                                           std::vector<ComPtr<IPNClassVersionChoiceQuery>>* out) {
  if (!out) return E_POINTER;
  // Emptied before anything can fail, so a caller never finds entries of an earlier call next to
  // an error.
  out->clear();
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  if (HRESULT hr = LoadAllQueries(); FAILED(hr)) return hr;
  for (const auto& [gfid, object] : core_.live()) {
    auto* query = own_object<IPNClassVersionQueryState, CPNClassVersionQuery>(object.get());
    if (!query || !query->link()) continue;
    ComPtr<IPCatClassVersion> own;
    // A link whose class version cannot be had is skipped, so one bad link does not hide the
    // remaining queries.
    if (FAILED(query->link()->get_ClassVersion(own.put()))) continue;
    if (same(version, own.get())) out->emplace_back(static_cast<IPNClassVersionChoiceQuery*>(query));
  }
  return S_OK;
}

HRESULT CPNClassVersionQueryManager::CreateClassVersionQuery(IDRAVSQLStatement* statement,
                                                             IDRAVSQLStatement* old_statement, IPCatEntryType* series,
                                                             IPCatEntryType* product, IPCatEntryType* instance,
                                                             IPCatEntryType* aoi,
                                                             IPCatClassVersionDatasetRelationship* link,
                                                             IPNClassVersionQuery** out) {
  if (!out) return fail(E_POINTER, "Output IPNClassVersionQuery is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  // Stored where clauses reach extraction: the grammar sees them first.
  for (IDRAVSQLStatement* given : {statement, old_statement})
    if (HRESULT hr = check_kept_statement(given); FAILED(hr)) return hr;
  // Both statements have been accepted by now, null included. A null statement or link is refused
  // further down by InitNewQuery; a null old statement or type goes through.
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  if (!core_.table()) return E_POINTER;
  ComPtr<CPNClassVersionQuery> query = orvane::com::make_object<CPNClassVersionQuery>();
  if (!query) return E_OUTOFMEMORY;
  // The query gets a fresh row buffer that fits the table's columns. Making the buffer adds no row
  // to the table, and nothing in this method inserts one.
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = query->InitNewClassVersionQuery(statement, old_statement, link, series, product, instance, aoi,
                                                   core_.environment(), this, row.get());
      FAILED(hr))
    return hr;
  return query->QueryInterface(IPNClassVersionQuery::iid, reinterpret_cast<void**>(out));
}

// Looks among the manager's cached objects first and then, unless the whole table has been read,
// fetches the single row and builds a query from it. "Not found" is S_FALSE with a null *out,
// which passes SUCCEEDED, so callers have to test the pointer too.
HRESULT CPNClassVersionQueryManager::GetClassVersionQuery(IUID* id, IPNClassVersionQuery** out) {
  if (!out) return fail(E_POINTER, "Output IPNClassVersionQuery is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  const HRESULT hr = GetCachedObject(id, cached.put());
  // S_FALSE from the cache is a final answer: the table is not consulted after it.
  if (FAILED(hr) || hr == S_FALSE) return hr;
  if (cached) return cached->QueryInterface(IPNClassVersionQuery::iid, reinterpret_cast<void**>(out));
  // With the whole table loaded, an ID missing from the cache has no row to look for.
  if (rows_read_) return S_FALSE;
  ComPtr<IRowBuffer> row;
  if (HRESULT h = GetRowByID(id, row.put()); FAILED(h) || !row) return FAILED(h) ? h : S_FALSE;
  ComPtr<CPNClassVersionQuery> query = orvane::com::make_object<CPNClassVersionQuery>();
  if (!query) return E_OUTOFMEMORY;
  if (HRESULT h = query->InitQueryFromRow(core_.environment(), this, row.get()); FAILED(h)) return h;
  return query->QueryInterface(IPNClassVersionQuery::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNClassVersionQueryManager::GetAll(IPNClassVersionQueryCollection** out) {
  if (!out) return fail(E_POINTER, "Output IPNClassVersionQueryCollection is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  // The predicate accepts everything: the comma expression sets the flag and then yields S_OK as
  // the lambda's result.
  return Collect([](CPNClassVersionQuery&, bool& m) { return m = true, S_OK; }, out);
}

HRESULT CPNClassVersionQueryManager::DeleteClassVersionQuery(IPNClassVersionQuery* query) {
  return DeleteObject(query);
}

HRESULT CPNClassVersionQueryManager::GetClassVersionQueriesByClassVersion(IPCatClassVersion* version,
                                                                          IPNClassVersionQueryCollection** out) {
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  if (!version) return fail(E_POINTER, "Input PCatClassVersion is NULL", IPNClassVersionQueryManager::iid);
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  return Collect(
      [version](CPNClassVersionQuery& q, bool& m) {
        ComPtr<IPCatClassVersion> own;
        // The link is tested before it is used, and a failed get_ClassVersion counts as no match
        // instead of ending the whole search.
        m = q.link() && SUCCEEDED(q.link()->get_ClassVersion(own.put())) && same(version, own.get());
        return S_OK;
      },
      out);
}

HRESULT CPNClassVersionQueryManager::GetClassVersionQueriesByInstance(IPCatInstance* instance,
                                                                      IPCatClassVersion* version,
                                                                      IPNClassVersionQueryCollection** out) {
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  if (!instance) return fail(E_POINTER, "Input PCatInstance is NULL", IPNClassVersionQueryManager::iid);
  if (!version) return fail(E_POINTER, "Input PCatClassVersion is NULL", IPNClassVersionQueryManager::iid);
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  // The queries are tied to entry types, not to instances, so the instance merely supplies its
  // type. If it has none, `type` stays null and nothing matches, not even queries without an
  // instance type.
  ComPtr<IPCatEntryType> type;
  if (HRESULT hr = instance->get_InstanceType(type.put()); FAILED(hr)) return hr;
  return Collect(
      [&](CPNClassVersionQuery& q, bool& m) {
        ComPtr<IPCatClassVersion> own;
        m = same(q.type(CPNClassVersionQuery::kInstance), type.get()) && q.link() &&
            SUCCEEDED(q.link()->get_ClassVersion(own.put())) && same(version, own.get());
        return S_OK;
      },
      out);
}

HRESULT CPNClassVersionQueryManager::DeleteClassVersionQueriesByClassVersion(IPCatClassVersion* version) {
  ComPtr<IPNClassVersionQueryCollection> found;
  // The matches are gathered into a collection of their own before the first deletion, so the
  // manager's objects are not changed while Collect walks them. This call also refuses a null
  // version. A failure in the loop stops it, and the queries before that point stay deleted.
  if (HRESULT hr = GetClassVersionQueriesByClassVersion(version, found.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = found->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNClassVersionQuery> query;
    if (HRESULT hr = found->Item(i, query.put()); FAILED(hr)) return hr;
    if (query)
      if (HRESULT hr = DeleteObject(query.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// A null argument means "has no type at this level" and is not a wildcard. Given series S and
// product P with null for the other two, a query with exactly S and P is found, while one with S,
// P and an instance type is not: at the instance level its own type is set, the given one is null,
// and same() says no.
HRESULT CPNClassVersionQueryManager::GetClassVersionQueriesByTypes(IPCatEntryType* series, IPCatEntryType* product,
                                                                   IPCatEntryType* instance, IPCatEntryType* aoi,
                                                                   IPNClassVersionQueryCollection** out) {
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNClassVersionQueryManager::iid);
  *out = nullptr;
  if (HRESULT hr = OpenQueryTable(); FAILED(hr)) return hr;
  // Indexed by Level in the predicate, so the order has to be that of the enumeration.
  IPCatEntryType* const given[] = {series, product, instance, aoi};
  return Collect(
      [&](CPNClassVersionQuery& q, bool& m) {
        m = true;
        // The loop condition includes the flag, so the first level that differs ends the
        // comparison.
        for (int level = CPNClassVersionQuery::kSeries; m && level <= CPNClassVersionQuery::kAOI; ++level) {
          IPCatEntryType* own = q.type(static_cast<CPNClassVersionQuery::Level>(level));
          m = (!own && !given[level]) || same(own, given[level]);
        }
        return S_OK;
      },
      out);
}

// ---------------------------------------------------------------- compare and upgrade

HRESULT CPNClassVersionQueryManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                             cdbVOCompare* result) {
  // The answer comes from this manager's table description and the registry; the workspace is not
  // opened to inspect the columns.
  return drav::cdb::CompareOwnTable(own_table(), registry, result);
}

namespace {

HRESULT add_nullable_fields(IWorkspace* workspace, const char16_t* table,
                            std::initializer_list<std::pair<const char16_t*, halvexFieldType>> columns) {
  ComPtr<IFieldsEdit> fields;
  if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
      FAILED(hr))
    return hr;
  for (auto [name, type] : columns) {
    ComPtr<IFieldEdit> field;
    if (HRESULT hr = orvane::geodatabase::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, field.put_void());
        FAILED(hr))
      return hr;
    if (HRESULT hr = field->put_Name(Bstr(name)); FAILED(hr)) return hr;
    if (HRESULT hr = field->put_Type(type); FAILED(hr)) return hr;
    // The table may already hold rows, and those have no value for a column added now, so the new
    // columns must accept null.
    if (HRESULT hr = field->put_IsNullable(VARIANT_TRUE); FAILED(hr)) return hr;
    if (HRESULT hr = fields->AddField(static_cast<IField*>(field.get())); FAILED(hr)) return hr;
  }
  return drav::cdb::AddMissingFields(static_cast<IFields*>(fields.get()), Bstr(table), VARIANT_FALSE, workspace);
}

// The where-clause texts of a table of an earlier release become the
// statements of QUERY and OLDQUERY before their columns go: a row keeps
// its where clauses through the upgrade. A statement already there wins.
HRESULT carry_where_clauses(ITable* table) {
  LONG from[2] = {-1, -1}, to[2] = {-1, -1};
  const char16_t* const old_names[] = {u"WHERECLAUSE", u"OLDWHERECLAUSE"};
  const char16_t* const new_names[] = {u"QUERY", u"OLDQUERY"};
  for (int i = 0; i < 2; ++i) {
    if (HRESULT hr = table->FindField(Bstr(old_names[i]), &from[i]); FAILED(hr)) return hr;
    if (HRESULT hr = table->FindField(Bstr(new_names[i]), &to[i]); FAILED(hr)) return hr;
    // FindField reports an absent column as -1 with a success code, so the indexes need their own
    // test. All four columns have to exist here, which is why the new ones are added before this
    // function is called.
    if (from[i] < 0 || to[i] < 0) return E_FAIL;
  }
  return drav::cdb::walk_rows(table, {.update = true}, [&](const drav::cdb::WalkedRow& walked) -> HRESULT {
    IRow* const row = walked.row;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
      Variant kept;
      if (HRESULT hr = row->get_Value(to[i], kept.put()); FAILED(hr)) return hr;
      // An object in the column is a statement image already there. Skipping it also lets a
      // repeated run pass over rows that were converted before.
      if (kept.vt() == VT_UNKNOWN) continue;
      Bstr text;
      if (HRESULT hr = drav::cdb::read_text_or_clear(row, from[i], text); FAILED(hr)) return hr;
      // An empty text makes no statement, so the new column stays as it was.
      if (text.empty()) continue;
      ComPtr<IDRAVSQLStatement> statement;
      if (HRESULT hr = drav::core::CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement.put_void());
          FAILED(hr))
        return hr;
      if (HRESULT hr = statement->put_WhereClause(text.get()); FAILED(hr)) return hr;
      if (HRESULT hr = write_statement(row, to[i], statement.get()); FAILED(hr)) return hr;
      changed = true;
    }
    // One write serves both columns, after both have been handled. A row with text in WHERECLAUSE
    // and none in OLDWHERECLAUSE gets its QUERY image and one UpdateRow; a row with neither text
    // is not written at all. write_statement fills the row object in memory, so without UpdateRow
    // the image would not reach the table.
    if (changed)
      if (HRESULT hr = walked.cursor->UpdateRow(row); FAILED(hr)) return hr;
    return S_OK;
  });
}

// A table that has neither where-clause column is of the current layout
// already (a library made by this release without a record yet): nothing
// to replace. One column without the other is a table nobody made.
HRESULT replace_where_clause_fields(IWorkspace* workspace) {
  {
    // This table reference lives in a block of its own, so it is released before the columns are
    // added; the table is then opened anew for the copy.
    ComPtr<ITable> table;
    if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PN_ClassVersionQuery"), table.put()); FAILED(hr))
      return hr;
    if (!table) return E_POINTER;
    LONG where = -1, old_where = -1;
    if (HRESULT hr = table->FindField(Bstr(u"WHERECLAUSE"), &where); FAILED(hr)) return hr;
    if (HRESULT hr = table->FindField(Bstr(u"OLDWHERECLAUSE"), &old_where); FAILED(hr)) return hr;
    if (where < 0 && old_where < 0) return S_OK;
    if (where < 0 || old_where < 0) return E_FAIL;
  }
  // The new columns are added as Query and OldQuery but looked up as QUERY and OLDQUERY, so the
  // copy depends on FindField ignoring case.
  if (HRESULT hr = add_nullable_fields(workspace, u"PN_ClassVersionQuery",
                                       {{u"Query", halvexFieldTypeBlob}, {u"OldQuery", halvexFieldTypeBlob}});
      FAILED(hr))
    return hr;
  ComPtr<ITable> table;
  if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, Bstr(u"PN_ClassVersionQuery"), table.put()); FAILED(hr))
    return hr;
  if (!table) return E_POINTER;
  // Copy first: the old columns go only once every row holds its statements.
  if (HRESULT hr = carry_where_clauses(table.get()); FAILED(hr)) return hr;
  ComPtr<IFields> fields;
  if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
  for (const char16_t* name : {u"WHERECLAUSE", u"OLDWHERECLAUSE"}) {
    LONG index = -1;
    // Position and field list are fetched anew for each column because a deletion moves the
    // columns behind it. With WHERECLAUSE at 5 and OLDWHERECLAUSE at 6, the second is at 5 once
    // the first is gone.
    if (HRESULT hr = table->FindField(Bstr(name), &index); FAILED(hr)) return hr;
    if (index < 0) return E_FAIL;
    if (HRESULT hr = table->get_Fields(fields.put()); FAILED(hr)) return hr;
    ComPtr<IField> field;
    if (HRESULT hr = fields->get_Field(index, field.put()); FAILED(hr)) return hr;
    if (HRESULT hr = table->DeleteField(field.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT CPNClassVersionQueryManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                             ITrackCancel* tracker, cdbUpgradeError* error) {
  drav::cdb::OwnTable table = own_table();
  table.progress = [] { return drav::strings::load_string(kUpgradeText); };
  return drav::cdb::UpgradeOwnTable(
      table, registry, tracker, error, [workspace](ICDBToolVersion* record, std::u16string_view version) -> HRESULT {
        // The record's version decides the steps. Without a record the table gets the audit
        // fields, AOITypeId and the statement columns; the two legacy versions skip the audit
        // fields; the two before_statements versions need the statement columns alone. Any other
        // version leaves the table as it is.
        const bool none = !record;
        const bool legacy = version == u"92.640.2.0" || version == u"92.640.3.0";
        const bool before_statements = version == u"9.3.0.0" || version == u"9.3.0.1095";
        if (none)
          if (HRESULT hr = drav::cdb::AddAuditFields(workspace, Bstr(kClassVersionQueryTable), VARIANT_FALSE);
              FAILED(hr))
            return hr;
        if (none || legacy)
          if (HRESULT hr =
                  add_nullable_fields(workspace, u"PN_ClassVersionQuery", {{u"AOITypeId", halvexFieldTypeGUID}});
              FAILED(hr))
            return hr;
        // Runs last, after the added columns. It is harmless for a table without a record that
        // already has the current layout, since replace_where_clause_fields returns early when
        // both old columns are absent.
        if (none || legacy || before_statements) return replace_where_clause_fields(workspace);
        return S_OK;
      });
}

HRESULT CreatePNClassVersionQueryManager(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNClassVersionQueryManager>(outer, riid, ppv);
}

}  // namespace drav::extraction
