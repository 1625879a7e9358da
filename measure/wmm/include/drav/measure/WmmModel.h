// The World Magnetic Model as one utility object holds it: the coefficient
// tables read from the model file, their preparation, and the
// spherical-harmonic synthesis of the field at a point and time.
//
// The method is the one of the model's technical report: geodetic to
// geocentric on the WGS 84 ellipsoid, Schmidt semi-normalised associated
// Legendre functions by recursion, Gauss coefficients moved linearly in time
// by their secular variation, the field rotated back to the geodetic frame.
// Every quantity is a double; the epoch is fixed at 2005.0.
//
// Tables are 13 x 13 (degrees and orders 0 to 12) in the layout of the
// model's reference software: g(n, m) at [m][n], h(n, m) at [n][m - 1].
#pragma once

#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace drav::measure {

inline constexpr int kWmmMaxDegree = 12;
inline constexpr double kWmmEpoch = 2005.0;
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// An output slot that holds exactly this value (the smallest positive
// subnormal double) is neither computed nor written.
inline constexpr double kMagneticSkipValue = std::numeric_limits<double>::denorm_min();
inline bool is_skip_value(double v) {
  const double skip = kMagneticSkipValue;
  return std::memcmp(&v, &skip, sizeof v) == 0;
}

// One spherical-harmonic term as the model file gives it.
struct WmmTerm {
  int n = 0, m = 0;
  double g = 0, h = 0, gt = 0, ht = 0;
};

class WmmModel {
 public:
  using Table = std::array<std::array<double, kWmmMaxDegree + 1>, kWmmMaxDegree + 1>;
  using Series = std::array<double, (kWmmMaxDegree + 1) * (kWmmMaxDegree + 1)>;

  // The unloaded state: range 9999 to 0, every coefficient 0.
  WmmModel() { reset(); }
  void reset();

  // True once a load kept a range; a model is unloaded while its range is
  // exactly 9999 to 0.
  bool loaded() const { return !(first_year_ == 9999.0 && last_year_ == 0.0); }
  double first_year() const { return first_year_; }
  double last_year() const { return last_year_; }

  // Widens the accepted range to cover one coefficient block.
  void widen_range(double min_year, double max_year);
  // Stores a term of the 2005-2010 block (callers drop other blocks and
  // terms whose order exceeds their degree; degree and order must lie in
  // 0 to 12).
  void store(const WmmTerm& t);
  // Unnormalises the stored coefficients and builds the recursion factors;
  // once, after the last term is stored.
  void prepare();

  // The field at a geodetic latitude and longitude (degrees), an altitude
  // in metres above the ellipsoid and a decimal year. Sets x, y, z (north,
  // east, down; nanotesla), declination and inclination (degrees).
  void synthesize(double latitude, double longitude, double altitude_m, double year);

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  double declination() const { return d_; }
  double inclination() const { return i_; }

 private:
  // Ellipsoid and reference sphere, kilometres.
  double a_ = 6378.137, b_ = 6356.7523142, re_ = 6371.2;
  double a2_ = 0, b2_ = 0, c2_ = 0, a4_ = 0, b4_ = 0, c4_ = 0;
  double first_year_ = 9999.0, last_year_ = 0.0;
  Table c_{}, cd_{};          // main field and secular variation
  Series snorm_{}, p_{};      // Schmidt factors, Legendre values (index n + 13 m)
  Table k_{};                 // recursion factors
  std::array<double, kWmmMaxDegree + 1> fn_{}, fm_{};
  std::array<double, kWmmMaxDegree + 1> sp_{}, cp_{};
  Table dp_{}, tc_{};         // Legendre derivatives, time-adjusted coefficients
  std::array<double, kWmmMaxDegree + 1> pp_{};
  double x_ = 0, y_ = 0, z_ = 0, d_ = 0, i_ = 0;
};

// The grid variation: the declination less the convergence of a Lambert
// conformal conic projection with standard parallels phi1, phi2 (degrees) on
// an ellipsoid of semi-axes a, b (any one unit), at longitude lambda
// (degrees, no central meridian subtracted).
double wmm_grid_variation(double declination, double longitude, double phi1, double phi2, double a, double b);

}  // namespace drav::measure
