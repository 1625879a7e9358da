// The compare and upgrade of a manager's own table, which every manager of
// a table of its own runs the same way: its tool-version record against the
// version the manager writes (older without a record), and an upgrade that,
// when the table is older, runs the manager's own steps and then records the
// current version. The record is written last, so an upgrade that stopped
// half-way compares older again and the next run completes it.
//
//   record          Compare   Upgrade
//   none            Older     steps (record null), then the record
//   older           Older     steps (record and its text), then the record
//   equal or newer  Equal,    nothing
//                   Newer
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "drav/cdb/CDBManagerImpl.h"

namespace drav::cdb {

// The table of a manager, as its compare and upgrade see it.
struct OwnTable {
  const CLSID& tool;           // the manager's CLSID: its tool ID
  tagCDBVersionData current;   // the version the manager writes
  std::u16string_view progid;  // error information: the source
  const IID& iid;              //   and the interface
  // The upgrade's progress text, asked for only when a tracker is given.
  std::function<std::u16string()> progress = {};
  // Whether the table is older whatever its record says (a table that
  // predates the audit columns, for one); none by default.
  std::function<HRESULT(bool& older)> older_regardless = {};
  // How the upgrade compares, where the manager's own Compare says more than
  // the record (CompareOwnTable by default).
  std::function<HRESULT(cdbVOCompare* result)> compare = {};
};

// The manager's own steps: `record` is null for a table without a record
// (`version` then empty), else the record with its version text.
using OwnTableSteps = std::function<HRESULT(ICDBToolVersion* record, std::u16string_view version)>;

// ICDBUpgrade::Compare of a manager's table.
HRESULT CompareOwnTable(const OwnTable& table, ICDBToolVersionManager* registry, cdbVOCompare* result);

// ICDBUpgrade::Upgrade of a manager's table: the progress text, the
// compare, the steps and the record when older, one progress step.
HRESULT UpgradeOwnTable(const OwnTable& table, ICDBToolVersionManager* registry, ITrackCancel* tracker,
                        cdbUpgradeError* error, const OwnTableSteps& steps);

}  // namespace drav::cdb
