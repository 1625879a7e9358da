/*
 * Finds the catalog instance tables of a workspace and recounts how often the records of a shared
 * table are referenced. RecountTable joins the caller's fixed table and column pairs with the
 * tables that FindInstanceTables returns, then hands the whole list to CKBHelper, which does the
 * counting.
 */
#include "referenced.h"

#include <drav/cdb/helpers.h>
#include <drav/utils/UtilityHelpers.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::databases::detail {

namespace {

// Folds only ASCII a to z, so the result doesn't depend on the locale.
bool upper_equal(char16_t a, char16_t b) {
  auto up = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  return up(a) == up(b);
}

bool has_affixes(std::u16string_view name, std::u16string_view prefix, std::u16string_view suffix) {
  // At least one character must stand between the affixes. PCAT_ and _INSTANCE take 5 + 9 = 14, so
  // a match needs 15 or more; this also keeps prefix and suffix from overlapping.
  if (name.size() <= prefix.size() + suffix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!upper_equal(name[i], prefix[i])) return false;
  const std::size_t tail = name.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (!upper_equal(name[tail + i], suffix[i])) return false;
  return true;
}

}  // namespace

HRESULT FindInstanceTables(IWorkspace* workspace, std::vector<std::u16string>& names) {
  names.clear();
  if (!workspace) return E_INVALIDARG;
  ComPtr<IEnumDatasetName> all;
  if (HRESULT hr = workspace->get_DatasetNames(halvexDatasetTypeTable, all.put()); FAILED(hr)) return hr;
  if (!all) return S_OK;
  // Null when the workspace doesn't offer ISQLSyntax; names are then tested as they come.
  ComPtr<ISQLSyntax> syntax{ComPtr<IWorkspace>(workspace)};
  for (;;) {
    ComPtr<IDatasetName> name;
    if (all->Next(name.put()) != S_OK || !name) break;
    Bstr full;
    if (HRESULT hr = name->get_Name(full.put()); FAILED(hr)) return hr;
    Bstr table = full;
    // A qualified name such as "gis.dbo.PCAT_ROAD_INSTANCE" would fail the prefix test, so the
    // bare table name is used when parsing yields one.
    if (syntax) {
      Bstr db, owner, bare;
      if (SUCCEEDED(syntax->ParseTableName(full.get(), db.put(), owner.put(), bare.put())) && !bare.empty())
        table = bare;
    }
    if (has_affixes(table.view(), u"PCAT_", u"_INSTANCE")) names.emplace_back(table.view());
  }
  return S_OK;
}

HRESULT RecountTable(IWorkspace* workspace, const char16_t* table,
                     const std::vector<std::pair<std::u16string, std::u16string>>& fixed,
                     const char16_t* instance_column, std::map<std::u16string, LONG>& counts) {
  if (!workspace) return E_INVALIDARG;
  ComPtr<IBSTRArray> tables, columns;
  if (HRESULT hr = helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, tables.put_void()); FAILED(hr)) return hr;
  if (HRESULT hr = helpers::CreateBSTRArray(nullptr, IBSTRArray::iid, columns.put_void()); FAILED(hr)) return hr;
  // The two arrays are parallel: entry i of one belongs to entry i of the other, so both must grow
  // together.
  auto add = [&](std::u16string_view t, std::u16string_view c) -> HRESULT {
    if (HRESULT hr = tables->AddString(Bstr(t)); FAILED(hr)) return hr;
    return columns->AddString(Bstr(c));
  };
  for (const auto& [t, c] : fixed)
    if (HRESULT hr = add(t, c); FAILED(hr)) return hr;
  std::vector<std::u16string> instances;
  if (HRESULT hr = FindInstanceTables(workspace, instances); FAILED(hr)) return hr;
  // With two fixed pairs and three instance tables, the arrays end up with five entries each.
  for (const auto& t : instances)
    if (HRESULT hr = add(t, instance_column); FAILED(hr)) return hr;
  cdb::CKBHelper helper;
  if (HRESULT hr = helper.RecountReferences(workspace, table, u"REFCOUNT", u"GFID", tables.get(), columns.get());
      FAILED(hr))
    return hr;
  // Assigned only after the recount succeeded; an earlier failure leaves the caller's map as it
  // was.
  counts = helper.counts();
  return S_OK;
}

}  // namespace drav::databases::detail
