// Military grid references: the 100 km square lettering of the UTM area and
// of the polar areas, reading and writing MGRS texts, and the polar
// stereographic (UPS) projection on the WGS 1984 ellipsoid.
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "drav/measure/Coordinates.h"
#include "text_util.h"

namespace drav::measure {
namespace {

// Converts between grid reference texts and positions. Reading runs from SplitMgrsText through
// IsValidMgrsRecord to MgrsToUtm or, for a one-letter zone, to MgrsToUps and UpsToGeographic;
// writing uses UtmToMgrs or, beyond 84 north and 80 south, GeographicToUps and UpsToMgrs. Writers
// index the shared lettering tables by row and column while readers search them for the letters,
// so changing a table changes both directions. The tables are filled once, on first use, and only
// read afterwards.
constexpr std::u16string_view kColumnLetters = u"ABCDEFGHJKLMNPQRSTUVWXYZ";
// The 20 row letters followed by their first 15 again, so that offsets of up
// to 15 never run past the end.
constexpr std::u16string_view kRowLetters = u"ABCDEFGHJKLMNPQRSTUVABCDEFGHJKLMNPQ";
// J to R stand at both ends, at indices 0 to 5 and again at 18 to 23, so in the south these
// letters alone do not fix a column.
constexpr std::u16string_view kPolarColumnLetters = u"JKLPQRSTUXYZABCFGHJKLPQR";

const double kPi = 4 * std::atan(1.0);

// Two letters per entry.
using Square = std::array<char16_t, 2>;

struct Tables {
  Square mgrs[6][2][20][8];
  Square south[24][24];
  Square north[14][14];
};
Tables g_tables;
// The builders write to g_tables directly: going through MgrsSquare or PolarSquare would enter the
// running call_once again.
std::once_flag g_mgrs_built, g_polar_built;

void build_mgrs() {
  for (int zone_class = 0; zone_class < 6; ++zone_class) {
    // The three blocks of eight column letters repeat every three zones.
    const int block = (zone_class + 2) % 3;  // classes 1, 4: A-H; 2, 5: J-R; 3, 0: S-Z
    const bool odd = zone_class % 2 == 1;
    for (int alt = 0; alt < 2; ++alt)
      for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 8; ++c) {
          // Even zones start five letters after odd ones, and the alternative lettering ten
          // further on. Row 0 is A in zone 31 (class 1), F in zone 32 (class 2) and R in zone 32
          // with the alternative lettering. The largest position, 19 + 5 + 10 = 34, is the last
          // one in kRowLetters.
          const int row_pos = r + (odd ? 0 : 5) + (alt ? 10 : 0);
          g_tables.mgrs[zone_class][alt][r][c] = {kColumnLetters[static_cast<std::size_t>(block * 8 + c)],
                                                  kRowLetters[static_cast<std::size_t>(row_pos)]};
        }
  }
}

void build_polar() {
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c)
      g_tables.south[r][c] = {kPolarColumnLetters[static_cast<std::size_t>(c)],
                              kColumnLetters[static_cast<std::size_t>(r)]};
  // The north uses the middle of the column letters, from R at index 5 to J at 18, where no letter
  // occurs twice.
  for (int r = 0; r < 14; ++r)
    for (int c = 0; c < 14; ++c)
      g_tables.north[r][c] = {kPolarColumnLetters[static_cast<std::size_t>(c + 5)],
                              kColumnLetters[static_cast<std::size_t>(r)]};
}

std::u16string_view view(const Square& s) { return std::u16string_view(s.data(), 2); }

bool is_digits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

double digits_value(std::u16string_view s) {
  double v = 0;
  for (char16_t c : s) v = v * 10 + (c - u'0');
  return v;
}

// WGS 1984 constants of the polar projection.
constexpr double kA = 6378137.0;
constexpr double kF = 0.0033528106647474805;
constexpr double kUpsScale = 0.994;
constexpr double kUpsOrigin = 2000000.0;
const double kE = std::sqrt(0.006705621329494961 - kF * kF);
// GeographicToUps multiplies by this radius constant and UpsToGeographic divides by it. It reads
// kE, so it must stay after it: these constants are initialised in order of definition.
const double kC = (2 * kA * kA / 6356752.3142) * std::pow((1 - kE) / (1 + kE), kE / 2);

std::u16string format_mgrs(std::u16string_view head, std::int64_t e, std::int64_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05lld%05lld", static_cast<long long>(e % 100000),
                static_cast<long long>(n % 100000));
  std::u16string text(head);
  for (const char* p = digits; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  return text;
}

}  // namespace

void BuildLetterTables() {
  std::call_once(g_mgrs_built, build_mgrs);
  std::call_once(g_polar_built, build_polar);
}

// Indices are not checked here, so callers must keep them in range. The view points into static
// storage and outlives the call.
std::u16string_view MgrsSquare(int zone_class, bool alternative, int row, int column) {
  BuildLetterTables();
  return view(g_tables.mgrs[zone_class][alternative ? 1 : 0][row][column]);
}

std::u16string_view PolarSquare(bool north, int row, int column) {
  BuildLetterTables();
  return view(north ? g_tables.north[row][column] : g_tables.south[row][column]);
}

MgrsRecord SplitMgrsText(std::u16string_view text) {
  auto field = [&](std::size_t from, std::size_t count) {
    return from < text.size() ? std::u16string(text.substr(from, count)) : std::u16string();
  };
  MgrsRecord r;
  // A leading digit selects the 15-character UTM layout, anything else the 13-character polar one,
  // which has no band. 31UDQ4825111932 splits into 31, U, DQ, 48251 and 11932. Fields past the end
  // of a short text stay empty, for IsValidMgrsRecord to refuse.
  if (!text.empty() && text[0] >= u'0' && text[0] <= u'9') {
    r.Zone = field(0, 2);
    r.Band = field(2, 1);
    r.Square = field(3, 2);
    r.EastingDigits = field(5, 5);
    r.NorthingDigits = field(10, 5);
  } else {
    r.Zone = field(0, 1);
    r.Square = field(1, 2);
    r.EastingDigits = field(3, 5);
    r.NorthingDigits = field(8, 5);
  }
  return r;
}

// A two-character zone must be two digits (a zone such as "1X" is refused
// rather than read as its leading digit), and the digit groups must be five
// decimal digits each (no sign, no blanks).
bool IsValidMgrsRecord(const MgrsRecord& r) {
  if (r.Zone.size() == 1) {
    char16_t z = r.Zone[0];
    if (z != u'A' && z != u'B' && z != u'Y' && z != u'Z') return false;
  } else if (r.Zone.size() == 2) {
    if (!is_digits(r.Zone)) return false;
    int zone = static_cast<int>(digits_value(r.Zone));
    if (zone < 1 || zone > 60) return false;
  } else {
    return false;
  }
  if (r.Band.empty()) {
    if (r.Zone.size() != 1) return false;
  } else {
    char16_t b = r.Band[0];
    if (r.Band.size() != 1 || b < u'C' || b > u'X' || b == u'I' || b == u'O') return false;
  }
  // The square is checked for length only; letters absent from the zone's table are refused by the
  // search in MgrsToUtm or MgrsToUps.
  return r.Square.size() == 2 && r.EastingDigits.size() == 5 && r.NorthingDigits.size() == 5 &&
         is_digits(r.EastingDigits) && is_digits(r.NorthingDigits);
}

std::optional<UtmRecord> MgrsToUtm(const MgrsRecord& r) {
  if (r.Zone.size() != 2 || !is_digits(r.Zone) || r.Band.size() != 1) return std::nullopt;
  const int zone = static_cast<int>(digits_value(r.Zone));
  const int zone_class = zone % 6;
  int row = -1, column = -1;
  // Within one zone class and lettering no two squares share their letters, so the first match is
  // the only one. DQ in zone 31, standard lettering, gives row 14, column 3.
  for (int i = 0; i < 20 && row < 0; ++i)
    for (int j = 0; j < 8; ++j)
      if (MgrsSquare(zone_class, r.LetteringOffset != 0, i, j) == r.Square) {
        row = i, column = j;
        break;
      }
  if (row < 0) return std::nullopt;
  // Rows repeat every 2000 km; the band tells which cycle the square is in.
  const char16_t band = r.Band[0];
  // Some bands straddle a multiple of 2000 km, where the rows restart at 0. There, rows 0 to 9 lie
  // past the restart and take the higher base, rows 10 to 19 the lower: row 14 in band U gets
  // 4000000.
  const bool low = row < 10;
  double base = 0;
  if (band < u'C') base = 0;
  else if (band == u'C') base = low ? 2000000 : 0;
  else if (band <= u'E') base = 2000000;
  else if (band == u'F') base = low ? 4000000 : 2000000;
  else if (band == u'G') base = 4000000;
  else if (band == u'H') base = low ? 6000000 : 4000000;
  else if (band == u'J') base = 6000000;
  else if (band == u'K') base = low ? 8000000 : 6000000;
  else if (band <= u'M') base = 8000000;
  else if (band <= u'P') base = 0;
  else if (band == u'Q') base = low ? 2000000 : 0;
  else if (band == u'R') base = 2000000;
  else if (band == u'S') base = low ? 4000000 : 2000000;
  else if (band == u'T') base = 4000000;
  else if (band == u'U') base = low ? 6000000 : 4000000;
  else if (band <= u'W') base = 6000000;
  else if (band == u'X') base = row >= 15 ? 6000000 : 8000000;
  UtmRecord utm;
  // Column 0 starts at 100 km, hence the + 1. 31UDQ4825111932 gives easting 400000 + 48251 =
  // 448251 and northing 1400000 + 11932 + 4000000 = 5411932.
  utm.Easting = (column + 1) * 100000.0 + digits_value(r.EastingDigits);
  utm.Northing = row * 100000.0 + digits_value(r.NorthingDigits) + base;
  utm.Zone = zone;
  utm.Band = band;
  return utm;
}

// Coordinates are rounded half up to whole metres (a reference names the
// nearest metre here, where the common convention truncates).
std::u16string UtmToMgrs(const UtmRecord& utm, std::int32_t lettering_offset) {
  // Rounding comes before the split into square and digits so that a carry reaches the letters:
  // easting 499999.6 becomes 500000, which is column 4 with digits 00000.
  auto e = static_cast<std::int64_t>(utm.Easting + 0.5);
  auto n = static_cast<std::int64_t>(utm.Northing + 0.5);
  if (n >= 2000000) n %= 2000000;
  const std::int64_t row = n / 100000;
  const std::int64_t column = e / 100000 - 1;
  if (column < 0 || column > 7 || row < 0 || row > 19 || utm.Zone < 1 || utm.Zone > 60)
    return std::u16string(kNoMgrsText);
  char head[8];
  std::snprintf(head, sizeof head, "%02d", utm.Zone);
  std::u16string text = ascii_u16(head);
  text.push_back(utm.Band);
  text += MgrsSquare(utm.Zone % 6, lettering_offset != 0, static_cast<int>(row), static_cast<int>(column));
  return format_mgrs(text, e, n);
}

// The limits are strict, so exactly 84 and -80 stay with UTM, as in FormatMgrsText. Longitude 0
// counts as eastern.
char16_t PolarZoneLetter(double lat, double lon) {
  if (lat < -80) return lon < 0 ? u'A' : u'B';
  if (lat > 84) return lon < 0 ? u'Y' : u'Z';
  return u'I';
}

UpsRecord GeographicToUps(double lat, double lon) {
  UpsRecord ups;
  // Negated ranges also catch NaN. The record then keeps zone letter I, which UpsToMgrs turns into
  // the no-value text.
  if (!(lat >= -90 && lat <= 90) || !(lon >= -180 && lon <= 180)) return ups;
  const double phi = std::fabs(lat) * 2 * kPi / 360;
  const double lambda = lon * 2 * kPi / 360;
  const double es = kE * std::sin(phi);
  const double rho = kC * std::tan(kPi / 4 - phi / 2) * std::pow((1 + es) / (1 - es), kE / 2);
  ups.Easting = kUpsOrigin + kUpsScale * rho * std::sin(lambda);
  // Longitude 0 points down the grid in the north and up in the south, hence the opposite signs,
  // which UpsToGeographic mirrors.
  if (lat > 84)
    ups.Northing = kUpsOrigin - kUpsScale * rho * std::cos(lambda);
  else if (lat < -80)
    ups.Northing = kUpsOrigin + kUpsScale * rho * std::cos(lambda);
  ups.ZoneLetter = PolarZoneLetter(lat, lon);
  return ups;
}

std::u16string UpsToMgrs(const UpsRecord& ups) {
  const auto e = static_cast<std::int64_t>(ups.Easting + 0.5);
  const auto n = static_cast<std::int64_t>(ups.Northing + 0.5);
  const bool south = ups.ZoneLetter == u'A' || ups.ZoneLetter == u'B';
  const bool north = ups.ZoneLetter == u'Y' || ups.ZoneLetter == u'Z';
  if (!south && !north) return std::u16string(kNoMgrsText);
  // Squares count from 800 km in the south and 1300 km in the north. The north pole, at 2000000
  // both ways, gives row and column 20 - 13 = 7, so with longitude 0 it becomes ZAH0000000000.
  const std::int64_t origin = south ? 8 : 13;
  const std::int64_t size = south ? 24 : 14;
  const std::int64_t row = static_cast<std::int64_t>(std::floor(n / 100000.0)) - origin;
  const std::int64_t column = static_cast<std::int64_t>(std::floor(e / 100000.0)) - origin;
  if (row < 0 || row >= size || column < 0 || column >= size) return std::u16string(kNoMgrsText);
  std::u16string text(1, ups.ZoneLetter);
  text += PolarSquare(north, static_cast<int>(row), static_cast<int>(column));
  return format_mgrs(text, e, n);
}

// The northern zones are read as the inverse of UpsToMgrs: their squares are
// counted from 1300 km in both directions.
std::optional<UpsRecord> MgrsToUps(const MgrsRecord& r) {
  if (r.Zone.size() != 1) return std::nullopt;
  const char16_t zone = r.Zone[0];
  const bool south = zone == u'A' || zone == u'B';
  const bool north = zone == u'Y' || zone == u'Z';
  if (!south && !north) return std::nullopt;
  const int size = south ? 24 : 14;
  int row = -1, column = -1;
  // The scan takes the lowest matching column. A zone B square starting with J is therefore found
  // at column 0, easting 800000, and the later correction of 18 columns moves it to 2600000.
  for (int i = 0; i < size && row < 0; ++i)
    for (int j = 0; j < size; ++j)
      if (PolarSquare(north, i, j) == r.Square) {
        row = i, column = j;
        break;
      }
  if (row < 0) return std::nullopt;
  const double origin = south ? 800000 : 1300000;
  UpsRecord ups;
  ups.Easting = digits_value(r.EastingDigits) + origin + column * 100000.0;
  ups.Northing = digits_value(r.NorthingDigits) + origin + row * 100000.0;
  // Zone B's letters J to R are found among zone A's columns first.
  if (zone == u'B' && ups.Easting < kUpsOrigin) ups.Easting += 1800000;
  ups.ZoneLetter = zone;
  return ups;
}

LonLat UpsToGeographic(const UpsRecord& ups) {
  const double dx = (std::trunc(ups.Easting) - kUpsOrigin) / kUpsScale;
  const double dy = (std::trunc(ups.Northing) - kUpsOrigin) / kUpsScale;
  const bool south = ups.ZoneLetter == u'A' || ups.ZoneLetter == u'B';
  const bool west = ups.ZoneLetter == u'A' || ups.ZoneLetter == u'Y';
  // Points on the axes are handled apart from atan2 because there the zone letter picks the sign:
  // the 180 degree meridian is -180 in zones A and Y, 180 in B and Z. The pole has no longitude of
  // its own and gets 0.
  double lambda;
  if (dx == 0 && dy == 0)
    lambda = 0;
  else if (dy == 0)
    lambda = west ? -kPi / 2 : kPi / 2;
  else if (dx == 0)
    lambda = (south ? dy > 0 : dy < 0) ? 0 : (west ? -kPi : kPi);
  else
    lambda = south ? std::atan2(dx, dy) : std::atan2(dx, -dy);

  const double e2 = kE * kE, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  double phi;
  // At 90 degrees east or west dy is 0 and the cosine practically 0, so the radius has to come
  // from dx and the sine.
  if (lambda == kPi / 2 || lambda == -kPi / 2) {
    // Conformal latitude, then the series for the geodetic latitude.
    const double chi = kPi / 2 - 2 * std::atan(dx / (std::sin(lambda) * kC));
    phi = chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
          (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
          (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) + (4279 * e8 / 161280) * std::sin(8 * chi);
  } else {
    // Here t is the distance from the pole divided by kC, and psi the isometric latitude it stands
    // for. The conformal latitude serves as the starting value, and each pass of the loop is a
    // Newton step towards the geodetic latitude.
    const double t = std::fabs(dy) / (std::fabs(std::cos(lambda)) * kC);
    const double psi = -std::log(t);
    phi = 2 * std::atan(std::exp(psi)) - kPi / 2;
    // At the pole itself (t = 0) the iteration below has no value to work on.
    for (int i = 0; i < 100 && t > 0; ++i) {
      const double s = std::sin(phi);
      const double next =
          phi - (0.5 * std::log(((1 + s) / (1 - s)) * std::pow((1 - kE * s) / (1 + kE * s), kE)) - psi) *
                    std::cos(phi) * (1 - e2 * s * s) / (1 - e2);
      const bool moved = next - phi > 1e-6;
      phi = next;
      if (!moved) break;
    }
  }
  // The steps before this work on the latitude without its sign, as GeographicToUps does through
  // fabs.
  if (south) phi = -phi;
  LonLat p{lambda * 180 / kPi, phi * 180 / kPi};
  if (p.lon > 180 && p.lon < 360) p.lon -= 360;
  if (p.lon < -180 && p.lon > -360) p.lon += 360;
  return p;
}

HRESULT ParseMgrsText(std::u16string_view text, const DatumRef& datum, std::optional<LonLat>& out) {
  out.reset();
  if (text.size() > 99 || text == kNoMgrsText) return S_OK;
  MgrsRecord r = SplitMgrsText(text);
  if (!IsValidMgrsRecord(r)) return S_OK;
  // SplitMgrsText leaves the offset at 0, so it must be set before MgrsToUtm searches; otherwise a
  // datum with the alternative lettering would be read ten rows, or 1000 km, out.
  r.LetteringOffset = datum.record->LetteringOffset;
  if (r.Zone.size() == 1) {
    auto ups = MgrsToUps(r);
    if (ups) out = UpsToGeographic(*ups);
    return S_OK;
  }
  auto utm = MgrsToUtm(r);
  if (!utm) return S_OK;
  return UtmToPoint(*utm, datum, out);
}

HRESULT FormatMgrsText(double lat, double lon, const DatumRef& datum, std::u16string& out,
                       const std::optional<UtmRecord>* known) {
  if (lat > 84 || lat < -80) {
    out = UpsToMgrs(GeographicToUps(lat, lon));
    return S_OK;
  }
  std::optional<UtmRecord> made;
  // A null pointer means that no UTM coordinate has been worked out yet. A pointer to an empty
  // optional means that the location has none, and leads to the no-value text without a second
  // attempt.
  if (!known) {
    std::u16string utm_text;
    HRESULT hr = FormatUtmText(lat, lon, datum, utm_text, made);
    if (FAILED(hr)) return hr;
    known = &made;
  }
  out = *known ? UtmToMgrs(**known, datum.record->LetteringOffset) : std::u16string(kNoMgrsText);
  return S_OK;
}

}  // namespace drav::measure
