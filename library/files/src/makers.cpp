// The makers of drav/files/makers.h that no class's own source holds.
#include "drav/files/makers.h"

#include <orvane/com/object.h>

#include "CKBFile.h"

namespace drav::library {

HRESULT CreateFileCollection(ICKBFileCollection** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CCKBFileCollection> files = orvane::com::make_object<CCKBFileCollection>();
  if (!files) return E_OUTOFMEMORY;
  return files->QueryInterface(ICKBFileCollection::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::library
