// Reference counts of the library's shared records (stored databases and
// spatial references): the recount from the catalog tables and the clean-up
// of the records that nothing references.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <drav/cdb/CDBManagerImpl.h>

namespace drav::databases::detail {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The catalog instance tables of a workspace ("PCAT_" + class + "_INSTANCE",
// letter case ignored), whatever the class name holds, underscores
// included: an instance table missed here would count its references as 0
// and let the clean-up remove records still in use.
HRESULT FindInstanceTables(IWorkspace* workspace, std::vector<std::u16string>& names);

// Sets the count column of every row of `table` to the number of times its
// GFID occurs in the listed (table, column) pairs and in `instance_column` of
// every instance table; the counts per GFID text come back in `counts`.
HRESULT RecountTable(IWorkspace* workspace, const char16_t* table,
                     const std::vector<std::pair<std::u16string, std::u16string>>& fixed,
                     const char16_t* instance_column, std::map<std::u16string, LONG>& counts);

// Recounts every record (Manager::Recount), then removes the records whose
// count is exactly 0 and commits, in one transaction, under an exclusive
// schema lock (given back also when a step fails), and reports the number
// with `text`. `list` lists every record as ICDBObjectCollection.
template <typename Manager, typename List>
HRESULT cleanup_unreferenced(Manager* manager, cdb::ManagerCore& core, std::u16string_view table,
                             std::u16string_view text, const IID& iface, List list, IBSTRArray** results);

}  // namespace drav::databases::detail

#include "referenced_impl.h"
