/*
 * Makes the data-model managers and single datasets and hands them out as interface pointers, so a
 * caller needs none of the concrete classes.
 */
#include "drav/models/creators.h"

#include "CKBDataset.h"
#include "CKBDatasetManager.h"
#include "CKBModelManager.h"
#include "CKBModelVersionManager.h"

namespace drav::models {

using orvane::com::create_in_place;

HRESULT CreateModelManager(ICKBModelManager** out) { return create_in_place<CCKBModelManager>(out); }
HRESULT CreateModelVersionManager(ICKBModelVersionManager** out) {
  return create_in_place<CCKBModelVersionManager>(out);
}
HRESULT CreateDatasetManager(ICKBDatasetManager** out) { return create_in_place<CCKBDatasetManager>(out); }

HRESULT CreateDataset(IUID* id, ICKBDataset** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CCKBDataset> dataset = orvane::com::make_object<CCKBDataset>();
  if (!dataset) return E_OUTOFMEMORY;
  // The ID is set before the caller gets the object; if that fails, the local pointer lets the
  // dataset go and *out stays null.
  if (HRESULT hr = dataset->put_ID(id); FAILED(hr)) return hr;
  return dataset->QueryInterface(ICKBDataset::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::models
