/*
 * Serves the ML_ENTRY rows as CMLEntry objects from a cache that holds the whole table. Lookups,
 * listing and creation call LoadTable first, so the first of them pays for the read. Both creation
 * methods share CreateEntry and differ only in the initialiser they pass. Initialize has to run
 * before any of this, because it names the table and supplies the environment that new entries
 * receive.
 */
#include "drav/mapping/MLEntryManager.h"

#include "drav/cdb/table_upgrade.h"
#include "drav/core/string_table.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace drav::mapping {

using orvane::com::make_object;

namespace {
cdb::OwnTable entry_table(const CMLEntryManager& manager) {
  // The progress text is passed as a callback, so its string is loaded only when the callback is
  // invoked.
  return {CLSID_MLEntryManager, manager.CurrentToolVersion(), CMLEntryManager::kProgID, IMLEntryManager::iid,
          [] { return strings::load_string(167); }};
}
}  // namespace

HRESULT CMLEntryManager::Initialize(IProductEnvironment* environment) {
  if (!environment) return own_fail(E_POINTER, "Output IProductEnvironment is NULL");
  core_.table_name_ = Bstr(u"ML_ENTRY");
  return InitializeBase(environment, nullptr);
}

// Opens ML_ENTRY and reads it whole into the cache; a library without the
// table fails each call until it has one.
HRESULT CMLEntryManager::LoadTable() { return EnsureCompleteTable<CMLEntry>(rows_read_, u"", u"*"); }

HRESULT CMLEntryManager::GetMLEntry(IUID* id, IMLEntry** entry) {
  if (!entry) return own_fail(E_POINTER, "Output IMLEntry is NULL");
  *entry = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<ICDBObject> cached;
  HRESULT hr = GetCachedObject(id, cached.put());
  // Passes on S_FALSE as well as failures. With the check below, an unknown id ends as S_FALSE
  // with a null entry, which FillNameCache relies on to skip a dangling link.
  if (hr != S_OK) return hr;
  // The cache holds the whole table: what it lacks, the table lacks.
  if (!cached) return S_FALSE;
  return cached->QueryInterface(IMLEntry::iid, reinterpret_cast<void**>(entry));
}

HRESULT CMLEntryManager::GetAll(IMLEntryCollection** entries) {
  if (!entries) return own_fail(E_POINTER, "Output IMLEntryCollection is NULL");
  *entries = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CMLEntryCollection> collection = make_object<CMLEntryCollection>();
  if (!collection) return E_OUTOFMEMORY;
  // The collection is handed out only after it has been filled; on failure the output stays null
  // and the collection is released.
  if (HRESULT hr = AddLiveCached(collection.get()); FAILED(hr)) return hr;
  *entries = collection.detach();
  return S_OK;
}

// Makes the object and an empty row buffer of the table, then lets init fill them. If a step
// fails, the output stays null and the local pointers release what was made. On success
// QueryInterface gives the caller its own reference.
template <typename Init>
HRESULT CMLEntryManager::CreateEntry(IMLEntry** entry, Init init) {
  if (!entry) return own_fail(E_POINTER, "Output IMLEntry is NULL");
  *entry = nullptr;
  if (HRESULT hr = LoadTable(); FAILED(hr)) return hr;
  ComPtr<CMLEntry> created = make_object<CMLEntry>();
  if (!created) return E_OUTOFMEMORY;
  if (!core_.table()) return E_POINTER;
  ComPtr<IRowBuffer> row;
  if (HRESULT hr = core_.table()->CreateRowBuffer(row.put()); FAILED(hr)) return hr;
  if (HRESULT hr = init(created.get(), row.get()); FAILED(hr)) return hr;
  return created->QueryInterface(IMLEntry::iid, reinterpret_cast<void**>(entry));
}

HRESULT CMLEntryManager::CreateMLFieldEntry(IUID* key, BSTR value, halvexFieldType type, IMLEntry** entry) {
  // Capturing by reference is fine here because CreateEntry runs the initialiser before it returns
  // and does not keep it.
  return CreateEntry(entry, [&](CMLEntry* e, IRowBuffer* row) {
    return e->InitNewField(key, value, type, this, core_.environment(), row);
  });
}

HRESULT CMLEntryManager::CreateMLTableEntry(IUID* key, BSTR value, mlTableType type, IMLEntry** entry) {
  return CreateEntry(entry, [&](CMLEntry* e, IRowBuffer* row) {
    return e->InitNewTable(key, value, type, this, core_.environment(), row);
  });
}

HRESULT CMLEntryManager::DeleteMLEntry(IMLEntry* entry) { return DeleteObject(entry); }

HRESULT CMLEntryManager::Compare(IWorkspace*, ICDBToolVersionManager* registry, VARIANT_BOOL, UINT*,
                                 cdbVOCompare* result) {
  // The answer depends on the tool version registry alone; the workspace is not looked at.
  return cdb::CompareOwnTable(entry_table(*this), registry, result);
}

HRESULT CMLEntryManager::Upgrade(IWorkspace* workspace, ICDBToolVersionManager* registry, VARIANT_BOOL,
                                 ITrackCancel* tracker, cdbUpgradeError* error) {
  // A table without a record predates the audit columns.
  return cdb::UpgradeOwnTable(
      entry_table(*this), registry, tracker, error,
      [&](ICDBToolVersion* record, std::u16string_view) { return record ? S_OK : AddAuditFields(workspace); });
}

HRESULT CMLEntryManager::AddAuditFields(IWorkspace* workspace) {
  return cdb::AddAuditFields(workspace, Bstr(u"ML_ENTRY"), VARIANT_FALSE);
}

// The manager comes back uninitialised: the caller must still run Initialize, which sets the table
// name. On failure the output is null.
HRESULT CreateMLEntryManager(IMLEntryManager** out) {
  if (!out) return E_POINTER;
  *out = make_object<CMLEntryManager>().detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace drav::mapping
