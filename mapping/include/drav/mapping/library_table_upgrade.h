// The schema compare and upgrade that the product library's own managers
// share: the manager's tool-version record against its current version
// (Older without a record and for the two legacy texts), and an upgrade
// that adds the audit columns to a table without a record, then records the
// current version. The record is written last, so an upgrade that stops
// half-way compares older again and the next run completes it.
#pragma once

#include "drav/cdb/CDBManagerImpl.h"

namespace drav::mapping {

struct LibraryTable {
  const CLSID& tool;          // the manager's CLSID
  std::u16string progress;    // the upgrade's progress text
  REFIID iid;                 // the interface named in error information
};

template <typename M>
HRESULT compare_library_table(M& manager, const LibraryTable& t, ICDBToolVersionManager* registry,
                              cdbVOCompare* result) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, t.iid);
  if (!result) return cdb::report(DISP_E_EXCEPTION, "Output enumeration is Null", M::kProgID, t.iid);
  cdb::ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = M::GetOwnToolVersion(t.tool, registry, record.put()); FAILED(hr)) return hr;
  return manager.CompareOwnToolVersion(record.get(), result);
}

template <typename M>
HRESULT upgrade_library_table(M& manager, const LibraryTable& t, IWorkspace* workspace,
                              ICDBToolVersionManager* registry, ITrackCancel* tracker, cdbUpgradeError* error) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, t.iid);
  if (!error) return cdb::report(E_POINTER, "Output enumeration is Null", M::kProgID, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  cdb::ComPtr<IStepProgressor> steps;
  if (HRESULT hr = cdb::BeginUpgradeProgress(tracker, t.progress, steps); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = compare_library_table(manager, t, registry, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    cdb::ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = M::GetOwnToolVersion(t.tool, registry, record.put()); FAILED(hr)) return hr;
    if (record) {
      cdb::Bstr text;
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
    } else if (HRESULT hr = manager.AddAuditFields(workspace); FAILED(hr)) {
      return hr;
    }
    if (HRESULT hr = manager.WriteOwnToolVersion(t.tool, registry); FAILED(hr)) return hr;
  }
  if (steps)
    if (HRESULT hr = steps->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

}  // namespace drav::mapping
