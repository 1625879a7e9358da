// Independent checks against two general geodesy tools: UTM, UPS and MGRS on
// WGS 1984 against GeoConvert (GeographicLib) over a grid of points, and the
// datum shifts of the whole table against PROJ's cs2cs given the same three
// parameters and ellipsoid. Both tools are installed by scripts/bootstrap; a
// missing tool fails the test rather than skipping it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_support.h"

namespace drav::measure {
namespace {

using namespace testing;

// Runs each command with `input` on its standard input, eight at a time;
// the standard output of each, as lines.
std::vector<std::vector<std::string>> run_all(const std::vector<std::string>& commands, const std::string& input) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time apart. Within one process the name
  // repeats, so calls must follow one another: each call removes the directory at its end.
  const fs::path dir = fs::temp_directory_path() / ("coords_ref_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.txt", list = dir / "commands.txt";
  // The stream is a temporary, closed and so flushed at the end of this statement, before a
  // command can read the file.
  std::ofstream(in) << input;
  {
    // The enclosing block closes the list before xargs opens it. Each line redirects its output to
    // a file named after the command's index, so results stay in order whichever command finishes
    // first.
    std::ofstream l(list);
    for (std::size_t i = 0; i < commands.size(); ++i)
      l << commands[i] << " < '" << in.string() << "' > '" << (dir / std::to_string(i)).string() << "'\n";
  }
  // With newline as the delimiter, xargs leaves the quotes in a line alone and passes the whole
  // line to sh as one argument; sh then carries out the redirections.
  const std::string line = "xargs -P 8 -d '\\n' -I{} sh -c {} < '" + list.string() + "'";
  // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. The
  // run goes on after a failure, and xargs exits non-zero if a command failed.
  EXPECT_EQ(0, std::system(line.c_str())) << line;
  std::vector<std::vector<std::string>> outputs;
  // Every command gets an entry, an empty one if its output file is absent or empty. Callers
  // compare line counts before they index.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::ifstream result(dir / std::to_string(i));
    outputs.emplace_back();
    for (std::string l; std::getline(result, l);) outputs.back().push_back(l);
  }
  fs::remove_all(dir);
  return outputs;
}

std::vector<std::string> run(const std::string& command, const std::string& input) {
  // One command always yields one entry, so front() is valid even when the command printed
  // nothing.
  return run_all({command}, input).front();
}

bool have(const char* tool) {
  // The shell's own look-up exits with 0 only if it finds the name; the tool itself is not run.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Place {
  double lat, lon;
};

// Latitudes and longitudes that avoid the edges where conventions may
// differ (zone and band limits, 84 degrees north, longitude 3 at 56-64 N).
std::vector<Place> utm_grid() {
  std::vector<Place> grid;
  // The last row is -79.7 + 38 * 4.3 = 83.7, still below the 84 degree limit of the UTM area.
  for (double lat = -79.7; lat < 84; lat += 4.3)
    for (double lon = -179.8; lon < 180; lon += 7.7) grid.push_back({lat, lon});
  // These longitudes fall in the zones of irregular width: at 76.3 N, 7.7 E belongs to zone 31 and
  // 10.5 E to zone 33, and at 60.2 N, 4.5 E belongs to zone 32.
  for (double lon : {1.5, 4.5, 7.7, 10.5, 20.1, 22.2, 32.5, 34.4})
    grid.push_back({76.3, lon}), grid.push_back({60.2, lon});
  return grid;
}

// Places on the polar side of 80 S and 84 N, some close to a pole, where UPS coordinates take the
// place of UTM.
std::vector<Place> polar_grid() {
  std::vector<Place> grid;
  for (double lat : {-89.9, -87.3, -84.1, -80.2, 84.2, 85.7, 88.8, 89.95})
    for (double lon = -179.5; lon < 180; lon += 22.9) grid.push_back({lat, lon});
  return grid;
}

// One "latitude longitude" line per place, the order GeoConvert reads. Seventeen significant
// digits bring a double back exactly, so the tool and the code under test start from the same
// values.
std::string as_input(const std::vector<Place>& grid) {
  std::ostringstream s;
  s.precision(17);
  for (const Place& p : grid) s << p.lat << " " << p.lon << "\n";
  return s.str();
}

class ReferenceTools : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_HR(S_OK, EnsureCoordinateState()); }
  CDatumTable table;
  // Holds a pointer into `table`, so it must be declared after it: members are initialised in the
  // order of their declaration.
  DatumRef wgs84{0, &table.Record(0)};
};

TEST_F(ReferenceTools, UtmAndUpsAgreeWithGeoConvertWithinAMillimetre) {
  ASSERT_TRUE(have("GeoConvert")) << "GeoConvert (geographiclib-tools) is not installed";
  std::vector<Place> grid = utm_grid();
  std::vector<std::string> lines = run("GeoConvert -u -p 3", as_input(grid));
  // Results are matched to places by position only, so a missing or extra line has to stop the
  // test here.
  ASSERT_EQ(grid.size(), lines.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << grid[i].lat << " " << grid[i].lon << ": " << lines[i]);
    int zone = 0;
    char hemisphere = 0;
    double e = 0, n = 0;
    // A UTM line joins zone and hemisphere, as in "32n 384376.000 5122918.000", hence no blank
    // between the first two conversions.
    ASSERT_EQ(4, std::sscanf(lines[i].c_str(), "%d%c %lf %lf", &zone, &hemisphere, &e, &n));
    std::u16string text;
    std::optional<UtmRecord> utm;
    ASSERT_HR(S_OK, FormatUtmText(grid[i].lat, grid[i].lon, wgs84, text, utm));
    ASSERT_TRUE(utm);
    EXPECT_EQ(zone, utm->Zone);
    // Band letters ascend from south to north: M is the last one south of the equator and N the
    // first one north of it.
    EXPECT_EQ(hemisphere == 'n', utm->Band > u'M');
    // GeoConvert prints millimetres: half of one for its rounding, one for the agreement.
    EXPECT_NEAR(e, utm->Easting, 1.5e-3);
    EXPECT_NEAR(n, utm->Northing, 1.5e-3);
    // And back: the UTM coordinates read as the place again.
    std::optional<LonLat> back;
    ASSERT_HR(S_OK, UtmToPoint(*utm, wgs84, back));
    ASSERT_TRUE(back);
    // 1e-8 degrees of latitude is about a millimetre on the ground.
    EXPECT_NEAR(grid[i].lat, back->lat, 1e-8);
    EXPECT_NEAR(grid[i].lon, back->lon, 1e-8);
  }

  std::vector<Place> polar = polar_grid();
  lines = run("GeoConvert -u -p 3", as_input(polar));
  ASSERT_EQ(polar.size(), lines.size());
  for (std::size_t i = 0; i < polar.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << polar[i].lat << " " << polar[i].lon << ": " << lines[i]);
    char hemisphere = 0;
    double e = 0, n = 0;
    // A UPS line has no zone number and starts with the hemisphere. The leading blank in the
    // format matters because %c does not skip white space itself.
    ASSERT_EQ(3, std::sscanf(lines[i].c_str(), " %c %lf %lf", &hemisphere, &e, &n));
    UpsRecord ups = GeographicToUps(polar[i].lat, polar[i].lon);
    EXPECT_EQ(hemisphere == 'n', ups.ZoneLetter == u'Y' || ups.ZoneLetter == u'Z');
    EXPECT_NEAR(e, ups.Easting, 1.5e-3);
    EXPECT_NEAR(n, ups.Northing, 1.5e-3);
  }
}

// GeoConvert truncates a reference to the metre; ours rounds half up. So
// each of our coordinates is GeoConvert's or one metre more, exactly as the
// millimetre coordinates say.
TEST_F(ReferenceTools, MgrsAgreesWithGeoConvertUpToTheRounding) {
  ASSERT_TRUE(have("GeoConvert")) << "GeoConvert (geographiclib-tools) is not installed";
  std::vector<Place> grid = utm_grid();
  // Polar places join the same loop; the length of the zone field tells the two kinds apart below.
  for (const Place& p : polar_grid()) grid.push_back(p);
  const std::string input = as_input(grid);
  std::vector<std::string> mgrs = run("GeoConvert -m", input);
  // The same input in metric form supplies the fractions of a metre that decide which way each
  // reference should round.
  std::vector<std::string> metric = run("GeoConvert -u -p 3", input);
  ASSERT_EQ(grid.size(), mgrs.size());
  ASSERT_EQ(grid.size(), metric.size());
  int rounded_up = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << grid[i].lat << " " << grid[i].lon << ": " << mgrs[i]);
    std::u16string ours;
    ASSERT_HR(S_OK, FormatMgrsText(grid[i].lat, grid[i].lon, wgs84, ours));
    MgrsRecord mine = SplitMgrsText(ours), theirs = SplitMgrsText(u16(mgrs[i]));
    ASSERT_TRUE(IsValidMgrsRecord(mine)) << utf8(Bstr(ours).get());
    ASSERT_TRUE(IsValidMgrsRecord(theirs));
    EXPECT_EQ(theirs.Zone, mine.Zone);
    EXPECT_EQ(theirs.Band, mine.Band);
    double e = 0, n = 0, my_e = 0, my_n = 0, their_e = 0, their_n = 0;
    const char* line = metric[i].c_str();
    // Skipping to the first blank drops "32n" as well as a bare "n", so one format reads both UTM
    // and UPS lines.
    ASSERT_EQ(2, std::sscanf(line + std::string(line).find(' '), " %lf %lf", &e, &n));
    if (mine.Zone.size() == 1) {
      // References are compared as full coordinates, not digit by digit, since rounding up can
      // carry into the next 100 km square. An easting of 499999.6 gives 500000 against 499999,
      // still a difference of one.
      auto a = MgrsToUps(mine), b = MgrsToUps(theirs);
      ASSERT_TRUE(a && b);
      my_e = a->Easting, my_n = a->Northing, their_e = b->Easting, their_n = b->Northing;
    } else {
      auto a = MgrsToUtm(mine), b = MgrsToUtm(theirs);
      ASSERT_TRUE(a && b);
      my_e = a->Easting, my_n = a->Northing, their_e = b->Easting, their_n = b->Northing;
    }
    // Within a millimetre of a whole or half metre the printed value cannot
    // tell which way either side went.
    auto clear = [](double v) {
      const double f = v - std::floor(v);
      // A value just below a whole metre has a fraction near 1, hence the third test. Fractions of
      // 0.9995 and 0.4995 are left out, while 0.25 is compared.
      return std::fabs(f) > 2e-3 && std::fabs(f - 0.5) > 2e-3 && std::fabs(f - 1) > 2e-3;
    };
    if (clear(e)) {
      // The left side is 1 for a fraction of a half or more and 0 below it: 384376.7 gives 384377
      // - 384376 = 1, and 384376.3 gives 0.
      EXPECT_EQ(std::floor(e + 0.5) - std::floor(e), my_e - their_e);
    }
    if (clear(n)) {
      EXPECT_EQ(std::floor(n + 0.5) - std::floor(n), my_n - their_n);
    }
    rounded_up += my_e != their_e;
  }
  EXPECT_GT(rounded_up, 0);  // the grid does meet the difference of conventions
}

// Every datum's shift, both ways, against cs2cs with the same translation
// on the ellipsoid of the datum's coordinate system.
// UTM on the spheroids of other datums (Clarke 1866, International 1924,
// Bessel 1841, Airy 1830, Clarke 1880): PROJ's projection of each place in
// its zone, and back.
TEST_F(ReferenceTools, UtmOnOtherSpheroidsAgreesWithCs2csWithinAMillimetre) {
  ASSERT_TRUE(have("cs2cs")) << "cs2cs (proj-bin) is not installed";
  const std::vector<Place> places = {{38.9, -77.0}, {-33.9, 18.4}, {35.7, 139.7}, {51.5, -0.1}, {-1.3, 36.8},
                                     {63.4, 10.4}, {-41.3, 174.8}};
  const char16_t* names[] = {u"North American Datum 1927 (NAS-C)", u"European 1950 (EUR-M)", u"Tokyo (TOY-M)",
                             u"Ordnance Survey of Great Britain 1936 (OGB-M)", u"Arc 1960 (ARS-M)"};
  std::vector<std::string> commands;
  std::vector<std::pair<DatumRef, std::vector<int>>> cases;
  for (const char16_t* name : names) {
    const std::int32_t i = table.FindByName(name);
    // FindByName returns -1 for an unknown name, which must not reach table.Record as an index.
    ASSERT_GE(i, 0) << utf8(Bstr(std::u16string_view(name)).get());
    ComPtr<IGeographicCoordinateSystem> gcs;
    ASSERT_HR(S_OK, CreateDatumGcs(i, gcs));
    ComPtr<IDatum> datum;
    ComPtr<ISpheroid> spheroid;
    ASSERT_HR(S_OK, gcs->get_Datum(datum.put()));
    ASSERT_HR(S_OK, datum->get_Spheroid(spheroid.put()));
    double a = 0, b = 0;
    spheroid->get_SemiMajorAxis(&a);
    spheroid->get_SemiMinorAxis(&b);
    char ellipsoid[100];
    std::snprintf(ellipsoid, sizeof ellipsoid, "+a=%.17g +b=%.17g", a, b);
    std::vector<int> zones;
    for (const Place& p : places) {
      std::u16string text;
      std::optional<UtmRecord> utm;
      // The zone comes from the code under test and goes into the command, so this test checks the
      // projection, not the choice of zone.
      ASSERT_HR(S_OK, FormatUtmText(p.lat, p.lon, DatumRef{i, &table.Record(i)}, text, utm));
      ASSERT_TRUE(utm);
      zones.push_back(utm->Zone);
      // Both sides of the command use the same ellipsoid, so only the projection acts. The +south
      // flag adds the false northing of 10,000,000 m.
      commands.push_back("cs2cs -f %.4f +proj=longlat " + std::string(ellipsoid) + " +to +proj=utm +zone=" +
                         std::to_string(utm->Zone) + (p.lat < 0 ? " +south " : " ") + ellipsoid);
    }
    cases.push_back({DatumRef{i, &table.Record(i)}, zones});
  }
  std::vector<std::vector<std::string>> outputs;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    // Commands lie datum by datum, seven places each: command 16 is place 16 % 7 = 2 of datum 2.
    // Each has its own input point, so they cannot share one run_all call.
    const Place& p = places[k % places.size()];
    outputs.push_back(run(commands[k], std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n"));
  }
  for (std::size_t d = 0; d < cases.size(); ++d) {
    const DatumRef& ref = cases[d].first;
    SCOPED_TRACE(utf8(Bstr(std::u16string_view(ref.record->Name)).get()));
    for (std::size_t k = 0; k < places.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << places[k].lat << " " << places[k].lon);
      const std::vector<std::string>& lines = outputs[d * places.size() + k];
      ASSERT_EQ(1u, lines.size());
      double e = 0, n = 0;
      ASSERT_EQ(2, std::sscanf(lines[0].c_str(), "%lf %lf", &e, &n));
      // cs2cs was given the six decimals of std::to_string, so the same text is parsed back here
      // to give both sides equal input.
      const double lat = std::stod(std::to_string(places[k].lat)), lon = std::stod(std::to_string(places[k].lon));
      std::u16string text;
      std::optional<UtmRecord> utm;
      ASSERT_HR(S_OK, FormatUtmText(lat, lon, ref, text, utm));
      EXPECT_NEAR(e, utm->Easting, 1e-3);
      EXPECT_NEAR(n, utm->Northing, 1e-3);
      std::optional<LonLat> back;
      ASSERT_HR(S_OK, UtmToPoint(*utm, ref, back));
      ASSERT_TRUE(back);
      EXPECT_NEAR(lat, back->lat, 1e-9);
      EXPECT_NEAR(lon, back->lon, 1e-9);
    }
  }
}

TEST_F(ReferenceTools, DatumShiftsAgreeWithCs2csWithinAMillimetre) {
  ASSERT_TRUE(have("cs2cs")) << "cs2cs (proj-bin) is not installed";
  const std::vector<Place> places = {{46.25, 7.5}, {-33.9, 18.4}, {35.7, 139.7}, {-12.0, -77.0}, {64.1, -21.9}};
  std::string input;
  for (const Place& p : places) input += std::to_string(p.lon) + " " + std::to_string(p.lat) + "\n";
  // First the commands of every datum, run together; then the comparison.
  std::vector<std::int32_t> datums;
  std::vector<std::string> commands;
  // Row 0 is WGS 1984 itself, the target of the shifts, so the loop starts after it.
  for (std::int32_t i = 1; i < table.Count(); ++i) {
    const DatumRecord& r = table.Record(i);
    ComPtr<IGeographicCoordinateSystem> gcs;
    if (FAILED(CreateDatumGcs(i, gcs))) {
      EXPECT_EQ(4404, r.GcsCode) << i;  // the one code of the table that names no geographic system
      // A skipped row adds neither a datum nor commands, which keeps `datums` and `commands` in
      // step.
      continue;
    }
    ComPtr<IDatum> datum;
    ComPtr<ISpheroid> spheroid;
    ASSERT_HR(S_OK, gcs->get_Datum(datum.put()));
    ASSERT_HR(S_OK, datum->get_Spheroid(spheroid.put()));
    double a = 0, b = 0;
    spheroid->get_SemiMajorAxis(&a);
    spheroid->get_SemiMinorAxis(&b);
    char source[200];
    std::snprintf(source, sizeof source, "+proj=longlat +a=%.17g +b=%.17g +towgs84=%.17g,%.17g,%.17g", a, b, r.DeltaX,
                  r.DeltaY, r.DeltaZ);
    const std::string target = "+proj=longlat +datum=WGS84";
    datums.push_back(i);
    // Two commands per datum, to WGS 1984 and then back from it; the comparison relies on this
    // order. Eleven decimals of a degree resolve about a micrometre.
    commands.push_back("cs2cs -f %.11f " + std::string(source) + " +to " + target);
    commands.push_back("cs2cs -f %.11f " + target + " +to " + std::string(source));
  }
  std::vector<std::vector<std::string>> outputs = run_all(commands, input);
  for (std::size_t d = 0; d < datums.size(); ++d) {
    const DatumRecord& r = table.Record(datums[d]);
    SCOPED_TRACE(utf8(Bstr(std::u16string_view(r.Name)).get()));
    DatumRef ref{datums[d], &r};
    for (int dir = 0; dir < 2; ++dir) {
      // Datum d has its outputs at 2 * d and 2 * d + 1, so d = 3 with dir = 1 reads entry 7.
      const std::vector<std::string>& lines = outputs[2 * d + static_cast<std::size_t>(dir)];
      ASSERT_EQ(places.size(), lines.size());
      for (std::size_t k = 0; k < places.size(); ++k) {
        double lon = 0, lat = 0;
        ASSERT_EQ(2, std::sscanf(lines[k].c_str(), "%lf %lf", &lon, &lat));
        ComPtr<IPoint> p;
        ASSERT_HR(S_OK, (dir == 0 ? ShiftToWgs84 : ShiftFromWgs84)(places[k].lon, places[k].lat, ref, p));
        double x = 0, y = 0;
        p->QueryCoords(&x, &y);
        const double metres_per_degree = 111320;
        EXPECT_NEAR(lat, y, 1e-3 / metres_per_degree);
        // A degree of longitude shrinks with the cosine of the latitude. At 64.1 N it is about
        // 48,600 m, so a millimetre there is about 2.1e-8 degrees, against 9e-9 for latitude.
        EXPECT_NEAR(lon, x, 1e-3 / (metres_per_degree * std::cos(lat * M_PI / 180)));
      }
    }
  }
  const std::size_t checked = datums.size();
  // 211 rows, less row 0 and the one row whose coordinate system cannot be created.
  EXPECT_EQ(209u, checked);
}

}  // namespace
}  // namespace drav::measure
