// The latitude/longitude number format: degree-minute-second texts read into
// decimal degrees, and angles split into degrees, minutes and seconds.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "orvane/com/object.h"
#include "orvane/com/property.h"
#include "orvane/geometry/number_format.h"

namespace orvane::geometry::detail {
namespace {

using com::report_error;

constexpr const char* kSource = "LatLonFormat";

// Reads all of `text` as a decimal number (no blanks, no hex, no inf/nan).
bool read_number(const std::string& text, bool allow_sign, double& out) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool digit = c >= '0' && c <= '9';
    bool sign = allow_sign && i == 0 && (c == '-' || c == '+');
    // Exponents are refused too, since 'e' is not on the list. Text such as "1.2.3" or a lone "."
    // passes this loop and is caught by the end check after strtod.
    if (!digit && !sign && c != '.') return false;
  }
  // strtod sets errno on a range error but does not clear it, so an old value would fail a good
  // number.
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// StringToValue turns text into signed decimal degrees and GetDMS splits such a value again; the
// latitude flag affects only the limit used when reading.
class CLatLonFormat final
    : public com::ComObject<CLatLonFormat, ILatLonFormat, com::SupportErrorInfo<INumberFormat, ILatLonFormat>> {
 public:
  HRESULT get_IsLatitude(VARIANT_BOOL* v) override {
    return com::copy_out(latitude_, v);
  }
  HRESULT put_IsLatitude(VARIANT_BOOL v) override {
    latitude_ = v != VARIANT_FALSE;
    return S_OK;
  }

  HRESULT StringToValue(BSTR str, double* value) override {
    if (!value) return E_POINTER;
    std::u16string_view text = com::bstr_view(str);
    std::size_t deg = text.find(u'\u00B0');
    // Without a degree sign, deg + 1 would wrap to 0 and the search would start at the front, so
    // npos is passed on instead.
    std::size_t min = deg == std::u16string_view::npos ? deg : text.find(u'\'', deg + 1);
    // The two closing marks must lie after the minute mark. In 12°30'36'' min is 5 and the size
    // 10, so the seconds are the two characters from index 6 and the value is 12 + 0.5 + 0.01 =
    // 12.51.
    bool closed = min != std::u16string_view::npos && text.size() >= min + 3 &&
                  text.substr(text.size() - 2) == u"''";
    if (!closed) return refuse(text);
    double d = 0, m = 0, s = 0;
    if (!read_number(com::to_utf8(text.substr(0, deg)), true, d) ||
        !read_number(com::to_utf8(text.substr(deg + 1, min - deg - 1)), false, m) ||
        !read_number(com::to_utf8(text.substr(min + 1, text.size() - 2 - min - 1)), false, s))
      return refuse(text);
    // The sign comes from the text because -0°30'0'' has zero degrees, which cannot carry it
    // through fabs; the result is -0.5.
    bool negative = text[0] == u'-';
    double v = std::fabs(d) + m / 60 + s / 3600;
    if (v > (latitude_ ? 90.0 : 180.0))
      return report_error(E_INVALIDARG,
                          std::string("The angle lies beyond ") + (latitude_ ? "90" : "180") + " degrees",
                          kSource, INumberFormat::iid);
    *value = negative ? -v : v;
    return S_OK;
  }

  HRESULT GetDMS(double value, LONG* degrees, LONG* minutes, double* seconds) override {
    if (!degrees || !minutes || !seconds) return E_POINTER;
    if (!std::isfinite(value) || std::fabs(value) > 360)
      return report_error(E_INVALIDARG, "The angle is not a number of degrees", kSource, ILatLonFormat::iid);
    // Truncation goes toward zero, so -12.51 gives -12 degrees, not -13; the rest, 0.51 * 60 =
    // 30.6, gives 30 minutes and about 36 seconds.
    double whole = std::trunc(value);
    double rest = std::fabs(value - whole) * 60;
    double m = std::floor(rest);
    *degrees = static_cast<LONG>(whole);
    *minutes = static_cast<LONG>(m);
    *seconds = (rest - m) * 60;
    return S_OK;
  }

 private:
  ~CLatLonFormat() override = default;

  static HRESULT refuse(std::u16string_view text) {
    return report_error(E_INVALIDARG, "\"" + com::to_utf8(text) + "\" is not an angle in degrees, minutes and seconds",
                        kSource, INumberFormat::iid);
  }

  bool latitude_ = true;
};

}  // namespace

HRESULT create_latlon_format_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CLatLonFormat>(riid, ppv);
}

}  // namespace orvane::geometry::detail
