// CPCatEntryTypeManager (coclass PCatEntryTypeManager): the manager of
// PCAT_ENTRYTYPE, made in place by the catalog environment. It reads the
// whole table at first use, finds entry types by ID, lists all of them or
// those of one class version (at one level), creates and deletes them. An
// entry type whose class version does not resolve belongs to no version:
// it is left out of the listings instead of failing them.
//
// Its table upgrade migrates a table of the earlier layout, where entry
// types belong to a class by CLASSID, to one row per class version under
// "ClassVersionId" (see MigrateToClassVersions).
#pragma once

#include <string>
#include <vector>

#include <Ondrel/catalog.h>

#include "drav/catalog/versions/PCatEntryType.h"
#include "drav/catalog/versions/whole_table_manager.h"

namespace drav::catalog {

class CPCatEntryTypeManager final : public WholeTableManager<CPCatEntryTypeManager, IPCatEntryTypeManager,
                                                             CLSID_PCatEntryTypeManager, CPCatEntryType> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatEntryTypeManager;
  static constexpr std::u16string_view kTableName = u"PCAT_ENTRYTYPE";
  static constexpr unsigned kUpgradeText = 161;

  CPCatEntryTypeManager() { set_identity(u"PCatEntryTypeManager", true); }

  HRESULT UpgradeSteps(IWorkspace* workspace, const Bstr* recorded);

  // Binds every entry type of a class to the class's versions: the row to
  // the first version the search gives, a copy with a new GFID to each
  // further one, in one edit session (abandoned on a failure, so that no
  // row is bound half way and no copy lost); then CLASSID becomes
  // "ClassVersionId" with its values, and the audit columns are added.
  // Each step is safe to repeat after a failure of a later one.
  HRESULT MigrateToClassVersions(IWorkspace* workspace);

  ONDREL_DECLARE_IPCatEntryTypeManager

 private:
  ~CPCatEntryTypeManager() override = default;
};

// Adds to a table, for each field named in `old_names` (letter case
// ignored), a field of the same definition named as the same place of
// `new_names` (left out when the table has it already); with `copy`, the
// values are copied and the old fields deleted. S_FALSE, changing nothing,
// when the table does not open.
HRESULT RenameFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class,
                     const std::vector<std::u16string>& old_names, const std::vector<std::u16string>& new_names,
                     VARIANT_BOOL copy);
// Copies one field's values into another, row by row, in one edit session.
HRESULT CopyFieldValues(BSTR old_name, BSTR new_name, ITable* table);

}  // namespace drav::catalog
