// Colours and symbols: RGB, CMYK and null colours, random colours, the
// simple line, fill and marker symbols, the default symbol of each kind,
// and a preview bitmap of a symbol.
#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::ComPtr;
using namespace drav::core::dravutils;
namespace display = orvane::display;

namespace {

// Asks for the object by I's own iid, so the requested interface and the pointer's type cannot
// disagree. A failed creation leaves `out` empty, because its old reference is dropped first.
template <typename I>
HRESULT create(REFCLSID clsid, ComPtr<I>& out) {
  out.reset();
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, out.put_void());
}

// An [out] argument that may hold a reference the caller gives up.
template <typename I>
void release_held(I** out) {
  // The slot must hold null or a live reference, since anything else would be released as if it
  // were an object. Callers test `out` itself for null before this.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
}

// Goes through Color_BuildRGB so that the symbol builders reduce components by the same rule, then
// asks the object for IColor, the interface the symbols' put_Color takes.
HRESULT rgb_color(LONG r, LONG g, LONG b, ComPtr<IColor>& out) {
  ComPtr<IRgbColor> rgb;
  HRESULT hr = CDRAVUtils::Color_BuildRGB(r, g, b, rgb.put());
  if (FAILED(hr)) return hr;
  out = rgb.as<IColor>();
  return out ? S_OK : E_NOINTERFACE;
}

// One draw of a colour component: 0 to 254.
LONG component() {
  // Stays 0 if the draw fails, as its status is not looked at. With the range 0 to 255 the draw is
  // reduced by r % 255, so 255 itself does not come up.
  LONG v = 0;
  CDRAVUtils::GetRandomInteger(0, 255, &v);
  return v;
}

}  // namespace

// Components are reduced by remainder, not clamped: 300 becomes 44, 256 becomes 0 and -1 stays -1.
// The slot's previous content is neither read nor released, so it may be uninitialised here,
// unlike in the builders that call release_held.
HRESULT CDRAVUtils::Color_BuildRGB(LONG lRed, LONG lGreen, LONG lBlue, IRgbColor** pRGBColor) {
  if (!pRGBColor) return report(E_INVALIDARG, kUnexpectedError);
  ComPtr<IRgbColor> c;
  HRESULT hr = create(CLSID_RgbColor, c);
  if (FAILED(hr)) return hr;
  // C++'s % keeps the dividend's sign, as the operation says.
  c->put_Red(lRed % 256);
  c->put_Green(lGreen % 256);
  c->put_Blue(lBlue % 256);
  *pRGBColor = c.detach();
  return S_OK;
}

HRESULT CDRAVUtils::Color_BuildCMYK(LONG lCyan, LONG lMagenta, LONG lYellow, LONG lBlack, ICmykColor** pCMYKColor) {
  if (!pCMYKColor)
    return report(E_INVALIDARG, u"The return object (pCMYKColor) is null. (Does not point to a raw interface pointer)");
  // Empties the slot before the creation, so a failed creation returns with null in it and not
  // with the caller's old colour.
  release_held(pCMYKColor);
  ComPtr<ICmykColor> c;
  HRESULT hr = create(CLSID_CmykColor, c);
  if (FAILED(hr)) return hr;
  *pCMYKColor = ComPtr<ICmykColor>(c).detach();
  // The components go to the object as given, without the remainder step of Color_BuildRGB. The
  // first setter that fails ends the chain and its status is returned.
  if (FAILED(hr = c->put_Cyan(lCyan)) || FAILED(hr = c->put_Magenta(lMagenta)) ||
      FAILED(hr = c->put_Yellow(lYellow)) || FAILED(hr = c->put_Black(lBlack)))
    return hr;
  return S_OK;
}

// A null colour is an ordinary RGB black with its NullColor flag set. It reaches the caller after
// the flag has been accepted, so a failure leaves the slot null and not holding a plain black.
HRESULT CDRAVUtils::Color_BuildNullColor(IColor** pColor) {
  if (!pColor)
    return report(E_INVALIDARG, u"The return object (pColor) is null. (Does not point to a raw interface pointer)");
  release_held(pColor);
  ComPtr<IColor> black;
  HRESULT hr = rgb_color(0, 0, 0, black);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = black->put_NullColor(VARIANT_TRUE))) return hr;
  *pColor = black.detach();
  return S_OK;
}

HRESULT CDRAVUtils::Color_CreateRandomRGBColor(IColor** pipColor) {
  if (!pipColor) return E_POINTER;
  // The declarators are evaluated from left to right, so three successive draws become red, green
  // and blue. They come before the creation, so the shared sequence advances by three even when
  // the creation fails.
  const LONG r = component(), g = component(), b = component();
  ComPtr<IRgbColor> c;
  HRESULT hr = create(CLSID_RgbColor, c);
  if (FAILED(hr)) return hr;
  c->put_Red(r);
  c->put_Green(g);
  c->put_Blue(b);
  // QueryInterface gives the caller a reference of its own; `c` drops the first one on return.
  return c->QueryInterface(IID_IColor, reinterpret_cast<void**>(pipColor));
}

HRESULT CDRAVUtils::Color_CreateRandomCMYKColor(IColor** pipColor) {
  if (!pipColor) return E_POINTER;
  // The second draw goes to yellow and the third to magenta. Swapping them would change the
  // colours that a given seed yields.
  const LONG first = component(), second = component(), third = component();
  ComPtr<ICmykColor> c;
  HRESULT hr = create(CLSID_CmykColor, c);
  if (FAILED(hr)) return hr;
  c->put_Cyan(first);
  c->put_Yellow(second);
  c->put_Magenta(third);
  c->put_Black(0);
  return c->QueryInterface(IID_IColor, reinterpret_cast<void**>(pipColor));
}

// The finished symbol is handed over by detach after the last setter has succeeded. On failure the
// ComPtrs free what was built and the slot stays null, as release_held left it.
HRESULT CDRAVUtils::Symbol_BuildLineSymbol(double dWidth, halvexSimpleLineStyle eStyle, LONG lRed, LONG lGreen,
                                           LONG lBlue, ISimpleLineSymbol** pLineSymbol) {
  if (!pLineSymbol)
    return report(E_INVALIDARG,
                  u"The return object (pLineSymbol) is null.(Does not point to a raw interface pointer.)");
  release_held(pLineSymbol);
  ComPtr<IColor> color;
  ComPtr<ISimpleLineSymbol> s;
  // Each step runs only while hr is a success, so `s` is not touched unless its creation worked,
  // and the first failure is the one returned.
  HRESULT hr = rgb_color(lRed, lGreen, lBlue, color);
  if (SUCCEEDED(hr)) hr = create(CLSID_SimpleLineSymbol, s);
  if (SUCCEEDED(hr)) hr = s->put_Color(color.get());
  if (SUCCEEDED(hr)) hr = s->put_Width(dWidth);
  if (SUCCEEDED(hr)) hr = s->put_Style(eStyle);
  if (FAILED(hr)) return hr;
  *pLineSymbol = s.detach();
  return S_OK;
}

// The outline is required and is tested before the output pointer, so with both null the caller
// gets the outline's message. The RGB values colour the fill; the outline keeps the colour it came
// with.
HRESULT CDRAVUtils::Symbol_BuildFillSymbol(ILineSymbol* pOutlineSymbol, halvexSimpleFillStyle eStyle, LONG lRed,
                                           LONG lGreen, LONG lBlue, ISimpleFillSymbol** pFillSymbol) {
  if (!pOutlineSymbol) return report(E_INVALIDARG, u"The outline symbol pointer has not been initialized.");
  if (!pFillSymbol)
    return report(E_INVALIDARG,
                  u"The return object (pFillSymbol) is null.(Does not point to a raw interface pointer.)");
  release_held(pFillSymbol);
  ComPtr<IColor> color;
  ComPtr<ISimpleFillSymbol> s;
  HRESULT hr = rgb_color(lRed, lGreen, lBlue, color);
  if (SUCCEEDED(hr)) hr = create(CLSID_SimpleFillSymbol, s);
  if (SUCCEEDED(hr)) hr = s->put_Color(color.get());
  if (SUCCEEDED(hr)) hr = s->put_Style(eStyle);
  if (SUCCEEDED(hr)) hr = s->put_Outline(pOutlineSymbol);
  if (FAILED(hr)) return hr;
  *pFillSymbol = s.detach();
  return S_OK;
}

// Follows the same pattern as Symbol_BuildLineSymbol, with dSize passed on unchanged in place of a
// width.
HRESULT CDRAVUtils::Symbol_BuildMarkerSymbol(double dSize, halvexSimpleMarkerStyle eStyle, LONG lRed, LONG lGreen,
                                             LONG lBlue, ISimpleMarkerSymbol** pMarkerSymbol) {
  if (!pMarkerSymbol)
    return report(E_INVALIDARG,
                  u"The return object (pMarkerSymbol) is null.(Does not point to a raw interface pointer.)");
  release_held(pMarkerSymbol);
  ComPtr<IColor> color;
  ComPtr<ISimpleMarkerSymbol> s;
  HRESULT hr = rgb_color(lRed, lGreen, lBlue, color);
  if (SUCCEEDED(hr)) hr = create(CLSID_SimpleMarkerSymbol, s);
  if (SUCCEEDED(hr)) hr = s->put_Color(color.get());
  if (SUCCEEDED(hr)) hr = s->put_Style(eStyle);
  if (SUCCEEDED(hr)) hr = s->put_Size(dSize);
  if (FAILED(hr)) return hr;
  *pMarkerSymbol = s.detach();
  return S_OK;
}

HRESULT CDRAVUtils::Symbol_GetSymbolFromSymbolType(halvexSymbolType eSymbolType, ISymbol** pSymbol) {
  if (!pSymbol)
    return report(E_INVALIDARG, u"The return object (pSymbol) is null.(Does not point to a raw interface pointer.)");
  release_held(pSymbol);
  ComPtr<IColor> black, pale_yellow;
  ComPtr<ISimpleLineSymbol> line;
  ComPtr<ISimpleFillSymbol> fill;
  // The colours, the line and the fill are built before the kind is looked at. The fill needs the
  // line as its outline, and a failure here fails the request even for a marker or a text symbol.
  HRESULT hr = rgb_color(0, 0, 0, black);
  if (SUCCEEDED(hr)) hr = rgb_color(255, 255, 190, pale_yellow);
  if (SUCCEEDED(hr)) hr = create(CLSID_SimpleLineSymbol, line);
  if (SUCCEEDED(hr)) hr = line->put_Style(halvexSLSSolid);
  if (SUCCEEDED(hr)) hr = line->put_Width(0.2);
  if (SUCCEEDED(hr)) hr = line->put_Color(black.get());
  if (SUCCEEDED(hr)) hr = create(CLSID_SimpleFillSymbol, fill);
  if (SUCCEEDED(hr)) hr = fill->put_Style(halvexSFSSolid);
  if (SUCCEEDED(hr)) hr = fill->put_Outline(line.get());
  if (SUCCEEDED(hr)) hr = fill->put_Color(pale_yellow.get());
  if (FAILED(hr)) return hr;

  // The cases yield different interfaces, so the choice is held as IUnknown and asked for ISymbol
  // once, after the switch.
  ComPtr<IUnknown> chosen;
  switch (eSymbolType) {
    case halvexSymbolMarker: {
      // Style and colour are set here; the size stays at whatever the marker class starts with.
      ComPtr<ISimpleMarkerSymbol> marker;
      if (FAILED(hr = create(CLSID_SimpleMarkerSymbol, marker)) || FAILED(hr = marker->put_Style(halvexSMSCircle)) ||
          FAILED(hr = marker->put_Color(black.get())))
        return hr;
      chosen = marker.as<IUnknown>();
      break;
    }
    case halvexSymbolLine:
      chosen = line.as<IUnknown>();
      break;
    case halvexSymbolFill:
      chosen = fill.as<IUnknown>();
      break;
    case halvexSymbolText: {
      ComPtr<ITextSymbol> text;
      ComPtr<IFont> font;
      // The font is named through IFont before the text symbol receives it. The temporary Bstr
      // lives until the whole condition has been evaluated, so its text outlasts the put_Name
      // call.
      if (FAILED(hr = create(CLSID_TextSymbol, text)) || FAILED(hr = text->put_Angle(0.0)) ||
          FAILED(hr = text->put_Color(black.get())) ||
          FAILED(hr = text->put_VerticalAlignment(halvexTVACenter)) ||
          FAILED(hr = text->put_RightToLeft(VARIANT_TRUE)) || FAILED(hr = text->put_Size(12.0)) ||
          FAILED(hr = create(CLSID_StdFont, font)) ||
          FAILED(hr = font->put_Name(orvane::com::Bstr(u"Arial").get())))
        return hr;
      ComPtr<IFontDisp> font_disp = font.as<IFontDisp>();
      if (!font_disp) return E_NOINTERFACE;
      if (FAILED(hr = text->put_Font(font_disp.get())) || FAILED(hr = text->put_HorizontalAlignment(halvexTHAFull)))
        return hr;
      chosen = text.as<IUnknown>();
      break;
    }
    // Any other kind is a success without a symbol: the slot is null after release_held. Callers
    // must therefore test the pointer as well as the status, as Display_FlashGeometry does.
    default:
      return S_OK;
  }
  return chosen->QueryInterface(IID_ISymbol, reinterpret_cast<void**>(pSymbol));
}

// Draws the symbol into a new bitmap in a memory device context. On success the caller owns the
// bitmap handle and must delete it; on failure *lngHBitmap is not written.
HRESULT CDRAVUtils::Symbol_GetBitmap(ISymbol* pSymbol, LONG lngHeight, LONG lngWidth, LONG* lngHBitmap) {
  if (!pSymbol) return report(E_POINTER, u"The input symbol is null");
  if (!lngHBitmap) return E_POINTER;
  // Checked before anything is allocated: the size comes from the caller.
  if (lngWidth < 1 || lngHeight < 1 || lngWidth > display::kMaxBitmapSide || lngHeight > display::kMaxBitmapSide)
    return report(E_INVALIDARG, u"The bitmap's width and height must be 1 to 16384 pixels");

  OLE_HANDLE window_dc = display::get_dc(0);
  OLE_HANDLE dc = display::create_compatible_dc(window_dc);
  // The bitmap is made compatible with the window's context, because in GDI a fresh memory context
  // starts with a monochrome bitmap and would give one of that kind.
  OLE_HANDLE bitmap = dc ? display::create_compatible_bitmap(window_dc, lngWidth, lngHeight) : 0;
  display::release_dc(0, window_dc);
  // Frees the handles on whichever return is taken. The context goes first, since GDI does not
  // delete a bitmap that is still selected into one.
  struct Cleanup {
    OLE_HANDLE dc, bitmap;
    bool keep_bitmap = false;
    ~Cleanup() {
      if (dc) display::delete_dc(dc);
      if (bitmap && !keep_bitmap) display::delete_bitmap(bitmap);
    }
  } cleanup{dc, bitmap};
  // Tested after `cleanup` exists, so if just one of the two handles was made, it is still freed.
  if (!dc || !bitmap) return E_OUTOFMEMORY;
  const OLE_HANDLE previous = display::select_bitmap(dc, bitmap);
  // A new bitmap's pixels are not defined, so the background is painted before the symbol is drawn
  // over it.
  display::fill_rect(dc, RECT{0, 0, lngWidth, lngHeight}, display::window_color());

  LONG r = display::pixels_per_inch(dc);
  if (r == 0) r = 300;
  // Whole-number scaling of a 16 by 10 point patch: 96 pixels per inch give k = 1 and 16 by 10
  // pixels, the fallback 300 gives k = 4 and 64 by 40.
  const LONG k = r / 72, pw = 16 * k, ph = 10 * k;

  ComPtr<IEnvelope> bounds, visible;
  ComPtr<IDisplayTransformation> t;
  HRESULT hr = create(CLSID_Envelope, bounds);
  if (SUCCEEDED(hr)) hr = create(CLSID_Envelope, visible);
  if (SUCCEEDED(hr)) hr = create(CLSID_DisplayTransformation, t);
  if (FAILED(hr)) return hr;
  bounds->PutCoords(0, 0, lngWidth + 1, lngHeight + 1);
  visible->PutCoords(0, 0, lngWidth + 1, lngHeight + 1);
  RECT frame{0, 0, lngWidth, lngHeight};
  if (FAILED(hr = t->put_VisibleBounds(visible.get())) || FAILED(hr = t->put_Bounds(bounds.get())) ||
      FAILED(hr = t->put_DeviceFrame(&frame)) || FAILED(hr = t->put_Resolution(r)))
    return hr;
  if (FAILED(hr = pSymbol->SetupDC(dc, t.get()))) return hr;

  ComPtr<ISymbol> symbol(pSymbol);
  ComPtr<IGeometry> shape;
  // Halves in whole pixels. For a 100 by 50 bitmap at 96 pixels per inch, W = 50, H = 25, P = 8
  // and Q = 5, so a plain fill covers 42 to 58 across and 20 to 30 up.
  const LONG W = lngWidth / 2, H = lngHeight / 2, P = pw / 2, Q = ph / 2;
  // The shape must suit the symbol's kind, which is found by the interface it supports. The first
  // match wins, so a symbol supporting several is drawn as a marker before a line, and as a line
  // before a fill.
  if (symbol.as<IMarkerSymbol>()) {
    ComPtr<IPoint> p;
    if (FAILED(hr = create(CLSID_Point, p))) return hr;
    p->PutCoords(0.5 * lngWidth, 0.5 * lngHeight);
    shape = p.as<IGeometry>();
  } else if (symbol.as<ILineSymbol>()) {
    ComPtr<IPolyline> line;
    ComPtr<IPoint> from, to;
    if (FAILED(hr = create(CLSID_Polyline, line)) || FAILED(hr = create(CLSID_Point, from)) ||
        FAILED(hr = create(CLSID_Point, to)))
      return hr;
    // The line runs level at half height and stops 2 units short of both sides.
    from->PutCoords(2, 0.5 * lngHeight);
    to->PutCoords(lngWidth - 2, 0.5 * lngHeight);
    auto points = line.as<IPointCollection>();
    points->AddPoint(from.get(), nullptr, nullptr);
    points->AddPoint(to.get(), nullptr, nullptr);
    shape = line.as<IGeometry>();
  } else if (symbol.as<IFillSymbol>()) {
    ComPtr<IEnvelope> patch;
    if (FAILED(hr = create(CLSID_Envelope, patch))) return hr;
    // A gradient fill gets the full height of the bitmap instead of the small patch; the width is
    // the same.
    if (symbol.as<IGradientFillSymbol>())
      patch->PutCoords(W - P, 0, W + P, lngHeight);
    else
      patch->PutCoords(W - P, H - Q, W + P, H + Q);
    shape = patch.as<IGeometry>();
  } else {
    // Ends the SetupDC above before giving up on a symbol that is no marker, line or fill.
    pSymbol->ResetDC();
    return E_FAIL;
  }
  // The status is kept and tested after the symbol has let go of the context and the old bitmap is
  // back, so a failed drawing is unwound in the same way.
  hr = pSymbol->Draw(shape.get());
  pSymbol->ResetDC();
  display::select_bitmap(dc, previous);
  if (FAILED(hr)) return hr;
  // From here the destructor deletes the context alone and the bitmap passes to the caller.
  cleanup.keep_bitmap = true;
  *lngHBitmap = bitmap;
  return S_OK;
}
