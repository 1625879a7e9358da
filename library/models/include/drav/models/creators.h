// The data-model managers, made in place for the product library
// environment (none has a class object), and the one dataset made outside
// its manager.
#pragma once

#include <Ondrel/library.h>

namespace drav::models {

HRESULT CreateModelManager(ICKBModelManager** out);
HRESULT CreateModelVersionManager(ICKBModelVersionManager** out);
HRESULT CreateDatasetManager(ICKBDatasetManager** out);

// A dataset of no manager and no row, with that ID: the catalog's stand-in
// for a class version linked to no dataset.
HRESULT CreateDataset(IUID* id, ICKBDataset** out);

}  // namespace drav::models
