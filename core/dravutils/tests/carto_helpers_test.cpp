// Colours, symbols, symbol previews, display helpers and the envelope,
// centroid and WGS 1984 helpers of the utility class.
//
// The previews are compared with the PNG pictures under data/ (made by this
// code once and looked at), pixel by pixel with a small tolerance, so that
// a wrong colour, size or offset fails. DRAV_WRITE_PREVIEWS=<folder> writes
// the pictures anew there.
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include <orvane/carto/interfaces.h>
#include <orvane/display/device_context.h>
#include <orvane/geometry/factory.h>
#include <orvane/geometry/operators.h>

#include "test_env.h"

namespace h13test {
namespace {

namespace display = orvane::display;

// A failed creation is recorded by EXPECT_HR but does not stop the caller, which then gets an
// empty pointer back.
template <typename I>
ComPtr<I> make(REFCLSID clsid) {
  ComPtr<I> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, p.put_void()));
  return p;
}

ComPtr<ISpatialReference> epsg(LONG code) {
  ComPtr<ISpatialReference> sr;
  EXPECT_HR(S_OK, orvane::geometry::create_spatial_reference(code, sr.put()));
  return sr;
}

// Without `sr` the point is left with no spatial reference set here. A caller that relies on
// projection, as the Display_Center case does, has to pass one.
ComPtr<IPoint> point(double x, double y, ISpatialReference* sr = nullptr) {
  ComPtr<IPoint> p;
  EXPECT_HR(S_OK, orvane::geometry::create_point(x, y, p.put()));
  if (sr) p->putref_SpatialReference(sr);
  return p;
}

ComPtr<IEnvelope> envelope(double x0, double y0, double x1, double y1) {
  ComPtr<IEnvelope> e;
  EXPECT_HR(S_OK, orvane::geometry::create_envelope(x0, y0, x1, y1, e.put()));
  return e;
}

// The ASSERT ends this helper and not the test that called it, so a failed QueryCoords skips the
// four comparisons, which would read unset doubles, and the test then runs on.
void expect_box(IEnvelope* e, double x0, double y0, double x1, double y1, double tol = 1e-9) {
  double a, b, c, d;
  ASSERT_HR(S_OK, e->QueryCoords(&a, &b, &c, &d));
  EXPECT_NEAR(x0, a, tol);
  EXPECT_NEAR(y0, b, tol);
  EXPECT_NEAR(x1, c, tol);
  EXPECT_NEAR(y1, d, tol);
}

// Takes IUnknown so that IColor and IRgbColor pointers can both be passed, and asks for IRgbColor
// itself. Components are compared as signed LONGs, which lets a test expect a negative value such
// as -1.
void expect_rgb(IUnknown* color, LONG r, LONG g, LONG b) {
  auto rgb = ComPtr<IUnknown>(color).as<IRgbColor>();
  ASSERT_TRUE(rgb);
  LONG v = 0;
  rgb->get_Red(&v);
  EXPECT_EQ(r, v);
  rgb->get_Green(&v);
  EXPECT_EQ(g, v);
  rgb->get_Blue(&v);
  EXPECT_EQ(b, v);
}

// ---------------------------------------------------------------- colours and symbols

TEST(Colors, ComponentsAreTakenModulo256OrAsGiven) {
  ComPtr<IRgbColor> rgb;
  // The remainder keeps the sign of its left side in C++: 300 % 256 is 44, -1 % 256 stays -1, and
  // 256 % 256 is 0. A mask with 0xFF would turn -1 into 255 and fail here.
  ASSERT_HR(S_OK, CDRAVUtils::Color_BuildRGB(300, -1, 256, rgb.put()));
  expect_rgb(rgb.get(), 44, -1, 0);
  ComPtr<ICmykColor> cmyk;
  // CMYK components are not reduced: the 300 given for cyan must come back as 300, where the RGB
  // builder above turns it into 44.
  ASSERT_HR(S_OK, CDRAVUtils::Color_BuildCMYK(300, 1, 2, 3, cmyk.put()));
  LONG c = 0;
  cmyk->get_Cyan(&c);
  EXPECT_EQ(300, c);
  ComPtr<IColor> none;
  ASSERT_HR(S_OK, CDRAVUtils::Color_BuildNullColor(none.put()));
  VARIANT_BOOL is_null = VARIANT_FALSE;
  none->get_NullColor(&is_null);
  EXPECT_EQ(VARIANT_TRUE, is_null);
  for (int i = 0; i < 200; ++i) {
    ComPtr<IColor> random;
    ASSERT_HR(S_OK, CDRAVUtils::Color_CreateRandomRGBColor(random.put()));
    auto r = random.as<IRgbColor>();
    for (auto get : {&IRgbColor::get_Red, &IRgbColor::get_Green, &IRgbColor::get_Blue}) {
      // Starts below the accepted range, so a getter that writes nothing fails the lower bound.
      // The upper bound is 254 and not 255, the same range that GetRandomInteger(0, 255) is held
      // to in the number tests.
      LONG v = -1;
      ((*r).*get)(&v);
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 254);
    }
  }
  // The builders report a null output as E_INVALIDARG, not E_POINTER, and the wording differs
  // between them. Both the code and the text are pinned, so a change to either shows up here.
  EXPECT_UTILS_FAILURE(
      E_INVALIDARG,
      u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.",
      CDRAVUtils::Color_BuildRGB(1, 2, 3, nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG,
                       u"The return object (pCMYKColor) is null. (Does not point to a raw interface pointer)",
                       CDRAVUtils::Color_BuildCMYK(1, 2, 3, 4, nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The return object (pColor) is null. (Does not point to a raw interface pointer)",
                       CDRAVUtils::Color_BuildNullColor(nullptr));
}

TEST(Symbols, DefaultsOfEachKindAndBuilders) {
  ComPtr<ISymbol> fill;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_GetSymbolFromSymbolType(halvexSymbolFill, fill.put()));
  auto f = fill.as<ISimpleFillSymbol>();
  ASSERT_TRUE(f);
  ComPtr<IColor> color;
  f->get_Color(color.put());
  expect_rgb(color.get(), 255, 255, 190);
  ComPtr<ILineSymbol> outline;
  f->get_Outline(outline.put());
  ASSERT_TRUE(outline);
  double width = 0;
  outline->get_Width(&width);
  EXPECT_EQ(0.2, width);
  // Emptied before reuse, so that the fill's colour, still held from above, cannot be mistaken for
  // the outline's.
  color.reset();
  outline->get_Color(color.put());
  expect_rgb(color.get(), 0, 0, 0);

  ComPtr<ISymbol> text_symbol;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_GetSymbolFromSymbolType(halvexSymbolText, text_symbol.put()));
  auto t = text_symbol.as<ITextSymbol>();
  ASSERT_TRUE(t);
  halvexTextHorizontalAlignment h{};
  halvexTextVerticalAlignment v{};
  t->get_HorizontalAlignment(&h);
  t->get_VerticalAlignment(&v);
  EXPECT_EQ(3, h);
  EXPECT_EQ(1, v);
  ComPtr<IFontDisp> font;
  t->get_Font(font.put());
  Bstr name;
  font.as<IFont>()->get_Name(name.put());
  EXPECT_EQ(u"Arial", text(name));

  // A kind without a default symbol is no error: the call returns S_OK and leaves the pointer
  // empty. Callers therefore have to test the pointer as well as the result code.
  for (int kind : {4, -1}) {
    ComPtr<ISymbol> none;
    EXPECT_HR(S_OK, CDRAVUtils::Symbol_GetSymbolFromSymbolType(static_cast<halvexSymbolType>(kind), none.put()));
    EXPECT_FALSE(none);
  }

  ComPtr<ISimpleLineSymbol> line;
  // The red component 300 is expected back as 44, so the symbol builders reduce colours by the
  // same modulo as Color_BuildRGB.
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildLineSymbol(2.5, halvexSLSDash, 300, 0, 0, line.put()));
  halvexSimpleLineStyle style{};
  line->get_Style(&style);
  EXPECT_EQ(halvexSLSDash, style);
  color.reset();
  line->get_Color(color.put());
  expect_rgb(color.get(), 44, 0, 0);
  // Both the outline and the output pointer are null here. The message expected is the outline's,
  // which fixes the order in which the two are checked.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The outline symbol pointer has not been initialized.",
                       CDRAVUtils::Symbol_BuildFillSymbol(nullptr, halvexSFSSolid, 0, 0, 0, nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG,
                       u"The return object (pMarkerSymbol) is null.(Does not point to a raw interface pointer.)",
                       CDRAVUtils::Symbol_BuildMarkerSymbol(4, halvexSMSCircle, 0, 0, 0, nullptr));
}

// ---------------------------------------------------------------- previews

struct Picture {
  int width = 0, height = 0;
  // Rows follow each other from the top with no padding between them, so pixel (50, 40) of a
  // picture 100 wide is at index 40 * 100 + 50 = 4050.
  std::vector<std::uint32_t> pixels;
  // Masks off the top byte, which carries no colour, and gives 0xRRGGBB. There is no bounds check:
  // callers compare the size first or stay within width and height.
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

// Copies the pixels out, so the result stays valid after the bitmap is drawn on again or deleted.
// A handle without a surface gives an empty 0 by 0 picture. The surface is not destroyed here; the
// tests dispose of their previews through the bitmap handle.
Picture picture_of(OLE_HANDLE bitmap) {
  Picture p;
  cairo_surface_t* s = display::bitmap_surface(bitmap);
  if (!s) return p;
  // Cairo requires a flush before the pixel memory is read directly, since drawing may still be
  // pending.
  cairo_surface_flush(s);
  p.width = cairo_image_surface_get_width(s);
  p.height = cairo_image_surface_get_height(s);
  for (int y = 0; y < p.height; ++y) {
    auto* row =
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    // The stride is in bytes and may exceed width * 4, so rows are copied one at a time and the
    // padding is left out.
    p.pixels.insert(p.pixels.end(), row, row + p.width);
  }
  return p;
}

// A file that cannot be read gives a picture of width 0, which the caller tests for. Cairo returns
// an error surface and not null in that case, so the destroy at the end is valid on both paths.
Picture picture_of_png(const std::string& path) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // A PNG can load in various pixel formats. Painting it onto an RGB24 surface gives the 32-bit
    // layout that the row copy below assumes, the same one the previews are read in. That surface
    // starts out black, so transparent parts of a PNG would come out dark.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s),
                                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    p.width = cairo_image_surface_get_width(rgb);
    p.height = cairo_image_surface_get_height(rgb);
    for (int y = 0; y < p.height; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(rgb) + y * cairo_image_surface_get_stride(rgb));
      p.pixels.insert(p.pixels.end(), row, row + p.width);
    }
    cairo_surface_destroy(rgb);
  }
  cairo_surface_destroy(s);
  return p;
}

// The bounds of what is not white: {x0, y0, x1, y1} (x1, y1 outside).
std::array<int, 4> ink_bounds(const Picture& p) {
  // Starts inside out, so the first inked pixel sets all four sides: one pixel at (5, 7) gives {5,
  // 7, 6, 8}, an extent of 1 by 1. A wholly white picture keeps {width, height, 0, 0}, and its
  // extents come out negative.
  std::array<int, 4> b{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != 0xFFFFFF)
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
  return b;
}

// Pixels whose channels differ by more than `tolerance`.
int differing(const Picture& a, const Picture& b, int tolerance = 40) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) - static_cast<int>((b.pixels[i] >> shift) & 0xff)) >
          tolerance) {
        // One channel over the tolerance is enough, and leaving the channel loop makes a pixel
        // count once even when several channels differ.
        ++n;
        break;
      }
  return n;
}

// Sets the screen resolution for the life of a scope. The setting is shared state, so the
// destructor puts it back also when an ASSERT leaves the test early. It goes back to 96 and not to
// the value found, so these scopes are not meant to be nested.
struct ScreenDpi {
  explicit ScreenDpi(LONG dpi) { display::set_screen_dpi(dpi); }
  ~ScreenDpi() { display::set_screen_dpi(96); }
};

// Shared steps of the preview tests: get a default symbol, then render a symbol to a bitmap of a
// given size. The resolution is not a parameter; it is taken from whichever ScreenDpi is in scope
// when preview() is called.
class Previews : public UtilsTest {
 protected:
  OLE_HANDLE preview(ISymbol* s, LONG w, LONG h) {
    LONG bitmap = 0;
    // Symbol_GetBitmap takes the height before the width, the reverse of this helper's own order.
    // The caller owns the bitmap returned and has to pass it to delete_bitmap.
    EXPECT_HR(S_OK, CDRAVUtils::Symbol_GetBitmap(s, h, w, &bitmap));
    return bitmap;
  }
  ComPtr<ISymbol> symbol(halvexSymbolType kind) {
    ComPtr<ISymbol> s;
    EXPECT_HR(S_OK, CDRAVUtils::Symbol_GetSymbolFromSymbolType(kind, s.put()));
    return s;
  }
};

TEST_F(Previews, PlainFillPatchesGrowWithTheResolution) {
  // The patch does not scale in proportion to the resolution: 96 and 100 dpi share 16 by 10, while
  // 300 dpi, 3.125 times 96, gives 64 by 40, four times as much on a side.
  const struct {
    LONG dpi;
    int w, h;
  } cases[] = {{96, 16, 10}, {100, 16, 10}, {300, 64, 40}, {0, 64, 40}};  // a device that reports none: 300
  auto fill = symbol(halvexSymbolFill);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    ScreenDpi dpi(c.dpi);
    OLE_HANDLE bmp = preview(fill.get(), 100, 80);
    Picture p = picture_of(bmp);
    // The size is asserted before any pixel is looked at, because at(50, 40) does not check its
    // bounds.
    ASSERT_EQ(100, p.width);
    ASSERT_EQ(80, p.height);
    auto b = ink_bounds(p);
    // The patch and its one-pixel outline, centred.
    EXPECT_NEAR(c.w, b[2] - b[0], 2);
    EXPECT_NEAR(c.h, b[3] - b[1], 2);
    // The right and lower bounds lie one past the last inked pixel, so the plain mean is the
    // centre: a patch over columns 42 to 57 has bounds 42 and 58 and its centre at 50.
    EXPECT_NEAR(50, (b[0] + b[2]) / 2.0, 1.5);
    EXPECT_NEAR(40, (b[1] + b[3]) / 2.0, 1.5);
    // 0xFFFFBE is red 255, green 255, blue 190, the default fill colour checked in the symbol test
    // above.
    EXPECT_EQ(0xFFFFBEu, p.at(50, 40));  // pale yellow inside
    display::delete_bitmap(bmp);
  }
}

TEST_F(Previews, LinesAreAsWideAsTheirPointsAtTheResolution) {
  ComPtr<ISimpleLineSymbol> three;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildLineSymbol(3, halvexSLSSolid, 0, 0, 0, three.put()));
  // Width in points times dpi / 72, in pixels; the default line's 0.2 points
  // stay the one-pixel least below 360 dpi.
  const struct {
    ComPtr<ISymbol> symbol;
    LONG dpi;
    double pixels;
  } cases[] = {{three.as<ISymbol>(), 96, 4},       {three.as<ISymbol>(), 300, 12.5},
               {three.as<ISymbol>(), 600, 25},     {symbol(halvexSymbolLine), 96, 1},
               {symbol(halvexSymbolLine), 300, 1}, {symbol(halvexSymbolLine), 2400, 6.7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.pixels << " pixels");
    ScreenDpi dpi(c.dpi);
    OLE_HANDLE bmp = preview(c.symbol.get(), 64, 48);
    const auto b = ink_bounds(picture_of(bmp));
    // The line runs from left to right, so its width is the vertical extent of the ink. Two pixels
    // of slack allow for soft edges and rounding.
    EXPECT_NEAR(c.pixels, b[3] - b[1], 2.0);
    EXPECT_GE(b[2] - b[0], 58);  // across the whole preview but its margins
    display::delete_bitmap(bmp);
  }
}

TEST_F(Previews, MatchTheReferencePictures) {
  ComPtr<ISimpleMarkerSymbol> square;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildMarkerSymbol(12, halvexSMSSquare, 0, 128, 0, square.put()));
  ComPtr<ISimpleLineSymbol> dash;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildLineSymbol(3, halvexSLSDash, 200, 0, 0, dash.put()));
  ComPtr<ISimpleLineSymbol> blue;
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildLineSymbol(1, halvexSLSSolid, 0, 0, 255, blue.put()));
  ComPtr<ISimpleFillSymbol> hatch;
  // The hatch takes its outline from the blue line built just before, so this picture covers both
  // the pattern and a caller's own outline.
  ASSERT_HR(S_OK, CDRAVUtils::Symbol_BuildFillSymbol(blue.as<ILineSymbol>().get(), halvexSFSForwardDiagonal, 0, 0,
                                                      255, hatch.put()));
  // This symbol is created by its class id and coloured through its own setters, so the preview is
  // also tried on a symbol that did not come from the Symbol_ builders.
  auto gradient = make<IGradientFillSymbol>(CLSID_GradientFillSymbol);
  ComPtr<IRgbColor> from, to;
  CDRAVUtils::Color_BuildRGB(255, 0, 0, from.put());
  CDRAVUtils::Color_BuildRGB(0, 0, 255, to.put());
  gradient->put_Color(from.as<IColor>().get());
  gradient->put_ToColor(to.as<IColor>().get());
  const struct {
    const char* name;
    ComPtr<ISymbol> symbol;
    LONG dpi;
  } cases[] = {
      {"marker_square_96", square.as<ISymbol>(), 96},   {"marker_circle_300", symbol(halvexSymbolMarker), 300},
      {"line_dash_96", dash.as<ISymbol>(), 96},         {"fill_default_96", symbol(halvexSymbolFill), 96},
      {"fill_hatch_300", hatch.as<ISymbol>(), 300},     {"fill_gradient_96", gradient.as<ISymbol>(), 96},
  };
  // Null when the variable is not set, and then nothing is written. Writing does not replace the
  // comparison: the run still checks against DRAV_PREVIEW_DIR, so new pictures sent to another
  // folder do not make a changed preview pass.
  const char* write_to = std::getenv("DRAV_WRITE_PREVIEWS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenDpi dpi(c.dpi);
    OLE_HANDLE bmp = preview(c.symbol.get(), 64, 48);
    if (write_to) {
      std::string why;
      EXPECT_TRUE(display::write_bitmap_png(bmp, std::string(write_to) + "/" + c.name + ".png", why)) << why;
    }
    Picture got = picture_of(bmp), want = picture_of_png(std::string(DRAV_PREVIEW_DIR "/") + c.name + ".png");
    // A missing or unreadable reference has width 0 and fails here with a clear message; the
    // comparison is then skipped.
    EXPECT_GT(want.width, 0) << "no reference picture";
    if (want.width > 0) {
      // Up to three pixels may exceed the default channel tolerance of 40.
      EXPECT_LE(differing(got, want), 3);
    }
    display::delete_bitmap(bmp);
  }
}

TEST_F(Previews, BadSizesAndTextSymbolsMakeNoBitmap) {
  // Counted before the marker is made, so the equality at the end covers the handles of the
  // refused calls and of the symbols alike.
  const std::size_t before = display::live_handles();
  auto marker = symbol(halvexSymbolMarker);
  LONG bmp = 0;
  // The pairs are width and height and are passed on in reverse. Zero, negative and oversized
  // values are tried: 100000 exceeds the limit of 16384, and 1 << 30 is large enough to overflow a
  // 32-bit byte count if it were multiplied first.
  for (auto [w, h] : {std::pair<LONG, LONG>{0, 10}, {10, 0}, {-5, 10}, {100000, 10}, {10, 1 << 30}})
    EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The bitmap's width and height must be 1 to 16384 pixels",
                         CDRAVUtils::Symbol_GetBitmap(marker.get(), h, w, &bmp));
  EXPECT_HR(E_FAIL, CDRAVUtils::Symbol_GetBitmap(symbol(halvexSymbolText).get(), 10, 10, &bmp));
  EXPECT_UTILS_FAILURE(E_POINTER, u"The input symbol is null", CDRAVUtils::Symbol_GetBitmap(nullptr, 10, 10, &bmp));
  // One variable served all the calls above, so none of the failures may have written a handle
  // into it.
  EXPECT_EQ(0, bmp);
  EXPECT_EQ(before, display::live_handles());
}

// ---------------------------------------------------------------- displays

TEST(Displays, GenerateSetUpAndCenter) {
  ComPtr<ITransformation> t;
  // The size is given in pixels, but bounds and frame end at the last pixel's index: 100 by 50
  // gives 0 to 99 and 0 to 49. Display_Setup below keeps its rectangle as given, so there 300
  // stays 300.
  ASSERT_HR(S_OK, CDRAVUtils::Transformation_Generate(96.0, 100, 50, t.put()));
  auto dt = t.as<IDisplayTransformation>();
  ComPtr<IEnvelope> bounds;
  dt->get_Bounds(bounds.put());
  expect_box(bounds.get(), 0, 0, 99, 49);
  RECT frame{};
  dt->get_DeviceFrame(&frame);
  EXPECT_EQ(99, frame.right);
  EXPECT_EQ(49, frame.bottom);
  double dpi = 0;
  t->get_Resolution(&dpi);
  EXPECT_EQ(96, dpi);

  ComPtr<IDisplay> d;
  ASSERT_HR(S_OK, display::create_display(200, 100, 96, d.put()));
  ASSERT_HR(S_OK, CDRAVUtils::Display_Setup(d.get(), RECT{0, 0, 300, 150}, 120));
  ComPtr<IDisplayTransformation> shown;
  d->get_DisplayTransformation(shown.put());
  shown->get_DeviceFrame(&frame);
  EXPECT_EQ(300, frame.right);
  shown->get_Resolution(&dpi);
  EXPECT_EQ(120, dpi);
  EXPECT_HR(E_POINTER, CDRAVUtils::Display_Setup(nullptr, frame, 96));

  // A display in UTM 33N centred at a geographic point: on its projection.
  shown->putref_SpatialReference(epsg(32633).get());
  // A view 200000 wide centred on (500000, 6050000). Centring has to move it north to the
  // projected point and keep the width.
  shown->put_VisibleBounds(envelope(400000, 6000000, 600000, 6100000).get());
  auto geographic = point(15, 60, epsg(4326).get());
  // UTM puts easting 500000 on its central meridian, 15 degrees east for zone 33, so the point has
  // a known x. Coordinates used without projection would centre the view at (15, 60) instead.
  ASSERT_HR(S_OK, CDRAVUtils::Display_Center(d.get(), geographic.get()));
  ComPtr<IEnvelope> visible;
  shown->get_VisibleBounds(visible.put());
  double x0, y0, x1, y1;
  visible->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_NEAR(500000, (x0 + x1) / 2, 1);       // the central meridian
  EXPECT_NEAR(6651411, (y0 + y1) / 2, 50);     // 60 degrees north
  EXPECT_NEAR(200000, x1 - x0, 1);             // the scale stays
  double gx, gy;
  // The caller's point must still hold degrees, so the projection may not be done on the point
  // passed in.
  geographic->QueryCoords(&gx, &gy);
  EXPECT_EQ(15, gx);
  EXPECT_EQ(60, gy);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Null Display", CDRAVUtils::Display_Center(nullptr, geographic.get()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Null Point", CDRAVUtils::Display_Center(d.get(), nullptr));
}

TEST(Displays, ZoomToAPointKeepsTheScaleAndToAPolygonShowsItsEnvelope) {
  ComPtr<IDisplay> d;
  ASSERT_HR(S_OK, display::create_display(200, 100, 96, d.put()));
  ComPtr<IDisplayTransformation> t;
  d->get_DisplayTransformation(t.put());
  // The view is 20 by 10, so centred on (100, 50) it has to run from 90 to 110 and from 45 to 55.
  t->put_VisibleBounds(envelope(0, 0, 20, 10).get());
  ASSERT_HR(S_OK, CDRAVUtils::Display_ZoomToGeometry(d.get(), point(100, 50).as<IGeometry>().get()));
  ComPtr<IEnvelope> v;
  t->get_VisibleBounds(v.put());
  expect_box(v.get(), 90, 45, 110, 55);

  ComPtr<IPolygon> polygon;
  ASSERT_HR(S_OK, CDRAVUtils::Envelope_GetPolygon(envelope(3, 4, 7, 6).get(), polygon.put()));
  // The polygon's envelope is 4 by 2, the same shape as the 200 by 100 display, so it can be shown
  // exactly without being widened on one side.
  ASSERT_HR(S_OK, CDRAVUtils::Display_ZoomToGeometry(d.get(), polygon.as<IGeometry>().get()));
  v.reset();
  t->get_VisibleBounds(v.put());
  expect_box(v.get(), 3, 4, 7, 6);
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::Display_ZoomToGeometry(d.get(), nullptr));

  // A step that fails is the zoom's failure, and the display stays put.
  ComPtr<IGeometry> empty_polygon, empty_point;
  orvane::geometry::create_geometry(halvexGeometryPolygon, empty_polygon.put());
  orvane::geometry::create_geometry(halvexGeometryPoint, empty_point.put());
  // Null and empty geometries are told apart: null gives E_INVALIDARG above, empty gives E_POINTER
  // here. After either empty shape the view must still be the polygon's from the last zoom that
  // worked.
  for (IGeometry* empty : {empty_polygon.get(), empty_point.get()}) {
    EXPECT_UTILS_FAILURE(E_POINTER, u"The input geometry is empty", CDRAVUtils::Display_ZoomToGeometry(d.get(), empty));
    v.reset();
    t->get_VisibleBounds(v.put());
    expect_box(v.get(), 3, 4, 7, 6);
  }
}

TEST(Displays, AFlashLeavesTheDisplayAndTheCallersSymbolAsTheyWere) {
  ComPtr<IDisplay> d;
  ASSERT_HR(S_OK, display::create_display(40, 40, 96, d.put()));
  OLE_HANDLE dc = 0;
  d->get_hDC(&dc);
  // picture_of copies the pixels, so this stays the state before the flash whatever is drawn on
  // the same bitmap later.
  const Picture before = picture_of(display::selected_bitmap(dc));
  ComPtr<IPolygon> polygon;
  CDRAVUtils::Envelope_GetPolygon(envelope(5, 5, 35, 35).get(), polygon.put());
  ComPtr<ISymbol> fill;
  CDRAVUtils::Symbol_GetSymbolFromSymbolType(halvexSymbolFill, fill.put());
  ASSERT_HR(S_OK, CDRAVUtils::Display_FlashGeometry(d.get(), polygon.as<IGeometry>().get(), fill.get()));
  // With a tolerance of 0 a single channel off by one counts, so the flash has to restore the
  // display exactly.
  EXPECT_EQ(0, differing(before, picture_of(display::selected_bitmap(dc)), 0));
  LONG rop = 0;
  // The caller's symbol must come back with the copy pen; another raster operation left in it
  // would change how the caller's next drawing looks.
  fill->get_ROP2(&rop);
  EXPECT_EQ(kRopCopyPen, rop);

  // A fill symbol for a line flashes the default line; a multipoint is not
  // flashed, and the drawing is finished all the same.
  ComPtr<IPolyline> line;
  ComPtr<IGeometry> g;
  orvane::geometry::create_geometry(halvexGeometryPolyline, g.put());
  g.as<IPointCollection>()->AddPoint(point(1, 1).get(), nullptr, nullptr);
  g.as<IPointCollection>()->AddPoint(point(30, 30).get(), nullptr, nullptr);
  EXPECT_HR(S_OK, CDRAVUtils::Display_FlashGeometry(d.get(), g.get(), fill.get()));
  ComPtr<IGeometry> multipoint;
  orvane::geometry::create_geometry(halvexGeometryMultipoint, multipoint.put());
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The input geometry is not supported.",
                       CDRAVUtils::Display_FlashGeometry(d.get(), multipoint.get(), nullptr));
  EXPECT_HR(S_OK, d->StartDrawing(dc, -1));
  d->FinishDrawing();
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input Geomtry is null",
                       CDRAVUtils::Display_FlashGeometry(d.get(), nullptr, nullptr));
}

TEST(Displays, ProjectionAngleOfParallels) {
  ComPtr<ITransformation> t;
  ASSERT_HR(S_OK, CDRAVUtils::Transformation_Generate(96, 100, 100, t.put()));
  auto dt = t.as<IDisplayTransformation>();
  // Map and envelope are both geographic here, so parallels are horizontal and the angle is 0. The
  // starting value 99 makes a call that writes nothing fail.
  dt->putref_SpatialReference(epsg(4326).get());
  auto e = envelope(10, 50, 12, 52);
  e->putref_SpatialReference(epsg(4326).get());
  double angle = 99;
  ASSERT_HR(S_OK, CDRAVUtils::Envelope_GetProjectionAngle(e.get(), dt.get(), &angle));
  EXPECT_NEAR(0, angle, 1e-9);
  // In UTM zone 33 (central meridian 15 E) the parallels turn by about the
  // meridian convergence, (longitude - 15) sin latitude: counter-clockwise
  // (positive) east of the meridian in the north, clockwise west of it and
  // east of it in the south, not at all on it.
  const double convergence = 3 * std::sin(60 * std::numbers::pi / 180);
  const struct {
    const char* where;
    LONG zone;
    double west, south;
    double expected;
  } turns[] = {
      {"3 degrees east, 60 N", 32633, 17.5, 59.5, convergence},
      {"3 degrees west, 60 N", 32633, 11.5, 59.5, -convergence},
      {"3 degrees east, 60 S", 32733, 17.5, -60.5, -convergence},
      {"3 degrees west, 60 S", 32733, 11.5, -60.5, convergence},
      {"on the meridian, 60 N", 32633, 14.5, 59.5, 0},
  };
  for (const auto& c : turns) {
    SCOPED_TRACE(c.where);
    // The transformation is reused and gets a new projection for each row, while the box stays in
    // degrees. The angle therefore has to come from relating the two references. The 0.1 degree
    // allowed covers the approximate formula.
    dt->putref_SpatialReference(epsg(c.zone).get());
    auto box = envelope(c.west, c.south, c.west + 1, c.south + 1);
    box->putref_SpatialReference(epsg(4326).get());
    ASSERT_HR(S_OK, CDRAVUtils::Envelope_GetProjectionAngle(box.get(), dt.get(), &angle));
    EXPECT_NEAR(c.expected, angle, 0.1);
  }
  EXPECT_UTILS_FAILURE(E_FAIL, u"input double * is NULL rather than pointing to a double",
                       CDRAVUtils::Envelope_GetProjectionAngle(e.get(), dt.get(), nullptr));
  EXPECT_HR(E_FAIL, CDRAVUtils::Envelope_GetProjectionAngle(e.get(), nullptr, &angle));
}

// ---------------------------------------------------------------- envelopes, centroids, WGS 1984

TEST(GeometryHelpers, CentresPolygonsAndWgs1984) {
  ComPtr<IPoint> c;
  ASSERT_HR(S_OK, CDRAVUtils::Envelope_GetCenterPoint(envelope(0, 0, 4, 2).get(), c.put()));
  double x, y;
  c->QueryCoords(&x, &y);
  EXPECT_EQ(2, x);
  EXPECT_EQ(1, y);
  // An out-parameter has to be empty on entry: overwriting a held pointer would lose the reference
  // it stands for. `held` is a borrowed copy of the pointer in `c`, so it must come back unchanged
  // and is not released here.
  IPoint* held = c.get();  // an out-parameter that already holds a point
  EXPECT_HR(E_POINTER, CDRAVUtils::Envelope_GetCenterPoint(envelope(0, 0, 4, 2).get(), &held));
  EXPECT_EQ(c.get(), held);
  ComPtr<IEnvelope> empty;
  orvane::geometry::create_geometry(halvexGeometryEnvelope, reinterpret_cast<IGeometry**>(empty.put()));
  ComPtr<IPoint> none;
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Envelope_GetCenterPoint - Envelope is Empty",
                       CDRAVUtils::Envelope_GetCenterPoint(empty.get(), none.put()));

  auto e = envelope(1, 2, 3, 4);
  // Set before the conversion, because the polygon is expected to carry the envelope's reference
  // over, code 4326.
  e->putref_SpatialReference(epsg(4326).get());
  ComPtr<IPolygon> p;
  ASSERT_HR(S_OK, CDRAVUtils::Envelope_GetPolygon(e.get(), p.put()));
  ComPtr<IEnvelope> back;
  p->get_Envelope(back.put());
  expect_box(back.get(), 1, 2, 3, 4);
  ComPtr<ISpatialReference> sr;
  p->get_SpatialReference(sr.put());
  ASSERT_TRUE(sr);
  LONG code = 0;
  sr->get_FactoryCode(&code);
  EXPECT_EQ(4326, code);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The envelope pointer has not been initialized",
                       CDRAVUtils::Envelope_GetPolygon(nullptr, ComPtr<IPolygon>().put()));

  ComPtr<IPoint> centroid;
  // The centre of the box from (1, 2) to (3, 4): (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3.
  ASSERT_HR(S_OK, CDRAVUtils::Geometry_GetCentroid(p.as<IGeometry>().get(), centroid.put()));
  centroid->QueryCoords(&x, &y);
  EXPECT_EQ(2, x);
  EXPECT_EQ(3, y);
  IPoint* allocated = centroid.get();
  EXPECT_UTILS_FAILURE(E_POINTER, u"The input symbol point for centroid has already been allocated",
                       CDRAVUtils::Geometry_GetCentroid(p.as<IGeometry>().get(), &allocated));

  ComPtr<ISpatialReference> wgs;
  ASSERT_HR(S_OK, CDRAVUtils::SpatialReference_GetWGS1984(wgs.put()));
  wgs->get_FactoryCode(&code);
  EXPECT_EQ(4326, code);
  // Starts at 0, so the check fails both when nothing is written and when the reference comes
  // without a usable XY tolerance.
  double tolerance = 0;
  wgs.as<ISpatialReferenceTolerance>()->get_XYTolerance(&tolerance);
  EXPECT_GT(tolerance, 0);
}

}  // namespace
}  // namespace h13test
