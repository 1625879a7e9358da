// Coordinate tool benchmark: 1,000,000 geographic points on WGS 1984
// written as MGRS references and read back, against GeoConvert doing the
// same conversions on the same points in the same run (one process each
// way, its text input and output included, as a user of the tool runs it).
// Ours: FormatMgrsText and ParseMgrsText, and the whole ConvertLocation of
// the COM class (point in, all texts out; MGRS in) on a sample. Prints the
// conversion rates and their ratios.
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

#include "drav/measure/CoordinateTool.h"
#include "drav/measure/Coordinates.h"

namespace {

using namespace drav::measure;
using orvane::com::ComPtr;

constexpr int kPoints = 1000000;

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
  const std::string forward = "GeoConvert -m < '" + (dir / "geo.txt").string() + "' > '" + (dir / "mgrs.txt").string() + "'";
  const std::string back = "GeoConvert -g < '" + (dir / "mgrs.txt").string() + "' > '" + (dir / "back.txt").string() + "'";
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

BENCHMARK(BM_MgrsRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ConvertLocationRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GeoConvertRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Prints the usual table, then the rates and ratios against GeoConvert.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) rates_[r.run_name.function_name] = r.counters.count("items_per_second") ? r.counters.at("items_per_second").value : 0;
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
  }

 private:
  std::map<std::string, double> rates_;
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
