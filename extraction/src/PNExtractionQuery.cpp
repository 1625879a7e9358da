// Extraction queries, their collection and their manager.
#include "drav/extraction/PNExtractionQuery.h"

#include "where_choice.h"

#include <Ondrel/core.h>
#include <Ondrel/framework.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/DRAVSQLStatement.h>
#include <orvane/com/factory.h>
#include <orvane/system/factory.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include "own_objects.h"

namespace drav::extraction {

// ---------------------------------------------------------------- the query

HRESULT CPNExtractionQuery::InitNewExtractionQuery(IDRAVSQLStatement* statement,
                                                   IPCatClassVersionDatasetRelationship* link, IPCatEntry* entry,
                                                   VARIANT_BOOL keep_own, IProductEnvironment* environment,
                                                   ICDBManager* manager, IRowBuffer* row) {
  // The entry's key is resolved before the base part is set up, so a null entry or one without an
  // ID is refused while this query is still untouched.
  if (!entry) return fail(E_POINTER, "Input PCatEntry is NULL", IPNExtractionQuery::iid);
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(entry, key); FAILED(hr)) return hr;
  if (key.empty()) return fail(E_POINTER, "Input PCatEntry has no ID", IPNExtractionQuery::iid);
  if (HRESULT hr = InitNewQuery(statement, link, environment, manager, row); FAILED(hr)) return hr;
  // Both forms of the entry are kept. The key is what ENTRYID stores and what the manager's
  // look-ups compare; the object spares get_Entry a catalog look-up.
  entry_ = entry;
  entry_key_ = std::move(key);
  // Any value other than VARIANT_FALSE, such as 1, is stored as VARIANT_TRUE (-1), so override_
  // holds one of the two standard values.
  override_ = keep_own != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CPNExtractionQuery::InitQueryFromRow(IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) {
  // The base goes first because ReadOwnFields works on row_, not on the row passed in here.
  if (HRESULT hr = Base::InitQueryFromRow(environment, manager, row); FAILED(hr)) return hr;
  return ReadOwnFields();
}

// One call serves both directions: VARIANT_FALSE loads the members from the row, any other value
// writes them to it. If the base part fails, ENTRYID and OVERRIDE are not touched.
HRESULT CPNExtractionQuery::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  return to_row != VARIANT_FALSE ? WriteOwnFields() : ReadOwnFields();
}

HRESULT CPNExtractionQuery::ReadOwnFields() {
  // A negative index means that the row has no such field. The member then keeps its value and the
  // call goes on, here and in WriteOwnFields.
  if (LONG index = field_index(u"ENTRYID"); index >= 0) {
    std::u16string key;
    if (HRESULT hr = read_key(row_.get(), index, key); FAILED(hr)) return hr;
    // The cached entry belongs to the old key. Dropping it on a change makes get_Entry look the
    // new one up; with an unchanged key the object is kept.
    if (key != entry_key_) entry_ = nullptr;
    entry_key_ = std::move(key);
  }
  if (LONG index = field_index(u"OVERRIDE"); index >= 0) {
    Variant value;
    if (HRESULT hr = row_->get_Value(index, value.put()); FAILED(hr)) return hr;
    Variant number;
    // A value that does not convert to a number, such as null, reads as false, and any non-zero
    // number reads as true. Both 1 and -1 therefore give VARIANT_TRUE.
    override_ = SUCCEEDED(VariantChangeType(number.put(), value.get(), 0, VT_I4)) && number->lVal != 0 ? VARIANT_TRUE
                                                                                                       : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT CPNExtractionQuery::WriteOwnFields() {
  // An empty key is stored as a database null by write_key, and read_key turns that null back into
  // an empty key.
  if (LONG index = field_index(u"ENTRYID"); index >= 0)
    if (HRESULT hr = write_key(row_.get(), index, entry_key_); FAILED(hr)) return hr;
  // The flag is stored as -1 or 0, the numeric values of VARIANT_TRUE and VARIANT_FALSE.
  if (LONG index = field_index(u"OVERRIDE"); index >= 0)
    if (HRESULT hr = row_->put_Value(index, Variant(static_cast<LONG>(override_ ? -1 : 0))); FAILED(hr)) return hr;
  return S_OK;
}

// Looks the entry up on the first call and caches it in entry_. After a row load only the key is
// known, so a failing catalog shows up here and not while the table is read.
HRESULT CPNExtractionQuery::get_Entry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL", IPNExtractionQuery::iid);
  *out = nullptr;
  // A query without an entry key answers S_OK with a null pointer, so callers have to test the
  // pointer as well as the result.
  if (entry_key_.empty()) return S_OK;
  if (!entry_) {
    ComPtr<IPCatEnvironment> catalog;
    if (HRESULT hr = catalog_of(environment_, catalog); FAILED(hr)) return hr;
    ComPtr<IUID> id;
    if (HRESULT hr = drav::cdb::new_uid(entry_key_, id); FAILED(hr)) return hr;
    if (HRESULT hr = catalog->GetPCatEntryById(id.get(), entry_.put()); FAILED(hr)) return hr;
  }
  return entry_.copy_to(out);
}

HRESULT CPNExtractionQuery::get_Override(VARIANT_BOOL* out) {
  if (!out) return fail(E_POINTER, "Output bool is NULL", IPNExtractionQuery::iid);
  *out = override_;
  return S_OK;
}

// ---------------------------------------------------------------- the manager

HRESULT CPNExtractionQueryManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return fail(E_POINTER, "Input ProductEnvironment is NULL", IPNExtractionQueryManager::iid);
  if (HRESULT hr = InitializeBase(environment, nullptr); FAILED(hr)) return hr;
  core_.table_name_ = Bstr(kExtractionQueryTable);
  // Clearing the flag makes the next LoadTable read the rows for the environment just set.
  rows_read_ = false;
  return S_OK;
}

// Run at the start of the look-ups and of creation, this reads the table once and then returns at
// the flag. An absent table counts as read and empty, while a table that exists but does not open
// stays an error.
HRESULT CPNExtractionQueryManager::LoadTable() {
  if (rows_read_) return S_OK;
  if (!core_.environment()) return E_POINTER;
  if (HRESULT hr = OpenTable(); FAILED(hr)) {
    // Some environments answer a missing table with a failure rather than
    // S_FALSE: the table's absence is asked of the workspace.
    ComPtr<IWorkspace> workspace;
    // From here on each check that cannot be answered returns hr, the failure of OpenTable, so the
    // caller hears the first cause and not that of the follow-up question.
    if (FAILED(core_.environment()->get_Workspace(workspace.put())) || !workspace) return hr;
    Bstr qualified;
    const HRESULT named = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace.get(), halvexDatasetTypeTable,
                                                                         Bstr(kExtractionQueryTable), qualified.put());
    if (FAILED(named)) return hr;
    // S_FALSE also counts as success but means that no such name was found, so the test is for
    // S_OK exactly. With S_FALSE the code drops through to the empty case below.
    if (named == S_OK) {
      ComPtr<IWorkspace2> names(workspace);
      // Preset to true, so that only a clear answer of "does not exist" lets the failed opening
      // pass as a missing table.
      VARIANT_BOOL exists = VARIANT_TRUE;
      if (!names || FAILED(names->get_NameExists(halvexDatasetTypeTable, qualified.get(), &exists)) ||
          exists != VARIANT_FALSE)
        return hr;
    }
  }
  if (!core_.table()) {
    // A library without the table holds no extraction queries.
    rows_read_ = true;
    return S_OK;
  }
  return EnsureCompleteTable<CPNExtractionQuery>(rows_read_, u"", u"*");
}

// Shared by the look-ups by entry and by link: key_of picks the key of a query that is compared
// with the wanted one. No match gives an empty collection, not an error.
template <typename KeyOf>
HRESULT CPNExtractionQueryManager::Collect(const std::u16string& key, KeyOf key_of,
                                           IPNExtractionQueryCollection** out) {
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CPNExtractionQueryCollection> found = orvane::com::make_object<CPNExtractionQueryCollection>();
  if (!found) return E_OUTOFMEMORY;
  for (const auto& [gfid, object] : core_.live()) {
    auto* query = own_object<IPNExtractionQueryState, CPNExtractionQuery>(object.get());
    // An empty wanted key matches nothing. Without this test it would match the queries whose own
    // key is empty, that is, those that name no entry or link at all.
    if (!query || key.empty() || key_of(*query) != key) continue;
    if (HRESULT hr = found->Add(static_cast<IPNExtractionQuery*>(query)); FAILED(hr)) return hr;
  }
  // QueryInterface gives the caller a reference of its own, since found releases its reference on
  // return.
  return found->QueryInterface(IPNExtractionQueryCollection::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNExtractionQueryManager::GetExtractionQueriesByEntry(IPCatEntry* entry, IPNExtractionQueryCollection** out) {
  if (!entry) return fail(E_POINTER, "Input PCatEntry is NULL", IPNExtractionQueryManager::iid);
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(entry, key); FAILED(hr)) return hr;
  // The lambda returns a reference, so the walk over the cached queries does not copy a key string
  // for each comparison.
  return Collect(
      key, [](const CPNExtractionQuery& q) -> const std::u16string& { return q.entry_key(); }, out);
}

HRESULT CPNExtractionQueryManager::GetExtractionQueriesByClassVersionDataset(IPCatClassVersionDatasetRelationship* link,
                                                                             IPNExtractionQueryCollection** out) {
  if (!link)
    return fail(E_POINTER, "Input PCatClassVersionDatasetRelationship is NULL", IPNExtractionQueryManager::iid);
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(link, key); FAILED(hr)) return hr;
  return Collect(
      key, [](const CPNExtractionQuery& q) -> const std::u16string& { return q.link_key(); }, out);
}

// The same match as GetExtractionQueriesByClassVersionDataset, but answered as IPNChoiceQuery
// pointers in a vector. synchronize_where_clauses uses it to reach the held statements.
HRESULT CPNExtractionQueryManager::QueriesOfLink(IPCatClassVersionDatasetRelationship* link,
                                                 std::vector<ComPtr<IPNChoiceQuery>>* out) {
  if (!out) return E_POINTER;
  // The vector is emptied before anything can fail, so a caller does not go on with the results of
  // an earlier call.
  out->clear();
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(link, key); FAILED(hr)) return hr;
  if (key.empty()) return S_OK;
  for (const auto& [gfid, object] : core_.live()) {
    auto* query = own_object<IPNExtractionQueryState, CPNExtractionQuery>(object.get());
    if (query && query->link_key() == key) out->emplace_back(static_cast<IPNChoiceQuery*>(query));
  }
  return S_OK;
}

HRESULT CPNExtractionQueryManager::CreateExtractionQuery(IDRAVSQLStatement* statement,
                                                         IPCatClassVersionDatasetRelationship* link, IPCatEntry* entry,
                                                         VARIANT_BOOL keep_own, IPNExtractionQuery** out) {
  if (!out) return fail(E_POINTER, "Output IPNExtractionQuery is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  // The where clause is checked before the table is loaded or a row buffer is made. A null
  // statement passes this check.
  if (HRESULT hr = check_kept_statement(statement); FAILED(hr)) return hr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  // Reading treats a missing table as an empty one, but a new query needs a row buffer of that
  // table, so creation has to fail here.
  if (!core_.table())
    return fail(E_POINTER, "The library has no table PN_EXTRACTIONQUERY", IPNExtractionQueryManager::iid);
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  ComPtr<CPNExtractionQuery> query = orvane::com::make_object<CPNExtractionQuery>();
  if (!query) return E_OUTOFMEMORY;
  // The query gets the manager and its own row buffer together with its values. On failure the
  // local pointers release both, and the caller's pointer stays null.
  if (HRESULT hr =
          query->InitNewExtractionQuery(statement, link, entry, keep_own, core_.environment(), this, row.get());
      FAILED(hr))
    return hr;
  return query->QueryInterface(IPNExtractionQuery::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNExtractionQueryManager::GetAll(IPNExtractionQueryCollection** out) {
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CPNExtractionQueryCollection> found = orvane::com::make_object<CPNExtractionQueryCollection>();
  if (!found) return E_OUTOFMEMORY;
  for (const auto& [gfid, object] : core_.live()) {
    // An object that does not answer the state interface is skipped, not reported as an error.
    if (auto* query = own_object<IPNExtractionQueryState, CPNExtractionQuery>(object.get()))
      if (HRESULT hr = found->Add(static_cast<IPNExtractionQuery*>(query)); FAILED(hr)) return hr;
  }
  return found->QueryInterface(IPNExtractionQueryCollection::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNExtractionQueryManager::DeleteExtractionQuery(IPNExtractionQuery* query) { return DeleteObject(query); }

HRESULT CPNExtractionQueryManager::SetOverride(IPNExtractionQuery* query, VARIANT_BOOL keep_own) {
  auto* own = own_object<IPNExtractionQueryState, CPNExtractionQuery>(query);
  // A query of another kind gives null from own_object too, so it is refused with the same error
  // as a null pointer.
  if (!own) return fail(E_POINTER, "Input IPNExtractionQuery is NULL", IPNExtractionQueryManager::iid);
  own->override_ = keep_own != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  // Setting the member alone does not touch the row; MarkChanged records that the query now
  // differs from it.
  return own->MarkChanged();
}

HRESULT CPNExtractionQueryManager::DeleteExtractionQueriesByEntry(IPCatEntry* entry) {
  if (!entry) return fail(E_POINTER, "Input PCatEntry is NULL", IPNExtractionQueryManager::iid);
  ComPtr<IPNExtractionQueryCollection> queries;
  if (HRESULT hr = GetExtractionQueriesByEntry(entry, queries.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = queries->get_Count(&count); FAILED(hr)) return hr;
  // The loop runs over the collection that Collect has filled beforehand, not over core_.live(),
  // which must not change while it is being walked. The first failure ends the loop, and nothing
  // here restores queries deleted before it.
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNExtractionQuery> query;
    if (HRESULT hr = queries->Item(i, query.put()); FAILED(hr)) return hr;
    if (HRESULT hr = DeleteObject(query.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The table has no layout of an older version to bring up to date: an
// older record only takes the current version.
HRESULT CPNExtractionQueryManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                           cdbVOCompare* result) {
  return drav::cdb::CompareOwnTable(own_table(), registry, result);
}

HRESULT CPNExtractionQueryManager::Upgrade(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                           ITrackCancel* tracker, cdbUpgradeError* error) {
  return drav::cdb::UpgradeOwnTable(own_table(), registry, tracker, error, {});
}

HRESULT CreatePNExtractionQueryManager(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNExtractionQueryManager>(outer, riid, ppv);
}
HRESULT CreatePNExtractionQuery(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNExtractionQuery>(outer, riid, ppv);
}
HRESULT CreatePNExtractionQueryCollection(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNExtractionQueryCollection>(outer, riid, ppv);
}

}  // namespace drav::extraction
