// The compare and upgrade of a manager's own table (see table_upgrade.h).
#include "drav/cdb/table_upgrade.h"

namespace drav::cdb {

// Compares the recorded version of a manager's table with the current one, and upgrades the table
// when it is older. The upgrade runs the caller's steps first and writes the new version record
// last, so a failed step leaves the record unwritten by this code.
HRESULT CompareOwnTable(const OwnTable& table, ICDBToolVersionManager* registry, cdbVOCompare* result) {
  if (!registry) return report(DISP_E_EXCEPTION, "Input tool version manager is Null", table.progid, table.iid);
  if (!result) return report(DISP_E_EXCEPTION, "Output enumeration is Null", table.progid, table.iid);
  // A table that calls itself older here is reported so without its version record being read.
  if (table.older_regardless) {
    bool older = false;
    if (HRESULT hr = table.older_regardless(older); FAILED(hr)) return hr;
    if (older) {
      *result = cdbVOCOlder;
      return S_OK;
    }
  }
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = GetOwnToolVersion(table.tool, registry, record.put()); FAILED(hr)) return hr;
  return CompareOwnToolVersion(record.get(), table.current, result);
}

HRESULT UpgradeOwnTable(const OwnTable& table, ICDBToolVersionManager* registry, ITrackCancel* tracker,
                        cdbUpgradeError* error, const OwnTableSteps& steps) {
  if (!registry) return report(DISP_E_EXCEPTION, "Input tool version manager is Null", table.progid, table.iid);
  if (!error) return report(E_POINTER, "Output enumeration is Null", table.progid, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  // From here on, each failure returns with the error left at cdbUEUnknown.
  ComPtr<IStepProgressor> stepper;
  const std::u16string text = tracker && table.progress ? table.progress() : std::u16string();
  if (HRESULT hr = BeginUpgradeProgress(tracker, text, stepper); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  // A compare function of the table's own replaces CompareOwnTable entirely, the older_regardless
  // check included.
  if (HRESULT hr = table.compare ? table.compare(&compared) : CompareOwnTable(table, registry, &compared); FAILED(hr))
    return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = GetOwnToolVersion(table.tool, registry, record.put()); FAILED(hr)) return hr;
    Bstr version;
    // There may be no record; the steps then get a null one and a version that was never filled
    // in.
    if (record)
      if (HRESULT hr = record->GetVersionString(version.put()); FAILED(hr)) return hr;
    if (steps)
      if (HRESULT hr = steps(record.get(), version.view()); FAILED(hr)) return hr;
    if (HRESULT hr = WriteOwnToolVersion(table.tool, registry, table.current); FAILED(hr)) return hr;
  }
  // The progress moves on even when the table needed no upgrade.
  if (stepper)
    if (HRESULT hr = stepper->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

}  // namespace drav::cdb
