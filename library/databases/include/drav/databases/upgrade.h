// The schema upgrade that the library's stored databases, spatial
// references and users share: their tables' compare and upgrade at the
// library's table version (the table layer's own-table upgrade,
// drav/cdb/table_upgrade.h) and the field steps, which skip fields a table
// already has. Nothing here keeps state.
#pragma once

#include <functional>
#include <string_view>

#include <drav/cdb/support.h>

namespace drav::databases {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Who upgrades: the manager's CLSID (its tool ID), its ProgID and interface
// for error information, and the string-table id of its progress text.
struct UpgradeTarget {
  const CLSID& tool;
  std::u16string_view progid;
  const IID& iface;
  unsigned progress_text;
};

// The current table version of every manager of the library: 9.3.0.1398.
inline constexpr tagCDBVersionData kCurrentTableVersion{9, 3, 0, 1398};

// ICDBUpgrade::Compare of a manager.
HRESULT CompareTable(const UpgradeTarget& target, ICDBToolVersionManager* registry, cdbVOCompare* result);

// A manager's own table steps. `record` is null for a table that has no
// record (version then empty); otherwise `version` is its version text.
using TableSteps = std::function<HRESULT(ICDBToolVersion* record, std::u16string_view version)>;

// ICDBUpgrade::Upgrade of a manager: progress text, Compare, the steps and
// the registration when older, one progress step.
HRESULT UpgradeTable(const UpgradeTarget& target, IWorkspace* workspace, ICDBToolVersionManager* registry,
                     ITrackCancel* tracker, cdbUpgradeError* error, const TableSteps& steps);

// A new field description (name, type, nullable, so that tables with rows
// take it).
HRESULT NewField(std::u16string_view name, halvexFieldType type, ComPtr<IField>& field);
// Adds the fields of the list that the table (or feature class) lacks.
HRESULT AddFieldsIfMissing(IFields* fields, BSTR table_name, VARIANT_BOOL feature_class, IWorkspace* workspace);
// CREATOR, CREATION_DATE, EDITOR and LAST_MOD, where missing.
HRESULT AddAuditFieldsToTable(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class);
// The field "RefCount" (32-bit integer), where missing.
HRESULT AddRefCountFieldToTable(IWorkspace* workspace, BSTR table_name);

// The one-line clean-up report: the count, a blank and the text.
HRESULT CleanupReport(unsigned count, std::u16string_view text, IBSTRArray** results);
// The text of the refused exclusive schema lock on a table.
std::u16string SchemaLockRefusedText(std::u16string_view table);
inline constexpr HRESULT kSchemaLockRefused = DRAV_HR(0x80041536);

}  // namespace drav::databases
