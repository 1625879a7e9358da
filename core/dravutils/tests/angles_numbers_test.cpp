// Angles and numbers: random draws within their ranges, the tolerance
// test, degrees and radians, and angles reduced to one turn (also where
// subtracting a turn one at a time would never end) or turned between the
// geographic and the arithmetic sense.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

#include "../src/utility_support.h"
#include "test_env.h"

namespace h13test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The reduction as written: a turn at a time.
double loop_fix(double a, double turn) {
  while (a > turn) a -= turn;
  while (a < 0) a += turn;
  return a;
}

double fix(double angle, VARIANT_BOOL degrees) {
  double out = -1;
  EXPECT_HR(S_OK, CDRAVUtils::FixAngle(angle, degrees, &out));
  return out;
}

TEST(FixAngle, ReducesByWholeTurnsIntoOneTurnBothEndsIncluded) {
  const struct {
    double angle;
    VARIANT_BOOL degrees;
    double expected;
  } cases[] = {
      {360, VARIANT_TRUE, 360}, {720, VARIANT_TRUE, 360}, {-30, VARIANT_TRUE, 330},     {-360, VARIANT_TRUE, 0},
      {0, VARIANT_TRUE, 0},     {45, VARIANT_TRUE, 45},   {7.0, VARIANT_FALSE, 7.0 - 2 * kPi},
      // Only VARIANT_TRUE means degrees: 1 reads 90 as radians, 14 turns.
      {90, 1, loop_fix(90, 2 * kPi)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_DOUBLE_EQ(c.expected, fix(c.angle, c.degrees));
  }
  EXPECT_NEAR(2.035, fix(90, 1), 1e-3);
  EXPECT_TRUE(std::isnan(fix(std::nan(""), VARIANT_TRUE)));
}

TEST(FixAngle, GivesWhatTheTurnByTurnLoopGivesWithoutTakingEveryStep) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> turns(-20000, 20000);
  for (VARIANT_BOOL degrees : {VARIANT_TRUE, VARIANT_FALSE}) {
    const double turn = degrees == VARIANT_TRUE ? 360.0 : 2 * kPi;
    for (int i = 0; i < 2000; ++i) {
      double a = turns(rng) * turn;
      if (i % 3 == 0) a = std::round(a);  // whole degrees, and exact multiples of a turn
      if (i % 7 == 0) a = std::round(a / turn) * turn;
      ASSERT_EQ(loop_fix(a, turn), fix(a, degrees)) << a;
    }
  }
  // Angles so large that a turn no longer changes them end too, in the turn.
  for (double a : {1e300, -1e300, 1e17, -std::numeric_limits<double>::max()}) {
    const double r = fix(a, VARIANT_TRUE);
    EXPECT_GE(r, 0) << a;
    EXPECT_LE(r, 360) << a;
  }
}

TEST(FixAngle, RefusesInfinitiesAndNullOutputs) {
  double out = 5;
  for (double inf : {kInf, -kInf}) {
    EXPECT_UTILS_FAILURE(E_INVALIDARG, u"An infinite angle cannot be reduced to one turn",
                         CDRAVUtils::FixAngle(inf, VARIANT_TRUE, &out));
    EXPECT_EQ(5, out);
  }
  EXPECT_UTILS_FAILURE(E_POINTER, u"Output double is NULL", CDRAVUtils::FixAngle(1, VARIANT_TRUE, nullptr));
  EXPECT_UTILS_FAILURE(E_POINTER, u"Output double is NULL", CDRAVUtils::GetPI(nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Output double is NULL.",
                       CDRAVUtils::GeographicToArithmetic(1, VARIANT_TRUE, nullptr));
  EXPECT_UTILS_FAILURE(E_POINTER, u"Output double is NULL",
                       CDRAVUtils::ArithmeticToGeographic(1, VARIANT_TRUE, nullptr));
  EXPECT_UTILS_FAILURE(
      E_INVALIDARG,
      u"An unexpected error has occurred. Ensure that input parameters have been initialized and are valid.",
      CDRAVUtils::DegreesToRadians(1, nullptr));
}

TEST(TurnSense, GeographicAndArithmeticAnglesTurnIntoEachOther) {
  const struct {
    bool to_arithmetic;
    double angle;
    VARIANT_BOOL degrees;
    double expected;
  } cases[] = {
      {true, 0, VARIANT_TRUE, 90},   {true, 90, VARIANT_TRUE, 0},     {true, 180, VARIANT_TRUE, 270},
      {true, kPi, VARIANT_FALSE, 3 * kPi / 2}, {false, 180, VARIANT_TRUE, 270}, {false, 0, VARIANT_TRUE, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    double out = 0;
    ASSERT_HR(S_OK, c.to_arithmetic ? CDRAVUtils::GeographicToArithmetic(c.angle, c.degrees, &out)
                                    : CDRAVUtils::ArithmeticToGeographic(c.angle, c.degrees, &out));
    EXPECT_DOUBLE_EQ(c.expected, out);
  }
  double pi = 0, r = 0, d = 0;
  ASSERT_HR(S_OK, CDRAVUtils::GetPI(&pi));
  EXPECT_EQ(3.141592653589793, pi);
  ASSERT_HR(S_OK, CDRAVUtils::DegreesToRadians(180, &r));
  EXPECT_EQ(pi, r);
  ASSERT_HR(S_OK, CDRAVUtils::RadiansToDegrees(pi, &d));
  EXPECT_EQ(180, d);
}

// The sequence seeded through its own seeding, from chosen clock readings:
// among them those (24 and 165) for which 200000 draws of a double never
// came to the range's upper end, so that a check of "both ends seen" failed
// whatever the generator did. Which readings start at either end is known,
// so both ends are checked on those.
class RandomNumbers : public ::testing::Test {
 protected:
  void TearDown() override { drav::core::dravutils::set_processor_clock_for_testing(std::nullopt); }
  static void seed(std::uint32_t reading) { drav::core::dravutils::set_processor_clock_for_testing(reading); }
};

TEST_F(RandomNumbers, EveryDrawLiesInTheRangeAsked) {
  const struct {
    LONG lo, hi, min, max;
  } cases[] = {
      {5, 5, 5, 5},       {10, 0, 0, 9},     {0, 10, 0, 9},   {-10, -2, -9, -2}, {0, 255, 0, 254},
      {3, 12, 3, 11},     {10, 12, 10, 11},  {-5, 0, -5, -1}, {-4, 6, 0, 5},
      {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min(),
       std::numeric_limits<LONG>::max() - 1},
  };
  for (std::uint32_t reading : {0u, 1u, 24u, 165u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "seeded from " << reading);
    seed(reading);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
      LONG seen_min = std::numeric_limits<LONG>::max(), seen_max = std::numeric_limits<LONG>::min();
      for (int i = 0; i < 3000; ++i) {
        LONG v = 0;
        ASSERT_HR(S_OK, CDRAVUtils::GetRandomInteger(c.lo, c.hi, &v));
        ASSERT_GE(v, c.min);
        ASSERT_LE(v, c.max);
        seen_min = std::min(seen_min, v), seen_max = std::max(seen_max, v);
      }
      if (std::int64_t{c.max} - c.min < 300) {  // small ranges are covered end to end
        EXPECT_EQ(c.min, seen_min);
        EXPECT_EQ(c.max, seen_max);
      }
    }
    for (int i = 0; i < 200000; ++i) {
      double d = 0;
      ASSERT_HR(S_OK, CDRAVUtils::GetRandomDouble(2.0, 1.0, &d));
      ASSERT_GE(d, 1.0);
      ASSERT_LE(d, 2.0);
    }
  }
  // The readings whose first draw is 0 and 32767: both ends can be drawn.
  const std::pair<std::uint32_t, double> ends[] = {{4235699843u, 1.0}, {2433918595u, 2.0}};
  for (auto [reading, expected] : ends) {
    seed(reading);
    double d = 0;
    ASSERT_HR(S_OK, CDRAVUtils::GetRandomDouble(2.0, 1.0, &d));
    EXPECT_EQ(expected, d) << "seeded from " << reading;
    // Equal bounds give the bound without drawing: the sequence goes on
    // where it was.
    seed(reading);
    ASSERT_HR(S_OK, CDRAVUtils::GetRandomDouble(7.5, 7.5, &d));
    EXPECT_EQ(7.5, d);
    ASSERT_HR(S_OK, CDRAVUtils::GetRandomDouble(1.0, 2.0, &d));
    EXPECT_EQ(expected, d) << "seeded from " << reading << ", after equal bounds";
  }
  EXPECT_HR(E_POINTER, CDRAVUtils::GetRandomInteger(0, 1, nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::GetRandomDouble(0, 1, nullptr));
}

TEST(Tolerance, DifferencesStrictlyBelowThePositiveTolerance) {
  const struct {
    double a, b, tolerance;
    VARIANT_BOOL expected;
  } cases[] = {{1.0, 1.5, 0.5, VARIANT_FALSE}, {1.0, 1.4, 0.5, VARIANT_TRUE}, {1, 1, 0, VARIANT_FALSE},
               {1, 1, -1, VARIANT_FALSE},      {std::nan(""), 1, 5, VARIANT_FALSE}};
  for (const auto& c : cases) {
    VARIANT_BOOL within = 7;
    ASSERT_HR(S_OK, CDRAVUtils::AreDoublesEqualWithinTolerance(c.a, c.b, c.tolerance, &within));
    EXPECT_EQ(c.expected, within) << c.a << " " << c.b << " " << c.tolerance;
  }
}

}  // namespace
}  // namespace h13test
