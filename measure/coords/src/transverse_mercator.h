// Transverse Mercator on an ellipsoid by Krüger's series to sixth order in
// the third flattening (accurate to a few nanometres within the UTM zones),
// and the geocentric translation between two ellipsoids: the coordinate
// tool's conversions worked in place, so that a conversion costs no
// coordinate-system objects.
#pragma once

namespace drav::measure {

struct Spheroid {
  double a = 0;  // semi-major axis, metres
  double f = 0;  // flattening
};

inline constexpr Spheroid kWgs84Spheroid{6378137.0, 1 / 298.257223563};

class TransverseMercator {
 public:
  TransverseMercator(const Spheroid& s, double k0);
  // Easting and northing (metres, no false origin) of a latitude and a
  // longitude from the central meridian, in degrees.
  void Forward(double lat, double dlon, double& x, double& y) const;
  // The inverse: latitude and longitude from the central meridian.
  void Reverse(double x, double y, double& lat, double& dlon) const;

 private:
  double e_ = 0, e2_ = 0, scale_ = 0;  // eccentricity, its square, k0 times the rectifying radius
  double alpha_[7] = {};               // alpha_[1..6]
  double beta_[7] = {};                // beta_[1..6]

  static void add_series(const double (&c)[7], double sign, double xi0, double eta0, double& xi, double& eta);
};

// The UTM zone's easting and northing (false easting 500,000 m; false
// northing 10,000,000 m south of the equator) on the spheroid.
void UtmForward(const Spheroid& s, int zone, double lat, double lon, double& easting, double& northing);
// The inverse of UtmForward in the zone's northern or southern half.
void UtmReverse(const Spheroid& s, int zone, bool north, double easting, double northing, double& lat, double& lon);

// A geodetic position at height 0 on `from`, moved by (dx, dy, dz) metres in
// earth-centred coordinates, as longitude and latitude on `to` (degrees).
void GeocentricTranslate(const Spheroid& from, const Spheroid& to, double dx, double dy, double dz, double& lon,
                         double& lat);

}  // namespace drav::measure
