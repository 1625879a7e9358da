// Reading geometries for drawing, and painting on a device context's bitmap
// with the two raster operations the symbols know.
#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "display_internal.h"
#include "orvane/com/object.h"

namespace orvane::display::detail {
namespace {

// Appends to out and stops at the first failure, leaving the points read until then in place.
HRESULT read_points(IPointCollection* pc, Ring& out) {
  LONG n = 0;
  HRESULT hr = pc->get_PointCount(&n);
  if (FAILED(hr)) return hr;
  com::ComPtr<IPoint> p;
  for (LONG i = 0; i < n; ++i) {
    p.reset();
    if (FAILED(hr = pc->get_Point(i, p.put()))) return hr;
    XY xy{};
    if (FAILED(hr = p->QueryCoords(&xy.x, &xy.y))) return hr;
    out.push_back(xy);
  }
  return S_OK;
}

}  // namespace

// Replaces whatever parts held. An empty geometry succeeds with its type set and no parts, so
// callers must check for that before using the first part.
HRESULT read_parts(IGeometry* g, halvexGeometryType& type, std::vector<Ring>& parts) {
  parts.clear();
  if (!g) return com::report_error(E_INVALIDARG, "The geometry to draw is null", kSource, ISymbol::iid);
  HRESULT hr = g->get_GeometryType(&type);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL empty = VARIANT_FALSE;
  if (SUCCEEDED(g->get_IsEmpty(&empty)) && empty != VARIANT_FALSE) return S_OK;
  com::ComPtr<IGeometry> geometry(g);
  if (type == halvexGeometryPoint) {
    XY xy{};
    if (FAILED(hr = geometry.as<IPoint>()->QueryCoords(&xy.x, &xy.y))) return hr;
    parts.push_back(Ring{xy});
    return S_OK;
  }
  if (type == halvexGeometryEnvelope) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (FAILED(hr = geometry.as<IEnvelope>()->QueryCoords(&x0, &y0, &x1, &y1))) return hr;
    // Five points, the last repeating the first, so the rectangle is closed even when drawn as an
    // open line.
    parts.push_back(Ring{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
    return S_OK;
  }
  // Asked before the point collection below: an object offering both must be read part by part, or
  // its separate paths or rings would run together into one.
  if (auto collection = geometry.as<IGeometryCollection>()) {
    LONG n = 0;
    if (FAILED(hr = collection->get_GeometryCount(&n))) return hr;
    for (LONG i = 0; i < n; ++i) {
      com::ComPtr<IGeometry> part;
      if (FAILED(hr = collection->get_Geometry(i, part.put()))) return hr;
      auto pc = part.as<IPointCollection>();
      if (!pc) return com::report_error(E_INVALIDARG, "A part of the geometry has no points", kSource, ISymbol::iid);
      // Added before its points are read, so a part without points leaves an empty ring that later
      // steps have to skip.
      parts.emplace_back();
      if (FAILED(hr = read_points(pc.get(), parts.back()))) return hr;
    }
    return S_OK;
  }
  if (auto pc = geometry.as<IPointCollection>()) {
    parts.emplace_back();
    return read_points(pc.get(), parts.back());
  }
  return com::report_error(E_INVALIDARG, "The geometry cannot be drawn", kSource, ISymbol::iid);
}

HRESULT paint_on_impl(const Target& t, LONG rop, unsigned rgb, void (*paint)(cairo_t*, void*), void* arg) {
  cairo_surface_t* surface = bitmap_surface(selected_bitmap(t.dc));
  if (!surface) return com::report_error(E_FAIL, "The device context has no bitmap to draw on", kSource, ISymbol::iid);
  // Pending cairo drawing must reach the pixels before they are read directly, and mark_dirty
  // afterwards tells cairo that they changed.
  cairo_surface_flush(surface);
  // Any operation other than kRopNotXorPen paints as a plain copy.
  if (rop != kRopNotXorPen) {
    cairo_t* cr = cairo_create(surface);
    paint(cr, arg);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(surface);
    return S_OK;
  }
  // Not-XOR-pen: paint the coverage into a mask without smoothing (a pixel
  // is in or out), then combine bit by bit.
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // The mask has the bitmap's size, so paint can use the same device coordinates. It starts out
  // all zero, and a pixel covered several times in one paint is still combined only once.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return E_OUTOFMEMORY;
  }
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  paint(cr, arg);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* m = cairo_image_surface_get_data(mask);
  const int mstride = cairo_image_surface_get_stride(mask);
  unsigned char* d = cairo_image_surface_get_data(surface);
  const int dstride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride, not by width, as cairo may pad them.
    auto* row = reinterpret_cast<std::uint32_t*>(d + static_cast<std::ptrdiff_t>(y) * dstride);
    const unsigned char* mrow = m + static_cast<std::ptrdiff_t>(y) * mstride;
    // On white 0xFFFFFF a red pen 0xFF0000 gives NOT 0x00FFFF, which is 0xFF0000 within the mask,
    // so red shows. A second pass gives NOT 0, which is white again.
    for (int x = 0; x < w; ++x)
      if (mrow[x]) row[x] = (~(row[x] ^ rgb)) & 0x00FFFFFFu;
  }
  cairo_surface_destroy(mask);
  cairo_surface_mark_dirty(surface);
  return S_OK;
}

}  // namespace orvane::display::detail
