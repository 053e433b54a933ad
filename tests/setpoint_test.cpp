#include "setpoint.h"

#include <gtest/gtest.h>

#include <cmath>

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
