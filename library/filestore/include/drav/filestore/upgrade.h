// Schema steps that the file store's upgrades share: new names for fields
// (a copy under the new name, values copied, the old field dropped), the
// copy of one field's values into another, and the stepping progressor of
// a cancel tracker. They change the table directly, outside every
// manager's pending changes.
#pragma once

#include <Ondrel.h>
#include <orvane/com/ptr.h>
#include <orvane/system/interfaces.h>

namespace drav::filestore {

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
