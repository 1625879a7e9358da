// Device contexts and bitmaps, display transformations, symbols drawing
// through a display (the not-XOR pen restores what it drew over), and the
// RGB value of a CMYK colour.
#include <cairo.h>

#include <cstdint>
#include <numbers>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"
#include "orvane/display/interfaces.h"
#include "orvane/geometry/geometry.h"
#include "orvane/geometry/operators.h"

namespace orvane::display {
namespace {

using com::ComPtr;

// Creates an object of the given class and returns it through the interface I. A failure is
// recorded with EXPECT_HR because GoogleTest's fatal assertions return without a value and so
// cannot stand in a function that returns a pointer; the test carries on with whatever p then
// holds.
template <typename I>
ComPtr<I> make(REFCLSID clsid) {
  ComPtr<I> p;
  EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::iid, p.put_void()));
  return p;
}

ComPtr<IEnvelope> envelope(double x0, double y0, double x1, double y1) {
  auto e = make<IEnvelope>(CLSID_Envelope);
  e->PutCoords(x0, y0, x1, y1);
  return e;
}

// The colour at column x, row y as 0xRRGGBB, with the unused top byte masked off. The bitmap must
// have a surface with 32-bit pixels, and x and y must lie inside it, as nothing is checked here.
std::uint32_t pixel(OLE_HANDLE bitmap, int x, int y) {
  cairo_surface_t* s = bitmap_surface(bitmap);
  // Cairo may still hold drawing back; the flush brings the pixel memory up to date before it is
  // read directly.
  cairo_surface_flush(s);
  // The stride counts bytes, so the row offset is added to the byte pointer before the cast to
  // 32-bit pixels.
  auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
  return row[x] & 0x00FFFFFF;
}

TEST(DeviceContexts, BitmapsOfBadSizesAreRefusedAndSelectedOnesOutliveDeletion) {
  const std::size_t before = live_handles();
  OLE_HANDLE screen = get_dc(0);
  OLE_HANDLE dc = create_compatible_dc(screen);
  // The screen's context is released first: the compatible one must go on working without it.
  release_dc(0, screen);
  EXPECT_EQ(96, pixels_per_inch(dc));
  for (LONG side : {LONG{0}, LONG{-1}, LONG{kMaxBitmapSide + 1}})
    EXPECT_EQ(0, create_compatible_bitmap(dc, side, 10)) << side;
  OLE_HANDLE bmp = create_compatible_bitmap(dc, 20, 10);
  ASSERT_NE(0, bmp);
  EXPECT_EQ(0, select_bitmap(dc, bmp));
  EXPECT_TRUE(delete_bitmap(bmp));
  EXPECT_NE(nullptr, bitmap_surface(bmp));  // still selected: drawing goes on
  // Deleting the context ends the selection, and only then does the surface of the already deleted
  // bitmap go.
  EXPECT_TRUE(delete_dc(dc));
  EXPECT_EQ(nullptr, bitmap_surface(bmp));
  EXPECT_EQ(before, live_handles());
}

TEST(DisplayTransformation, FitsTheVisibleBoundsToTheFrameAndTurnsAboutTheirCentre) {
  auto t = make<IDisplayTransformation>(CLSID_DisplayTransformation);
  RECT frame{0, 0, 200, 100};
  ASSERT_HR(S_OK, t->put_DeviceFrame(&frame));
  ASSERT_HR(S_OK, t->put_VisibleBounds(envelope(0, 0, 10, 10).get()));
  ComPtr<IEnvelope> fitted;
  // The height decides the scale: 100 pixels for 10 units is 10 pixels a unit. The 200 pixels of
  // width then show 20 units, centred on x = 5, which gives -5 to 15.
  ASSERT_HR(S_OK, t->get_FittedBounds(fitted.put()));
  double x0, y0, x1, y1;
  fitted->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(-5, x0);
  EXPECT_DOUBLE_EQ(15, x1);
  EXPECT_DOUBLE_EQ(0, y0);
  EXPECT_DOUBLE_EQ(10, y1);
  ComPtr<IPoint> p;
  geometry::create_point(5, 10, p.put());
  double px, py;
  // Device y runs downwards from the top edge: x is (5 + 5) * 10 = 100, and y is (10 - 10) * 10 =
  // 0.
  ASSERT_HR(S_OK, t->FromMapPoint(p.get(), &px, &py));
  EXPECT_DOUBLE_EQ(100, px);
  EXPECT_DOUBLE_EQ(0, py);
  // Turned a quarter counter-clockwise, the top of the map lies to the left.
  t->put_Rotation(90);
  // The frame's centre is (100, 50). The point lay 50 pixels above it and now lies 50 pixels to
  // its left, at (50, 50).
  ASSERT_HR(S_OK, t->FromMapPoint(p.get(), &px, &py));
  EXPECT_NEAR(50, px, 1e-9);
  EXPECT_NEAR(50, py, 1e-9);
  ComPtr<IPoint> back;
  ASSERT_HR(S_OK, t->ToMapPoint(px, py, back.put()));
  back->QueryCoords(&x0, &y0);
  EXPECT_NEAR(5, x0, 1e-9);
  EXPECT_NEAR(10, y0, 1e-9);
}

TEST(Symbols, TheNotXorPenRestoresWhatItDrewOver) {
  ComPtr<IDisplay> d;
  ASSERT_HR(S_OK, create_display(40, 40, 96, d.put()));
  auto fill = make<ISimpleFillSymbol>(CLSID_SimpleFillSymbol);
  auto red = make<IRgbColor>(CLSID_RgbColor);
  red->put_Red(255);
  fill->put_Color(ComPtr<IRgbColor>(red).as<IColor>().get());
  auto sym = ComPtr<ISimpleFillSymbol>(fill).as<ISymbol>();
  OLE_HANDLE dc = 0;
  d->get_hDC(&dc);
  OLE_HANDLE bmp = selected_bitmap(dc);
  ComPtr<IGeometry> box(ComPtr<IEnvelope>(envelope(10, 10, 30, 30)).as<IGeometry>());

  ASSERT_HR(S_OK, d->StartDrawing(dc, -1));
  ASSERT_HR(S_OK, d->SetSymbol(sym.get()));
  ASSERT_HR(S_OK, d->DrawPolygon(box.get()));
  EXPECT_EQ(0xFF0000u, pixel(bmp, 20, 20));  // (20, 20) is the middle of the map, and of the bitmap
  EXPECT_EQ(0xFFFFFFu, pixel(bmp, 2, 2));

  // The symbol is changed after SetSymbol and not set again; the next draw must already use the
  // new pen.
  sym->put_ROP2(kRopNotXorPen);
  ASSERT_HR(S_OK, d->DrawPolygon(box.get()));
  EXPECT_EQ(0xFFFFFFu, pixel(bmp, 20, 20));  // NOT (red XOR red)
  // The second pass meets white: red XOR white is 0x00FFFF, and its NOT is red again.
  ASSERT_HR(S_OK, d->DrawPolygon(box.get()));
  EXPECT_EQ(0xFF0000u, pixel(bmp, 20, 20));
  // Drawing is still in progress, so the refusal is about the envelope not being a point.
  EXPECT_HR(E_INVALIDARG, d->DrawPoint(box.get()));
  ASSERT_HR(S_OK, d->FinishDrawing());
  EXPECT_HR(E_UNEXPECTED, d->DrawPolygon(box.get()));
}

// Each channel is 255 times what its ink and the black leave of the paper,
// rounded to the nearest value (a half up); inks outside 0 to 100 count as
// their nearest end.
TEST(Colors, ACmykColorsRgbIsRoundedToTheNearestValue) {
  // The case with 90 magenta hangs on floating point: 1 - 0.9 falls just short of 0.1, so the
  // product stays under 25.5 and gives 25. Exact integer arithmetic would reach the half and give
  // 26.
  const struct {
    LONG c, m, y, k;
    LONG r, g, b;
  } cases[] = {
      {0, 0, 0, 0, 255, 255, 255},      // paper
      {0, 0, 0, 100, 0, 0, 0},          // black
      {100, 0, 0, 0, 0, 255, 255},      // cyan
      {50, 0, 0, 0, 128, 255, 255},     // 127.5: a half goes up
      {10, 30, 1, 0, 230, 179, 252},    // 229.5, 178.5 up, 252.45 down
      {10, 10, 10, 10, 207, 207, 207},  // 206.55
      {30, 0, 90, 20, 143, 204, 20},    // 142.8 up, 20.4 down
      {33, 90, 0, 0, 171, 25, 255},     // 170.85; 25.4999...
      {150, -20, 0, 0, 0, 255, 255},    // out of range: clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "CMYK " << c.c << " " << c.m << " " << c.y << " " << c.k);
    auto color = make<ICmykColor>(CLSID_CmykColor);
    ASSERT_TRUE(color);
    ASSERT_HR(S_OK, color->put_Cyan(c.c));
    ASSERT_HR(S_OK, color->put_Magenta(c.m));
    ASSERT_HR(S_OK, color->put_Yellow(c.y));
    ASSERT_HR(S_OK, color->put_Black(c.k));
    // Starts with all bits set, so that a call that succeeds without writing the value fails the
    // checks below.
    LONG rgb = -1;
    ASSERT_HR(S_OK, color->get_RGB(&rgb));
    // Red is the lowest byte here, unlike in pixel(), where it is the highest of the three.
    EXPECT_EQ(rgb & 0xFF, c.r);
    EXPECT_EQ((rgb >> 8) & 0xFF, c.g);
    EXPECT_EQ((rgb >> 16) & 0xFF, c.b);
    EXPECT_EQ(rgb >> 24, 0);
  }
}

TEST(Transform2D, MovesAndTurnsGeometriesInPlace) {
  ComPtr<IPoint> p, origin;
  geometry::create_point(2, 0, p.put());
  geometry::create_point(1, 0, origin.put());
  auto t = ComPtr<IPoint>(p).as<ITransform2D>();
  ASSERT_TRUE(t);
  // The angle is in radians, where put_Rotation above takes degrees. The point one unit right of
  // the origin point ends one unit above it, at (1, 1).
  ASSERT_HR(S_OK, t->Rotate(origin.get(), std::numbers::pi / 2));
  double x, y;
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(1, x, 1e-12);
  EXPECT_NEAR(1, y, 1e-12);
  ASSERT_HR(S_OK, t->Move(1, -1));
  p->QueryCoords(&x, &y);
  EXPECT_NEAR(2, x, 1e-12);
  EXPECT_NEAR(0, y, 1e-12);

  auto e = envelope(0, 0, 2, 1);
  // A quarter turn about (1, 0) takes (x, y) to (1 - y, x - 1), so x from 0 to 2 becomes y from -1
  // to 1, and y from 0 to 1 becomes x from 1 down to 0.
  ASSERT_HR(S_OK, ComPtr<IEnvelope>(e).as<ITransform2D>()->Rotate(origin.get(), std::numbers::pi / 2));
  double x0, y0, x1, y1;
  e->QueryCoords(&x0, &y0, &x1, &y1);
  EXPECT_NEAR(0, x0, 1e-12);
  EXPECT_NEAR(-1, y0, 1e-12);
  EXPECT_NEAR(1, x1, 1e-12);
  EXPECT_NEAR(1, y1, 1e-12);

  auto line = make<ILine>(CLSID_Line);
  ComPtr<IPoint> to;
  geometry::create_point(1, 1, to.put());
  // The line runs straight up from (1, 0) to (1, 1), which relies on the rotations having left
  // their origin point unmoved.
  ASSERT_HR(S_OK, line->PutCoords(origin.get(), to.get()));
  double angle;
  ASSERT_HR(S_OK, line->get_Angle(&angle));
  EXPECT_NEAR(std::numbers::pi / 2, angle, 1e-12);
}

}  // namespace
}  // namespace orvane::display
