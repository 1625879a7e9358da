// What the display library's classes share: the internal face of a display
// transformation that maps coordinates, the geometry reader, drawing on the
// bitmap of a device context with a raster operation, and the creators.
#pragma once

#include <vector>

#include "orvane/com/ptr.h"
#include "orvane/display/interfaces.h"

typedef struct _cairo cairo_t;

namespace orvane::display::detail {

inline constexpr const char* kSource = "Display";

// Our display transformations answer this: one map point to device pixels
// (fractional), and the resolution.
struct IDeviceMapping : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3C0D63A1-2B55-5E0B-9E6F-6B4D0F8C2A17");
  virtual void to_device(double x, double y, double& px, double& py) const = 0;
  virtual double dots_per_inch() const = 0;

 protected:
  ~IDeviceMapping() = default;
};

struct XY {
  double x;
  double y;
};
using Ring = std::vector<XY>;

// The parts of a geometry in map coordinates: a point or envelope as one
// part (an envelope as its closed rectangle), a polyline's paths, a
// polygon's rings. E_INVALIDARG for a null or unreadable geometry.
HRESULT read_parts(IGeometry* g, halvexGeometryType& type, std::vector<Ring>& parts);

// A colour as 0x00RRGGBB for drawing; false for a null colour (or none).
bool draw_color(IColor* c, unsigned& rgb);
LONG clamp_component(LONG v);

// Where a symbol draws: the bitmap of a device context through a mapping.
struct Target {
  OLE_HANDLE dc = 0;
  com::ComPtr<IDeviceMapping> mapping;
};

// Runs `paint` on a cairo context over the bitmap selected into the target's
// device context, in device pixels: with kRopCopyPen it paints as given;
// with kRopNotXorPen the painted area (its coverage, any alpha) is combined
// with the pen colour `rgb` as NOT (screen XOR pen), so painting twice
// restores the bitmap. E_FAIL when the context has no bitmap.
template <typename Paint>
HRESULT paint_on(const Target& t, LONG rop, unsigned rgb, Paint paint);

HRESULT paint_on_impl(const Target& t, LONG rop, unsigned rgb, void (*paint)(cairo_t*, void*), void* arg);

template <typename Paint>
HRESULT paint_on(const Target& t, LONG rop, unsigned rgb, Paint paint) {
  return paint_on_impl(t, rop, rgb, [](cairo_t* cr, void* p) { (*static_cast<Paint*>(p))(cr); }, &paint);
}

HRESULT create_rgb_color(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_cmyk_color(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_simple_line_symbol(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_simple_fill_symbol(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_gradient_fill_symbol(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_simple_marker_symbol(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_text_symbol(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_std_font(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_display_transformation(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_simple_display(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace orvane::display::detail
