// The symbol classes: simple line, fill and marker symbols, the gradient
// fill, the text symbol and its font. A symbol is set up with a device
// context and a transformation of this library, draws geometries onto the
// context's bitmap and is reset afterwards.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display_internal.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"

namespace orvane::display::detail {
namespace {

using com::ComObject;
using com::ComPtr;
using com::report_error;

// Points to pixels at the set-up resolution.
double pixels(double points, double dpi) { return points * dpi / 72.0; }

// Splits 0x00RRGGBB into cairo's 0 to 1 channels: 0xFF8000 becomes 1.0, about 0.502 and 0.
void set_source(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// The parts of a geometry in device pixels.
std::vector<Ring> to_device(const Target& t, const std::vector<Ring>& parts) {
  std::vector<Ring> out;
  for (const Ring& r : parts) {
    out.emplace_back();
    for (const XY& p : r) {
      XY d{};
      // Results stay fractional; rounding here would make sloping edges and small shapes jump
      // between pixels.
      t.mapping->to_device(p.x, p.y, d.x, d.y);
      out.back().push_back(d);
    }
  }
  return out;
}

// Only extends the current path; the caller strokes or fills it. Each ring starts a subpath of its
// own, which lets a fill treat inner rings as holes.
void add_path(cairo_t* cr, const std::vector<Ring>& parts, bool close) {
  for (const Ring& r : parts) {
    // An empty part has no first point to move to.
    if (r.empty()) continue;
    cairo_move_to(cr, r[0].x, r[0].y);
    for (std::size_t i = 1; i < r.size(); ++i) cairo_line_to(cr, r[i].x, r[i].y);
    // Closing joins the last segment to the first with a proper corner instead of two loose line
    // ends.
    if (close) cairo_close_path(cr);
  }
}

// What every symbol shares: its colour (the object given, black until
// set), the set-up target and the raster operation.
template <typename Derived, typename Main, typename... More>
class SymbolBase : public ComObject<Derived, Main, ISymbol, More..., com::SupportErrorInfo<Main, ISymbol>> {
 public:
  SymbolBase() { create_rgb_color(nullptr, IID_IColor, color_.put_void()); }

  HRESULT get_Color(IColor** color) override { return color_.copy_to(color); }
  // The object itself is kept, not a copy. Null is accepted and makes the symbol skip whatever it
  // paints in this colour.
  HRESULT put_Color(IColor* color) override {
    color_ = color;
    return S_OK;
  }

  // Asks the transformation for IDeviceMapping, the interface that does the mapping, and refuses
  // one that doesn't offer it. A refused call leaves an earlier set-up as it was.
  HRESULT SetupDC(OLE_HANDLE hDC, ITransformation* transformation) override {
    auto mapping = ComPtr<ITransformation>(transformation).as<IDeviceMapping>();
    if (!hDC || !mapping)
      return report_error(E_INVALIDARG, "A symbol is set up with a device context and a display transformation",
                          kSource, ISymbol::iid);
    // Holds a reference to the transformation until ResetDC; the context is kept only as a handle.
    target_ = Target{hDC, mapping};
    return S_OK;
  }
  HRESULT ResetDC() override {
    target_ = Target{};
    return S_OK;
  }
  // Reads the geometry, checks its type, maps it to pixels and leaves the painting to the derived
  // class. draws and paint are found through the static cast, so each symbol class must provide
  // both with these signatures.
  HRESULT Draw(IGeometry* geometry) override {
    if (!target_.mapping)
      return report_error(E_UNEXPECTED, "The symbol is not set up for drawing", kSource, ISymbol::iid);
    halvexGeometryType type = halvexGeometryNull;
    std::vector<Ring> parts;
    HRESULT hr = read_parts(geometry, type, parts);
    if (FAILED(hr)) return hr;
    // Comes before the test for emptiness, so an empty geometry of the wrong type is still an
    // error.
    if (!static_cast<Derived*>(this)->draws(type))
      return report_error(E_INVALIDARG, "The symbol does not draw geometries of this type", kSource, ISymbol::iid);
    // Nothing to draw counts as success, and paint can rely on at least one part.
    if (parts.empty()) return S_OK;
    return static_cast<Derived*>(this)->paint(target_, type, to_device(target_, parts));
  }
  ORV_STORED_PROPERTY(ROP2, LONG, rop_)

 protected:
  ~SymbolBase() override = default;
  double dpi() const { return target_.mapping ? target_.mapping->dots_per_inch() : 96.0; }

  ComPtr<IColor> color_;
  Target target_;
  LONG rop_ = kRopCopyPen;
};

// ---------------------------------------------------------------- lines

struct LineStyle {
  unsigned rgb = 0;
  bool visible = false;
  // May be below one pixel here; stroke raises it.
  double width_px = 1;
  halvexSimpleLineStyle style = halvexSLSSolid;
};

// Strokes and uses up the current path. Lines are at least one pixel wide, so a zero width still
// shows, and the dashes grow with the width: at 2 pixels a dash is 8, a dot 2 and a gap 4.
void stroke(cairo_t* cr, const LineStyle& s) {
  cairo_set_line_width(cr, std::max(1.0, s.width_px));
  const double w = std::max(1.0, s.width_px);
  const double dash = 4 * w, dot = w, gap = 2 * w;
  switch (s.style) {
    case halvexSLSDash: {
      const double d[] = {dash, gap};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case halvexSLSDot: {
      // With cairo's default butt caps a dot as long as the line is wide comes out square.
      const double d[] = {dot, gap};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case halvexSLSDashDot: {
      const double d[] = {dash, gap, dot, gap};
      cairo_set_dash(cr, d, 4, 0);
      break;
    }
    case halvexSLSDashDotDot: {
      const double d[] = {dash, gap, dot, gap, dot, gap};
      cairo_set_dash(cr, d, 6, 0);
      break;
    }
    // Solid lines and any style without a case of its own are drawn unbroken.
    default:
      cairo_set_dash(cr, nullptr, 0, 0);
  }
  set_source(cr, s.rgb);
  cairo_stroke(cr);
}

// The style of a line symbol as drawn at `dpi`; not visible for a null
// colour, the null style or a symbol that is not a line symbol of ours.
LineStyle line_style(ILineSymbol* line, double dpi) {
  // Starts out not visible, so a null line, such as a fill without an outline, draws nothing.
  LineStyle s;
  if (!line) return s;
  ComPtr<IColor> c;
  double width = 0;
  line->get_Color(c.put());
  line->get_Width(&width);
  s.visible = draw_color(c.get(), s.rgb);
  // Widths are in points: 1.5 points at 96 dpi give 1.5 * 96 / 72 = 2 pixels.
  s.width_px = pixels(width, dpi);
  if (auto simple = ComPtr<ILineSymbol>(line).as<ISimpleLineSymbol>()) {
    simple->get_Style(&s.style);
    if (s.style == halvexSLSNull) s.visible = false;
  }
  return s;
}

// Draws lines, and also the edges of areas without filling them.
class SimpleLineSymbol final : public SymbolBase<SimpleLineSymbol, ISimpleLineSymbol> {
 public:
  bool draws(halvexGeometryType t) const {
    return t == halvexGeometryPolyline || t == halvexGeometryPolygon || t == halvexGeometryEnvelope ||
           t == halvexGeometryPath || t == halvexGeometryRing || t == halvexGeometryLine;
  }
  HRESULT paint(const Target& t, halvexGeometryType type, const std::vector<Ring>& parts) {
    // Reads its own properties through the interface, so a line drawn directly and one used as a
    // fill's outline look the same.
    LineStyle s = line_style(static_cast<ISimpleLineSymbol*>(this), t.mapping->dots_per_inch());
    if (!s.visible) return S_OK;
    // Areas get a closing segment; polylines, paths and single lines stay open.
    const bool close = type == halvexGeometryPolygon || type == halvexGeometryEnvelope || type == halvexGeometryRing;
    // The colour is passed here as well as set in stroke: the not-XOR operation takes it from this
    // argument and uses the painted shape only as a mask.
    return paint_on(t, rop_, s.rgb, [&](cairo_t* cr) {
      add_path(cr, parts, close);
      stroke(cr, s);
    });
  }

  ORV_STORED_PROPERTY(Width, double, width_)
  ORV_STORED_PROPERTY(Style, halvexSimpleLineStyle, style_)

 private:
  ~SimpleLineSymbol() override = default;
  // In points, so about 1.33 pixels at 96 dpi.
  double width_ = 1.0;
  halvexSimpleLineStyle style_ = halvexSLSSolid;
};

// ---------------------------------------------------------------- fills

// A hatch of the fill style as a repeating 8 by 8 pattern.
cairo_pattern_t* hatch(halvexSimpleFillStyle style, unsigned rgb) {
  // The tile starts transparent, so whatever lies under the fill shows between the hatch lines.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(tile);
  set_source(cr, rgb);
  cairo_set_line_width(cr, 1);
  auto line = [&](double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  };
  // The half-pixel offset centres the line on a pixel row, so a width of 1 fills exactly that row
  // instead of half covering two.
  if (style == halvexSFSHorizontal || style == halvexSFSCross) line(0, 0.5, 8, 0.5);
  if (style == halvexSFSVertical || style == halvexSFSCross) line(0.5, 0, 0.5, 8);
  // Device y grows downward, so this line rises to the right and the next one falls. The cross
  // styles match two of these tests and get both lines.
  if (style == halvexSFSForwardDiagonal || style == halvexSFSDiagonalCross) line(0, 8, 8, 0);
  if (style == halvexSFSBackwardDiagonal || style == halvexSFSDiagonalCross) line(0, 0, 8, 8);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  // The pattern holds its own reference to the tile, so the local one can go.
  cairo_surface_destroy(tile);
  // Without repeating, only the first 8 by 8 pixels of the pattern would show.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  return p;
}

// Paints the area first and the outline over it, so the line's inner half isn't hidden by the
// fill. The derived class supplies only fill, which gets the path ready made.
template <typename Derived, typename Main>
class FillBase : public SymbolBase<Derived, Main> {
 public:
  bool draws(halvexGeometryType t) const {
    return t == halvexGeometryPolygon || t == halvexGeometryEnvelope || t == halvexGeometryRing;
  }
  HRESULT paint(const Target& t, halvexGeometryType, const std::vector<Ring>& parts) {
    const double dpi = t.mapping->dots_per_inch();
    unsigned rgb = 0;
    HRESULT hr = S_OK;
    // Without a colour the interior is left out, but the outline below is still drawn.
    if (draw_color(this->color_.get(), rgb))
      hr = paint_on(t, this->rop_, rgb, [&](cairo_t* cr) {
        add_path(cr, parts, true);
        // Even-odd makes a ring inside another a hole whichever way its points run.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        static_cast<Derived*>(this)->fill(cr, parts, rgb);
      });
    LineStyle s = line_style(outline_.get(), dpi);
    // A pass of its own, because the not-XOR operation combines with one pen colour per pass. The
    // path is added again since the fill worked in another cairo context.
    if (SUCCEEDED(hr) && s.visible)
      hr = paint_on(t, this->rop_, s.rgb, [&](cairo_t* cr) {
        add_path(cr, parts, true);
        stroke(cr, s);
      });
    return hr;
  }

  HRESULT get_Outline(ILineSymbol** outline) override { return outline_.copy_to(outline); }
  // Null is accepted and means no outline, which is also the state of a new symbol.
  HRESULT put_Outline(ILineSymbol* outline) override {
    outline_ = outline;
    return S_OK;
  }

 protected:
  ~FillBase() override = default;
  ComPtr<ILineSymbol> outline_;
};

class SimpleFillSymbol final : public FillBase<SimpleFillSymbol, ISimpleFillSymbol> {
 public:
  void fill(cairo_t* cr, const std::vector<Ring>&, unsigned rgb) {
    if (style_ == halvexSFSNull) {
      // Drops the path unpainted, so the null style covers nothing while the outline can still be
      // drawn.
      cairo_new_path(cr);
      return;
    }
    if (style_ == halvexSFSSolid) {
      set_source(cr, rgb);
    } else {
      cairo_pattern_t* p = hatch(style_, rgb);
      cairo_set_source(cr, p);
      // The context keeps its own reference to the pattern, so ours is released before the fill
      // uses it.
      cairo_pattern_destroy(p);
    }
    cairo_fill(cr);
  }
  ORV_STORED_PROPERTY(Style, halvexSimpleFillStyle, style_)

 private:
  ~SimpleFillSymbol() override = default;
  halvexSimpleFillStyle style_ = halvexSFSSolid;
};

// Fades from the symbol's colour at the left edge of the shape to to_ at its right edge. Under the
// not-XOR operation only the covered area counts, and the main colour is used throughout.
class GradientFillSymbol final : public FillBase<GradientFillSymbol, IGradientFillSymbol> {
 public:
  void fill(cairo_t* cr, const std::vector<Ring>& parts, unsigned rgb) {
    // The limits start reversed, so the first point replaces both. They span all rings, so the
    // parts of one polygon share a single gradient.
    double x0 = 1e300, x1 = -1e300;
    for (const Ring& r : parts)
      for (const XY& p : r) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    // Begins as the main colour, so the fill is even if draw_color stores nothing for to_.
    unsigned to = rgb;
    draw_color(to_.get(), to);
    // Both ends have y 0, so the colour varies only with device x. The parts are already in
    // pixels, so the fade runs left to right on the device even when the map is turned.
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x1, 0);
    auto stop = [&](double at, unsigned c) {
      cairo_pattern_add_color_stop_rgb(g, at, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0,
                                       (c & 0xff) / 255.0);
    };
    stop(0, rgb);
    stop(1, to);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill(cr);
  }
  HRESULT get_ToColor(IColor** color) override { return to_.copy_to(color); }
  HRESULT put_ToColor(IColor* color) override {
    to_ = color;
    return S_OK;
  }

 private:
  ~GradientFillSymbol() override = default;
  ComPtr<IColor> to_;
};

// ---------------------------------------------------------------- markers

class SimpleMarkerSymbol final : public SymbolBase<SimpleMarkerSymbol, ISimpleMarkerSymbol> {
 public:
  bool draws(halvexGeometryType t) const { return t == halvexGeometryPoint; }
  HRESULT paint(const Target& t, halvexGeometryType, const std::vector<Ring>& parts) {
    unsigned rgb = 0;
    // A marker without a colour draws nothing and still succeeds.
    if (!draw_color(color_.get(), rgb)) return S_OK;
    // The size is the full width in points, at least one pixel: 8 points at 96 dpi are about 10.67
    // pixels.
    const double d = std::max(1.0, pixels(size_, t.mapping->dots_per_inch()));
    // The first point exists: draws admits only points, read_parts gives a point as one part with
    // one position, and Draw has already returned for an empty one.
    const double r = d / 2, cx = parts[0][0].x, cy = parts[0][0].y;
    return paint_on(t, rop_, rgb, [&](cairo_t* cr) {
      set_source(cr, rgb);
      switch (style_) {
        case halvexSMSSquare:
          cairo_rectangle(cr, cx - r, cy - r, d, d);
          cairo_fill(cr);
          break;
        case halvexSMSDiamond:
          cairo_move_to(cr, cx, cy - r);
          cairo_line_to(cr, cx + r, cy);
          cairo_line_to(cr, cx, cy + r);
          cairo_line_to(cr, cx - r, cy);
          cairo_close_path(cr);
          cairo_fill(cr);
          break;
        case halvexSMSCross:
        case halvexSMSX: {
          const bool plus = style_ == halvexSMSCross;
          // The strokes thicken with the marker, an eighth of its size, but never thinner than one
          // pixel: 10.67 / 8 is about 1.33.
          cairo_set_line_width(cr, std::max(1.0, d / 8));
          if (plus) {
            cairo_move_to(cr, cx - r, cy), cairo_line_to(cr, cx + r, cy);
            cairo_move_to(cr, cx, cy - r), cairo_line_to(cr, cx, cy + r);
          } else {
            cairo_move_to(cr, cx - r, cy - r), cairo_line_to(cr, cx + r, cy + r);
            cairo_move_to(cr, cx - r, cy + r), cairo_line_to(cr, cx + r, cy - r);
          }
          cairo_stroke(cr);
          break;
        }
        // The circle, and also any style value without a case above.
        default:
          cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
          cairo_fill(cr);
      }
    });
  }

  ORV_STORED_PROPERTY(Size, double, size_)
  ORV_STORED_PROPERTY(Style, halvexSimpleMarkerStyle, style_)

 private:
  ~SimpleMarkerSymbol() override = default;
  double size_ = 8.0;
  halvexSimpleMarkerStyle style_ = halvexSMSCircle;
};

// ---------------------------------------------------------------- text

class StdFont final : public ComObject<StdFont, IFont, IFontDisp> {
 public:
  // Each call allocates a new string that the caller must free. The length is passed along, so the
  // name doesn't depend on a terminator.
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_Name(BSTR name) override {
    // Copies the characters into the font's own string, so the caller keeps its BSTR.
    name_ = com::bstr_view(name);
    return S_OK;
  }
  ORV_STORED_PROPERTY(Size, double, size_)

 private:
  ~StdFont() override = default;
  std::u16string name_ = u"MS Sans Serif";
  double size_ = 8.25;
};

class TextSymbol final : public SymbolBase<TextSymbol, ITextSymbol> {
 public:
  // Gives each new text symbol a font object of its own, which get_Font hands out until another is
  // put.
  TextSymbol() { create_std_font(nullptr, IID_IFontDisp, font_.put_void()); }
  // Answers no for each geometry type, so Draw returns E_INVALIDARG before reaching paint. paint
  // has to exist all the same, because the base class names it.
  bool draws(halvexGeometryType) const { return false; }
  HRESULT paint(const Target&, halvexGeometryType, const std::vector<Ring>&) { return E_NOTIMPL; }

  HRESULT get_Font(IFontDisp** font) override { return font_.copy_to(font); }
  HRESULT put_Font(IFontDisp* font) override {
    font_ = font;
    return S_OK;
  }
  ORV_STORED_PROPERTY(Size, double, size_)
  ORV_STORED_PROPERTY(Angle, double, angle_)
  ORV_STORED_PROPERTY(HorizontalAlignment, halvexTextHorizontalAlignment, horizontal_)
  ORV_STORED_PROPERTY(VerticalAlignment, halvexTextVerticalAlignment, vertical_)
  HRESULT get_RightToLeft(VARIANT_BOOL* rightToLeft) override { return com::copy_out(rtl_, rightToLeft); }
  HRESULT put_RightToLeft(VARIANT_BOOL rightToLeft) override {
    // Any nonzero value counts as true, not just VARIANT_TRUE.
    rtl_ = rightToLeft != VARIANT_FALSE;
    return S_OK;
  }

 private:
  ~TextSymbol() override = default;
  ComPtr<IFontDisp> font_;
  // Kept apart from the font's own size; setting one doesn't change the other.
  double size_ = 10.0;
  double angle_ = 0.0;
  halvexTextHorizontalAlignment horizontal_ = halvexTHACenter;
  halvexTextVerticalAlignment vertical_ = halvexTVACenter;
  bool rtl_ = false;
};

// Shared by the creators below: clears the result first, so it is null on each failure found here,
// and refuses to be part of an outer object.
template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

}  // namespace

// These creators lie outside the unnamed namespace so that the class table in display.cpp can
// refer to them while the classes themselves stay private to this source.
HRESULT create_simple_line_symbol(IUnknown* outer, REFIID riid, void** ppv) {
  return create<SimpleLineSymbol>(outer, riid, ppv);
}
HRESULT create_simple_fill_symbol(IUnknown* outer, REFIID riid, void** ppv) {
  return create<SimpleFillSymbol>(outer, riid, ppv);
}
HRESULT create_gradient_fill_symbol(IUnknown* outer, REFIID riid, void** ppv) {
  return create<GradientFillSymbol>(outer, riid, ppv);
}
HRESULT create_simple_marker_symbol(IUnknown* outer, REFIID riid, void** ppv) {
  return create<SimpleMarkerSymbol>(outer, riid, ppv);
}
HRESULT create_text_symbol(IUnknown* outer, REFIID riid, void** ppv) { return create<TextSymbol>(outer, riid, ppv); }
HRESULT create_std_font(IUnknown* outer, REFIID riid, void** ppv) { return create<StdFont>(outer, riid, ppv); }

}  // namespace orvane::display::detail
