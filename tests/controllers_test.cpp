#include "sim/controllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace regsim {
namespace {

struct PidCase {
  const char* name;
  PIDController pid;
  double setpoint;
  std::vector<double> feedbacks;
  double dt;
  std::vector<double> expected;
};

void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

class PidTest : public ::testing::TestWithParam<PidCase> {};

TEST_P(PidTest, OutputSequence) {
  PidCase c = GetParam();
  for (std::size_t i = 0; i < c.feedbacks.size(); ++i) {
    EXPECT_EQ(c.pid.calculate(c.setpoint, c.feedbacks[i], c.dt), c.expected[i]) << "call " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PidTest,
    ::testing::Values(
        // A large kd would turn any first-call derivative into a huge kick.
        PidCase{"no_derivative_kick", {0.0, 0.0, 100.0, -1e9, 1e9}, 5.0, {0.0, 1.0}, 0.1, {0.0, -1000.0}},
        PidCase{"proportional_clamped", {1.0, 0.0, 0.0, -50.0, 50.0}, 0.0, {-3.0, 80.0, -80.0}, 0.05, {3.0, -50.0, 50.0}},
        // Limits crossed: the lower one wins every time.
        PidCase{"limits_crossed", {1.0, 0.0, 0.0, 10.0, 5.0}, 0.0, {-100.0, 0.0, 100.0}, 0.05, {10.0, 10.0, 10.0}},
        // dt = 0: no integral growth and no division by zero.
        PidCase{"zero_dt", {0.0, 1.0, 1.0, -50.0, 50.0}, 1.0, {0.0, 0.5}, 0.0, {0.0, 0.0}},
        PidCase{"negative_dt_no_derivative", {0.0, 0.0, 1.0, -50.0, 50.0}, 1.0, {0.0, 0.5}, -0.1, {0.0, 0.0}},
        // The integral keeps growing while clamped (no anti-windup), so the
        // output stays at the limit after the error changes sign.
        PidCase{"windup", {0.0, 1.0, 0.0, -1.0, 1.0}, 0.0, {-10.0, -10.0, 5.0}, 1.0, {1.0, 1.0, 1.0}},
        // A measurement of inf once made every later output nan, even with
        // ki = 0 (0·∞ in the integral term); it is skipped, the last output held.
        PidCase{"infinite_measurement_held", {1.0, 0.0, 0.0, -50.0, 50.0}, 1.0, {0.5, INFINITY, 0.25}, 0.05,
                {0.5, 0.5, 0.75}},
        PidCase{"nan_measurement_held", {2.0, 0.0, 0.0, -50.0, 50.0}, 1.0, {0.5, NAN, -INFINITY, 0.75}, 0.05,
                {1.0, 1.0, 1.0, 0.5}},
        // Before any output the held one is 0, clamped; the first finite
        // call is still the first, with no derivative kick.
        PidCase{"nan_first_call", {1.0, 1.0, 100.0, 0.5, 50.0}, 1.0, {NAN, 0.5}, 0.5, {0.5, 0.75}},
        // The integral overflows from finite errors: with ki = 0 it adds nothing.
        PidCase{"overflowed_integral_ki_zero", {1.0, 0.0, 0.0, -50.0, 50.0}, 0.0, {-1e308, -1e308}, 1e10,
                {50.0, 50.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PidTest, SumIsFormedInDocumentedOrder) {
  PIDController pid(0.1, 0.2, 0.3, -1e9, 1e9);
  pid.calculate(1.0, 0.3, 0.05);
  const double u = pid.calculate(1.0, 0.1, 0.05);
  const double first_error = 1.0 - 0.3;
  const double error = 1.0 - 0.1;
  const double integral = (0.0 + first_error * 0.05) + error * 0.05;
  const double derivative = (error - first_error) / 0.05;
  EXPECT_EQ(u, (0.1 * error + 0.2 * integral) + 0.3 * derivative);
}

// The sum is (kp*e + ki*I) + kd*D. Over a run of calls some give a different
// double when grouped as kp*e + (ki*I + kd*D); every call must match the
// documented grouping.
TEST(PidTest, SumGroupingHoldsOverManyCalls) {
  PIDController pid(0.7, 0.3, 0.11, -1e9, 1e9);
  double integral = 0.0;
  double prev_error = 0.0;
  int groupings_differ = 0;
  for (int i = 0; i < 200; ++i) {
    const double feedback = 0.013 * i - 0.4 * (i % 7);
    const double dt = 0.05;
    const double error = 1.0 - feedback;
    if (i == 0) prev_error = error;
    integral = integral + error * dt;
    const double derivative = (error - prev_error) / dt;
    const double documented = (0.7 * error + 0.3 * integral) + 0.11 * derivative;
    const double regrouped = 0.7 * error + (0.3 * integral + 0.11 * derivative);
    groupings_differ += documented != regrouped;
    ASSERT_EQ(pid.calculate(1.0, feedback, dt), documented) << "call " << i;
    prev_error = error;
  }
  EXPECT_GT(groupings_differ, 0) << "the numbers cannot tell the groupings apart";
}

// After a stretch of bad measurements the controller goes on exactly as one
// that never saw them: integral, previous error and output all intact.
TEST(PidTest, RecoversAsIfTheNonFiniteMeasurementsNeverCame) {
  PIDController seen(0.7, 0.3, 0.11, -5.0, 5.0);
  PIDController spared(0.7, 0.3, 0.11, -5.0, 5.0);
  const double finite[] = {0.1, 0.4, 0.45, 0.7};
  const double bad[] = {INFINITY, NAN, -INFINITY};
  for (int i = 0; i < 4; ++i) {
    const double u = spared.calculate(1.0, finite[i], 0.05);
    ASSERT_EQ(seen.calculate(1.0, finite[i], 0.05), u) << "call " << i;
    if (i == 1) {
      for (const double y : bad) EXPECT_EQ(seen.calculate(1.0, y, 0.05), u) << "held over " << y;
    }
  }
  EXPECT_EQ(seen.integral, spared.integral);
  EXPECT_EQ(seen.prev_error, spared.prev_error);
}

// Today's PID written out once more, as it was before anti-windup existed:
// the oracle that "none" must still follow bit for bit.
struct PlainPid {
  double kp, ki, kd, u_min, u_max;
  double integral = 0.0;
  double prev_error = 0.0;
  bool first = true;

  double calculate(double setpoint, double feedback, double dt) {
    const double error = setpoint - feedback;
    if (first) {
      prev_error = error;
      first = false;
    }
    integral = integral + error * dt;
    const double derivative = (error - prev_error) / dt;
    double u = (kp * error + ki * integral) + kd * derivative;
    if (u > u_max) u = u_max;
    if (u < u_min) u = u_min;
    prev_error = error;
    return u;
  }
};

TEST(AntiWindup, NoneIsTheIntegralOfBeforeBitForBit) {
  PIDController pid(3.0, 1.7, 0.13, -2.0, 2.5);
  ASSERT_EQ(pid.anti_windup, AntiWindup::None);
  PlainPid plain{3.0, 1.7, 0.13, -2.0, 2.5};
  int clamped = 0;
  for (int i = 0; i < 2000; ++i) {
    // A setpoint far out of reach for long stretches: the integral winds up.
    const double setpoint = (i / 300) % 2 == 0 ? 4.0 : -3.0;
    const double feedback = 0.37 * std::sin(0.011 * i) + 0.001 * (i % 13);
    const double u = plain.calculate(setpoint, feedback, 0.05);
    clamped += u == 2.5 || u == -2.0;
    ASSERT_EQ(pid.calculate(setpoint, feedback, 0.05), u) << "call " << i;
    ASSERT_EQ(pid.integral, plain.integral) << "call " << i;
  }
  EXPECT_GT(clamped, 1000) << "the sequence must sit at the limits to tell anything";
}

struct AntiWindupCase {
  const char* name;
  AntiWindup mode;
  double ki;
  double tt;
  std::vector<double> expected;
  double integral;  // after the last call
};

void PrintTo(const AntiWindupCase& c, std::ostream* os) { *os << c.name; }

class AntiWindupTest : public ::testing::TestWithParam<AntiWindupCase> {};

// kp = 1, limits ±1, setpoint 0, dt = 0.5; the errors 10, 10, −1 hold the
// output at u_max for two calls, then ask for a little below zero. Worked
// by hand (ki = 0.5, tt = 2, so ki·tt = 1):
//   none:        I = 5, 10, 9.5; the third output 1 (−1 + 4.75 = 3.75, wound up).
//   conditional: v = 10 ≥ u_max with e > 0, then 10 again, then −1 ≤ u_min with
//                e < 0: the integral never moves from 0, the third output −1.
//   tracking:    I = 5 (no excess yet), v = 12.5, excess −11.5;
//                I = 10 − 5.75 = 4.25, v = 12.125, excess −11.125;
//                I = 3.75 − 5.5625 = −1.8125, v = −1.90625: the third output −1.
TEST_P(AntiWindupTest, ShortSequenceAgainstHandWorkedValues) {
  const AntiWindupCase& c = GetParam();
  PIDController pid(1.0, c.ki, 0.0, -1.0, 1.0);
  pid.anti_windup = c.mode;
  pid.tt = c.tt;
  const double feedbacks[] = {-10.0, -10.0, 1.0};
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(pid.calculate(0.0, feedbacks[i], 0.5), c.expected[i]) << "call " << i;
  }
  EXPECT_EQ(pid.integral, c.integral);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AntiWindupTest,
    ::testing::Values(AntiWindupCase{"none", AntiWindup::None, 0.5, 2.0, {1.0, 1.0, 1.0}, 9.5},
                      AntiWindupCase{"conditional", AntiWindup::Conditional, 0.5, 2.0, {1.0, 1.0, -1.0}, 0.0},
                      AntiWindupCase{"tracking", AntiWindup::Tracking, 0.5, 2.0, {1.0, 1.0, -1.0}, -1.8125},
                      // ki = 0: no integral term, nothing to track, and no division by zero.
                      AntiWindupCase{"tracking_without_integral", AntiWindup::Tracking, 0.0, 2.0, {1.0, 1.0, -1.0},
                                     9.5},
                      // tt = 0 gives no time constant: the integral is left as without tracking.
                      AntiWindupCase{"tracking_zero_tt", AntiWindup::Tracking, 0.5, 0.0, {1.0, 1.0, 1.0}, 9.5}),
    [](const auto& info) { return std::string(info.param.name); });

// One Euler step of tracking moves the output before the clamp by
// excess · dt / tt. With tt far below dt (1e-12) it overshot further every
// tick: u flipped between the limits and then stayed at u_min while a
// steady positive error asked for u_max. A tt below dt is now dt, the
// whole excess removed in one tick: under a steady error that asks for
// u_max, u stays there for every tt, and every tt below dt gives the
// outputs of tt = dt bit for bit.
TEST(AntiWindup, TrackingFasterThanTheStepHoldsTheLimitTheErrorAsksFor) {
  constexpr double dt = 0.05;
  const auto outputs = [](double tt) {
    PIDController pid(2.0, 1.5, 0.0, -1.0, 1.0);
    pid.anti_windup = AntiWindup::Tracking;
    pid.tt = tt;
    std::vector<double> u;
    for (int i = 0; i < 200; ++i) u.push_back(pid.calculate(1.0, 0.2, dt));
    return u;
  };
  const std::vector<double> at_step = outputs(dt);
  for (const double tt : {1e-12, dt / 10, dt / 2.5, dt, 10 * dt}) {
    const std::vector<double> u = outputs(tt);
    EXPECT_EQ(std::count(u.begin(), u.end(), 1.0), 200) << "tt = " << tt;
    if (tt <= dt) {
      EXPECT_EQ(u, at_step) << "tt = " << tt;
    }
  }
}

// Conditional integration only stops the integral pushing further into a
// limit: inside the limits, and away from one, it integrates as usual.
TEST(AntiWindup, ConditionalIntegratesInsideAndAwayFromTheLimits) {
  PIDController pid(0.5, 1.0, 0.0, -1.0, 1.0);
  pid.anti_windup = AntiWindup::Conditional;
  // e = 1: v = 0.5 inside, I = 0.5, u = 1.0; e = 1 again: v = 1.0 at the
  // limit, held; e = −0.5: v = 0.25, I = 0.25, u = 0.
  EXPECT_EQ(pid.calculate(0.0, -1.0, 0.5), 1.0);
  EXPECT_EQ(pid.calculate(0.0, -1.0, 0.5), 1.0);
  EXPECT_EQ(pid.integral, 0.5);
  EXPECT_EQ(pid.calculate(0.0, 0.5, 0.5), 0.0);
  EXPECT_EQ(pid.integral, 0.25);
}

struct TwoPositionCase {
  const char* name;
  double x_min;
  double x_max;
  std::vector<double> feedbacks;  // setpoint 0
  std::vector<double> expected;
  double u_off = 0.0;
  double u_on = 1.0;
};

void PrintTo(const TwoPositionCase& c, std::ostream* os) { *os << c.name; }

class TwoPositionTest : public ::testing::TestWithParam<TwoPositionCase> {};

TEST_P(TwoPositionTest, OutputSequence) {
  const TwoPositionCase& c = GetParam();
  TwoPositionController ctrl(c.x_min, c.x_max);
  ctrl.u_off = c.u_off;
  ctrl.u_on = c.u_on;
  for (std::size_t i = 0; i < c.feedbacks.size(); ++i) {
    EXPECT_EQ(ctrl.calculate(0.0, c.feedbacks[i], 0.05), c.expected[i]) << "call " << i << " feedback " << c.feedbacks[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoPositionTest,
    ::testing::Values(
        TwoPositionCase{"hold_point_first_call", 0.1, 0.1, {0.1}, {0.0}},
        TwoPositionCase{"default_thresholds", 0.1, 0.1, {0.05, 0.1, 0.2, 0.1, 0.05}, {1.0, 1.0, 0.0, 0.0, 1.0}},
        TwoPositionCase{"hysteresis_rising_then_falling", 0.1, 0.3,
                        {0.0, 0.2, 0.3, 0.31, 0.2, 0.1, 0.09}, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0}},
        // Crossed thresholds leave no hold zone: on below x_min, off otherwise.
        TwoPositionCase{"crossed_thresholds", 0.3, 0.1, {0.2, 0.3, 0.25, 0.05}, {1.0, 0.0, 1.0, 1.0}},
        // Other levels: the same switching, and before any switch-on the
        // held output is u_off, not 0.
        TwoPositionCase{"levels", 0.1, 0.3, {0.2, 0.0, 0.31, 0.2}, {-2.0, 3.5, -2.0, -2.0}, -2.0, 3.5},
        TwoPositionCase{"levels_swapped", 0.1, 0.1, {0.05, 0.2}, {0.0, 1.0}, 1.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerVariant, CalculateDispatchesAndKeepsMemory) {
  Controller c = TwoPositionController(0.1, 0.3);
  EXPECT_EQ(calculate(c, 0.0, 0.0, 0.05), 1.0);
  EXPECT_EQ(std::get<TwoPositionController>(c).prev_u, 1);
  c = PIDController(2.0, 0.0, 0.0, -50.0, 50.0);
  EXPECT_EQ(calculate(c, 1.0, 0.25, 0.05), 1.5);
  EXPECT_FALSE(std::get<PIDController>(c)._first);
}

}  // namespace
}  // namespace regsim
