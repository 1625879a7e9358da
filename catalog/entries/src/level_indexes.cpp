// The indexes of the level tables (see level_indexes.h).
#include "drav/catalog/level_indexes.h"

#include <initializer_list>
#include <string>

#include <drav/cdb/helpers.h>
#include <drav/core/CDRAVUtils.h>
#include <orvane/geodatabase/interfaces/tables.h>

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

namespace {

// Adds the indexes that look-ups by GFID and by parent and upper-case name can use to the level
// tables of a workspace. index_level_tables opens the tables whose names for_each_pcat_table hands
// it, as feature classes or plain tables, and gives each to index_level_table. That one adds an
// index only if the table has the columns it names.
struct LevelIndex {
  const char16_t* fields;
  std::initializer_list<const char16_t*> columns;  // each of which the table must have
};
// Fields and columns are kept apart because an index may hold an expression: UPPER(NAME) cannot be
// looked up as a field, but NAME can.
const LevelIndex kLevelIndexes[] = {{u"GFID", {u"GFID"}}, {u"PARENTID, UPPER(NAME)", {u"PARENTID", u"NAME"}}};

}  // namespace

// A table of another make that lacks a column has no index of it (a level
// table of this system has them all).
HRESULT index_level_table(IUnknown* table) {
  if (!table) return E_POINTER;
  ComPtr<ITableIndexes> indexes;
  ComPtr<IClass> klass;
  if (FAILED(table->QueryInterface(ITableIndexes::iid, indexes.put_void())) || !indexes ||
      FAILED(table->QueryInterface(IClass::iid, klass.put_void())) || !klass)
    return S_OK;
  for (const LevelIndex& index : kLevelIndexes) {
    bool complete = true;
    for (const char16_t* column : index.columns) {
      // Starts below zero, so a column that is not found leaves complete false; one missing column
      // is enough to pass over the index.
      LONG at = -1;
      if (HRESULT hr = klass->FindField(Bstr(column), &at); FAILED(hr)) return hr;
      complete = complete && at >= 0;
    }
    if (complete)
      if (HRESULT hr = indexes->AddIndex(Bstr(index.fields)); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT index_level_tables(IWorkspace* workspace, std::u16string_view suffix, bool feature_classes) {
  if (!workspace) return E_POINTER;
  // An owned copy, since c_str() needs a terminating null that a string view does not guarantee.
  const std::u16string ending(suffix);
  return drav::cdb::for_each_pcat_table(
      workspace, ending.c_str(), feature_classes ? VARIANT_TRUE : VARIANT_FALSE, [&](const Bstr& name) -> HRESULT {
        ComPtr<IUnknown> table;
        if (feature_classes) {
          ComPtr<IFeatureClass> fc;
          if (HRESULT hr = CDRAVUtils::Workspace_OpenFeatureClass(workspace, name.get(), fc.put()); FAILED(hr))
            return hr;
          table = fc.get();
        } else {
          ComPtr<ITable> t;
          if (HRESULT hr = CDRAVUtils::Workspace_OpenTable(workspace, name.get(), t.put()); FAILED(hr)) return hr;
          table = t.get();
        }
        // An open that succeeds without giving a table counts as a failure here.
        if (!table) return E_POINTER;
        return index_level_table(table.get());
      });
}

}  // namespace drav::catalog
