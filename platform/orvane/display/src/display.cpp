// The display transformation (map coordinates to device pixels through the
// fitted bounds, the rotation and the device frame), the display that draws
// through one, and the library's class table.
#include <cmath>
#include <numbers>

#include "display_internal.h"
#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"
#include "orvane/geometry/factory.h"
#include "orvane/com/class_server.h"
#include "orvane/display/idl/registration.h"

namespace orvane::display {
namespace detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

// A rectangle in map units. The set flag tells a box that was filled in from the default zeros,
// which would otherwise look like a real box at the origin.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool set = false;
  double w() const { return x1 - x0; }
  double h() const { return y1 - y0; }
};

// Fills b from e and flags it as set only once the coordinates have been read. A null or empty
// envelope is refused before b is touched, so the earlier box stays in force.
HRESULT read_box(IEnvelope* e, Box& b, REFIID iid) {
  if (!e) return report_error(E_POINTER, "The envelope is null", kSource, iid);
  VARIANT_BOOL empty = VARIANT_FALSE;
  e->get_IsEmpty(&empty);
  if (empty != VARIANT_FALSE) return report_error(E_INVALIDARG, "The envelope is empty", kSource, iid);
  HRESULT hr = e->QueryCoords(&b.x0, &b.y0, &b.x1, &b.y1);
  if (FAILED(hr)) return hr;
  b.set = true;
  return S_OK;
}

// Builds a new envelope on each call, so edits a caller makes to it don't reach the stored box;
// they count only when put back. On failure *out stays null.
HRESULT hand_out(const Box& b, ISpatialReference* sr, IEnvelope** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IEnvelope> e;
  HRESULT hr = geometry::create_geometry_object(CLSID_Envelope, IID_IEnvelope, e.put_void());
  if (FAILED(hr)) return hr;
  // A box that was never set leaves the envelope as it was created, instead of giving it a
  // zero-sized extent at the origin.
  if (b.set) e->PutCoords(b.x0, b.y0, b.x1, b.y1);
  e->putref_SpatialReference(sr);
  *out = e.detach();
  return S_OK;
}

// Maps between map units and device pixels. Only the visible bounds, the device frame and the
// rotation take part in the mapping; bounds_ and sr_ are stored and handed out, and dpi_ is there
// for symbols that size themselves in points. to_device and ToMapPoint must stay exact inverses,
// so a change to one needs the matching change in the other.
class DisplayTransformation final
    : public ComObject<DisplayTransformation, IDisplayTransformation, IDeviceMapping,
                       com::SupportErrorInfo<IDisplayTransformation, ITransformation>> {
 public:
  // ------------------------------------------------------------ IDeviceMapping

  void to_device(double x, double y, double& px, double& py) const override {
    // Worked out afresh on each call, so the properties may be set in any order and nothing has to
    // be invalidated.
    const Box f = fitted();
    const double cx = (f.x0 + f.x1) / 2, cy = (f.y0 + f.y1) / 2;
    // The turn is made in map units about the centre of the fitted box, before scaling. At 90
    // degrees a point one unit right of the centre (dx 1, dy 0) lands one unit above it.
    if (rotation_ != 0) {
      // The map turns counter-clockwise on the device, and its points with it.
      const double a = rotation_ * std::numbers::pi / 180.0, dx = x - cx, dy = y - cy;
      x = cx + dx * std::cos(a) - dy * std::sin(a);
      y = cy + dx * std::sin(a) + dy * std::cos(a);
    }
    const double fw = frame_.right - frame_.left, fh = frame_.bottom - frame_.top;
    // A box without width would divide by zero, so its points all fall on the frame's left edge;
    // the next line does the same with the top edge.
    px = f.w() > 0 ? frame_.left + (x - f.x0) * fw / f.w() : frame_.left;
    // Map y grows upward and device y downward, hence the subtraction from the top of the box.
    // With a fitted y range of -25 to 75 and a frame 200 high from 0, map y 25 gives (75 - 25) *
    // 200 / 100 = 100.
    py = f.h() > 0 ? frame_.top + (f.y1 - y) * fh / f.h() : frame_.top;
  }
  double dots_per_inch() const override { return dpi_; }

  // ------------------------------------------------------------ IDisplayTransformation

  ORV_STORED_PROPERTY(Resolution, double, dpi_)
  HRESULT get_Bounds(IEnvelope** bounds) override { return hand_out(bounds_, sr_.get(), bounds); }
  HRESULT put_Bounds(IEnvelope* bounds) override { return read_box(bounds, bounds_, IDisplayTransformation::iid); }
  HRESULT get_VisibleBounds(IEnvelope** bounds) override { return hand_out(visible_, sr_.get(), bounds); }
  HRESULT put_VisibleBounds(IEnvelope* bounds) override {
    return read_box(bounds, visible_, IDisplayTransformation::iid);
  }
  // Derived from the visible bounds and the frame, so it can differ from what put_VisibleBounds
  // was given.
  HRESULT get_FittedBounds(IEnvelope** bounds) override { return hand_out(fitted(), sr_.get(), bounds); }
  HRESULT get_DeviceFrame(RECT* frame) override { return com::copy_out(frame_, frame); }
  HRESULT put_DeviceFrame(RECT* frame) override {
    if (!frame) return E_POINTER;
    frame_ = *frame;
    return S_OK;
  }
  ORV_STORED_PROPERTY(Rotation, double, rotation_)
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return sr_.copy_to(sr); }
  // The reference is attached to the envelopes and points handed out. No coordinates are projected
  // with it.
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    sr_ = sr;
    return S_OK;
  }
  // Takes the point's coordinates as they are, without looking at its spatial reference.
  HRESULT FromMapPoint(IPoint* mapPoint, double* x, double* y) override {
    if (!mapPoint || !x || !y) return E_POINTER;
    double mx = 0, my = 0;
    HRESULT hr = mapPoint->QueryCoords(&mx, &my);
    if (FAILED(hr)) return hr;
    to_device(mx, my, *x, *y);
    return S_OK;
  }
  // Undoes to_device in the opposite order: scaling back to map units first, then the turn. With
  // the fitted box 0 to 100 by -25 to 75 and a 200 by 200 frame at the origin, device (100, 100)
  // gives 0 + 100 * 100 / 200 = 50 and 75 - 100 * 100 / 200 = 25.
  HRESULT ToMapPoint(double x, double y, IPoint** mapPoint) override {
    if (!mapPoint) return E_POINTER;
    *mapPoint = nullptr;
    const Box f = fitted();
    const double fw = frame_.right - frame_.left, fh = frame_.bottom - frame_.top;
    // A frame without width or height has no scale, so the left or top edge of the box is the
    // answer.
    double mx = fw > 0 ? f.x0 + (x - frame_.left) * f.w() / fw : f.x0;
    double my = fh > 0 ? f.y1 - (y - frame_.top) * f.h() / fh : f.y1;
    if (rotation_ != 0) {
      const double cx = (f.x0 + f.x1) / 2, cy = (f.y0 + f.y1) / 2;
      // The negated angle reverses the turn made in to_device, about the same centre.
      const double a = -rotation_ * std::numbers::pi / 180.0, dx = mx - cx, dy = my - cy;
      mx = cx + dx * std::cos(a) - dy * std::sin(a);
      my = cy + dx * std::sin(a) + dy * std::cos(a);
    }
    HRESULT hr = geometry::create_point(mx, my, mapPoint);
    if (SUCCEEDED(hr)) (*mapPoint)->putref_SpatialReference(sr_.get());
    return hr;
  }

 private:
  ~DisplayTransformation() override = default;

  // The visible bounds widened about their centre to the frame's proportions.
  Box fitted() const {
    Box f = visible_;
    const double fw = frame_.right - frame_.left, fh = frame_.bottom - frame_.top;
    // Without a frame or a box with some area there is no ratio to fit, so the box goes back as it
    // is. An unset box has zero width and height, which to_device handles.
    if (!f.set || fw <= 0 || fh <= 0 || f.w() <= 0 || f.h() <= 0) return f;
    const double aspect = fw / fh;
    double w = f.w(), h = f.h();
    // Only the side that is too short grows, so the whole visible area stays in view. A 100 by 50
    // box in a square frame has ratio 2 against 1, so its height becomes 100 / 1 = 100.
    if (w / h < aspect)
      w = h * aspect;
    else
      h = w / aspect;
    const double cx = (f.x0 + f.x1) / 2, cy = (f.y0 + f.y1) / 2;
    return Box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, true};
  }

  Box bounds_, visible_;
  RECT frame_{0, 0, 0, 0};
  double dpi_ = 96.0;
  // In degrees, counter-clockwise; converted to radians where it is used.
  double rotation_ = 0.0;
  ComPtr<ISpatialReference> sr_;
};

// Draws geometries with the current symbol between StartDrawing and FinishDrawing. The symbol and
// the transformation outlive a drawing session; only the device context belongs to one.
class SimpleDisplay final : public ComObject<SimpleDisplay, IDisplay, com::SupportErrorInfo<IDisplay>> {
 public:
  // The result is not checked here, so own_bitmap tests the pointer before using it.
  SimpleDisplay() { create_display_transformation(nullptr, IID_IDisplayTransformation, transformation_.put_void()); }

  // Takes a memory context and bitmap of its own.
  HRESULT own_bitmap(LONG width, LONG height, double dpi) {
    if (!transformation_) return E_OUTOFMEMORY;
    // The screen's context serves only as the model for the memory context and is given back at
    // once.
    OLE_HANDLE screen = get_dc(0);
    own_dc_ = create_compatible_dc(screen);
    release_dc(0, screen);
    own_bitmap_ = own_dc_ ? create_compatible_bitmap(own_dc_, width, height) : 0;
    // Zero covers both a failed context and a failed bitmap. A context that was made stays in
    // own_dc_ for the destructor to delete.
    if (!own_bitmap_)
      return report_error(E_INVALIDARG, "The display's bitmap cannot be made at that size", kSource, IDisplay::iid);
    // Painting looks up the bitmap selected into the context, so this must come before the fill
    // and before any symbol draws.
    select_bitmap(own_dc_, own_bitmap_);
    RECT all{0, 0, width, height};
    fill_rect(own_dc_, all, window_color());
    transformation_->put_DeviceFrame(&all);
    transformation_->put_Resolution(dpi);
    ComPtr<IEnvelope> e;
    HRESULT hr = geometry::create_geometry_object(CLSID_Envelope, IID_IEnvelope, e.put_void());
    if (FAILED(hr)) return hr;
    // The map area equals the pixel size, so one map unit is one pixel until the caller changes
    // the bounds. On a 400 by 300 display map (0, 0) is the bottom left corner, device (0, 300).
    e->PutCoords(0, 0, width, height);
    transformation_->put_Bounds(e.get());
    return transformation_->put_VisibleBounds(e.get());
  }

  HRESULT get_DisplayTransformation(IDisplayTransformation** transformation) override {
    return transformation_.copy_to(transformation);
  }
  HRESULT putref_DisplayTransformation(IDisplayTransformation* transformation) override {
    // Refusing null keeps a working transformation in place for draw.
    if (!transformation) return report_error(E_POINTER, "The display transformation is null", kSource, IDisplay::iid);
    transformation_ = transformation;
    return S_OK;
  }
  HRESULT get_hDC(OLE_HANDLE* hDC) override { return com::copy_out(drawing_ ? drawing_dc_ : own_dc_, hDC); }
  HRESULT StartDrawing(OLE_HANDLE hDC, SHORT) override {
    if (drawing_) return report_error(E_UNEXPECTED, "The display is drawing already", kSource, IDisplay::iid);
    // A null context means the display's own. A display created through the class table has none,
    // so there the caller must pass one.
    if (!hDC) hDC = own_dc_;
    if (!hDC) return report_error(E_INVALIDARG, "There is no device context to draw on", kSource, IDisplay::iid);
    drawing_dc_ = hDC;
    drawing_ = true;
    return S_OK;
  }
  HRESULT FinishDrawing() override {
    if (!drawing_) return report_error(E_UNEXPECTED, "The display is not drawing", kSource, IDisplay::iid);
    drawing_ = false;
    drawing_dc_ = 0;
    return S_OK;
  }
  HRESULT SetSymbol(ISymbol* symbol) override {
    if (!symbol) return report_error(E_POINTER, "The symbol is null", kSource, IDisplay::iid);
    symbol_ = symbol;
    return S_OK;
  }
  HRESULT DrawPoint(IGeometry* point) override { return draw(point, halvexGeometryPoint); }
  HRESULT DrawPolyline(IGeometry* polyline) override { return draw(polyline, halvexGeometryPolyline); }
  HRESULT DrawPolygon(IGeometry* polygon) override { return draw(polygon, halvexGeometryPolygon); }

 private:
  // The context goes first because the bitmap is still selected into it. drawing_dc_ is left
  // alone, since it may be the caller's.
  ~SimpleDisplay() override {
    if (own_dc_) delete_dc(own_dc_);
    if (own_bitmap_) delete_bitmap(own_bitmap_);
  }

  // Sets the symbol up and resets it around each single geometry, so it keeps no context between
  // calls and can serve several displays in turn.
  HRESULT draw(IGeometry* g, halvexGeometryType expected) {
    if (!drawing_) return report_error(E_UNEXPECTED, "The display is not drawing", kSource, IDisplay::iid);
    if (!symbol_) return report_error(E_UNEXPECTED, "The display has no symbol", kSource, IDisplay::iid);
    if (!g) return report_error(E_POINTER, "The geometry to draw is null", kSource, IDisplay::iid);
    halvexGeometryType type = halvexGeometryNull;
    HRESULT hr = g->get_GeometryType(&type);
    if (FAILED(hr)) return hr;
    // A polygon call also accepts an envelope, which is drawn as its rectangle.
    if (type != expected && !(expected == halvexGeometryPolygon && type == halvexGeometryEnvelope))
      return report_error(E_INVALIDARG, "The geometry is not of the type this call draws", kSource, IDisplay::iid);
    if (FAILED(hr = symbol_->SetupDC(drawing_dc_, transformation_.get()))) return hr;
    hr = symbol_->Draw(g);
    // Runs even when Draw failed, so the symbol lets go of the context; the caller still gets
    // Draw's result.
    symbol_->ResetDC();
    return hr;
  }

  ComPtr<IDisplayTransformation> transformation_;
  ComPtr<ISymbol> symbol_;
  // The own_ handles belong to the display. drawing_dc_ is borrowed and is nonzero only while
  // drawing_ is true.
  OLE_HANDLE own_dc_ = 0, own_bitmap_ = 0, drawing_dc_ = 0;
  bool drawing_ = false;
};

template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

using ClassEntry = com::BuiltinClass;

// Feeds both the registration below and create_display_object, so a class added here is reachable
// both ways. Being constexpr, it is ready before the registration runs during loading.
constexpr ClassEntry kClasses[] = {
    {&CLSID_RgbColor, PROGID_RgbColor, create_rgb_color},
    {&CLSID_CmykColor, PROGID_CmykColor, create_cmyk_color},
    {&CLSID_SimpleLineSymbol, PROGID_SimpleLineSymbol, create_simple_line_symbol},
    {&CLSID_SimpleFillSymbol, PROGID_SimpleFillSymbol, create_simple_fill_symbol},
    {&CLSID_GradientFillSymbol, PROGID_GradientFillSymbol, create_gradient_fill_symbol},
    {&CLSID_SimpleMarkerSymbol, PROGID_SimpleMarkerSymbol, create_simple_marker_symbol},
    {&CLSID_TextSymbol, PROGID_TextSymbol, create_text_symbol},
    {&CLSID_StdFont, PROGID_StdFont, create_std_font},
    {&CLSID_DisplayTransformation, PROGID_DisplayTransformation, create_display_transformation},
    {&CLSID_SimpleDisplay, PROGID_SimpleDisplay, create_simple_display},
};

// Runs when liborvanedisplay.so is loaded.
[[maybe_unused]] const bool registered = com::register_builtin_classes(kClasses);

}  // namespace

HRESULT create_display_transformation(IUnknown* outer, REFIID riid, void** ppv) {
  return create<DisplayTransformation>(outer, riid, ppv);
}
HRESULT create_simple_display(IUnknown* outer, REFIID riid, void** ppv) {
  return create<SimpleDisplay>(outer, riid, ppv);
}

}  // namespace detail

// Unlike an instance from the class table, this display comes with a bitmap of its own to draw on.
// On failure the local pointer releases the half-made display and *display stays null.
HRESULT create_display(LONG width, LONG height, double dpi, IDisplay** display) {
  if (!display) return E_POINTER;
  *display = nullptr;
  com::ComPtr<detail::SimpleDisplay> d = com::make_object<detail::SimpleDisplay>();
  if (!d) return E_OUTOFMEMORY;
  HRESULT hr = d->own_bitmap(width, height, dpi);
  if (FAILED(hr)) return hr;
  // The query takes the caller's reference; the local one is dropped on return.
  return d->QueryInterface(IID_IDisplay, reinterpret_cast<void**>(display));
}

HRESULT create_display_object(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const detail::ClassEntry& c : detail::kClasses)
    if (*c.clsid == clsid) return c.create(nullptr, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace orvane::display

// The library's exports: its classes registered in the hive and served from there.
ORVANE_CLASS_SERVER(orvaneDisplayClasses)
