// The data-model managers, made in place for the product library
// environment (none has a class object).
#pragma once

#include <Ondrel/library.h>

namespace drav::models {

HRESULT CreateModelManager(ICKBModelManager** out);
HRESULT CreateModelVersionManager(ICKBModelVersionManager** out);
HRESULT CreateDatasetManager(ICKBDatasetManager** out);

}  // namespace drav::models
