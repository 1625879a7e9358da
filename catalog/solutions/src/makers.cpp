// Makers of this folder's managers: new, uninitialised managers made in
// place (the catalog environment initialises the solution manager through
// IComponent::Initialize, a series manager through
// IPCatManagerForClassInit).
#include "drav/catalog/makers.h"

#include "drav/catalog/solutions/PCatSeriesManager.h"
#include "drav/catalog/solutions/PCatSolutionManager.h"

namespace drav::catalog {

using drav::cdb::Bstr;
using drav::cdb::ComPtr;
using drav::cdb::Variant;

HRESULT make_solution_manager(IPCatSolutionManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CPCatSolutionManager> manager = orvane::com::make_object<CPCatSolutionManager>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(IPCatSolutionManager::iid, reinterpret_cast<void**>(out));
}

HRESULT make_series_manager(IPCatSeriesManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CPCatSeriesManager> manager = orvane::com::make_object<CPCatSeriesManager>();
  if (!manager) return E_OUTOFMEMORY;
  return manager->QueryInterface(IPCatSeriesManager::iid, reinterpret_cast<void**>(out));
}

}  // namespace drav::catalog
