// The colour classes: RGB and CMYK colours with the null-colour flag.
#include <algorithm>

#include "display_internal.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"

namespace orvane::display::detail {

// Keeps RGB and CMYK colour objects and turns them into pixel colours. Each class packs its
// components into 0x00BBGGRR when get_RGB is called, limiting out-of-range values at that point.
// draw_color is the step from a colour object to drawing: it asks for the null flag first, then
// the packed value, and swaps red and blue for the bitmap.
LONG clamp_component(LONG v) { return std::clamp<LONG>(v, 0, 255); }

namespace {

using com::ComObject;

// Holds the null flag for both classes. The flag is separate from the components: get_RGB still
// answers for a null colour, so whoever draws must ask for the flag.
template <typename Derived, typename Main>
class ColorBase : public ComObject<Derived, Main, com::SupportErrorInfo<Main, IColor>> {
 public:
  HRESULT get_NullColor(VARIANT_BOOL* isNull) override { return com::copy_out(null_, isNull); }
  HRESULT put_NullColor(VARIANT_BOOL isNull) override {
    // Any non-zero value counts as true, not just VARIANT_TRUE.
    null_ = isNull != VARIANT_FALSE;
    return S_OK;
  }

 protected:
  ~ColorBase() override = default;
  bool null_ = false;
};

class RgbColor final : public ColorBase<RgbColor, IRgbColor> {
 public:
  HRESULT get_RGB(LONG* rgb) override {
    // Without the clamp a component would spill into its neighbours' bits. Red 300, green 16, blue
    // -5 packs to 0x000010FF.
    return com::copy_out(clamp_component(r_) | clamp_component(g_) << 8 | clamp_component(b_) << 16, rgb);
  }
  ORV_STORED_PROPERTY(Red, LONG, r_)
  ORV_STORED_PROPERTY(Green, LONG, g_)
  ORV_STORED_PROPERTY(Blue, LONG, b_)

 private:
  ~RgbColor() override = default;
  LONG r_ = 0, g_ = 0, b_ = 0;
};

class CmykColor final : public ColorBase<CmykColor, ICmykColor> {
 public:
  // The usual conversion of percentages: each of R, G, B is 255 times what
  // its ink and the black leave of the paper.
  HRESULT get_RGB(LONG* rgb) override {
    auto part = [](LONG v) { return std::clamp<double>(1.0 - v / 100.0, 0.0, 1.0); };
    // Adding 0.5 rounds to nearest. Cyan 50 with black 20 gives red 255 * 0.5 * 0.8 = 102; ink of
    // 100 or more gives 0.
    auto channel = [&](LONG ink) { return static_cast<LONG>(255.0 * part(ink) * part(k_) + 0.5); };
    return com::copy_out(channel(c_) | channel(m_) << 8 | channel(y_) << 16, rgb);
  }
  ORV_STORED_PROPERTY(Cyan, LONG, c_)
  ORV_STORED_PROPERTY(Magenta, LONG, m_)
  ORV_STORED_PROPERTY(Yellow, LONG, y_)
  ORV_STORED_PROPERTY(Black, LONG, k_)

 private:
  ~CmykColor() override = default;
  LONG c_ = 0, m_ = 0, y_ = 0, k_ = 0;
};

template <typename T>
HRESULT create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<T>(riid, ppv);
}

}  // namespace

// False means there is nothing to draw: no colour, a null colour or a failed call. rgb is then
// left as it was. Orange, 0x000080FF from get_RGB, comes out as 0x00FF8000.
bool draw_color(IColor* c, unsigned& rgb) {
  if (!c) return false;
  VARIANT_BOOL is_null = VARIANT_FALSE;
  LONG value = 0;
  if (FAILED(c->get_NullColor(&is_null)) || is_null != VARIANT_FALSE || FAILED(c->get_RGB(&value))) return false;
  // 0x00BBGGRR to the bitmap's 0x00RRGGBB.
  rgb = static_cast<unsigned>((value & 0xff) << 16 | (value & 0xff00) | ((value >> 16) & 0xff));
  return true;
}

HRESULT create_rgb_color(IUnknown* outer, REFIID riid, void** ppv) { return create<RgbColor>(outer, riid, ppv); }
HRESULT create_cmyk_color(IUnknown* outer, REFIID riid, void** ppv) { return create<CmykColor>(outer, riid, ppv); }

}  // namespace orvane::display::detail
