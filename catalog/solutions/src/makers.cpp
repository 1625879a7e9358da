// Makers of this folder's managers (a stand-in until they are built).
#include "drav/catalog/makers.h"

namespace drav::catalog {
HRESULT make_solution_manager(IPCatSolutionManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT make_series_manager(IPCatSeriesManager** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
}  // namespace drav::catalog
