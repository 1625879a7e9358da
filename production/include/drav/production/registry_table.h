// What the production database's two registry managers share: their
// whole-table load, the LAST_MOD test, and the schema compare and upgrade
// of their tables against the registry's current version 9.3.0.1254. A
// table without LAST_MOD predates the audit columns and compares older
// whatever its record says; its upgrade adds the audit columns and then
// records the current version, last, so that an upgrade that stops half
// way is completed by the next one.
#pragma once

#include <set>
#include <string>

#include "drav/cdb/CDBManagerImpl.h"
#include "drav/cdb/record_lookups.h"

namespace drav::production {

inline constexpr tagCDBVersionData kRegistryVersion{9, 3, 0, 1254};

// Whether the named table (or feature class) of a workspace has LAST_MOD.
HRESULT has_last_mod_field(IWorkspace* workspace, const char16_t* table, VARIANT_BOOL feature_class, bool& has,
                           std::u16string_view progid);

struct RegistryTable {
  const CLSID& tool;
  const char16_t* table;
  unsigned progress_text;
  REFIID iid;
};

template <typename M>
HRESULT compare_registry_table(M& manager, const RegistryTable& t, IWorkspace* workspace,
                               ICDBToolVersionManager* registry, cdbVOCompare* result) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, t.iid);
  if (!result) return cdb::report(DISP_E_EXCEPTION, "Output enumeration is Null", M::kProgID, t.iid);
  bool has = false;
  if (HRESULT hr = has_last_mod_field(workspace, t.table, VARIANT_FALSE, has, M::kProgID); FAILED(hr)) return hr;
  if (!has) {
    *result = cdbVOCOlder;
    return S_OK;
  }
  cdb::ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = M::GetOwnToolVersion(t.tool, registry, record.put()); FAILED(hr)) return hr;
  return manager.CompareOwnToolVersion(record.get(), result);
}

HRESULT begin_registry_progress(ITrackCancel* tracker, unsigned text_id, cdb::ComPtr<IStepProgressor>& steps);

template <typename M>
HRESULT upgrade_registry_table(M& manager, const RegistryTable& t, IWorkspace* workspace,
                               ICDBToolVersionManager* registry, ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, t.iid);
  if (!error) return cdb::report(E_POINTER, "Output enumeration is Null", M::kProgID, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  cdb::ComPtr<IStepProgressor> steps;
  if (HRESULT hr = begin_registry_progress(tracker, t.progress_text, steps); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = compare_registry_table(manager, t, workspace, registry, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    bool has = false;
    if (HRESULT hr = has_last_mod_field(workspace, t.table, VARIANT_FALSE, has, M::kProgID); FAILED(hr)) return hr;
    if (!has)
      if (HRESULT hr = cdb::AddAuditFields(workspace, cdb::Bstr(t.table), VARIANT_FALSE); FAILED(hr)) return hr;
    cdb::ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = M::GetOwnToolVersion(t.tool, registry, record.put()); FAILED(hr)) return hr;
    if (record) {
      cdb::Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
    } else if (HRESULT hr = manager.RepairAuditFields(workspace); FAILED(hr)) {
      return hr;
    }
    if (HRESULT hr = manager.WriteOwnToolVersion(t.tool, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

// What a registry manager's Clear adds once its cache holds the whole
// table: after another writer stored (a Refresh that found its stamp), the
// rows added since enter the cache and the records whose rows are gone
// leave it, unless they are pending here.
template <typename Record>
HRESULT follow_other_writers(ICDBManager* owner, cdb::ManagerCore& core) {
  if (!core.table_) return S_OK;
  std::set<std::u16string> stored;
  auto note = [&](const cdb::Bstr& key) {
    if (!key.empty()) stored.insert(cdb::gfid_key(key.view()));
    return cdb::KeepCached{core}(key);
  };
  if (HRESULT hr = cdb::load_all_rows<Record>(owner, core, note); FAILED(hr)) return hr;
  for (auto it = core.cache_.begin(); it != core.cache_.end();) {
    const std::u16string& key = it->first;
    if (stored.count(key) || core.changed_.count(key) || core.deleted_.count(key) || core.created_.holds(*it))
      ++it;
    else
      it = core.cache_.erase(it);
  }
  return S_OK;
}

// Initialize of a registry manager: its table must exist (E_FAIL, without
// a message, when it does not); the table is opened on first need.
HRESULT check_registry_table(IProductEnvironment* environment, const char16_t* table);

}  // namespace drav::production
