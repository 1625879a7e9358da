// Location conversion: datum shifts through WGS 1984 by geocentric
// translations, UTM zones through the platform's projected coordinate
// systems (the WGS 1984 zones, rebuilt on a datum's own geographic system
// for every other datum), and the degree-minute-second and UTM texts.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include <orvane/geometry/factory.h>
#include <orvane/geometry/number_format.h>
#include <orvane/geometry/transformations.h>

#include "drav/measure/Coordinates.h"
#include "text_util.h"
#include "transverse_mercator.h"

namespace drav::measure {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// Turns a location given as a point or as degree-minute-second, UTM or MGRS text into two points
// and three texts. ConvertLocation drives it: the input becomes a LonLat on the source datum, is
// shifted to WGS 1984, then to the target datum, and that result is formatted. Parsers report
// unreadable input as S_OK with an empty optional, and ConvertLocation turns that into
// E_INVALIDARG. The mutex guards the creation of g_wgs84 and the g_spheroids cache; it is not
// recursive, so code that holds it must not call DatumSpheroid or EnsureCoordinateState.
std::mutex g_state_mutex;
ComPtr<ISpatialReference> g_wgs84;  // made on the first creation of a tool, kept until unload

// The type of out picks the interface that is asked for, through T::iid.
template <typename T>
HRESULT create_platform(REFCLSID clsid, ComPtr<T>& out) {
  out = nullptr;
  return orvane::geometry::create_geometry_object(clsid, T::iid, out.put_void());
}

HRESULT factory(ComPtr<ISpatialReferenceFactory>& out) {
  return create_platform(CLSID_SpatialReferenceEnvironment, out);
}

// A point at (x, y), optionally in a spatial reference.
HRESULT new_point(double x, double y, ISpatialReference* sr, ComPtr<IPoint>& out) {
  out = nullptr;
  HRESULT hr = orvane::geometry::create_point(x, y, out.put());
  // If setting the reference fails, out still holds the point, so only the HRESULT tells success.
  if (SUCCEEDED(hr) && sr) hr = out->putref_SpatialReference(sr);
  return hr;
}

// The spheroid of a datum's geographic coordinate system, as the platform
// defines that system, read once per datum and kept for the process.
std::array<std::optional<Spheroid>, kDatumCount> g_spheroids;

// Looks in the cache first, then reads the platform's definition with the lock released. Two
// threads may therefore both read the same datum; they store the same values, so the repeat costs
// only time.
HRESULT DatumSpheroid(const DatumRef& datum, Spheroid& out) {
  if (datum.IsWgs84()) {
    out = kWgs84Spheroid;
    return S_OK;
  }
  // Guards the array access below; WGS 1984 has returned before this and needs no valid index.
  if (datum.index < 0 || datum.index >= kDatumCount) return E_INVALIDARG;
  {
    std::lock_guard lock(g_state_mutex);
    if (const auto& known = g_spheroids[static_cast<std::size_t>(datum.index)]) {
      out = *known;
      return S_OK;
    }
  }
  ComPtr<IGeographicCoordinateSystem> gcs;
  HRESULT hr = CreateDatumGcs(datum.index, gcs);
  if (FAILED(hr)) return hr;
  // CreateDatumGcs answers S_OK with a null pointer for an index outside its table, so success
  // alone does not prove there is a system.
  if (!gcs) return E_INVALIDARG;
  ComPtr<IDatum> geodetic;
  ComPtr<ISpheroid> spheroid;
  Spheroid s;
  // A success code that comes with a null pointer is turned into E_FAIL, here and for the
  // spheroid.
  if (FAILED(hr = gcs->get_Datum(geodetic.put())) || !geodetic) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = geodetic->get_Spheroid(spheroid.put())) || !spheroid) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = spheroid->get_SemiMajorAxis(&s.a)) || FAILED(hr = spheroid->get_Flattening(&s.f))) return hr;
  // The cache is written only once both axis and flattening have been read, so a failed read is
  // never kept and the next call tries again.
  std::lock_guard lock(g_state_mutex);
  g_spheroids[static_cast<std::size_t>(datum.index)] = s;
  out = s;
  return S_OK;
}

// A geocentric translation between the datum and WGS 1984, worked in place.
HRESULT shift(double lon, double lat, const DatumRef& datum, bool to_wgs84, ComPtr<IPoint>& out) {
  out = nullptr;
  Spheroid own;
  HRESULT hr = DatumSpheroid(datum, own);
  if (FAILED(hr)) return hr;
  // record must be set, as DatumFromVariant does; it is dereferenced without a test.
  const DatumRecord& r = *datum.record;
  // The record's deltas lead from the datum to WGS 1984, so the way back swaps the spheroids and
  // negates all three. Height counts as 0 on the starting spheroid and the resulting height is
  // dropped, so a shift there and back returns close to the start, not exactly to it.
  if (to_wgs84)
    GeocentricTranslate(own, kWgs84Spheroid, r.DeltaX, r.DeltaY, r.DeltaZ, lon, lat);
  else
    GeocentricTranslate(kWgs84Spheroid, own, -r.DeltaX, -r.DeltaY, -r.DeltaZ, lon, lat);
  return new_point(lon, lat, nullptr, out);
}

// A null object, one that is not a point, or a point with non-finite coordinates gives S_OK and an
// empty result; only a failing QueryCoords gives an error.
HRESULT point_coords(IUnknown* unk, std::optional<LonLat>& out) {
  out.reset();
  ComPtr<IPoint> p;
  if (!unk || FAILED(unk->QueryInterface(IPoint::iid, p.put_void())) || !p) return S_OK;
  LonLat ll;
  HRESULT hr = p->QueryCoords(&ll.lon, &ll.lat);
  if (FAILED(hr)) return hr;
  if (std::isfinite(ll.lon) && std::isfinite(ll.lat)) out = ll;
  return S_OK;
}

// Releases what an [in, out] parameter held and nulls it.
template <typename T>
void release_out(T** p) {
  // The caller must pass in null or a reference it owns; an uninitialized pointer would be
  // released here.
  if (*p) (*p)->Release();
  *p = nullptr;
}
void release_out(BSTR* p) {
  SysFreeString(*p);
  *p = nullptr;
}

// Empty text still yields a non-null BSTR, so null means only that the allocation failed.
HRESULT hand_out_text(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------- text helpers

bool read_decimal(std::u16string_view s, double& out) {
  std::size_t i = 0, digits = 0, points = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  std::string ascii;
  // The copy covers the whole text, sign included, for strtod. Characters outside ASCII become
  // '?', but the loop below rejects them before the copy is used.
  for (char16_t c : s) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  for (; i < s.size(); ++i) {
    // A second point ends in the last branch: "12.5" passes, "1.2.3" fails.
    if (s[i] >= u'0' && s[i] <= u'9')
      ++digits;
    else if (s[i] == u'.' && ++points == 1)
      continue;
    else
      return false;
  }
  // Rejects "", "-" and ".", which strtod would quietly read as 0.
  if (digits == 0) return false;
  // strtod sets errno on a range error but never clears it, so an old value would make a good
  // number fail.
  errno = 0;
  out = std::strtod(ascii.c_str(), nullptr);
  return errno == 0 && std::isfinite(out);
}

bool read_integer(std::u16string_view s, long& out) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  // Refuses an empty text or a lone sign, which also makes s[0] valid at the end.
  if (i == s.size()) return false;
  long v = 0;
  for (; i < s.size(); ++i) {
    // The limit is tested before multiplying, so v reaches at most 100000000 * 10 + 9 =
    // 1000000009, which fits a 32-bit long.
    if (s[i] < u'0' || s[i] > u'9' || v > 100000000) return false;
    v = v * 10 + (s[i] - u'0');
  }
  out = s[0] == u'-' ? -v : v;
  return true;
}

// ---------------------------------------------------------------- process-wide state

HRESULT EnsureCoordinateState() {
  BuildLetterTables();
  // Held during creation, so concurrent first calls make only one object. After a failure g_wgs84
  // stays null and the next call tries again.
  std::lock_guard lock(g_state_mutex);
  if (g_wgs84) return S_OK;
  ComPtr<ISpatialReferenceFactory> f;
  HRESULT hr = factory(f);
  ComPtr<IGeographicCoordinateSystem> gcs;
  if (SUCCEEDED(hr)) hr = f->CreateGeographicCoordinateSystem(4326, gcs.put());
  if (FAILED(hr)) return hr;
  g_wgs84 = gcs.as<ISpatialReference>();
  return S_OK;
}

// A borrowed pointer: no reference is added for the caller, and it is null until
// EnsureCoordinateState has succeeded.
ISpatialReference* Wgs84Gcs() { return g_wgs84.get(); }

// ---------------------------------------------------------------- zones and bands

std::int32_t AdjustUtmZone(std::int32_t zone, double lat, double lon) {
  // Zone 32 is widened westward off Norway: latitude 60, longitude 5 falls in zone 31 by the plain
  // rule and becomes 32.
  if (zone == 31 && lat >= 56 && lat < 64 && lon > 3) return 32;
  // Around Svalbard zones 32, 34 and 36 are not used; each is split at its central meridian
  // between its neighbours. Latitude 78, longitude 10 is zone 32 by the plain rule and becomes 33.
  if (lat >= 72 && lat <= 84) {
    if (zone == 32) return lon < 9 ? 31 : 33;
    if (zone == 34) return lon < 21 ? 33 : 35;
    if (zone == 36) return lon < 33 ? 35 : 37;
  }
  return zone;
}

char16_t LatitudeBandLetter(double lat) {
  static constexpr struct {
    double from;
    char16_t letter;
  } kBands[] = {{72, u'X'}, {64, u'W'}, {56, u'V'}, {48, u'U'}, {40, u'T'}, {32, u'S'}, {24, u'R'},
                {16, u'Q'}, {8, u'P'},  {0, u'N'},  {-8, u'M'}, {-16, u'L'}, {-24, u'K'}, {-32, u'J'},
                {-40, u'H'}, {-48, u'G'}, {-56, u'F'}, {-64, u'E'}, {-72, u'D'}};
  // The lower bounds descend, so the first one not above lat wins: 45 passes over 72 to 48 and
  // stops at 40, giving T. Latitudes from 0 up get N or a later letter and negative ones M or an
  // earlier one, which UtmToPoint relies on to tell the hemisphere.
  for (const auto& b : kBands)
    if (lat >= b.from) return b.letter;
  // Below -72 the letter is C down to, but not including, -88, then B through -90. Anything lower,
  // and NaN, which fails every comparison, ends at I.
  if (lat > -88) return u'C';
  if (lat >= -90) return u'B';
  return u'I';
}

// ---------------------------------------------------------------- coordinate systems

HRESULT CreateDatumGcs(std::int32_t index, ComPtr<IGeographicCoordinateSystem>& out) {
  out = nullptr;
  CDatumTable table;
  // An unknown index is not an error: the result is S_OK with out null, so callers must test the
  // pointer too.
  if (index < 0 || index >= table.Count()) return S_OK;
  ComPtr<ISpatialReferenceFactory> f;
  HRESULT hr = factory(f);
  if (SUCCEEDED(hr)) hr = f->CreateGeographicCoordinateSystem(table.Record(index).GcsCode, out.put());
  return hr;
}

HRESULT CreateUtmZoneProjection(std::int32_t zone, char16_t hemisphere, ComPtr<IProjectedCoordinateSystem>& out) {
  out = nullptr;
  // As in CreateDatumGcs, arguments out of range give S_OK and a null out. The hemisphere must be
  // an upper-case N or S, not a latitude band letter.
  if (zone < 1 || zone > 60 || (hemisphere != u'N' && hemisphere != u'S')) return S_OK;
  ComPtr<ISpatialReferenceFactory> f;
  HRESULT hr = factory(f);
  // The EPSG codes of the WGS 1984 zones run in step with the zone number: 33 north is 32633, 33
  // south is 32733.
  if (SUCCEEDED(hr)) hr = f->CreateProjectedCoordinateSystem((hemisphere == u'N' ? 32600 : 32700) + zone, out.put());
  return hr;
}

// Copies name, texts, projection, unit and parameters from pcs and replaces only the geographic
// system. The first failing step leaves its code in hr, and the later platform calls are skipped.
HRESULT RebuildProjectionOnGcs(IGeographicCoordinateSystem* gcs, IProjectedCoordinateSystem* pcs,
                               ComPtr<IProjectedCoordinateSystem>& out) {
  out = nullptr;
  if (!gcs || !pcs) return S_OK;
  ComPtr<IProjectedCoordinateSystemParts> parts;
  HRESULT hr = pcs->QueryInterface(IProjectedCoordinateSystemParts::iid, parts.put_void());
  if (FAILED(hr)) return hr;
  Bstr name, alias, abbreviation, remarks, usage;
  ComPtr<IProjection> projection;
  ComPtr<ILinearUnit> unit;
  IParameter* parameters[kMaxProjectionParameters] = {};
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = pcs->get_Name(name.put());
  if (SUCCEEDED(hr)) hr = parts->get_Alias(alias.put());
  if (SUCCEEDED(hr)) hr = parts->get_Abbreviation(abbreviation.put());
  if (SUCCEEDED(hr)) hr = parts->get_Remarks(remarks.put());
  if (SUCCEEDED(hr)) hr = parts->get_Usage(usage.put());
  if (SUCCEEDED(hr)) hr = parts->get_Projection(projection.put());
  if (SUCCEEDED(hr)) hr = parts->get_CoordinateUnit(unit.put());
  if (SUCCEEDED(hr)) hr = parts->GetParameters(parameters, &count);
  std::vector<ComPtr<IParameter>> held;
  // held must live past the Define call below, which still reads the raw array. When an earlier
  // step failed, count is 0 and nothing is touched.
  for (LONG i = 0; i < count; ++i) held.emplace_back(parameters[i]), parameters[i]->Release();
  ComPtr<IProjectedCoordinateSystemEdit> rebuilt;
  if (SUCCEEDED(hr)) hr = create_platform(CLSID_ProjectedCoordinateSystem, rebuilt);
  if (SUCCEEDED(hr))
    hr = rebuilt->Define(name.get(), alias.get(), abbreviation.get(), remarks.get(), usage.get(), gcs,
                         projection.get(), unit.get(), parameters, count);
  if (SUCCEEDED(hr)) out = rebuilt.as<IProjectedCoordinateSystem>();
  return hr;
}

// ---------------------------------------------------------------- datum shifts

HRESULT ShiftToWgs84(double lon, double lat, const DatumRef& datum, ComPtr<IPoint>& out) {
  return shift(lon, lat, datum, true, out);
}

HRESULT ShiftFromWgs84(double lon, double lat, const DatumRef& datum, ComPtr<IPoint>& out) {
  return shift(lon, lat, datum, false, out);
}

// ---------------------------------------------------------------- degrees, minutes, seconds

// A text shorter than its 23 characters or with fields that do not read
// gives no location.
HRESULT ParseDmsText(std::u16string_view text, std::optional<LonLat>& out) {
  out.reset();
  // 23 is 11 characters of latitude, one separator and 11 of longitude.
  if (text.size() < 23) return S_OK;
  ComPtr<ILatLonFormat> format;
  HRESULT hr = create_platform(CLSID_LatLonFormat, format);
  if (FAILED(hr)) return hr;
  double values[2];
  for (int i = 0; i < 2; ++i) {
    // In "0453030.50N/0091500.00E" the parts start at 0 and 12. The first splits into 045, 30,
    // 30.50 and the letter N at position 10, and goes to the formatter as 045°30'30.50''.
    std::u16string_view part = text.substr(i == 0 ? 0 : 12, 11);
    // Fixed fields of digits: no sign in front of the degrees.
    if (part[0] < u'0' || part[0] > u'9') return S_OK;
    std::u16string dms = std::u16string(part.substr(0, 3)) + u"\u00B0" + std::u16string(part.substr(3, 2)) + u"'" +
                         std::u16string(part.substr(5, 5)) + u"''";
    if (FAILED(hr = format->put_IsLatitude(i == 0 ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
    Bstr b(dms);
    // A field the formatter refuses, unlike a failing platform object, counts as unreadable text
    // and not as an error.
    if (FAILED(format->StringToValue(b.get(), &values[i]))) return S_OK;
    if (part[10] == (i == 0 ? u'S' : u'W')) values[i] = -values[i];
  }
  // Latitude comes first in the text, but LonLat takes longitude first.
  out = LonLat{values[1], values[0]};
  return S_OK;
}

// The hemisphere follows the sign of the angle, so that an angle between -1
// and 0 degrees (whose whole degrees are 0) keeps its S or W. The angle is
// rounded to hundredths of a second as a whole, so that seconds that round
// up to 60 carry into the minute (and the degree), as a reader expects.
HRESULT FormatDmsText(double lon, double lat, std::u16string& out) {
  // Whole degrees beyond any angle a location has would not fit the fields.
  if (!(std::fabs(lon) < 1e6) || !(std::fabs(lat) < 1e6)) return E_INVALIDARG;
  // Below the limit above, an angle takes at most 7 digits of degrees and 8 further characters, so
  // two angles, the slash and the terminator need 32 of the 48.
  char text[48];
  int at = 0;
  for (int i = 0; i < 2; ++i) {
    const double value = i == 0 ? lat : lon;
    // One degree is 360000 hundredths of a second and one minute 6000. 12.5 gives 4500000, hence
    // 12, 30 and 0: "0123000.00N". 9.999999 rounds to 3600000 and prints as 10 degrees flat.
    const long long hundredths = std::llround(std::fabs(value) * 360000.0);
    const int degrees = static_cast<int>(hundredths / 360000);
    const int minutes = static_cast<int>(hundredths / 6000 % 60);
    const int seconds = static_cast<int>(hundredths % 6000);
    const char letter = value < 0 ? (i == 0 ? 'S' : 'W') : (i == 0 ? 'N' : 'E');
    at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%s%03d%02d%02d.%02d%c",
                        i == 0 ? "" : "/", degrees, minutes, seconds / 100, seconds % 100, letter);
  }
  out.assign(text, text + at);
  return S_OK;
}

// ---------------------------------------------------------------- UTM

// Every field must read as a whole number of its kind: a token such as
// "12abc" or "x" gives no location rather than its leading digits or 0.
HRESULT ParseUtmText(std::u16string_view text, const DatumRef& datum, std::optional<LonLat>& out) {
  out.reset();
  if (text.size() > 99) return S_OK;
  // The tokens below are views into this copy, so it must stay alive and unchanged until they have
  // been read.
  std::u16string upper(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  if (upper == kNoUtmText) return S_OK;
  std::vector<std::u16string_view> tokens;
  std::u16string_view rest(upper);
  while (!rest.empty()) {
    // Runs of commas and blanks count as one separator, so "500000, 4649776, 31, T" and "500000
    // 4649776 31 T" give the same tokens. No token is ever empty, which makes tokens[3][0] valid.
    std::size_t start = rest.find_first_not_of(u", ");
    if (start == std::u16string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t end = rest.find_first_of(u", ");
    tokens.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end);
  }
  // Tokens after the fourth are ignored.
  if (tokens.size() < 4) return S_OK;
  UtmRecord utm;
  long zone = 0;
  if (!read_decimal(tokens[0], utm.Easting) || !read_decimal(tokens[1], utm.Northing) ||
      !read_integer(tokens[2], zone))
    return S_OK;
  utm.Zone = static_cast<std::int32_t>(zone);
  utm.Band = tokens[3][0];
  return UtmToPoint(utm, datum, out);
}

HRESULT UtmToPoint(const UtmRecord& utm, const DatumRef& datum, std::optional<LonLat>& out) {
  out.reset();
  if (utm.Zone < 1 || utm.Zone > 60) return S_OK;
  // The zone's projection on the datum's spheroid, inverted in place.
  Spheroid spheroid;
  HRESULT hr = DatumSpheroid(datum, spheroid);
  if (FAILED(hr)) return hr;
  LonLat ll;
  // The band serves only to choose the hemisphere, letters after M being north; the resulting
  // latitude is not compared with the band.
  UtmReverse(spheroid, utm.Zone, utm.Band > u'M', utm.Easting, utm.Northing, ll.lat, ll.lon);
  if (std::isfinite(ll.lat) && std::isfinite(ll.lon)) out = ll;
  return S_OK;
}

HRESULT FormatUtmText(double lat, double lon, const DatumRef& datum, std::u16string& text,
                      std::optional<UtmRecord>& record) {
  text = kNoUtmText;
  record.reset();
  // Written as negated ranges so that NaN is refused too.
  if (!(lat >= -90 && lat <= 90) || !(lon >= -180 && lon <= 180)) return S_OK;
  // Longitude 12.5 gives floor(192.5 / 6) + 1 = 33. Longitude 180 gives 61, which the next line
  // brings back to 60.
  std::int32_t zone = static_cast<std::int32_t>(std::floor((lon + 180) / 6)) + 1;
  zone = AdjustUtmZone(zone < 1 ? 1 : zone > 60 ? 60 : zone, lat, lon);
  // The zone's projection (the WGS 1984 zone, on the datum's own spheroid
  // for another datum), worked in place.
  Spheroid spheroid;
  HRESULT hr = DatumSpheroid(datum, spheroid);
  if (FAILED(hr)) return hr;
  UtmRecord utm;
  UtmForward(spheroid, zone, lat, lon, utm.Easting, utm.Northing);
  if (!std::isfinite(utm.Easting) || !std::isfinite(utm.Northing)) return S_OK;
  utm.Zone = zone;
  utm.Band = LatitudeBandLetter(lat);
  // Set together with the text: an empty record means the text is still kNoUtmText. The record
  // keeps the unrounded metres, while the text shows whole ones.
  record = utm;
  text = format_u16("%.0f,%.0f,%02d,%c", utm.Easting, utm.Northing, static_cast<int>(utm.Zone),
                    static_cast<char>(utm.Band));
  return S_OK;
}

// ---------------------------------------------------------------- the method

bool DatumFromVariant(const VARIANT& v, const CDatumTable& table, DatumRef& out) {
  // Accepts a 16-bit or 32-bit index or a name; other variant types, by-reference ones included,
  // are refused. A name lookup passes the same range check as an index.
  std::int32_t index = -1;
  if (v.vt == VT_I2)
    index = v.iVal;
  else if (v.vt == VT_I4)
    index = v.lVal;
  else if (v.vt == VT_BSTR)
    index = table.FindByName(orvane::com::bstr_view(v.bstrVal));
  else
    return false;
  if (index < 0 || index >= table.Count()) return false;
  out.index = index;
  // Points at what the table returns, so keep the table alive while the DatumRef is in use, as
  // ConvertLocation does.
  out.record = &table.Record(index);
  return true;
}

HRESULT ConvertLocation(const VARIANT& vValue, int iFormat, const VARIANT& vFromDatum, const VARIANT& vToDatum,
                        IPoint** pointWGS84, IPoint** pointDatum, BSTR* strDMS, BSTR* strUTM, BSTR* strMGRS) {
  // Tested before anything is released, so E_POINTER leaves the caller's values untouched. After
  // that, each failure returns with all five outputs null.
  if (!pointWGS84 || !pointDatum || !strDMS || !strUTM || !strMGRS) return E_POINTER;
  // [in, out]: what the caller handed in is ours to release.
  release_out(pointWGS84);
  release_out(pointDatum);
  release_out(strDMS);
  release_out(strUTM);
  release_out(strMGRS);
  HRESULT hr = EnsureCoordinateState();
  if (FAILED(hr)) return hr;

  CDatumTable table;
  DatumRef from, to;
  if (!DatumFromVariant(vFromDatum, table, from) || !DatumFromVariant(vToDatum, table, to)) return E_INVALIDARG;

  std::optional<LonLat> source;
  // The type is checked before bstrVal is read, since a VARIANT is a union and another type would
  // hold something else there.
  if (iFormat >= 2 && iFormat <= 4 && vValue.vt != VT_BSTR) return E_INVALIDARG;
  const std::u16string_view text = iFormat >= 2 && iFormat <= 4 ? orvane::com::bstr_view(vValue.bstrVal) : u"";
  switch (iFormat) {
    case 1:
      if (vValue.vt != VT_UNKNOWN && vValue.vt != VT_DISPATCH) return E_INVALIDARG;
      hr = point_coords(vValue.vt == VT_UNKNOWN ? vValue.punkVal : vValue.pdispVal, source);
      break;
    case 2:
      hr = ParseDmsText(text, source);
      break;
    case 3:
      // Grid coordinates depend on the spheroid, so the UTM and MGRS parsers need the source
      // datum, while angles are read without it.
      hr = ParseUtmText(text, from, source);
      break;
    case 4:
      hr = ParseMgrsText(text, from, source);
      break;
    default:
      // A format outside 1 to 4 converts longitude 0, latitude 0.
      source = LonLat{0, 0};
  }
  if (FAILED(hr)) return hr;
  if (!source) return E_INVALIDARG;

  ComPtr<IPoint> wgs84, target;
  // Going through WGS 1984 means each datum needs only its own deltas, with none for pairs of
  // datums. Two equal datums other than WGS 1984 still take both steps.
  hr = from.IsWgs84() ? new_point(source->lon, source->lat, nullptr, wgs84)
                      : ShiftToWgs84(source->lon, source->lat, from, wgs84);
  if (FAILED(hr)) return hr;
  if (!wgs84) return E_INVALIDARG;
  LonLat mid;
  if (FAILED(hr = wgs84->QueryCoords(&mid.lon, &mid.lat))) return hr;
  hr = to.IsWgs84() ? new_point(mid.lon, mid.lat, nullptr, target) : ShiftFromWgs84(mid.lon, mid.lat, to, target);
  if (FAILED(hr)) return hr;
  if (!target) return E_INVALIDARG;

  LonLat dest;
  if (FAILED(hr = target->QueryCoords(&dest.lon, &dest.lat))) return hr;
  std::u16string dms, utm, mgrs;
  std::optional<UtmRecord> utm_record;
  if (FAILED(hr = FormatDmsText(dest.lon, dest.lat, dms))) return hr;
  // Mind the order: FormatDmsText takes longitude first, this call and the next take latitude
  // first.
  if (FAILED(hr = FormatUtmText(dest.lat, dest.lon, to, utm, utm_record))) return hr;
  if (FAILED(hr = FormatMgrsText(dest.lat, dest.lon, to, mgrs, &utm_record))) return hr;

  // All three texts are allocated before an output is written, so the caller gets everything or
  // nothing. On failure the loop frees what was made; SysFreeString ignores the null entries.
  BSTR texts[3] = {};
  if (FAILED(hr = hand_out_text(dms, &texts[0])) || FAILED(hr = hand_out_text(utm, &texts[1])) ||
      FAILED(hr = hand_out_text(mgrs, &texts[2]))) {
    for (BSTR b : texts) SysFreeString(b);
    return hr;
  }
  *pointWGS84 = wgs84.detach();
  *pointDatum = target.detach();
  *strDMS = texts[0];
  *strUTM = texts[1];
  *strMGRS = texts[2];
  return S_OK;
}

}  // namespace drav::measure
