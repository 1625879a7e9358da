// The published model in the format of GeographicLib's MagneticField, the
// independent implementation the field is checked and measured against.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace drav::measure::testing {

// Writes the published coefficients in the model format of GeographicLib's
// MagneticField (a metadata file and a little-endian coefficient file: the
// main field, then its rate, each as degree, order, then the cosine and sine
// terms column by column).
inline std::string write_reference_model(const std::string& cof_path, const std::string& dir) {
  std::ifstream cof(cof_path);
  std::string line;
  std::getline(cof, line);
  std::map<std::pair<int, int>, std::array<double, 4>> terms;
  while (std::getline(cof, line)) {
    if (line.rfind("9999", 0) == 0) break;
    std::istringstream s(line);
    int n, m;
    std::array<double, 4> v;
    s >> n >> m >> v[0] >> v[1] >> v[2] >> v[3];
    terms[{n, m}] = v;
  }
  std::ofstream meta(dir + "/wmm2005.wmm");
  meta << "WMMF-1\nName wmm2005\nDescription test copy\nDataVersion 1\nRadius 6371200\nNumModels 1\n"
          "Epoch 2005\nDeltaEpoch 5\nMinTime 2005\nMaxTime 2010\nMinHeight -10e3\nMaxHeight 1001e3\nID WMM2005A\n";
  std::ofstream bin(dir + "/wmm2005.wmm.cof", std::ios::binary);
  bin.write("WMM2005A", 8);
  for (int set = 0; set < 2; ++set) {
    const int32_t nm[2] = {12, 12};
    bin.write(reinterpret_cast<const char*>(nm), sizeof nm);
    for (int part = 0; part < 2; ++part)
      for (int m = part; m <= 12; ++m)
        for (int n = m; n <= 12; ++n) {
          const auto it = terms.find({n, m});
          const double v = it == terms.end() ? 0.0 : it->second[set * 2 + part];
          bin.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
  }
  return dir;
}

}  // namespace drav::measure::testing
