#include "setpoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace regsim {
namespace {

struct SetpointCase {
  const char* type;
  double base, amp, freq, tau;
  double expected;
};

void PrintTo(const SetpointCase& c, std::ostream* os) { *os << c.type << " tau=" << c.tau; }

class Setpoint : public ::testing::TestWithParam<SetpointCase> {};

TEST_P(Setpoint, Value) {
  const SetpointCase& c = GetParam();
  const SetpointValue v = setpoint_at(c.type, c.base, c.amp, c.freq, c.tau);
  EXPECT_EQ(v.value, c.expected) << c.type << " tau " << c.tau;
  EXPECT_FALSE(v.whole_zero);
}

INSTANTIATE_TEST_SUITE_P(
    Waves, Setpoint,
    ::testing::Values(
        SetpointCase{"Stała", 0.0, 1.0, 0.1, 7.3, 0.0}, SetpointCase{"Stała", 2.5, 1.0, 0.1, -3.0, 2.5},
        SetpointCase{"Sinusoidalna", 0.0, 1.0, 0.1, 2.5, 1.0},
        SetpointCase{"Sinusoidalna", 1.0, 2.0, 0.1, 0.0, 1.0},
        // Square wave, freq 0.1: high for [0, 10), low for [10, 20), high from 20.
        SetpointCase{"Schodkowa", 0.0, 1.0, 0.1, 0.0, 1.0}, SetpointCase{"Schodkowa", 0.0, 1.0, 0.1, 9.99, 1.0},
        SetpointCase{"Schodkowa", 0.0, 1.0, 0.1, 10.0, 0.0}, SetpointCase{"Schodkowa", 0.0, 1.0, 0.1, 19.99, 0.0},
        SetpointCase{"Schodkowa", 0.0, 1.0, 0.1, 20.0, 1.0},
        // Negative tau: period -1 is odd.
        SetpointCase{"Schodkowa", 0.5, 1.0, 0.1, -0.5, 0.5}, SetpointCase{"Schodkowa", 0.5, 1.0, 0.1, -10.5, 1.5},
        // freq at or below 1e-6 Hz: one period of a million seconds.
        SetpointCase{"Schodkowa", 0.0, 1.0, 0.0, 999999.0, 1.0},
        SetpointCase{"Schodkowa", 0.0, 1.0, -5.0, 500000.0, 1.0},
        SetpointCase{"Schodkowa", 0.0, 1.0, 0.0, 1000000.0, 0.0},
        // Period 0.1: tau 1.0 / 0.1 rounds to 10 but only 9 periods are complete.
        SetpointCase{"Schodkowa", 0.0, 1.0, 10.0, 1.0, 0.0}));

TEST(Setpoint, FloorDivisionCountsOnlyFinishedPeriods) {
  EXPECT_EQ(whole_periods(1.0, 0.1), 9.0);
  EXPECT_EQ(whole_periods(10.0, 10.0), 1.0);
  EXPECT_EQ(whole_periods(-0.5, 10.0), -1.0);
  EXPECT_EQ(whole_periods(0.0, 10.0), 0.0);
}

TEST(Setpoint, UnknownTypeIsWholeZero) {
  for (const char* type : {"stała", "", "Sinus", "Stała "}) {
    const SetpointValue v = setpoint_at(type, 3.0, 1.0, 0.1, 1.0);
    EXPECT_EQ(v.value, 0.0) << type;
    EXPECT_TRUE(v.whole_zero) << type;
  }
}

}  // namespace
}  // namespace regsim
