// Paths as polylines: a new polyline whose only part is a given path, as
// used to turn each path of a multipart polyline into a polyline of its own.
#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::ComPtr;
using namespace drav::core::dravutils;

HRESULT CDRAVUtils::Path_CreatePolyline(IPath* ipPath, IPolyline** ipPolyline) {
  if (!ipPath) return report(E_INVALIDARG, u"The input geometry is NULL");
  if (!ipPolyline) return report(E_POINTER, u"The output pointer is NULL");
  *ipPolyline = nullptr;
  ComPtr<IPolyline> polyline;
  HRESULT hr = CoCreateInstance(CLSID_Polyline, nullptr, CLSCTX_ALL, IID_IPolyline, polyline.put_void());
  if (FAILED(hr)) return hr;
  ComPtr<IGeometryCollection> parts = polyline.as<IGeometryCollection>();
  if (!parts) return E_NOINTERFACE;
  hr = parts->AddGeometry(ipPath, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  *ipPolyline = polyline.detach();
  return S_OK;
}
