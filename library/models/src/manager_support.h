// What the three data-model managers share: the schema comparison and
// upgrade (the table's tool-version record against the current version, the
// progress message and step, new fields carrying the flag every field added
// by an upgrade gets: nullable, since the tables already hold rows), the
// reading of a whole table into the cache, the lookup of the library's
// other managers and the release of the cache at shut-down.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/library_managers.h>
#include <Ondrel/cdb.h>

namespace drav::models {

using cdb::Bstr;
using cdb::ComPtr;

struct NewField {
  std::u16string_view name;
  halvexFieldType type;
};

// A field list of new fields, in the given order, each named, typed and
// nullable.
HRESULT new_upgrade_fields(std::initializer_list<NewField> fields, ComPtr<IFields>& out);

// Adds those of CREATOR, CREATION_DATE, EDITOR and LAST_MOD that the table
// (or feature class) lacks; a table that does not exist fails.
HRESULT EnsureAuditFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class);

// The progressor of a tracker when it can step, with its message set to a
// string of the string table; null without a tracker or a stepping one.
HRESULT begin_upgrade_progress(ITrackCancel* tracker, unsigned text_id, ComPtr<IStepProgressor>& stepper);

// Compare and Upgrade of ICDBUpgrade for a manager M whose table steps are
// `steps(record)`: called only when the table is older, with the manager's
// tool-version record's text (null when it has none); the record is
// rewritten to the current version after the steps succeeded. M names its
// ProgID (kProgID) and the interface its messages name (kIID).
template <typename M>
HRESULT compare_table(M& manager, ICDBToolVersionManager* registry, cdbVOCompare* result) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, M::kIID);
  if (!result) return cdb::report(DISP_E_EXCEPTION, "Output enumeration is Null", M::kProgID, M::kIID);
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = M::GetOwnToolVersion(M::clsid, registry, record.put()); FAILED(hr)) return hr;
  return manager.CompareOwnToolVersion(record.get(), result);
}

template <typename M, typename Steps>
HRESULT upgrade_table(M& manager, ICDBToolVersionManager* registry, ITrackCancel* tracker, unsigned text_id,
                      cdbUpgradeError* error, Steps&& steps) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", M::kProgID, M::kIID);
  if (!error) return cdb::report(E_POINTER, "Output enumeration is Null", M::kProgID, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> stepper;
  if (HRESULT hr = begin_upgrade_progress(tracker, text_id, stepper); FAILED(hr)) return hr;
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = compare_table(manager, registry, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = M::GetOwnToolVersion(M::clsid, registry, record.put()); FAILED(hr)) return hr;
    Bstr text;
    if (record)
      if (HRESULT hr = record->GetVersionString(text.put()); FAILED(hr)) return hr;
    if (HRESULT hr = steps(record ? &text : nullptr); FAILED(hr)) return hr;
    if (HRESULT hr = manager.WriteOwnToolVersion(M::clsid, registry); FAILED(hr)) return hr;
  }
  if (stepper)
    if (HRESULT hr = stepper->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

// The product library environment's manager of a kind (drav/cdb/library_managers.h).
using cdb::library_manager;

// Reads every row of a manager's table into its cache as new objects of
// class Object. A row whose object is cached already keeps that object (and
// its pending changes), so a load that failed part way can simply run again.
template <typename Object, typename Manager>
HRESULT load_rows(Manager& manager, cdb::ManagerCore&) {
  return manager.template LoadCompleteTable<Object>(&manager, u"", u"*");
}

// Runs clean-up work after a failure without losing the failure's error
// information to what the clean-up calls.
template <typename Work>
void keeping_error_info(Work&& work) {
  IErrorInfo* cause = nullptr;
  const bool has_cause = GetErrorInfo(0, &cause) == S_OK && cause;
  work();
  if (has_cause) {
    SetErrorInfo(0, cause);
    cause->Release();
  }
}

// Drops a manager's cached objects and pending sets once it has shut down:
// the objects hold counted references to each other and to managers (a
// model to the version manager, a version to its model), which would keep
// one another alive after the environment let go of its managers.
void release_cache(cdb::ManagerCore& core);

}  // namespace drav::models
