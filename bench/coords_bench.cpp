// Coordinate tool benchmark: 1,000,000 geographic points on WGS 1984
// written as MGRS references and read back, against GeoConvert doing the
// same conversions on the same points in the same run (one process each
// way, its text input and output included, as a user of the tool runs it).
// Ours: FormatMgrsText and ParseMgrsText, and the whole ConvertLocation of
// the COM class (point in, all texts out; MGRS in) on a sample. Prints the
// conversion rates and their ratios.
//
// Then, timed in pairs in this process (paired.h): the client's
// ConvertLocation of a point (its UTM and MGRS references, its DMS and UTM
// texts) against GeographicLib's library doing the same work (UTMUPS, MGRS
// and DMS, the UTM text written as ours is); and the same call from another
// datum, whose geocentric translation to WGS 1984 comes first, against
// PROJ's proj_trans of that translation followed by the same GeographicLib
// work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <Ondrel/measure.h>
#include <GeographicLib/DMS.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>
#include <proj.h>

#include "brief.h"
#include "drav/measure/CoordinateTool.h"
#include "drav/measure/Coordinates.h"
#include "paired.h"

namespace {

using namespace drav::measure;
using orvane::com::ComPtr;

// 1,000,000; fewer in a brief run (brief.h).
const int kPoints = drav::bench::sized(1000000, 10000);

struct Place {
  double lat, lon;
};

// A fixed pseudo-random spread over the UTM area of the grid.
const std::vector<Place>& places() {
  static const std::vector<Place> p = [] {
    std::vector<Place> out;
    out.reserve(kPoints);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < kPoints; ++i) out.push_back({-79.9 + 163.8 * next(), -179.99 + 359.98 * next()});
    return out;
  }();
  return p;
}

DatumRef wgs84() {
  static CDatumTable table;
  return DatumRef{0, &table.Record(0)};
}

void BM_MgrsRoundTrip(benchmark::State& state) {
  const auto& ps = places();
  const DatumRef datum = wgs84();
  std::u16string text;
  std::optional<LonLat> back;
  for (auto _ : state) {
    for (const Place& p : ps) {
      FormatMgrsText(p.lat, p.lon, datum, text);
      ParseMgrsText(text, datum, back);
      benchmark::DoNotOptimize(back);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The COM method both ways on every 20th point (it also writes the DMS and
// UTM texts each time).
void BM_ConvertLocationRoundTrip(benchmark::State& state) {
  ComPtr<ICoordinateTool> tool;
  CreateCoordinateTool(nullptr, ICoordinateTool::iid, tool.put_void());
  const auto& ps = places();
  VARIANT datum;
  VariantInit(&datum);
  datum.vt = VT_I4;
  datum.lVal = 0;
  std::int64_t done = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < ps.size(); i += 20) {
      ComPtr<IPoint> p;
      orvane::geometry::create_point(ps[i].lon, ps[i].lat, p.put());
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_UNKNOWN;
      value.punkVal = p.get();
      IPoint *a = nullptr, *b = nullptr;
      BSTR dms = nullptr, utm = nullptr, mgrs = nullptr;
      tool->ConvertLocation(value, 1, datum, datum, &a, &b, &dms, &utm, &mgrs);
      VARIANT text;
      VariantInit(&text);
      text.vt = VT_BSTR;
      text.bstrVal = mgrs;
      mgrs = nullptr;
      tool->ConvertLocation(text, 4, datum, datum, &a, &b, &dms, &utm, &mgrs);
      VariantClear(&text);
      if (a) a->Release();
      if (b) b->Release();
      SysFreeString(dms), SysFreeString(utm), SysFreeString(mgrs);
      ++done;
    }
  }
  state.SetItemsProcessed(done);
}

// GeoConvert forward (geographic to MGRS) and back (MGRS to geographic).
void BM_GeoConvertRoundTrip(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (std::system("command -v GeoConvert >/dev/null 2>&1") != 0) {
    state.SkipWithError("GeoConvert (geographiclib-tools) is not installed");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("coords_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream in(dir / "geo.txt");
    char line[64];
    for (const Place& p : places()) {
      std::snprintf(line, sizeof line, "%.9f %.9f\n", p.lat, p.lon);
      in << line;
    }
  }
  const std::string forward =
      "GeoConvert -m < '" + (dir / "geo.txt").string() + "' > '" + (dir / "mgrs.txt").string() + "'";
  const std::string back =
      "GeoConvert -g < '" + (dir / "mgrs.txt").string() + "' > '" + (dir / "back.txt").string() + "'";
  for (auto _ : state) {
    if (std::system(forward.c_str()) != 0 || std::system(back.c_str()) != 0) {
      state.SkipWithError("GeoConvert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// ---------------------------------------------------------------- in pairs

constexpr std::size_t kPairPoints = 200;  // one pair: 200 conversions each side

// GeographicLib's library doing what ConvertLocation does after its datum
// shift: the UTM (or UPS) coordinate, the MGRS reference, the DMS text of
// both angles and the UTM text.
std::size_t geographiclib_texts(double lat, double lon) {
  int zone = 0;
  bool northp = false;
  double x = 0, y = 0;
  GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, x, y);
  std::string mgrs;
  GeographicLib::MGRS::Forward(zone, northp, x, y, lat, 5, mgrs);
  const std::string dms = GeographicLib::DMS::Encode(lat, GeographicLib::DMS::SECOND, 2, GeographicLib::DMS::LATITUDE) +
                          "/" + GeographicLib::DMS::Encode(lon, GeographicLib::DMS::SECOND, 2,
                                                           GeographicLib::DMS::LONGITUDE);
  char utm[64];
  const int n = std::snprintf(utm, sizeof utm, "%.0f,%.0f,%02d,%c", x, y, zone, northp ? 'N' : 'S');
  return mgrs.size() + dms.size() + static_cast<std::size_t>(n);
}

// The input points of the client's calls, made before anything is timed.
struct ClientPoints {
  std::vector<ComPtr<IPoint>> points;
  explicit ClientPoints(std::size_t n) {
    const auto& ps = places();
    for (std::size_t i = 0; i < n; ++i) {
      ComPtr<IPoint> p;
      orvane::geometry::create_point(ps[i].lon, ps[i].lat, p.put());
      points.push_back(p);
    }
  }
};

std::size_t client_convert(ICoordinateTool* tool, IPoint* point, const VARIANT& from, const VARIANT& to) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UNKNOWN;
  value.punkVal = point;
  IPoint *a = nullptr, *b = nullptr;
  BSTR dms = nullptr, utm = nullptr, mgrs = nullptr;
  tool->ConvertLocation(value, 1, from, to, &a, &b, &dms, &utm, &mgrs);
  const std::size_t n = SysStringLen(dms) + SysStringLen(utm) + SysStringLen(mgrs);
  if (a) a->Release();
  if (b) b->Release();
  SysFreeString(dms), SysFreeString(utm), SysFreeString(mgrs);
  return n;
}

VARIANT datum_variant(std::int32_t index) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = index;
  return v;
}

void BM_ConvertLocationPairedWithGeographicLib(benchmark::State& state) {
  ComPtr<ICoordinateTool> tool;
  CreateCoordinateTool(nullptr, ICoordinateTool::iid, tool.put_void());
  const ClientPoints input(kPairPoints * 50);
  const auto& ps = places();
  const VARIANT wgs = datum_variant(0);
  drav::bench::PairedTimer timer;
  std::size_t at = 0, sink = 0;
  for (auto _ : state) {
    const std::size_t from = at;
    at = (at + kPairPoints) % input.points.size();
    timer.run(
        [&] {
          for (std::size_t i = from; i < from + kPairPoints; ++i)
            sink += client_convert(tool.get(), input.points[i].get(), wgs, wgs);
        },
        [&] {
          for (std::size_t i = from; i < from + kPairPoints; ++i) sink += geographiclib_texts(ps[i].lat, ps[i].lon);
        });
  }
  benchmark::DoNotOptimize(sink);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPairPoints));
}

void BM_DatumShiftPairedWithProj(benchmark::State& state) {
  static CDatumTable table;
  const std::int32_t index = table.FindByName(u"European 1950 (EUR-M)");
  const DatumRecord& r = table.Record(index);
  char pipeline[512];
  std::snprintf(pipeline, sizeof pipeline,
                "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=intl "
                "+step +proj=helmert +x=%g +y=%g +z=%g +step +inv +proj=cart +ellps=WGS84 "
                "+step +proj=unitconvert +xy_in=rad +xy_out=deg",
                r.DeltaX, r.DeltaY, r.DeltaZ);
  PJ_CONTEXT* context = proj_context_create();
  PJ* shift = proj_create(context, pipeline);
  if (!shift) {
    state.SkipWithError("PROJ cannot make the translation");
    proj_context_destroy(context);
    return;
  }
  ComPtr<ICoordinateTool> tool;
  CreateCoordinateTool(nullptr, ICoordinateTool::iid, tool.put_void());
  const ClientPoints input(kPairPoints * 50);
  const auto& ps = places();
  const VARIANT from_datum = datum_variant(index), wgs = datum_variant(0);
  const bool shift_only = state.range(0) == 0;
  drav::bench::PairedTimer timer;
  std::size_t at = 0, sink = 0;
  double total = 0;
  for (auto _ : state) {
    const std::size_t from = at;
    at = (at + kPairPoints) % input.points.size();
    if (shift_only) {
      timer.run(
          [&] {
            for (std::size_t i = from; i < from + kPairPoints; ++i) {
              ComPtr<IPoint> out;
              ShiftToWgs84(ps[i].lon, ps[i].lat, DatumRef{index, &r}, out);
              sink += out ? 1 : 0;
            }
          },
          [&] {
            for (std::size_t i = from; i < from + kPairPoints; ++i) {
              const PJ_COORD c = proj_trans(shift, PJ_FWD, proj_coord(ps[i].lon, ps[i].lat, 0, 0));
              total += c.lpz.lam;
            }
          });
    } else {
      timer.run(
          [&] {
            for (std::size_t i = from; i < from + kPairPoints; ++i)
              sink += client_convert(tool.get(), input.points[i].get(), from_datum, wgs);
          },
          [&] {
            for (std::size_t i = from; i < from + kPairPoints; ++i) {
              const PJ_COORD c = proj_trans(shift, PJ_FWD, proj_coord(ps[i].lon, ps[i].lat, 0, 0));
              sink += geographiclib_texts(c.lpz.phi, c.lpz.lam);
            }
          });
    }
  }
  benchmark::DoNotOptimize(sink);
  benchmark::DoNotOptimize(total);
  timer.report(state);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPairPoints));
  proj_destroy(shift);
  proj_context_destroy(context);
}

const int kPairs = drav::bench::pairs(2000);
BENCHMARK(BM_ConvertLocationPairedWithGeographicLib)->Iterations(kPairs)->Repetitions(5)->ReportAggregatesOnly(true);
// 0: the translation alone (ShiftToWgs84 against proj_trans); 1: the client's
// call from that datum against proj_trans and GeographicLib's texts.
BENCHMARK(BM_DatumShiftPairedWithProj)->Arg(0)->Arg(1)->Iterations(kPairs)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK(BM_MgrsRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ConvertLocationRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GeoConvertRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Prints the usual table, then the rates and ratios against GeoConvert.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      rates_[r.run_name.function_name] =
          r.counters.count("items_per_second") ? r.counters.at("items_per_second").value : 0;
      if (r.aggregate_name == "median")
        for (const char* c : {"ratio", "cpu_ratio", "ours_ms", "baseline_ms"})
          if (auto it = r.counters.find(c); it != r.counters.end()) paired_[r.run_name.str() + "#" + c] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto rate = [&](const char* name) { return rates_.count(name) ? double(rates_[name]) : 0.0; };
    const double geo = rate("BM_GeoConvertRoundTrip");
    for (const char* ours : {"BM_MgrsRoundTrip", "BM_ConvertLocationRoundTrip"}) {
      if (geo <= 0 || rate(ours) <= 0) continue;
      std::printf("%-30s %10.0f round trips/s, %.2fx GeoConvert's %.0f/s%s\n", ours, rate(ours), rate(ours) / geo, geo,
                  std::string(ours) == "BM_MgrsRoundTrip" ? "  (goal >= 1.00x)" : "");
    }
    // Medians of the paired repetitions; per conversion in microseconds.
    const std::string runs = "/iterations:" + std::to_string(kPairs) + "/repeats:5";
    const struct {
      std::string run;
      const char* what;
      double goal;
    } pairs[] = {
        {"BM_ConvertLocationPairedWithGeographicLib" + runs,
         "ConvertLocation / GeographicLib (UTM, MGRS, DMS and UTM texts)", 1.0},
        {"BM_DatumShiftPairedWithProj/0" + runs, "Datum shift / proj_trans", 2.0},
        {"BM_DatumShiftPairedWithProj/1" + runs, "ConvertLocation from a datum / proj_trans + GeographicLib", 1.0},
    };
    for (const auto& p : pairs) {
      auto get = [&](const char* c) {
        auto it = paired_.find(p.run + "#" + c);
        return it == paired_.end() ? -1.0 : it->second;
      };
      if (get("ratio") < 0) continue;
      const double per = 1e3 / static_cast<double>(kPairPoints);  // ms per pair to us per conversion
      std::printf("%-60s %.2fx (goal <= %.2fx)  CPU %.2fx  %.2f us against %.2f us\n", p.what, get("ratio"), p.goal,
                  get("cpu_ratio"), get("ours_ms") * per, get("baseline_ms") * per);
    }
  }

 private:
  std::map<std::string, double> rates_, paired_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (FAILED(EnsureCoordinateState())) return 1;
  places();  // made before anything is timed
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
