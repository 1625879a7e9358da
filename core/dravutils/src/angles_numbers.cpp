// Angles and numbers: the process's pseudo-random sequence, a tolerance
// test, degrees and radians, and angles reduced to one turn or turned
// between the geographic and the arithmetic sense.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using namespace drav::core::dravutils;

namespace {

constexpr std::u16string_view kNullDouble = u"Output double is NULL";
constexpr std::u16string_view kUnexpectedTypos =
    u"An unexptected error has occured. Please ensure that input paramteters have been initialized and are valid.";

// The process's one sequence: the classic linear congruential generator of
// the C library's rand(), whose draws lie in 0 to 32767, seeded once from
// the processor clock (or the reading a test sets) at the first call.
// Guarded: the facade may be called from any thread.
class RandomSequence {
 public:
  void seed_once() {
    std::lock_guard<std::mutex> g(lock_);
    seed_locked();
  }
  int draw() {
    std::lock_guard<std::mutex> g(lock_);
    seed_locked();
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
  }
  // The next call seeds again, from `reading` in place of the clock.
  void reseed_from(std::optional<std::uint32_t> reading) {
    std::lock_guard<std::mutex> g(lock_);
    clock_reading_ = reading;
    seeded_ = false;
  }

 private:
  void seed_locked() {
    if (seeded_) return;
    state_ = clock_reading_ ? *clock_reading_ : static_cast<std::uint32_t>(std::clock());
    seeded_ = true;
  }

  std::mutex lock_;
  bool seeded_ = false;
  std::uint32_t state_ = 1;
  std::optional<std::uint32_t> clock_reading_;
};

RandomSequence& sequence() {
  static RandomSequence s;
  return s;
}

std::int64_t random_integer(std::int64_t lo, std::int64_t hi) {
  if (lo == hi) return lo;
  if (lo < 0 && hi < 0) return -random_integer(-lo, -hi);
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return lo;
  const std::int64_t r = sequence().draw();
  // The remainder step keeps to [lo, hi - 1] while 2 lo <= hi and hi > 0
  // (the values lo to 2 lo - 1 come twice as often, as callers expect of
  // it); with lo negative and hi positive it gives [0, hi - 1]. For every
  // other range it would leave [lo, hi - 1] or divide by zero: there the
  // draw is spread over the range itself.
  if (hi > 0 && (lo < 0 || 2 * lo <= hi)) {
    std::int64_t v = r % hi;
    if (v < lo) v += lo;
    return v;
  }
  return lo + r % (hi - lo);
}

// What "while x > stop: x -= turn" ends with, without taking each step:
// while x stays in one binade [2^e, 2^(e+1)) on the grid of its unit u, one
// subtraction of `turn` rounds to the same multiple of u every time (after
// at most one step that settles a tie to even), so a run of steps is one
// exact multiplication. Only the steps that cross into the next binade are
// taken one by one. A turn too small to change x (the plain loop would
// never end) is left to a floating-point remainder.
double reduce_while_above(double x, double turn, double stop) {
  while (x > stop) {
    const double next = x - turn;
    if (next == x) {
      // Into (stop - turn, stop], where the loop's results lie.
      double r = std::fmod(x, turn);
      if (r > stop) r -= turn;
      if (r <= stop - turn) r += turn;
      return r;
    }
    int e = 0;
    std::frexp(x, &e);
    const double binade_low = std::ldexp(1.0, e - 1);
    const double step = x - next;  // this step's rounded size, a multiple of x's unit
    const double x2 = next - turn;
    // Settled when the next step has the same size and stays in the binade.
    if (next - x2 == step && x2 >= binade_low) {
      // Steps of `step` keep x on its grid while x - turn stays at or above
      // the binade's low end: count them, less one for safety.
      const double room = std::floor((next - binade_low - turn) / step) - 1;
      const double to_stop = std::ceil((next - stop) / step) - 1;
      const double n = std::min(room, to_stop);
      x = n > 0 ? next - n * step : next;
    } else {
      x = next;
    }
  }
  return x;
}

double fix_angle(double angle, double turn) {
  // While greater than a turn, subtract a turn; then while negative, add one.
  angle = reduce_while_above(angle, turn, turn);
  if (angle < 0) angle = -reduce_while_above(-angle, turn, 0.0);
  return angle;
}

HRESULT pi(double* out) {
  if (!out) return report(E_POINTER, kNullDouble);
  *out = 3.141592653589793;
  return S_OK;
}

// FixAngle's reduction with its unit flag; E_INVALIDARG for an infinity.
HRESULT fix(double angle, VARIANT_BOOL isDegrees, double& out) {
  if (std::isinf(angle)) return report(E_INVALIDARG, u"An infinite angle cannot be reduced to one turn");
  double turn = 360.0;
  if (isDegrees != VARIANT_TRUE) {
    double p = 0;
    HRESULT hr = pi(&p);
    if (FAILED(hr)) return hr;
    turn = 2 * p;
  }
  out = std::isnan(angle) ? angle : fix_angle(angle, turn);
  return S_OK;
}

HRESULT turn_sense(double angle, VARIANT_BOOL isDegrees, double* out) {
  double quarter = 90.0;
  if (isDegrees != VARIANT_TRUE) {
    double p = 0;
    HRESULT hr = pi(&p);
    if (FAILED(hr)) return hr;
    quarter = p * 0.5;
  }
  double inner = 0, result = 0;
  HRESULT hr = fix(angle, isDegrees, inner);
  if (SUCCEEDED(hr)) hr = fix(quarter - inner, isDegrees, result);
  if (FAILED(hr)) return hr;
  *out = result;
  return S_OK;
}

}  // namespace

void drav::core::dravutils::set_processor_clock_for_testing(std::optional<std::uint32_t> reading) {
  sequence().reseed_from(reading);
}

HRESULT CDRAVUtils::GetRandomInteger(LONG intMin, LONG intMax, LONG* pintRandomInteger) {
  if (!pintRandomInteger) return E_POINTER;
  *pintRandomInteger = static_cast<LONG>(random_integer(intMin, intMax));
  return S_OK;
}

HRESULT CDRAVUtils::GetRandomDouble(double dblMin, double dblMax, double* pdblRandomDouble) {
  if (!pdblRandomDouble) return E_POINTER;
  sequence().seed_once();
  if (dblMin == dblMax) {
    *pdblRandomDouble = dblMin;
    return S_OK;
  }
  const int r = sequence().draw();
  const double lo = std::min(dblMin, dblMax), hi = std::max(dblMin, dblMax);
  *pdblRandomDouble = lo + (r / 32767.0) * (hi - lo);
  return S_OK;
}

HRESULT CDRAVUtils::AreDoublesEqualWithinTolerance(double dbl0, double dbl1, double dblTolerance,
                                                   VARIANT_BOOL* vblnWithinTolerance) {
  if (!vblnWithinTolerance) return E_POINTER;
  *vblnWithinTolerance = std::fabs(dbl0 - dbl1) < dblTolerance ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDRAVUtils::DegreesToRadians(double dDegrees, double* dRadians) {
  if (!dRadians) return report(E_INVALIDARG, kUnexpectedError);
  *dRadians = ((4 * std::atan(1.0)) / 180) * dDegrees;
  return S_OK;
}

HRESULT CDRAVUtils::RadiansToDegrees(double dRadians, double* dDegrees) {
  if (!dDegrees) return report(E_INVALIDARG, kUnexpectedError);
  *dDegrees = (180 / (4 * std::atan(1.0))) * dRadians;
  return S_OK;
}

HRESULT CDRAVUtils::GetPI(double* dblPi) { return pi(dblPi); }

HRESULT CDRAVUtils::FixAngle(double dblAngle, VARIANT_BOOL isDegrees, double* dblFixedAngle) {
  if (!dblFixedAngle) return report(E_POINTER, kNullDouble);
  double out = 0;
  HRESULT hr = fix(dblAngle, isDegrees, out);
  if (FAILED(hr)) return hr;
  *dblFixedAngle = out;
  return S_OK;
}

HRESULT CDRAVUtils::GeographicToArithmetic(double dblGeographic, VARIANT_BOOL isDegrees, double* dblArithmetic) {
  if (!dblArithmetic) return report(E_INVALIDARG, u"Output double is NULL.");
  return turn_sense(dblGeographic, isDegrees, dblArithmetic);
}

HRESULT CDRAVUtils::ArithmeticToGeographic(double dblArithmetic, VARIANT_BOOL vblnIsDegrees, double* dblGeographic) {
  if (!dblGeographic) return report(E_POINTER, kNullDouble);
  return turn_sense(dblArithmetic, vblnIsDegrees, dblGeographic);
}
