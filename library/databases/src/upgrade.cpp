#include "drav/databases/upgrade.h"

#include <string>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/core/string_table.h>
#include <drav/utils/UtilityHelpers.h>
#include <orvane/geodatabase/geodatabase.h>

namespace drav::databases {

HRESULT CompareTable(const UpgradeTarget& target, ICDBToolVersionManager* registry, cdbVOCompare* result) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", target.progid, target.iface);
  if (!result) return cdb::report(DISP_E_EXCEPTION, "Output enumeration is Null", target.progid, target.iface);
  ComPtr<ICDBToolVersion> record;
  if (HRESULT hr = cdb::GetOwnToolVersion(target.tool, registry, record.put()); FAILED(hr)) return hr;
  return cdb::CompareOwnToolVersion(record.get(), kCurrentTableVersion, result);
}

HRESULT UpgradeTable(const UpgradeTarget& target, IWorkspace* workspace, ICDBToolVersionManager* registry,
                     ITrackCancel* tracker, cdbUpgradeError* error, const TableSteps& steps) {
  if (!registry) return cdb::report(DISP_E_EXCEPTION, "Input tool version manager is Null", target.progid, target.iface);
  if (!error) return cdb::report(E_POINTER, "Output enumeration is Null", target.progid, ICDBUpgrade::iid);
  *error = cdbUEUnknown;
  ComPtr<IStepProgressor> stepper;
  if (tracker) {
    ComPtr<IProgressor> progressor;
    if (HRESULT hr = tracker->get_Progressor(progressor.put()); FAILED(hr)) return hr;
    if (progressor) stepper = ComPtr<IStepProgressor>(progressor);
    if (stepper)
      if (HRESULT hr = stepper->put_Message(Bstr(strings::load_string(target.progress_text))); FAILED(hr)) return hr;
  }
  cdbVOCompare compared = cdbVOCEqual;
  if (HRESULT hr = CompareTable(target, registry, &compared); FAILED(hr)) return hr;
  if (compared == cdbVOCOlder) {
    ComPtr<ICDBToolVersion> record;
    if (HRESULT hr = cdb::GetOwnToolVersion(target.tool, registry, record.put()); FAILED(hr)) return hr;
    Bstr version;
    if (record)
      if (HRESULT hr = record->GetVersionString(version.put()); FAILED(hr)) return hr;
    if (HRESULT hr = steps(record.get(), version.view()); FAILED(hr)) return hr;
    if (HRESULT hr = RegisterToolVersion(target.tool, registry); FAILED(hr)) return hr;
  }
  if (stepper)
    if (HRESULT hr = stepper->Step(); FAILED(hr)) return hr;
  *error = cdbUENone;
  return S_OK;
}

HRESULT NewField(std::u16string_view name, halvexFieldType type, ComPtr<IField>& field) {
  ComPtr<IFieldEdit> edit;
  if (HRESULT hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IFieldEdit::iid, edit.put_void()); FAILED(hr))
    return hr;
  if (HRESULT hr = edit->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Type(type); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_IsNullable(VARIANT_TRUE); FAILED(hr)) return hr;
  field = ComPtr<IField>(static_cast<IField*>(edit.get()));
  return S_OK;
}

HRESULT AddFieldsIfMissing(IFields* fields, BSTR table_name, VARIANT_BOOL feature_class, IWorkspace* workspace) {
  if (!fields || !workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  return cdb::AddMissingFields(fields, table_name, feature_class, workspace);
}

namespace {
HRESULT add_fields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class,
                   std::initializer_list<std::pair<std::u16string_view, halvexFieldType>> wanted) {
  ComPtr<IFieldsEdit> list;
  if (HRESULT hr = CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_ALL, IFieldsEdit::iid, list.put_void()); FAILED(hr))
    return hr;
  for (auto [name, type] : wanted) {
    ComPtr<IField> field;
    if (HRESULT hr = NewField(name, type, field); FAILED(hr)) return hr;
    if (HRESULT hr = list->AddField(field.get()); FAILED(hr)) return hr;
  }
  return AddFieldsIfMissing(static_cast<IFields*>(list.get()), table_name, feature_class, workspace);
}
}  // namespace

HRESULT AddAuditFieldsToTable(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  return add_fields(workspace, table_name, feature_class,
                    {{u"CREATOR", halvexFieldTypeString},
                     {u"CREATION_DATE", halvexFieldTypeDate},
                     {u"EDITOR", halvexFieldTypeString},
                     {u"LAST_MOD", halvexFieldTypeDate}});
}

HRESULT AddRefCountFieldToTable(IWorkspace* workspace, BSTR table_name) {
  if (!workspace) return E_POINTER;
  if (!table_name) return E_INVALIDARG;
  return add_fields(workspace, table_name, VARIANT_FALSE, {{u"RefCount", halvexFieldTypeInteger}});
}

HRESULT RegisterToolVersion(REFGUID tool, ICDBToolVersionManager* registry) {
  if (!registry) return E_POINTER;
  return cdb::WriteOwnToolVersion(tool, registry, kCurrentTableVersion);
}

HRESULT CleanupReport(unsigned count, std::u16string_view text, IBSTRArray** results) {
  if (!results) return E_POINTER;
  *results = nullptr;
  ComPtr<IBSTRArray> list;
  if (HRESULT hr = helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, list.put_void()); FAILED(hr)) return hr;
  const std::u16string line = orvane::com::to_u16(std::to_string(count)) + u" " + std::u16string(text);
  if (HRESULT hr = list->AddString(Bstr(line)); FAILED(hr)) return hr;
  *results = list.detach();
  return S_OK;
}

std::u16string SchemaLockRefusedText(std::u16string_view table) {
  return strings::load_string(366) + u" " + std::u16string(table);
}

}  // namespace drav::databases
