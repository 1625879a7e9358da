// Schema steps that the file store's upgrades share: a table copied under
// a new name, new names for fields (a copy under the new name, values
// copied, the old field dropped), the copy of one field's values into
// another, and the stepping progressor of a cancel tracker. They change the
// table directly, outside every manager's pending changes.
#pragma once

#include <Ondrel/shared.h>
#include <orvane/com/ptr.h>
#include <orvane/system/interfaces.h>

namespace drav::filestore {

// Copies a table (or feature class) with its rows under a new name through
// a workspace document in the temporary folder (named after a new GUID;
// removed again) and then deletes the old one. The old table goes only once
// the copy is complete: a failure on the way leaves it as it was (and no
// copy). A table already under the new name is replaced when it is empty
// and refused (ORV_E_DATASET_EXISTS) when it holds rows. S_FALSE when the
// old table does not open.
HRESULT RecreateTableUnderNewName(IWorkspace* workspace, BSTR old_name, VARIANT_BOOL feature_class, BSTR new_name);

// The two halves of RecreateTableUnderNewName, for steps that must change
// the copy before the old table may go: the copy (S_FALSE when the old table
// does not open) and the deletion of a dataset by name (S_FALSE when there
// is none).
HRESULT CopyTableUnderNewName(IWorkspace* workspace, BSTR old_name, VARIANT_BOOL feature_class, BSTR new_name);
HRESULT DeleteTableByName(IWorkspace* workspace, BSTR name, VARIANT_BOOL feature_class);

// For each field of the table whose name is one of `from` (case ignored),
// adds a clone named like the matching entry of `to`; with `copy_and_drop`
// copies every row's value over and drops the old fields. S_FALSE when the
// table does not open; E_INVALIDARG for lists of different lengths.
HRESULT RenameTableFields(IWorkspace* workspace, BSTR table_name, VARIANT_BOOL feature_class, IBSTRArray* from,
                          IBSTRArray* to, VARIANT_BOOL copy_and_drop);

// Copies the source field's value into the target field in every row,
// storing row by row.
HRESULT CopyFieldValues(BSTR source, BSTR target, ITable* table);

// The tracker's progressor as a stepping one; null (S_OK) without tracker
// or when the progressor does not step.
HRESULT step_progressor(ITrackCancel* tracker, orvane::com::ComPtr<IStepProgressor>& steps);

}  // namespace drav::filestore
