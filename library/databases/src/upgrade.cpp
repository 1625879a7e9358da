/*
 * Turns a manager's UpgradeTarget into the table description that the cdb layer compares or
 * upgrades, and supplies the pieces that upgrade steps and clean-ups are built from. CompareTable
 * and UpgradeTable both go through own_table, so they work from the same tool, version and
 * interface. The two field-adding functions share one path: add_fields builds a field list with
 * NewField and hands it to AddFieldsIfMissing. Nothing here keeps state between calls.
 */
#include "drav/databases/upgrade.h"

#include <string>

#include <drav/cdb/CDBManagerImpl.h>
#include <drav/cdb/table_upgrade.h>
#include <drav/core/string_table.h>
#include <drav/utils/UtilityHelpers.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>

namespace drav::databases {

namespace {
cdb::OwnTable own_table(const UpgradeTarget& target) {
  // The lambda captures the text's id by value, so it does not depend on target staying alive, and
  // the string is loaded when the callback runs.
  return {target.tool, kCurrentTableVersion, target.progid, target.iface,
          [id = target.progress_text] { return strings::load_string(id); }};
}
}  // namespace

HRESULT CompareTable(const UpgradeTarget& target, ICDBToolVersionManager* registry, cdbVOCompare* result) {
  return cdb::CompareOwnTable(own_table(target), registry, result);
}

HRESULT UpgradeTable(const UpgradeTarget& target, IWorkspace*, ICDBToolVersionManager* registry, ITrackCancel* tracker,
                     cdbUpgradeError* error, const TableSteps& steps) {
  return cdb::UpgradeOwnTable(own_table(target), registry, tracker, error, steps);
}

// On failure the HRESULT of the failing step comes back and `field` keeps what it held, because it
// is assigned last.
HRESULT NewField(std::u16string_view name, halvexFieldType type, ComPtr<IField>& field) {
  ComPtr<IFieldEdit> edit;
  if (HRESULT hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IFieldEdit::iid, edit.put_void()); FAILED(hr))
    return hr;
  if (HRESULT hr = edit->put_Name(Bstr(name)); FAILED(hr)) return hr;
  if (HRESULT hr = edit->put_Type(type); FAILED(hr)) return hr;
  // Rows that exist before the column is added have no value for it, so the column has to accept
  // null.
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
// The whole list is built before the table is touched, so a field that cannot be made leaves the
// table as it was.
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

// `results` is nulled before the list is made, so a caller sees null after a later failure; on
// success detach passes the reference to the caller. A count of 1 gives a line such as "1 unused
// Product Library database(s) were deleted."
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

// The table name follows the loaded string after one blank, so that string has to read well with
// the name at its end.
std::u16string SchemaLockRefusedText(std::u16string_view table) {
  return strings::load_string(366) + u" " + std::u16string(table);
}

}  // namespace drav::databases
