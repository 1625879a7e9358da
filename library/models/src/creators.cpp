#include "drav/models/creators.h"

#include "drav/models/CKBDatasetManager.h"
#include "drav/models/CKBModelManager.h"
#include "drav/models/CKBModelVersionManager.h"

namespace drav::models {

using orvane::com::create_in_place;

HRESULT CreateModelManager(ICKBModelManager** out) { return create_in_place<CCKBModelManager>(out); }
HRESULT CreateModelVersionManager(ICKBModelVersionManager** out) {
  return create_in_place<CCKBModelVersionManager>(out);
}
HRESULT CreateDatasetManager(ICKBDatasetManager** out) { return create_in_place<CCKBDatasetManager>(out); }

}  // namespace drav::models
