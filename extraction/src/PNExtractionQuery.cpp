// Extraction queries, their collection and their manager.
#include "drav/extraction/PNExtractionQuery.h"

#include <Ondrel/core.h>
#include <Ondrel/framework.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/DRAVSQLStatement.h>
#include <orvane/com/factory.h>
#include <orvane/system/factory.h>

namespace drav::extraction {

namespace {

HRESULT query_fail(HRESULT hr, std::string_view text) {
  return drav::cdb::report(hr, text, CPNExtractionQuery::kProgID, IPNQuery::iid);
}

HRESULT catalog_of(IProductEnvironment* environment, ComPtr<IPCatEnvironment>& out) {
  if (!environment) return E_POINTER;
  ComPtr<IComponent> found;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PCatEnvironment"), found.put()); FAILED(hr)) return hr;
  out = ComPtr<IPCatEnvironment>(found);
  return out ? S_OK : E_POINTER;
}

// The GFID key of a column holding an ID text ("" for a null column).
HRESULT read_key(IRowBuffer* row, LONG index, std::u16string& key) {
  key.clear();
  Bstr text;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, index, text); FAILED(hr)) return hr;
  if (!text.empty()) key = drav::cdb::gfid_key(text.view());
  return S_OK;
}

HRESULT write_key(IRowBuffer* row, LONG index, const std::u16string& key) {
  if (key.empty()) return row->put_Value(index, Variant());
  return drav::cdb::write_text(row, index, Bstr(key));
}

}  // namespace

// ---------------------------------------------------------------- the query

HRESULT CPNExtractionQuery::find_own_fields() {
  if (own_fields_) return S_OK;
  if (!fields_) return E_FAIL;
  const std::pair<const char16_t*, LONG*> columns[] = {{u"QUERY", &idx_query_},
                                                       {u"CLASSVERSIONDATASETID", &idx_link_},
                                                       {u"PCATENTRYID", &idx_entry_},
                                                       {u"OVERRIDE", &idx_override_}};
  for (auto [name, index] : columns)
    if (HRESULT hr = fields_->FindField(Bstr(name), index); FAILED(hr)) return hr;
  own_fields_ = true;
  return S_OK;
}

HRESULT CPNExtractionQuery::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (!row) return fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
  if (!environment) return fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
  if (!manager) return fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return ReadQueryFields();
}

HRESULT CPNExtractionQuery::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  return to_row != VARIANT_FALSE ? WriteQueryFields() : ReadQueryFields();
}

// Every read makes the statement anew from its image and finds the link
// again through the catalog.
HRESULT CPNExtractionQuery::ReadQueryFields() {
  if (HRESULT hr = find_own_fields(); FAILED(hr)) return hr;
  if (idx_query_ >= 0) {
    Variant value;
    if (HRESULT hr = row_->get_Value(idx_query_, value.put()); FAILED(hr)) return hr;
    if (value.vt() == VT_UNKNOWN) {
      ComPtr<IStream> image;
      if (value->punkVal) value->punkVal->QueryInterface(IStream::iid, image.put_void());
      statement_ = nullptr;
      if (HRESULT hr = drav::core::CreateDRAVSQLStatement(nullptr, IDRAVSQLStatement::iid, statement_.put_void());
          FAILED(hr))
        return hr;
      if (image) {
        ComPtr<IPersistStream> persist(statement_);
        if (!persist) return E_POINTER;
        LARGE_INTEGER start{};
        image->Seek(start, STREAM_SEEK_SET, nullptr);
        if (HRESULT hr = persist->Load(image.get()); FAILED(hr)) return hr;
      }
    }
  }
  if (idx_link_ >= 0) {
    if (HRESULT hr = read_key(row_.get(), idx_link_, link_key_); FAILED(hr)) return hr;
    link_ = nullptr;
    if (!link_key_.empty()) {
      ComPtr<IPCatEnvironment> catalog;
      if (HRESULT hr = catalog_of(environment_, catalog); FAILED(hr)) return hr;
      ComPtr<IPCatClassVersionDatasetRelationshipManager> links;
      if (HRESULT hr = catalog->get_PCatClassVersionDatasetRelationshipManager(links.put()); FAILED(hr)) return hr;
      if (!links) return E_POINTER;
      ComPtr<IUID> id;
      if (HRESULT hr = drav::cdb::new_uid(link_key_, id); FAILED(hr)) return hr;
      if (HRESULT hr = links->GetRelationship(id.get(), link_.put()); FAILED(hr)) return hr;
    }
  }
  if (idx_entry_ >= 0) {
    std::u16string key;
    if (HRESULT hr = read_key(row_.get(), idx_entry_, key); FAILED(hr)) return hr;
    if (key != entry_key_) entry_ = nullptr;
    entry_key_ = std::move(key);
  }
  if (idx_override_ >= 0) {
    Variant value;
    if (HRESULT hr = row_->get_Value(idx_override_, value.put()); FAILED(hr)) return hr;
    Variant number;
    override_ = SUCCEEDED(VariantChangeType(number.put(), value.get(), 0, VT_I4)) && number->lVal != 0
                    ? VARIANT_TRUE
                    : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT CPNExtractionQuery::WriteQueryFields() {
  if (HRESULT hr = find_own_fields(); FAILED(hr)) return hr;
  if (idx_query_ >= 0) {
    ComPtr<IPersistStream> persist(statement_);
    if (!persist) return E_POINTER;
    ComPtr<IMemoryBlobStream> blob;
    if (HRESULT hr = orvane::system::create_memory_blob_stream(blob.put()); FAILED(hr)) return hr;
    ComPtr<IStream> image(blob);
    if (!image) return E_POINTER;
    if (HRESULT hr = persist->Save(image.get(), FALSE); FAILED(hr)) return hr;
    if (HRESULT hr = row_->put_Value(idx_query_, Variant(static_cast<IUnknown*>(blob.get()))); FAILED(hr)) return hr;
  }
  if (idx_link_ >= 0) {
    if (!link_) return E_POINTER;
    std::u16string key;
    if (HRESULT hr = drav::cdb::object_key(link_.get(), key); FAILED(hr)) return hr;
    if (key.empty()) return E_POINTER;
    if (HRESULT hr = write_key(row_.get(), idx_link_, key); FAILED(hr)) return hr;
  }
  if (idx_entry_ >= 0)
    if (HRESULT hr = write_key(row_.get(), idx_entry_, entry_key_); FAILED(hr)) return hr;
  if (idx_override_ >= 0)
    if (HRESULT hr = row_->put_Value(idx_override_, Variant(static_cast<LONG>(override_ ? -1 : 0))); FAILED(hr))
      return hr;
  return S_OK;
}

HRESULT CPNExtractionQuery::report_change() { return object_changed(); }

HRESULT CPNExtractionQuery::get_SQLStatement(IDRAVSQLStatement** out) {
  if (!out) return query_fail(E_POINTER, "Output SQLStatement object is NULL");
  return statement_.copy_to(out);
}

HRESULT CPNExtractionQuery::put_SQLStatement(IDRAVSQLStatement* statement) {
  statement_ = statement;
  return report_change();
}

HRESULT CPNExtractionQuery::get_ClassVersionDataset(IPCatClassVersionDatasetRelationship** out) {
  if (!out) return query_fail(E_POINTER, "Output PCatClassVersionDatasetRelationship object is NULL");
  return link_.copy_to(out);
}

HRESULT CPNExtractionQuery::putref_ClassVersionDataset(IPCatClassVersionDatasetRelationship* link) {
  link_ = link;
  link_key_.clear();
  if (link) drav::cdb::object_key(link, link_key_);
  return report_change();
}

HRESULT CPNExtractionQuery::get_Entry(IPCatEntry** out) {
  if (!out) return fail(E_POINTER, "Output IPCatEntry is NULL", IPNExtractionQuery::iid);
  *out = nullptr;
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
  rows_read_ = false;
  return S_OK;
}

HRESULT CPNExtractionQueryManager::LoadTable() {
  if (rows_read_) return S_OK;
  if (!core_.environment_) return E_POINTER;
  if (HRESULT hr = OpenTable(); FAILED(hr)) {
    // Some environments answer a missing table with a failure rather than
    // S_FALSE: the table's absence is asked of the workspace.
    ComPtr<IWorkspace> workspace;
    if (FAILED(core_.environment_->get_Workspace(workspace.put())) || !workspace) return hr;
    Bstr qualified;
    const HRESULT named = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace.get(), halvexDatasetTypeTable,
                                                                         Bstr(kExtractionQueryTable), qualified.put());
    if (FAILED(named)) return hr;
    if (named == S_OK) {
      ComPtr<IWorkspace2> names(workspace);
      VARIANT_BOOL exists = VARIANT_TRUE;
      if (!names || FAILED(names->get_NameExists(halvexDatasetTypeTable, qualified.get(), &exists)) ||
          exists != VARIANT_FALSE)
        return hr;
    }
  }
  if (!core_.table_) {
    // A library without the table holds no extraction queries.
    rows_read_ = true;
    return S_OK;
  }
  return EnsureCompleteTable<CPNExtractionQuery>(rows_read_, u"", u"*");
}

template <typename KeyOf>
HRESULT CPNExtractionQueryManager::Collect(const std::u16string& key, KeyOf key_of,
                                           IPNExtractionQueryCollection** out) {
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CPNExtractionQueryCollection> found = orvane::com::make_object<CPNExtractionQueryCollection>();
  if (!found) return E_OUTOFMEMORY;
  for (const auto& [gfid, object] : core_.cache_) {
    if (core_.deleted_.count(gfid)) continue;
    auto* query = dynamic_cast<CPNExtractionQuery*>(object.get());
    if (!query || key.empty() || key_of(*query) != key) continue;
    if (HRESULT hr = found->Add(static_cast<IPNExtractionQuery*>(query)); FAILED(hr)) return hr;
  }
  return found->QueryInterface(IPNExtractionQueryCollection::iid, reinterpret_cast<void**>(out));
}

HRESULT CPNExtractionQueryManager::GetExtractionQueriesByEntry(IPCatEntry* entry, IPNExtractionQueryCollection** out) {
  if (!entry) return fail(E_POINTER, "Input PCatEntry is NULL", IPNExtractionQueryManager::iid);
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(entry, key); FAILED(hr)) return hr;
  return Collect(key, [](const CPNExtractionQuery& q) -> const std::u16string& { return q.entry_key(); }, out);
}

HRESULT CPNExtractionQueryManager::GetExtractionQueriesByClassVersionDataset(
    IPCatClassVersionDatasetRelationship* link, IPNExtractionQueryCollection** out) {
  if (!link) return fail(E_POINTER, "Input PCatClassVersionDatasetRelationship is NULL", IPNExtractionQueryManager::iid);
  if (!out) return fail(E_POINTER, "Output pointer is NULL", IPNExtractionQueryManager::iid);
  *out = nullptr;
  std::u16string key;
  if (HRESULT hr = drav::cdb::object_key(link, key); FAILED(hr)) return hr;
  return Collect(key, [](const CPNExtractionQuery& q) -> const std::u16string& { return q.link_key(); }, out);
}

HRESULT CPNExtractionQueryManager::DeleteExtractionQueriesByEntry(IPCatEntry* entry) {
  if (!entry) return fail(E_POINTER, "Input PCatEntry is NULL", IPNExtractionQueryManager::iid);
  ComPtr<IPNExtractionQueryCollection> queries;
  if (HRESULT hr = GetExtractionQueriesByEntry(entry, queries.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = queries->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPNExtractionQuery> query;
    if (HRESULT hr = queries->Item(i, query.put()); FAILED(hr)) return hr;
    if (HRESULT hr = DeleteObject(query.get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CPNExtractionQueryManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                           cdbVOCompare* result) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", IPNExtractionQueryManager::iid);
  if (!result) return fail(DISP_E_EXCEPTION, "Output enumeration is Null", IPNExtractionQueryManager::iid);
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(CLSID_PNExtractionQueryManager, registry, record.put()); FAILED(hr)) return hr;
  return CompareOwnToolVersion(record.get(), result);
}

// The table has no layout of an older version to bring up to date: an
// older record only takes the current version.
HRESULT CPNExtractionQueryManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                           ITrackCancel*, cdbUpgradeError* error) {
  if (!registry) return fail(DISP_E_EXCEPTION, "Input tool version manager is Null", IPNExtractionQueryManager::iid);
  if (!error) return fail(E_POINTER, "Output enumeration is Null", ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = Compare(workspace, registry, VARIANT_TRUE, nullptr, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder)
    if (HRESULT hr = WriteOwnToolVersion(CLSID_PNExtractionQueryManager, registry); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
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
