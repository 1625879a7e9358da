// The managers of the product library that other classes reach through
// their environment: its library environment ("PLEnvironment") and the
// manager one of its getters hands out.
#pragma once

#include <Ondrel/framework.h>

#include "drav/cdb/support.h"

namespace drav::cdb {

// The manager that `get` (for example &IPLEnvironment::get_CKBFileManager)
// hands out from the library environment `environment` finds: S_OK with it;
// E_POINTER without an environment, a library environment or the manager;
// else the failure of the lookup or of the getter.
template <typename M>
HRESULT library_manager(IProductEnvironment* environment, HRESULT (IPLEnvironment::*get)(M**), ComPtr<M>& out) {
  out = nullptr;
  if (!environment) return E_POINTER;
  ComPtr<IComponent> component;
  if (HRESULT hr = environment->FindComponentByName(Bstr(u"PLEnvironment"), component.put()); FAILED(hr)) return hr;
  ComPtr<IPLEnvironment> library(component);
  if (!library) return E_POINTER;
  if (HRESULT hr = (library.get()->*get)(out.put()); FAILED(hr)) return hr;
  return out ? S_OK : E_POINTER;
}

}  // namespace drav::cdb
