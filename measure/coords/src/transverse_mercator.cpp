// Krüger's series (see transverse_mercator.h): the latitude goes to its
// conformal form, the complex series turns the Gauss-Schreiber coordinates
// into transverse Mercator ones, summed with Clenshaw's recurrence.
#include "transverse_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drav::measure {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Angles in degrees to radians with the reduction done in degrees, so that
// 90 and 180 stay exact.
double sin_deg(double d, double& c) {
  const double r = d * kDegree;
  c = std::cos(r);
  if (std::fabs(d) == 90) c = 0;
  return std::sin(r);
}

}  // namespace

TransverseMercator::TransverseMercator(const Spheroid& s, double k0) {
  const double f = s.f;
  e2_ = f * (2 - f);
  e_ = std::sqrt(e2_);
  const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
  scale_ = k0 * s.a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
  alpha_[1] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800;
  alpha_[2] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360;
  alpha_[3] = 61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440;
  alpha_[4] = 49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600;
  alpha_[5] = 34729 * n5 / 80640 - 3418889 * n6 / 1995840;
  alpha_[6] = 212378941 * n6 / 319334400;
  beta_[1] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
  beta_[2] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
  beta_[3] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
  beta_[4] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
  beta_[5] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
  beta_[6] = 20648693 * n6 / 638668800;
}

void TransverseMercator::Forward(double lat, double dlon, double& x, double& y) const {
  double cphi = 0, clam = 0;
  const double sphi = sin_deg(lat, cphi), slam = sin_deg(dlon, clam);
  // Conformal latitude as its tangent: tau' = tau sqrt(1 + sigma^2) - sigma sqrt(1 + tau^2).
  double xip = 0, etap = 0;
  if (cphi == 0) {
    xip = std::copysign(std::numbers::pi / 2, lat);
    etap = 0;
  } else {
    const double tau = sphi / cphi;
    const double sig = std::sinh(e_ * std::atanh(e_ * tau / std::hypot(1.0, tau)));
    const double taup = tau * std::hypot(1.0, sig) - sig * std::hypot(1.0, tau);
    xip = std::atan2(taup, clam);
    etap = std::asinh(slam / std::hypot(taup, clam));
  }
  // zeta = zeta' + sum alpha_j sin(2 j zeta').
  double xi = 0, eta = 0;
  add_series(alpha_, 1, xip, etap, xi, eta);
  x = scale_ * eta;
  y = scale_ * xi;
}

void TransverseMercator::Reverse(double x, double y, double& lat, double& dlon) const {
  // zeta' = zeta - sum beta_j sin(2 j zeta).
  double xip = 0, etap = 0;
  add_series(beta_, -1, y / scale_, x / scale_, xip, etap);
  const double sxip = std::sin(xip), cxip = std::cos(xip), shetap = std::sinh(etap);
  dlon = std::atan2(shetap, cxip) / kDegree;
  const double taup = sxip / std::hypot(shetap, cxip);
  // The latitude's tangent from the conformal one, by Newton's method.
  const double e2m = 1 - e2_;
  auto conformal = [&](double tau) {
    const double tau1 = std::hypot(1.0, tau);
    const double sig = std::sinh(e_ * std::atanh(e_ * tau / tau1));
    return std::hypot(1.0, sig) * tau - sig * tau1;
  };
  double tau = taup / e2m;
  const double tol = 1.5e-9 * std::max(1.0, std::fabs(taup));
  for (int i = 0; i < 6; ++i) {
    const double taupa = conformal(tau);
    const double dtau = (taup - taupa) * (1 + e2m * tau * tau) / (e2m * std::hypot(1.0, tau) * std::hypot(1.0, taupa));
    tau += dtau;
    if (!(std::fabs(dtau) >= tol)) break;
  }
  lat = std::atan(tau) / kDegree;
}

// (xi, eta) = (xi0, eta0) + sign * sum c_j sin(2 j (xi0 + i eta0)), summed
// by Clenshaw's recurrence on the complex angle.
void TransverseMercator::add_series(const double (&c)[7], double sign, double xi0, double eta0, double& xi,
                                    double& eta) {
  const double s2 = std::sin(2 * xi0), c2 = std::cos(2 * xi0);
  const double sh2 = std::sinh(2 * eta0), ch2 = std::cosh(2 * eta0);
  // 2 cos(2 zeta0) = ar + i ai
  const double ar = 2 * c2 * ch2, ai = -2 * s2 * sh2;
  double y0r = 0, y0i = 0, y1r = 0, y1i = 0;
  for (int j = 6; j >= 1; --j) {
    const double tr = ar * y0r - ai * y0i - y1r + c[j];
    const double ti = ar * y0i + ai * y0r - y1i;
    y1r = y0r, y1i = y0i;
    y0r = tr, y0i = ti;
  }
  // sin(2 zeta0) = s2 ch2 + i c2 sh2; the sum is sin(2 zeta0) times y0.
  const double sr = s2 * ch2, si = c2 * sh2;
  xi = xi0 + sign * (sr * y0r - si * y0i);
  eta = eta0 + sign * (sr * y0i + si * y0r);
}

void UtmForward(const Spheroid& s, int zone, double lat, double lon, double& easting, double& northing) {
  const TransverseMercator tm(s, 0.9996);
  double dlon = lon - (6.0 * zone - 183);
  if (dlon > 180) dlon -= 360;
  if (dlon < -180) dlon += 360;
  double x = 0, y = 0;
  tm.Forward(lat, dlon, x, y);
  easting = x + 500000;
  northing = y + (lat < 0 ? 10000000 : 0);
}

void UtmReverse(const Spheroid& s, int zone, bool north, double easting, double northing, double& lat,
                double& lon) {
  const TransverseMercator tm(s, 0.9996);
  double dlon = 0;
  tm.Reverse(easting - 500000, northing - (north ? 0 : 10000000), lat, dlon);
  lon = dlon + (6.0 * zone - 183);
  if (lon > 180) lon -= 360;
  if (lon < -180) lon += 360;
}

void GeocentricTranslate(const Spheroid& from, const Spheroid& to, double dx, double dy, double dz, double& lon,
                         double& lat) {
  // Geodetic to earth-centred on `from`.
  double cphi = 0, clam = 0;
  const double sphi = sin_deg(lat, cphi), slam = sin_deg(lon, clam);
  const double e2f = from.f * (2 - from.f);
  const double nu = from.a / std::sqrt(1 - e2f * sphi * sphi);
  const double X = nu * cphi * clam + dx, Y = nu * cphi * slam + dy, Z = nu * (1 - e2f) * sphi + dz;
  // Earth-centred to geodetic on `to`: Bowring's start, then Newton steps on
  // the latitude's tangent until it no longer moves.
  const double a = to.a, e2 = to.f * (2 - to.f), b = a * (1 - to.f), ep2 = e2 / (1 - e2);
  const double p = std::hypot(X, Y);
  lon = std::atan2(Y, X) / kDegree;
  if (p == 0) {
    lat = Z >= 0 ? 90 : -90;
    return;
  }
  const double th = std::atan2(Z * a, p * b);
  const double st = std::sin(th), ct = std::cos(th);
  double t = (Z + ep2 * b * st * st * st) / (p - e2 * a * ct * ct * ct);
  for (int i = 0; i < 4; ++i) {
    // f(t) = t - Z/p - e2 t a / (p sqrt(1 + (1 - e2) t^2))
    const double q = std::sqrt(1 + (1 - e2) * t * t);
    const double g = t - Z / p - e2 * a * t / (p * q);
    const double dg = 1 - e2 * a / (p * q * q * q);
    const double step = g / dg;
    t -= step;
    if (std::fabs(step) <= 1e-15 * (1 + std::fabs(t))) break;
  }
  lat = std::atan(t) / kDegree;
}

}  // namespace drav::measure
