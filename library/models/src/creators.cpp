#include "drav/models/creators.h"

#include "drav/models/CKBDatasetManager.h"
#include "drav/models/CKBModelManager.h"
#include "drav/models/CKBModelVersionManager.h"

namespace drav::models {
namespace {

template <typename Class, typename Interface>
HRESULT create_in_place(Interface** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<Class> made = orvane::com::make_object<Class>();
  if (!made) return E_OUTOFMEMORY;
  *out = made.detach();
  return S_OK;
}

}  // namespace

HRESULT CreateModelManager(ICKBModelManager** out) { return create_in_place<CCKBModelManager>(out); }
HRESULT CreateModelVersionManager(ICKBModelVersionManager** out) {
  return create_in_place<CCKBModelVersionManager>(out);
}
HRESULT CreateDatasetManager(ICKBDatasetManager** out) { return create_in_place<CCKBDatasetManager>(out); }

}  // namespace drav::models
