#include "sim/setpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace regsim {
namespace {

constexpr auto kConstant = SetpointKind::Constant;
constexpr auto kSine = SetpointKind::Sine;
constexpr auto kSquare = SetpointKind::Square;

struct SetpointCase {
  SetpointKind kind;
  double base, amp, freq, tau;
  double expected;
};

void PrintTo(const SetpointCase& c, std::ostream* os) {
  *os << "kind " << static_cast<int>(c.kind) << " tau=" << c.tau;
}

class Setpoint : public ::testing::TestWithParam<SetpointCase> {};

TEST_P(Setpoint, Value) {
  const SetpointCase& c = GetParam();
  const SetpointValue v = setpoint_at(c.kind, c.base, c.amp, c.freq, c.tau);
  EXPECT_EQ(v.value, c.expected) << "tau " << c.tau;
  EXPECT_FALSE(v.whole_zero);
}

INSTANTIATE_TEST_SUITE_P(
    Waves, Setpoint,
    ::testing::Values(
        SetpointCase{kConstant, 0.0, 1.0, 0.1, 7.3, 0.0}, SetpointCase{kConstant, 2.5, 1.0, 0.1, -3.0, 2.5},
        SetpointCase{kSine, 0.0, 1.0, 0.1, 2.5, 1.0},
        SetpointCase{kSine, 1.0, 2.0, 0.1, 0.0, 1.0},
        // Square wave, freq 0.1: high for [0, 10), low for [10, 20), high from 20.
        SetpointCase{kSquare, 0.0, 1.0, 0.1, 0.0, 1.0}, SetpointCase{kSquare, 0.0, 1.0, 0.1, 9.99, 1.0},
        SetpointCase{kSquare, 0.0, 1.0, 0.1, 10.0, 0.0}, SetpointCase{kSquare, 0.0, 1.0, 0.1, 19.99, 0.0},
        SetpointCase{kSquare, 0.0, 1.0, 0.1, 20.0, 1.0},
        // Negative tau: period -1 is odd.
        SetpointCase{kSquare, 0.5, 1.0, 0.1, -0.5, 0.5}, SetpointCase{kSquare, 0.5, 1.0, 0.1, -10.5, 1.5},
        // freq at or below 1e-6 Hz: one period of a million seconds.
        SetpointCase{kSquare, 0.0, 1.0, 0.0, 999999.0, 1.0},
        SetpointCase{kSquare, 0.0, 1.0, -5.0, 500000.0, 1.0},
        SetpointCase{kSquare, 0.0, 1.0, 0.0, 1000000.0, 0.0},
        // Period 0.1: tau 1.0 / 0.1 rounds to 10 but only 9 periods are complete.
        SetpointCase{kSquare, 0.0, 1.0, 10.0, 1.0, 0.0}));

TEST(Setpoint, FloorDivisionCountsOnlyFinishedPeriods) {
  EXPECT_EQ(whole_periods(1.0, 0.1), 9.0);
  EXPECT_EQ(whole_periods(10.0, 10.0), 1.0);
  EXPECT_EQ(whole_periods(-0.5, 10.0), -1.0);
  EXPECT_EQ(whole_periods(0.0, 10.0), 0.0);
}

// The floor division as written: through the exact remainder.
double floor_division_by_remainder(double tau, double period) {
  const double mod = std::fmod(tau, period);
  double div = (tau - mod) / period;
  if (mod != 0 && ((period < 0) != (mod < 0))) div -= 1.0;
  if (div == 0) return std::copysign(0.0, tau / period);
  double floor_div = std::floor(div);
  if (div - floor_div > 0.5) floor_div += 1.0;
  return floor_div;
}

// The count must equal the remainder route bit for bit (sign of zero
// included), above all next to period boundaries, where a quotient rounded
// up to a whole number would count an unfinished period.
TEST(Setpoint, WholePeriodsEqualTheRemainderRouteEverywhere) {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  const double periods[] = {0.1, 10.0, 1.0 / 3.0, 1e6, 1e-6, 7.0, 0.3};
  for (const double period : periods) {
    for (int i = 0; i < 20000; ++i) {
      const double near = std::round(spread(random) / period) * period;
      const double taus[] = {spread(random) * 1e-3, near, std::nextafter(near, -1e300), std::nextafter(near, 1e300),
                             -near, 0.0, -0.0, static_cast<double>(i) * 0.05, 1e300, -1e17 * period};
      for (const double tau : taus) {
        const double expected = floor_division_by_remainder(tau, period);
        const double got = whole_periods(tau, period);
        ASSERT_EQ(std::signbit(got), std::signbit(expected)) << tau << " / " << period;
        ASSERT_EQ(got, expected) << std::hexfloat << tau << " / " << period;
      }
    }
  }
  // The running sums of dt a run feeds it, over many boundaries.
  double t = 0.0;
  for (int i = 0; i < 400000; ++i, t += 0.05) ASSERT_EQ(whole_periods(t, 10.0), floor_division_by_remainder(t, 10.0)) << t;
}

TEST(Setpoint, SquareWaveTimesNotFiniteGiveTheLowLevel) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const double tau : {inf, -inf, std::nan("")}) {
    EXPECT_EQ(setpoint_at(kSquare, 0.5, 1.0, 0.1, tau).value, 0.5) << tau;
  }
  // A frequency so high that the quotient overflows counts as odd, too.
  EXPECT_EQ(setpoint_at(kSquare, 0.5, 1.0, 1e308, 1e10).value, 0.5);
}

TEST(Setpoint, UnknownTypeIsWholeZero) {
  for (const double tau : {0.0, 1.0, -7.5}) {
    const SetpointValue v = setpoint_at(SetpointKind::Other, 3.0, 1.0, 0.1, tau);
    EXPECT_EQ(v.value, 0.0) << tau;
    EXPECT_TRUE(v.whole_zero) << tau;
  }
  EXPECT_FALSE(setpoint_at(kConstant, 0.0, 1.0, 0.1, 1.0).whole_zero);
}

}  // namespace
}  // namespace regsim
