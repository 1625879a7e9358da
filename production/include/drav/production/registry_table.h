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
#include "drav/cdb/table_upgrade.h"
#include "drav/core/string_table.h"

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

// The table layer's own-table compare and upgrade (drav/cdb/table_upgrade.h)
// of a registry manager M: a table without LAST_MOD compares older whatever
// its record says, and its upgrade adds the audit columns first; a table
// without a record has them repaired.
template <typename M>
cdb::OwnTable own_registry_table(const M& manager, const RegistryTable& t, IWorkspace* workspace) {
  return {t.tool,
          manager.CurrentToolVersion(),
          M::kProgID,
          t.iid,
          [id = t.progress_text] { return strings::load_string(id); },
          [workspace, table = t.table](bool& older) {
            bool has = false;
            if (HRESULT hr = has_last_mod_field(workspace, table, VARIANT_FALSE, has, M::kProgID); FAILED(hr))
              return hr;
            older = !has;
            return S_OK;
          }};
}

template <typename M>
HRESULT compare_registry_table(M& manager, const RegistryTable& t, IWorkspace* workspace,
                               ICDBToolVersionManager* registry, cdbVOCompare* result) {
  return cdb::CompareOwnTable(own_registry_table(manager, t, workspace), registry, result);
}

template <typename M>
HRESULT upgrade_registry_table(M& manager, const RegistryTable& t, IWorkspace* workspace,
                               ICDBToolVersionManager* registry, ITrackCancel* tracker, cdbUpgradeError* error) {
  return cdb::UpgradeOwnTable(
      own_registry_table(manager, t, workspace), registry, tracker, error,
      [&](ICDBToolVersion* record, std::u16string_view) -> HRESULT {
        bool has = false;
        if (HRESULT hr = has_last_mod_field(workspace, t.table, VARIANT_FALSE, has, M::kProgID); FAILED(hr)) return hr;
        if (!has)
          if (HRESULT hr = cdb::AddAuditFields(workspace, cdb::Bstr(t.table), VARIANT_FALSE); FAILED(hr)) return hr;
        return record ? S_OK : manager.RepairAuditFields(workspace);
      });
}

// What a registry manager's Clear adds once its cache holds the whole
// table: after another writer stored (a Refresh that found its stamp), the
// rows added since enter the cache and the records whose rows are gone
// leave it, unless they are pending here.
template <typename Record>
HRESULT follow_other_writers(ICDBManager* owner, cdb::ManagerCore& core) {
  if (!core.table()) return S_OK;
  std::set<std::u16string> stored;
  auto note = [&](const cdb::Bstr& key) {
    if (!key.empty()) stored.insert(cdb::gfid_key(key.view()));
    return cdb::KeepCached{core}(key);
  };
  if (HRESULT hr = cdb::load_all_rows<Record>(owner, core, note); FAILED(hr)) return hr;
  core.drop_unpending_except(stored);
  return S_OK;
}

// Initialize of a registry manager: its table must exist (E_FAIL, without
// a message, when it does not); the table is opened on first need.
HRESULT check_registry_table(IProductEnvironment* environment, const char16_t* table);

}  // namespace drav::production
