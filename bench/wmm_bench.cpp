// The magnetic field at 1,000,000 points (random dates, places and
// altitudes): the magnetic utility against GeographicLib's MagneticField
// given the same coefficients, on the same points, in the same run. The
// program's time includes reading and writing the points as text, which is
// how that program is used (most of its time). So the utility is also timed
// in pairs in this process (paired.h) against GeographicLib's library
// (MagneticModel, then the field's components), without any text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <drav/testing/private_folder.h>
#include <orvane/com/ptr.h>
#include <orvane/os/registry.h>

#include <Ondrel/measure.h>
#include <GeographicLib/MagneticModel.hpp>

#include "brief.h"
#include "drav/measure/MagneticClasses.h"
#include "paired.h"
#include "ratio_reporter.h"
#include "reference_model.h"

namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// 1,000,000; fewer in a brief run (brief.h).
const int kPoints = drav::bench::sized(1000000, 10000);

// One sample of the field: the date as a decimal year, latitude and longitude in degrees, height
// in metres. The field order is also the column order of the points file and the argument order of
// GeographicLib's model, whereas the utility takes the date third.
struct Point {
  double t, lat, lon, h;
};

// The input all three benchmarks share, in memory and as a text file. The folder comes first among
// the members because the constructor writes into it and members are built in declaration order.
struct Setup {
  drav::testing::PrivateFolder folder{"wmm-bench"};
  std::vector<Point> points;
  std::string points_file, model_dir;
  Setup() {
    const std::string install = folder.dir() + "/install/";
    std::filesystem::create_directories(install + "bin");
    std::filesystem::copy_file(WMM_XML_PATH, install + "bin/WMM.xml");
    orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAV", "InstallDir", install);
    model_dir = drav::measure::testing::write_reference_model(WMM_COF_PATH, folder.dir());
    // A fixed seed, so that one run after another times the same points.
    std::mt19937 random(2005);
    // The latitudes stop short of the poles, where declination has no definite value.
    std::uniform_real_distribution<double> t(2005, 2010), lat(-89.9, 89.9), lon(-180, 180), h(0, 1000000);
    points_file = folder.dir() + "/points.txt";
    std::ofstream out(points_file);
    // Seventeen significant digits carry a double through text unchanged, so the program reading
    // the file gets the very points held in memory.
    out.precision(17);
    for (int i = 0; i < kPoints; ++i) {
      points.push_back({t(random), lat(random), lon(random), h(random)});
      const Point& p = points.back();
      out << p.t << ' ' << p.lat << ' ' << p.lon << ' ' << p.h << '\n';
    }
  }
};
// Built by whichever benchmark asks first, before its timing loop starts, and then kept for the
// others.
Setup& setup() {
  static Setup s;
  return s;
}

void BM_MagneticUtility(benchmark::State& state) {
  Setup& s = setup();
  ComPtr<IWMMUtility> u;
  drav::measure::CreateWMMUtility(nullptr, IWMMUtility::iid, u.put_void());
  for (auto _ : state) {
    double sum = 0;
    Bstr message;
    for (const Point& p : s.points) {
      double x = 0, y = 0, z = 0, inc = 0, dec = 0;
      VARIANT_BOOL refused = VARIANT_FALSE;
      u->ProcessMagneticElements(p.lat, p.lon, p.t, p.h, nullptr, nullptr, nullptr, nullptr, &x, &y, &z, nullptr,
                                 nullptr, &inc, &dec, nullptr, nullptr, message.put(), &refused);
      sum += x + y + z + inc + dec;
    }
    benchmark::DoNotOptimize(sum);
  }
  // A rate counter is divided by the elapsed time: two iterations over 1,000,000 points in 4
  // seconds would show 500,000 points/s.
  state.counters["points/s"] = benchmark::Counter(double(kPoints) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MagneticField(benchmark::State& state) {
  Setup& s = setup();
  // Without the program this benchmark ends in an error; the reporter then has no baseline time,
  // leaves that ratio line out and makes the exit status 1.
  if (std::system("command -v MagneticField >/dev/null 2>&1") != 0) {
    state.SkipWithError("GeographicLib's MagneticField is not installed");
    return;
  }
  const std::string command = "MagneticField -d " + s.model_dir + " -n wmm2005 -p 8 < " + s.points_file + " > " +
                              s.folder.dir() + "/field.txt";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("MagneticField failed");
  state.counters["points/s"] = benchmark::Counter(double(kPoints) * state.iterations(), benchmark::Counter::kIsRate);
}

// 500 points a side in each pair; the field's three components and the
// inclination and declination on both sides.
void BM_MagneticPairedWithGeographicLib(benchmark::State& state) {
  Setup& s = setup();
  ComPtr<IWMMUtility> u;
  drav::measure::CreateWMMUtility(nullptr, IWMMUtility::iid, u.put_void());
  // Loaded before the loop, so reading the coefficients falls into neither side's time.
  const GeographicLib::MagneticModel model("wmm2005", s.model_dir);
  constexpr std::size_t kBatch = 500;
  drav::bench::PairedTimer timer;
  std::size_t at = 0;
  double ours = 0, theirs = 0;
  Bstr message;
  for (auto _ : state) {
    const std::size_t from = at;
    // Wraps to the start after the last batch: with 10,000 points the batch from 9,500 is followed
    // by the one from 0. The point count must stay a multiple of kBatch, or the last batch would
    // index past the end.
    at = (at + kBatch) % s.points.size();
    timer.run(
        [&] {
          for (std::size_t i = from; i < from + kBatch; ++i) {
            const Point& p = s.points[i];
            double x = 0, y = 0, z = 0, inc = 0, dec = 0;
            VARIANT_BOOL refused = VARIANT_FALSE;
            u->ProcessMagneticElements(p.lat, p.lon, p.t, p.h, nullptr, nullptr, nullptr, nullptr, &x, &y, &z, nullptr,
                                       nullptr, &inc, &dec, nullptr, nullptr, message.put(), &refused);
            ours += x + y + z + inc + dec;
          }
        },
        [&] {
          for (std::size_t i = from; i < from + kBatch; ++i) {
            const Point& p = s.points[i];
            double bx = 0, by = 0, bz = 0, h = 0, f = 0, d = 0, inc = 0;
            model(p.t, p.lat, p.lon, p.h, bx, by, bz);
            GeographicLib::MagneticModel::FieldComponents(bx, by, bz, h, f, d, inc);
            // GeographicLib gives east, north and up; north, east and down are summed here to
            // match the utility's x, y and z.
            theirs += by + bx - bz + inc + d;
          }
        });
  }
  benchmark::DoNotOptimize(ours);
  benchmark::DoNotOptimize(theirs);
  timer.report(state);
}

// An even count lets each side go first equally often. The registration and the name looked up in
// main both use it.
const int kPairs = drav::bench::pairs(1000);
BENCHMARK(BM_MagneticPairedWithGeographicLib)->Iterations(kPairs)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MagneticUtility)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Real time, since the work runs in a child process that this process's own processor time does
// not cover.
BENCHMARK(BM_MagneticField)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must outlive the reporter, which keeps only the pointer and reads it after the last run.
  const std::string paired = drav::bench::median_name("BM_MagneticPairedWithGeographicLib", kPairs, 5, "");
  drav::bench::RatioReporter reporter(
      {{"BM_MagneticUtility/iterations:2/real_time", "BM_MagneticField/iterations:2/real_time",
        "field at 1,000,000 points / MagneticField", 1.0},
       {paired.c_str(), nullptr, "field in pairs / GeographicLib's MagneticModel", 1.0}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.status();
}
