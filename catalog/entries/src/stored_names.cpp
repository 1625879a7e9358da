// The name check of a commit against other writers' rows (stored_names.h).
#include "drav/catalog/stored_names.h"

#include <initializer_list>
#include <map>
#include <set>

#include <drav/cdb/row_walk.h>
#include <orvane/geodatabase/interfaces/cursors.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include "drav/catalog/entry_support.h"

namespace drav::catalog {

namespace {
// Past this many parents of new entries, one walk of the table is cheaper.
constexpr std::size_t kParentSearches = 32;
}  // namespace

using drav::cdb::Bstr;
using drav::cdb::ComPtr;

HRESULT refuse_names_stored_elsewhere(drav::cdb::ManagerCore& core, bool parented, std::u16string_view progid,
                                      REFIID iid) {
  if (core.created().empty() || !core.table()) return S_OK;
  std::set<std::u16string> wanted;
  for (const auto& node : core.created()) {
    ComPtr<IPCatEntryKeyAdmin> keys;
    Bstr key;
    if (node.second && SUCCEEDED(node.second->QueryInterface(IPCatEntryKeyAdmin::iid, keys.put_void())) && keys &&
        keys->get_NameKey(key.put()) == S_OK)
      wanted.insert(upper_key(key.view()));
  }
  if (wanted.empty()) return S_OK;
  // The rows under the new entries' parents (PARENTID is indexed), one
  // search per parent while they are few; else, or for an entry without a
  // parent, the whole table.
  std::map<std::u16string, Bstr> parents;  // parent key -> its PARENTID clause
  bool by_parent = parented;
  for (const auto& node : core.created()) {
    if (!by_parent) break;
    ComPtr<IPCatEntryKeyAdmin> keys;
    std::u16string parent;
    Bstr clause;
    by_parent = node.second && SUCCEEDED(node.second->QueryInterface(IPCatEntryKeyAdmin::iid, keys.put_void())) &&
                keys && keys->get_ParentKey(&parent) == S_OK &&
                (parents.count(parent) || SUCCEEDED(drav::cdb::guid_equals_clause(u"PARENTID", parent, clause)));
    if (by_parent && !clause.is_null()) parents.emplace(std::move(parent), std::move(clause));
    if (parents.size() > kParentSearches) by_parent = false;
  }
  // PARENTID only where entries have parents (an empty name is not looked up).
  auto refuse_stored = [&](const drav::cdb::WalkedRow& row, const Bstr& key) -> HRESULT {
    Bstr stored_name, parent_id;
    // A row this manager holds is in its name index already (or goes with
    // this commit).
    if (!key.empty() && core.is_cached(drav::cdb::gfid_key(key.view()))) return S_OK;
    if (HRESULT hr = row.text(1, stored_name); FAILED(hr)) return hr;
    if (HRESULT hr = row.text_if_found(2, parent_id); FAILED(hr)) return hr;
    const std::u16string parent_key = parent_id.empty() ? std::u16string() : drav::cdb::gfid_key(parent_id.view());
    if (wanted.count(upper_key(name_key(stored_name.view(), parent_key))))
      return drav::cdb::report(E_INVALIDARG, "Input Name already exists. Please try again with a different name.",
                               progid, iid);
    return S_OK;
  };
  const std::initializer_list<drav::cdb::RowField> columns = {
      {u"GFID", true}, {u"NAME", true}, {parented ? u"PARENTID" : u""}};
  if (!by_parent)
    return drav::cdb::walk_gfids(core.table(), {.subfields = parented ? u"GFID, NAME, PARENTID" : u"GFID, NAME"},
                                 columns, refuse_stored);
  for (const auto& [parent, clause] : parents)
    if (HRESULT hr = drav::cdb::walk_gfids(core.table(), {.where = clause.view(), .subfields = u"GFID, NAME, PARENTID"},
                                           columns, refuse_stored);
        FAILED(hr))
      return hr;
  return S_OK;
}

}  // namespace drav::catalog
