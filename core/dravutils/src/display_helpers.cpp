// Display helpers: setting up and generating display transformations,
// centring and zooming a display, flashing a geometry, and the turn of the
// parallels of a projection at an envelope. None of them redraws: they
// change the transformation or draw directly, and the caller refreshes.
#include <chrono>
#include <thread>

#include <orvane/geometry/operators.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::ComPtr;
using namespace drav::core::dravutils;

namespace {

// Empties `out` before the request, so a pointer that is used again does not keep an earlier
// object when the creation fails.
template <typename I>
HRESULT create(REFCLSID clsid, ComPtr<I>& out) {
  out.reset();
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, out.put_void());
}

// Copies through IClone and asks the copy for the original's interface. The operations below
// project and rotate such copies, so the caller's geometry keeps its coordinates. An object
// without IClone gives E_NOINTERFACE.
template <typename I>
HRESULT clone_of(I* original, ComPtr<I>& out) {
  auto c = ComPtr<I>(original).template as<IClone>();
  if (!c) return E_NOINTERFACE;
  ComPtr<IClone> copy;
  HRESULT hr = c->Clone(copy.put());
  if (FAILED(hr)) return hr;
  out = copy.as<I>();
  return out ? S_OK : E_NOINTERFACE;
}

// Whether two spatial references differ by the platform's equality test.
bool differ(ISpatialReference* a, ISpatialReference* b) {
  auto ca = ComPtr<ISpatialReference>(a).as<IClone>();
  auto cb = ComPtr<ISpatialReference>(b).as<IClone>();
  // Without IClone on both sides there is no equality test, so only the very same pointer counts
  // as equal.
  if (!ca || !cb) return a != b;
  // Starts as false, so a comparison that fails without an answer counts as a difference and leads
  // to a projection.
  VARIANT_BOOL same = VARIANT_FALSE;
  ca->IsEqual(cb.get(), &same);
  return same == VARIANT_FALSE;
}

// Turns a success without an object into E_POINTER, so callers need to test the status alone
// before using `t`.
HRESULT transformation_of(IDisplay* d, ComPtr<IDisplayTransformation>& t) {
  HRESULT hr = d->get_DisplayTransformation(t.put());
  if (FAILED(hr)) return hr;
  return t ? S_OK : E_POINTER;
}

// Moves an envelope so that its centre lies at (x, y).
void center_at(IEnvelope* e, double x, double y) {
  // Width and height are kept: an envelope from (0, 0) to (10, 4) moved to (20, 20) becomes (15,
  // 18) to (25, 22).
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  e->QueryCoords(&x0, &y0, &x1, &y1);
  const double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  e->PutCoords(x - hw, y - hh, x + hw, y + hh);
}

}  // namespace

// Nothing is put back into the display, so the change relies on the getter handing out the
// transformation the display itself uses. The setters' statuses are not looked at.
HRESULT CDRAVUtils::Display_Setup(IDisplay* pDisplay, RECT deviceFrame, INT iResolution) {
  if (!pDisplay) return E_POINTER;
  ComPtr<IDisplayTransformation> t;
  HRESULT hr = transformation_of(pDisplay, t);
  if (FAILED(hr)) return hr;
  t->put_DeviceFrame(&deviceFrame);
  t->put_Resolution(static_cast<double>(iResolution));
  return S_OK;
}

HRESULT CDRAVUtils::Transformation_Generate(double dblDPI, INT intWidth, INT intHeight,
                                            ITransformation** pipTransformation) {
  if (!pipTransformation) return E_POINTER;
  *pipTransformation = nullptr;
  ComPtr<IDisplayTransformation> t;
  ComPtr<IEnvelope> e;
  HRESULT hr = create(CLSID_DisplayTransformation, t);
  if (SUCCEEDED(hr)) hr = create(CLSID_Envelope, e);
  if (FAILED(hr)) return hr;
  // Bounds, visible bounds and device frame get the same extent, so one map unit matches one
  // pixel. A size of 800 by 600 gives 0 to 799 and 0 to 599.
  e->PutCoords(0, 0, intWidth - 1, intHeight - 1);
  t->put_VisibleBounds(e.get());
  t->put_Bounds(e.get());
  RECT frame{0, 0, intWidth - 1, intHeight - 1};
  t->put_DeviceFrame(&frame);
  t->put_Resolution(dblDPI);
  return t->QueryInterface(IID_ITransformation, reinterpret_cast<void**>(pipTransformation));
}

// Pans without changing the scale: the display's fitted bounds are moved, at their own size, until
// the point is their centre.
HRESULT CDRAVUtils::Display_Center(IDisplay* ipDisplay, IPoint* ipPoint) {
  if (!ipDisplay) return report(E_INVALIDARG, u"Null Display");
  if (!ipPoint) return report(E_INVALIDARG, u"Null Point");
  ComPtr<IPoint> copy;
  HRESULT hr = clone_of(ipPoint, copy);
  if (FAILED(hr)) return hr;
  ComPtr<IDisplayTransformation> t;
  if (FAILED(hr = transformation_of(ipDisplay, t))) return hr;
  ComPtr<ISpatialReference> display_sr, point_sr;
  t->get_SpatialReference(display_sr.put());
  copy->get_SpatialReference(point_sr.put());
  // Projects when both references are known and differ. If either is missing, the point's
  // coordinates are taken as the display's. The projection acts on the copy.
  if (display_sr && point_sr && differ(display_sr.get(), point_sr.get()) &&
      FAILED(hr = copy->Project(display_sr.get())))
    return hr;
  ComPtr<IEnvelope> fitted;
  if (FAILED(hr = t->get_FittedBounds(fitted.put()))) return hr;
  double x = 0, y = 0;
  if (FAILED(hr = copy->QueryCoords(&x, &y))) return hr;
  center_at(fitted.get(), x, y);
  // The new bounds are set on the transformation first; handing it back to the display is the last
  // step, and its status is the result.
  if (FAILED(hr = t->put_VisibleBounds(fitted.get()))) return hr;
  return ipDisplay->putref_DisplayTransformation(t.get());
}

// Every step's failure is the operation's: a display left where it was is
// no zoom, and the caller is told so.
HRESULT CDRAVUtils::Display_ZoomToGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry) {
  if (!ipDisplay || !ipGeometry) return E_INVALIDARG;
  ComPtr<IGeometry> copy;
  HRESULT hr = clone_of(ipGeometry, copy);
  if (FAILED(hr)) return hr;
  ComPtr<IDisplayTransformation> t;
  if (FAILED(hr = transformation_of(ipDisplay, t))) return hr;
  ComPtr<ISpatialReference> display_sr, geometry_sr;
  if (FAILED(hr = t->get_SpatialReference(display_sr.put()))) return hr;
  if (FAILED(hr = copy->get_SpatialReference(geometry_sr.put()))) return hr;
  if (display_sr && (!geometry_sr || differ(display_sr.get(), geometry_sr.get()))) {
    // A geometry without a spatial reference is taken to be in the display's.
    hr = geometry_sr ? copy->Project(display_sr.get()) : copy->putref_SpatialReference(display_sr.get());
    if (FAILED(hr)) return hr;
  }
  // This centroid is the pivot of both rotations below. It has to be taken before the first one,
  // and the second must use the same point for the two turns to cancel out.
  ComPtr<IPoint> c;
  if (FAILED(hr = Geometry_GetCentroid(copy.get(), c.put()))) return hr;
  double rot = 0, r = 0;
  // The transformation gives its rotation in degrees, while Rotate takes radians. `rot` is kept
  // for the tests against zero, which skip both turns for an unrotated display.
  if (FAILED(hr = t->get_Rotation(&rot)) || FAILED(hr = DegreesToRadians(rot, &r))) return hr;
  if (rot != 0) {
    auto turn = copy.as<ITransform2D>();
    if (!turn) return E_NOINTERFACE;
    if (FAILED(hr = turn->Rotate(c.get(), r))) return hr;
  }
  // Taken after the turn, so this is the box around the geometry as it lies on the rotated
  // display.
  ComPtr<IEnvelope> env;
  if (FAILED(hr = copy->get_Envelope(env.put()))) return hr;
  if (!env) return E_POINTER;
  // An envelope's sides stay parallel to the axes, so the box becomes a polygon before it is
  // turned back by -r into map directions.
  ComPtr<IPolygon> polygon;
  if (FAILED(hr = Envelope_GetPolygon(env.get(), polygon.put()))) return hr;
  if (rot != 0) {
    auto turn = polygon.as<ITransform2D>();
    if (!turn) return E_NOINTERFACE;
    if (FAILED(hr = turn->Rotate(c.get(), -r))) return hr;
  }
  ComPtr<IPoint> c2;
  if (FAILED(hr = Geometry_GetCentroid(polygon.as<IGeometry>().get(), c2.put()))) return hr;

  halvexGeometryType type = halvexGeometryNull;
  if (FAILED(hr = ipGeometry->get_GeometryType(&type))) return hr;
  // A point has no extent to zoom to, so the display is merely centred on it. Display_Center makes
  // and projects its own copy, so the original can be passed. Up to here the steps worked on
  // copies and the display has not moved.
  if (type == halvexGeometryPoint) {
    auto point = ComPtr<IGeometry>(ipGeometry).as<IPoint>();
    if (!point) return E_NOINTERFACE;
    return Display_Center(ipDisplay, point.get());
  }
  if (FAILED(hr = Display_Center(ipDisplay, c2.get()))) return hr;
  ComPtr<IEnvelope> own;
  if (FAILED(hr = ipGeometry->get_Envelope(own.put()))) return hr;
  if (!own) return E_POINTER;
  return t->put_VisibleBounds(own.get());
}

// Draws the geometry, waits and draws it again to erase it. The calling thread is held for the 100
// milliseconds between the two.
HRESULT CDRAVUtils::Display_FlashGeometry(IDisplay* ipDisplay, IGeometry* ipGeometry, ISymbol* ipSymbol) {
  if (!ipDisplay) return report(E_INVALIDARG, u"Input display is null");
  if (!ipGeometry) return report(E_INVALIDARG, u"Input Geomtry is null");
  ComPtr<IGeometry> copy;
  HRESULT hr = clone_of(ipGeometry, copy);
  if (FAILED(hr)) return hr;
  ComPtr<IDisplayTransformation> t;
  if (FAILED(hr = transformation_of(ipDisplay, t))) return hr;
  ComPtr<ISpatialReference> sr;
  t->get_SpatialReference(sr.put());
  ComPtr<ISpatialReference> own_sr;
  copy->get_SpatialReference(own_sr.put());
  if (sr && own_sr && FAILED(hr = copy->Project(sr.get()))) return hr;

  OLE_HANDLE dc = 0;
  // Steps that can return early come before StartDrawing. After it, failures are gathered in
  // `result`, so that FinishDrawing is reached.
  if (FAILED(hr = ipDisplay->get_hDC(&dc)) || FAILED(hr = ipDisplay->StartDrawing(dc, -1))) return hr;

  halvexGeometryType type = halvexGeometryNull;
  copy->get_GeometryType(&type);
  ComPtr<ISymbol> symbol;
  HRESULT result = S_OK;
  // Takes the caller's symbol if it supports the interface that suits the geometry, otherwise the
  // default symbol of that kind. A null or unsuitable symbol is thus no error. `probe` serves as
  // the test and is dropped at once.
  auto choose = [&](const IID& kind, halvexSymbolType fallback) {
    ComPtr<IUnknown> probe;
    if (ipSymbol && SUCCEEDED(ipSymbol->QueryInterface(kind, probe.put_void())))
      symbol = ipSymbol;
    else
      result = Symbol_GetSymbolFromSymbolType(fallback, symbol.put());
  };
  if (type == halvexGeometryPoint)
    choose(IID_IMarkerSymbol, halvexSymbolMarker);
  else if (type == halvexGeometryPolyline)
    choose(IID_ILineSymbol, halvexSymbolLine);
  else if (type == halvexGeometryPolygon)
    choose(IID_IFillSymbol, halvexSymbolFill);
  else
    result = report(E_INVALIDARG, u"The input geometry is not supported.");

  // The pointer is tested too, because Symbol_GetSymbolFromSymbolType can succeed without giving a
  // symbol.
  if (SUCCEEDED(result) && symbol) {
    // The flash draws with the not-XOR pen, so the second drawing erases
    // the first; the caller's symbol gets its own pen back afterwards.
    LONG rop = kRopCopyPen;
    // `rop` begins as the copy pen, so if the symbol's own pen cannot be read, the copy pen is
    // what gets restored.
    symbol->get_ROP2(&rop);
    auto draw = [&]() -> HRESULT {
      HRESULT h = ipDisplay->SetSymbol(symbol.get());
      if (FAILED(h)) return h;
      if (type == halvexGeometryPoint) return ipDisplay->DrawPoint(copy.get());
      if (type == halvexGeometryPolyline) return ipDisplay->DrawPolyline(copy.get());
      // What remains is a polygon, since other types have already set `result` to a failure above.
      return ipDisplay->DrawPolygon(copy.get());
    };
    // With this pen a pixel becomes NOT (pixel XOR pen). A pixel 0x33 under pen 0x0F turns into
    // 0xC3, and the second drawing turns 0xC3 back into 0x33.
    result = symbol->put_ROP2(kRopNotXorPen);
    if (SUCCEEDED(result)) result = draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (SUCCEEDED(result)) result = draw();
    symbol->put_ROP2(rop);
  }
  hr = ipDisplay->FinishDrawing();
  // A failure to finish the drawing takes precedence over one from the drawing itself.
  return FAILED(hr) ? hr : result;
}

// Measures how the parallel through the envelope's centre is tilted on the map: it lays a level
// line in WGS 1984, projects it into the transformation's spatial reference and reads its angle.
// The output is written by the last call, so earlier failures leave it untouched.
HRESULT CDRAVUtils::Envelope_GetProjectionAngle(IEnvelope* pInEnvelope, IDisplayTransformation* pDTransformation,
                                                double* dblProjectionAngle) {
  if (!dblProjectionAngle) return report(E_FAIL, u"input double * is NULL rather than pointing to a double");
  if (!pDTransformation) return E_FAIL;
  return facade_boundary([&]() -> HRESULT {
    if (!pInEnvelope) return report(E_FAIL, u"Unhandled Exception");
    ComPtr<IEnvelope> copy;
    HRESULT hr = clone_of(pInEnvelope, copy);
    if (FAILED(hr)) return hr;
    ComPtr<ISpatialReference> wgs, target;
    if (FAILED(hr = SpatialReference_GetWGS1984(wgs.put()))) return hr;
    if (FAILED(hr = pDTransformation->get_SpatialReference(target.put()))) return hr;
    if (!target) return E_FAIL;
    ComPtr<ISpatialReference> own;
    copy->get_SpatialReference(own.put());
    // An envelope with a spatial reference is projected into the target; one without is taken to
    // be in it already and its numbers stay as they are.
    if (own) {
      if (FAILED(hr = copy->Project(target.get()))) return hr;
    } else {
      // The envelope gets a clone, so it does not share the transformation's own reference object.
      ComPtr<ISpatialReference> target_copy;
      if (FAILED(hr = clone_of(target.get(), target_copy))) return hr;
      copy->putref_SpatialReference(target_copy.get());
    }
    // From here the coordinates are longitude and latitude, so `w` is a width in degrees and `y` a
    // latitude.
    if (FAILED(hr = copy->Project(wgs.get()))) return hr;
    double w = 0;
    copy->get_Width(&w);
    ComPtr<IPoint> p;
    if (FAILED(hr = Envelope_GetCenterPoint(copy.get(), p.put()))) return hr;
    double x = 0, y = 0;
    p->QueryCoords(&x, &y);
    ComPtr<IPoint> p1, p2;
    ComPtr<ILine> line;
    if (FAILED(hr = create(CLSID_Point, p1)) || FAILED(hr = create(CLSID_Point, p2)) ||
        FAILED(hr = create(CLSID_Line, line)))
      return hr;
    // Both ends share the latitude `y`, which makes the line a piece of a parallel. With centre
    // (10, 50) and width 4 it runs from (8, 50) to (12, 50).
    p1->PutCoords(x - w / 2, y);
    p2->PutCoords(x + w / 2, y);
    if (FAILED(hr = line->PutCoords(p1.get(), p2.get()))) return hr;
    ComPtr<ISpatialReference> wgs_copy;
    if (FAILED(hr = clone_of(wgs.get(), wgs_copy))) return hr;
    // The line must know that its numbers are WGS 1984 before Project can convert them to the
    // target.
    line->putref_SpatialReference(wgs_copy.get());
    if (FAILED(hr = line->Project(target.get()))) return hr;
    double angle = 0;
    if (FAILED(hr = line->get_Angle(&angle))) return hr;
    // The line's angle is in radians; a line that rises as much as it runs, at about 0.7854, is
    // reported as 45 degrees.
    return RadiansToDegrees(angle, dblProjectionAngle);
  });
}
