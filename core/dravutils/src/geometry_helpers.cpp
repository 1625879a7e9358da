// Envelopes as centre points and polygons, the centroid of a geometry's
// envelope, WGS 1984 from the spatial reference environment, and two tests:
// an extension enabled in an extension manager, a feature class of a name
// in a workspace.
#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

using orvane::com::ComPtr;
using namespace drav::core::dravutils;

namespace {

// Whatever the pointer held is released first, so after a failed creation no earlier object can be
// mistaken for the new one. Callers must still test the HRESULT before they use the pointer.
template <typename I>
HRESULT create(REFCLSID clsid, ComPtr<I>& out) {
  out.reset();
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, out.put_void());
}

bool is_empty(IGeometry* g) {
  // The flag starts as VARIANT_TRUE, and a failing call counts as empty as well. A geometry that
  // cannot answer is thus rejected by the callers instead of being measured.
  VARIANT_BOOL empty = VARIANT_TRUE;
  return FAILED(g->get_IsEmpty(&empty)) || empty != VARIANT_FALSE;
}

}  // namespace

HRESULT CDRAVUtils::Envelope_GetCenterPoint(IEnvelope* pEnvelope, IPoint** pPoint) {
  // The caller's pointer must be null on entry, not merely present. This keeps the method from
  // overwriting a reference that the caller still holds and would then never release.
  if (!pEnvelope || !pPoint || *pPoint) return E_POINTER;
  return facade_boundary([&]() -> HRESULT {
    if (is_empty(pEnvelope)) return report(E_INVALIDARG, u"Envelope_GetCenterPoint - Envelope is Empty");
    double xmax = 0, ymax = 0, w = 0, h = 0;
    HRESULT hr;
    // The chain stops at the first getter that fails, and hr holds its code. The coordinates are
    // used only when all four reads succeeded.
    if (FAILED(hr = pEnvelope->get_XMax(&xmax)) || FAILED(hr = pEnvelope->get_YMax(&ymax)) ||
        FAILED(hr = pEnvelope->get_Width(&w)) || FAILED(hr = pEnvelope->get_Height(&h)))
      return hr;
    ComPtr<IPoint> p;
    if (FAILED(hr = create(CLSID_Point, p))) return hr;
    // The centre is the upper corner less half the size. With xmax 10, width 4, ymax 6 and height
    // 2 the point is (8, 5). Until detach hands it over, the smart pointer owns the point and
    // releases it if PutCoords fails.
    if (FAILED(hr = p->PutCoords(xmax - w / 2, ymax - h / 2))) return hr;
    *pPoint = p.detach();
    return S_OK;
  });
}

HRESULT CDRAVUtils::Envelope_GetPolygon(IEnvelope* pEnvelope, IPolygon** pPolygon) {
  if (!pEnvelope) return report(E_INVALIDARG, u"The envelope pointer has not been initialized");
  if (!pPolygon)
    return report(E_INVALIDARG, u"The return object (pPolygon) is null. (Does not point to a raw interface pointer)");
  return facade_boundary([&]() -> HRESULT {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    HRESULT hr = pEnvelope->QueryCoords(&x0, &y0, &x1, &y1);
    if (FAILED(hr)) return hr;
    ComPtr<IPolygon> polygon;
    ComPtr<IRing> ring;
    if (FAILED(hr = create(CLSID_Polygon, polygon)) || FAILED(hr = create(CLSID_Ring, ring))) return hr;
    auto points = ring.as<IPointCollection>();
    // Five points make the four-sided ring, the first one repeated to close it. For corners (0, 0)
    // and (4, 2) the order is (0, 0), (0, 2), (4, 2), (4, 0), (0, 0), which is clockwise. A change
    // of order here would turn the ring round.
    const double corners[][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    for (const auto& c : corners) {
      // Each vertex gets a point object of its own, so no two vertices of the ring share one.
      ComPtr<IPoint> p;
      if (FAILED(hr = create(CLSID_Point, p))) return hr;
      p->PutCoords(c[0], c[1]);
      if (FAILED(hr = points->AddPoint(p.get(), nullptr, nullptr))) return hr;
    }
    if (FAILED(hr = polygon.as<IGeometryCollection>()->AddGeometry(ring.as<IGeometry>().get(), nullptr, nullptr)))
      return hr;
    ComPtr<ISpatialReference> sr;
    pEnvelope->get_SpatialReference(sr.put());
    // The polygon gets a clone of the envelope's spatial reference, so later changes to one do not
    // reach the other. If cloning is not possible, both share the same object. An envelope without
    // a spatial reference leaves the polygon without one.
    if (sr) {
      ComPtr<IClone> copy;
      if (auto c = sr.as<IClone>(); c && SUCCEEDED(c->Clone(copy.put())))
        polygon->putref_SpatialReference(copy.as<ISpatialReference>().get());
      else
        polygon->putref_SpatialReference(sr.get());
    }
    *pPolygon = polygon.detach();
    return S_OK;
  });
}

// The point is the centre of the bounding envelope, not the centroid of the shape. An L-shaped
// polygon reaching from (0, 0) to (10, 10) gives (5, 5), which may lie outside the polygon itself.
// As in Envelope_GetCenterPoint, the caller's pointer must be null on entry.
HRESULT CDRAVUtils::Geometry_GetCentroid(IGeometry* pGeometry, IPoint** pPoint) {
  if (!pGeometry) return report(E_POINTER, u"The input geometry is null");
  if (!pPoint) return report(E_POINTER, u"The input symbol point for centroid is null");
  if (*pPoint) return report(E_POINTER, u"The input symbol point for centroid has already been allocated");
  if (is_empty(pGeometry)) return report(E_POINTER, u"The input geometry is empty");
  ComPtr<IEnvelope> env;
  HRESULT hr = pGeometry->get_Envelope(env.put());
  if (FAILED(hr)) return hr;
  if (!env) return report(E_POINTER, u"The geometry's envelope is null");
  if (is_empty(env.as<IGeometry>().get())) return report(E_POINTER, u"The geometry's envelope is empty");
  auto area = env.as<IArea>();
  if (!area) return report(E_POINTER, u"Cannot QI from IEnvelope to IArea");
  return area->get_Centroid(pPoint);
}

HRESULT CDRAVUtils::SpatialReference_GetWGS1984(ISpatialReference** pSpatialReference) {
  if (!pSpatialReference) return E_POINTER;
  *pSpatialReference = nullptr;
  ComPtr<ISpatialReferenceFactory> environment;
  HRESULT hr = create(CLSID_SpatialReferenceEnvironment, environment);
  if (FAILED(hr)) return report(hr, u"Cannot Create instance of SpatialReference Environment");
  ComPtr<IGeographicCoordinateSystem> gcs;
  // 4326 is the EPSG code of WGS 1984, the geographic system that the method's name promises.
  if (FAILED(hr = environment->CreateGeographicCoordinateSystem(4326, gcs.put())))
    return report(hr, u"Cannot Create Geographic Coordinate System");
  auto resolution = gcs.as<ISpatialReferenceResolution>();
  // When the interface is missing, hr still holds the success of the step before, so reporting it
  // would turn the failure into a success. The conditional puts E_NOINTERFACE in its place; the
  // tolerance step below does the same.
  if (!resolution || FAILED(hr = resolution->ConstructFromHorizon()))
    return report(resolution ? hr : E_NOINTERFACE, u"Cannot Initialize Geographic Coordinate System");
  if (FAILED(hr = resolution->SetDefaultXYResolution()))
    return report(hr, u"Cannot Set Geographic Coordinate System Resolution");
  auto tolerance = gcs.as<ISpatialReferenceTolerance>();
  if (!tolerance || FAILED(hr = tolerance->SetDefaultXYTolerance()))
    return report(tolerance ? hr : E_NOINTERFACE, u"Cannot Set Geographic Coordinate System Tolerance");
  // QueryInterface takes a new reference for the caller, and gcs releases its own on return. Since
  // the output was cleared at the start, it stays null if an earlier step fails.
  return gcs->QueryInterface(IID_ISpatialReference, reinterpret_cast<void**>(pSpatialReference));
}

HRESULT CDRAVUtils::ExtensionManager_IsExtensionEnabled(IExtensionManager* ipExtensionManager, BSTR bstrExtension,
                                                        VARIANT_BOOL* pbEnabled) {
  if (!ipExtensionManager) return report(E_POINTER, u"The extension manager is null");
  if (!pbEnabled) return report(E_POINTER, u"The output flag is null");
  *pbEnabled = VARIANT_FALSE;
  // The variant only borrows the caller's string, so it must not be passed to VariantClear, which
  // would free a BSTR that still belongs to the caller.
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = bstrExtension;  // borrowed for the call
  ComPtr<IExtension> extension;
  HRESULT hr = ipExtensionManager->FindExtension(name, extension.put());
  if (FAILED(hr)) return hr;
  // An extension that is not found is an answer, not an error: S_OK with VARIANT_FALSE.
  if (!extension) return S_OK;
  // An extension that says nothing of its state counts as enabled: the host
  // holds only the extensions it started.
  if (auto config = extension.as<IExtensionConfig>()) {
    // Only halvexESEnabled counts as enabled; whatever other state the extension reports gives
    // VARIANT_FALSE.
    halvexExtensionState state = halvexESEnabled;
    if (FAILED(hr = config->get_State(&state))) return hr;
    *pbEnabled = state == halvexESEnabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  *pbEnabled = VARIANT_TRUE;
  return S_OK;
}

// The class is looked up by its name, not by identity. A class opened from another workspace can
// therefore count as existing here if this workspace has one with the same name.
HRESULT CDRAVUtils::Workspace_DoesFeatureClassExist(IWorkspace* ipWorkspace, IFeatureClass* ipFeatureClass,
                                                    VARIANT_BOOL* pbExists) {
  if (!ipWorkspace || !ipFeatureClass || !pbExists) return report(E_POINTER, kUnexpectedError);
  *pbExists = VARIANT_FALSE;
  auto dataset = ComPtr<IFeatureClass>(ipFeatureClass).as<IDataset>();
  auto fws = ComPtr<IWorkspace>(ipWorkspace).as<IFeatureWorkspace>();
  if (!dataset || !fws) return report(E_INVALIDARG, kUnexpectedError);
  orvane::com::Bstr name;
  HRESULT hr = dataset->get_Name(name.put());
  if (FAILED(hr)) return hr;
  return Workspace_FeatureClassExists(fws.get(), name.get(), pbExists);
}
