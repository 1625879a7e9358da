// The schema upgrade that the library's own managers share (stored
// databases, spatial references, users, and the model key managers): the
// comparison of a manager's tool-version record with its table version, the
// upgrade sequence around a manager's own table steps, and the field steps.
//
//   record          Compare   Upgrade
//   none            Older     steps for a table without a record, then register
//   "92.640.2.0",
//   "92.640.3.0"    Older     steps for that version, then register
//   < 9.3.0.1398    Older     steps for that version, then register
//   = or >          Equal,    nothing written
//                   Newer
//
// The record is written last, so an upgrade that stopped half-way compares
// older again and the next run completes it; the field steps skip fields a
// table already has. Nothing here keeps state.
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
// Records the current table version for a tool (and commits the registry).
HRESULT RegisterToolVersion(REFGUID tool, ICDBToolVersionManager* registry);

// The one-line clean-up report: the count, a blank and the text.
HRESULT CleanupReport(unsigned count, std::u16string_view text, IBSTRArray** results);
// The text of the refused exclusive schema lock on a table.
std::u16string SchemaLockRefusedText(std::u16string_view table);
inline constexpr HRESULT kSchemaLockRefused = DRAV_HR(0x80041536);

}  // namespace drav::databases
