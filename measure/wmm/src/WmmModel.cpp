// Preparation and synthesis of the World Magnetic Model (see WmmModel.h).
#include "drav/measure/WmmModel.h"

#include <cmath>

namespace drav::measure {
namespace {
constexpr int kSize = kWmmMaxDegree + 1;
// The flat tables hold order m in runs of 13 entries, so degree 3, order 2 lies at 3 + 13 * 2 =
// 29. The two-dimensional tables are indexed [m][n] instead.
constexpr int idx(int n, int m) { return n + kSize * m; }
}  // namespace

void WmmModel::reset() {
  a2_ = a_ * a_;
  b2_ = b_ * b_;
  c2_ = a2_ - b2_;
  a4_ = a2_ * a2_;
  b4_ = b2_ * b2_;
  c4_ = a4_ - b4_;
  // The range starts inverted, so the first widen_range sets both ends and until then no year lies
  // inside it.
  first_year_ = 9999.0;
  last_year_ = 0.0;
  c_ = {};
  cd_ = {};
  snorm_ = {};
  snorm_[0] = 1.0;
  p_ = snorm_;
  k_ = {};
  fn_ = {};
  fm_ = {};
  sp_ = {};
  cp_ = {};
  cp_[0] = 1.0;
  dp_ = {};
  tc_ = {};
  pp_ = {};
  pp_[0] = 1.0;
  x_ = y_ = z_ = d_ = i_ = 0.0;
}

void WmmModel::widen_range(double min_year, double max_year) {
  if (min_year < first_year_) first_year_ = min_year;
  if (max_year > last_year_) last_year_ = max_year;
}

// G and H share one square table. H moves one column left to stay clear of the diagonal: for n =
// 3, m = 2, G goes to [2][3] and H to [3][1]. Order 0 has no H slot, as its column would be -1.
void WmmModel::store(const WmmTerm& t) {
  c_[t.m][t.n] = t.g;
  cd_[t.m][t.n] = t.gt;
  if (t.m > 0) {
    c_[t.n][t.m - 1] = t.h;
    cd_[t.n][t.m - 1] = t.ht;
  }
}

// Scales the stored coefficients in place from Schmidt to Gauss normalization, so it must run
// once, after the last store; a second run would scale them again.
void WmmModel::prepare() {
  for (int n = 1; n < kSize; ++n) {
    snorm_[idx(n, 0)] = snorm_[idx(n - 1, 0)] * (2.0 * n - 1) / n;
    double j = 2.0;
    for (int m = 0; m <= n; ++m) {
      k_[m][n] = (double((n - 1) * (n - 1)) - m * m) / ((2.0 * n - 1) * (2.0 * n - 3));
      if (m > 0) {
        // The factor j is 2 only for the step from order 0 to 1. For n = 2 the factors run 1.5,
        // 1.5 * sqrt(4/3) = 1.732, then 1.732 * sqrt(1/4) = 0.866.
        const double flnmj = ((n - m + 1) * j) / (n + m);
        snorm_[idx(n, m)] = snorm_[idx(n, m - 1)] * std::sqrt(flnmj);
        j = 1.0;
        c_[n][m - 1] *= snorm_[idx(n, m)];
        cd_[n][m - 1] *= snorm_[idx(n, m)];
      }
      c_[m][n] *= snorm_[idx(n, m)];
      cd_[m][n] *= snorm_[idx(n, m)];
    }
    fn_[n] = n + 1;
    fm_[n] = n;
  }
  k_[1][1] = 0.0;
}

// Overwrites the work tables and the five results but leaves the coefficients alone, so one
// prepared model serves any sequence of places and years.
void WmmModel::synthesize(double latitude, double longitude, double altitude_m, double year) {
  const double dt = year - kWmmEpoch;
  const double rlat = latitude * kDegToRad, rlon = longitude * kDegToRad;
  const double srlat = std::sin(rlat), crlat = std::cos(rlat);
  const double srlon = std::sin(rlon), crlon = std::cos(rlon);
  const double srlat2 = srlat * srlat, crlat2 = crlat * crlat;
  sp_[1] = srlon;
  cp_[1] = crlon;
  const double alt = altitude_m / 1000.0;

  // Geodetic to geocentric.
  const double q = std::sqrt(a2_ - c2_ * srlat2);
  const double q1 = alt * q;
  const double q2 = ((q1 + a2_) / (q1 + b2_)) * ((q1 + a2_) / (q1 + b2_));
  const double ct = srlat / std::sqrt(q2 * crlat2 + srlat2);
  const double st = std::sqrt(1.0 - ct * ct);
  const double r = std::sqrt(alt * alt + 2.0 * q1 + (a4_ - c4_ * srlat2) / (q * q));
  const double d = std::sqrt(a2_ * crlat2 + b2_ * srlat2);
  // Cosine and sine of the angle between the geodetic and geocentric verticals; on the equator at
  // altitude 0 they are 1 and 0.
  const double ca = (alt + d) / r;
  const double sa = c2_ * crlat * srlat / (r * d);

  // Builds the sine and cosine of m times the longitude by angle addition, relying on entry 0
  // holding 0 and 1.
  for (int m = 2; m < kSize; ++m) {
    sp_[m] = sp_[m - 1] * crlon + cp_[m - 1] * srlon;
    cp_[m] = cp_[m - 1] * crlon - sp_[m - 1] * srlon;
  }

  const double aor = re_ / r;
  double ar = aor * aor;
  double br = 0, bt = 0, bp = 0, bpp = 0;
  for (int n = 1; n < kSize; ++n) {
    // Degree n carries (re_ / r) to the power n + 2, hence the cube at n = 1.
    ar *= aor;
    for (int m = 0; m <= n; ++m) {
      if (n == m) {
        p_[idx(n, m)] = st * p_[idx(n - 1, m - 1)];
        dp_[m][n] = st * dp_[m - 1][n - 1] + ct * p_[idx(n - 1, m - 1)];
      } else if (n == 1 && m == 0) {
        p_[idx(n, m)] = ct * p_[idx(n - 1, m)];
        dp_[m][n] = ct * dp_[m][n - 1] - st * p_[idx(n - 1, m)];
      } else {
        // For m = n - 1 the recursion reaches back to a degree below its order, where the function
        // is zero.
        if (m > n - 2) {
          p_[idx(n - 2, m)] = 0.0;
          dp_[m][n - 2] = 0.0;
        }
        p_[idx(n, m)] = ct * p_[idx(n - 1, m)] - k_[m][n] * p_[idx(n - 2, m)];
        dp_[m][n] = ct * dp_[m][n - 1] - st * p_[idx(n - 1, m)] - k_[m][n] * dp_[m][n - 2];
      }

      // The yearly change is applied to a copy, since c_ must keep its epoch values for the next
      // call.
      tc_[m][n] = c_[m][n] + dt * cd_[m][n];
      if (m != 0) tc_[n][m - 1] = c_[n][m - 1] + dt * cd_[n][m - 1];

      const double par = ar * p_[idx(n, m)];
      double temp1, temp2;
      if (m == 0) {
        temp1 = tc_[m][n] * cp_[m];
        temp2 = tc_[m][n] * sp_[m];
      } else {
        temp1 = tc_[m][n] * cp_[m] + tc_[n][m - 1] * sp_[m];
        temp2 = tc_[m][n] * sp_[m] - tc_[n][m - 1] * cp_[m];
      }
      bt -= ar * temp1 * dp_[m][n];
      bp += fm_[m] * temp2 * par;
      br += fn_[n] * temp1 * par;

      // At a geographic pole the east component comes from the pole series,
      // since the division by st below is undefined there.
      if (st == 0.0 && m == 1) {
        pp_[n] = n == 1 ? pp_[n - 1] : ct * pp_[n - 1] - k_[m][n] * pp_[n - 2];
        bpp += fm_[m] * temp2 * ar * pp_[n];
      }
    }
  }
  bp = st == 0.0 ? bpp : bp / st;

  // Turns the geocentric sums back into the geodetic frame: north, east and down.
  x_ = -bt * ca - br * sa;
  y_ = bp;
  z_ = bt * sa - br * ca;
  d_ = std::atan2(y_, x_) * kRadToDeg;
  i_ = std::atan2(z_, std::sqrt(x_ * x_ + y_ * y_)) * kRadToDeg;
}

// Subtracts the convergence of a Lambert conformal conic grid whose central meridian is 0. With a
// cone constant of 0.5, declination 10 at longitude -100 gives 10 + 50 = 60. Only the ratio of b
// to a counts, so their unit is free.
double wmm_grid_variation(double declination, double longitude, double phi1, double phi2, double a, double b) {
  const double e = std::sqrt(1.0 - (b * b) / (a * a));
  auto m_of = [e](double phi) {
    const double s = std::sin(phi * kDegToRad);
    return std::cos(phi * kDegToRad) / std::sqrt(1.0 - e * e * s * s);
  };
  auto t_of = [e](double phi) {
    const double s = std::sin(phi * kDegToRad);
    return std::sqrt(((1.0 - s) / (1.0 + s)) * std::pow((1.0 + e * s) / (1.0 - e * s), e));
  };
  const double cone = (std::log(m_of(phi1)) - std::log(m_of(phi2))) / (std::log(t_of(phi1)) - std::log(t_of(phi2)));
  return declination - cone * longitude;
}

}  // namespace drav::measure
