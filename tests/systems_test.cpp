/*
 * Checks the simulated control loop: a plant a·y'' + b·y' + c·y = k·u advanced by RK4, and the PID
 * or two-position controller that drives it. The third argument of step chooses the path: true
 * passes the setpoint straight to the plant as u, false lets the controller compute u from the
 * output before the step. The early tests compare single properties with exact or analytic
 * results. The later ones run closed loops from rest, first against stored texts of the last
 * sample, then tick by tick against a second RK4 written here. Many comparisons are exact, so the
 * order of floating-point operations matters.
 */
#include "sim/systems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "text/number_text.h"

namespace regsim {
namespace {

// The controller only fills the constructor's place: tests using this helper step with open loop
// on, where u is the setpoint. The one closed-loop call expects a throw.
ControlSystem open_loop_plant(PlantParams p, double dt) {
  return ControlSystem(PIDController(1.0, 0.0, 0.0, -50.0, 50.0), p, dt);
}

TEST(Solver, PureIntegratorRisesByExactlyDtPerStep) {
  for (const double dt : {0.05, 0.001, 0.1, 0.3}) {
    ControlSystem loop = open_loop_plant({0.0, 1.0, 0.0, 1.0}, dt);
    double expected = 0.0;
    for (int i = 0; i < 100; ++i) {
      const LoopOutput out = loop.step(1.0, 0.0, true);
      // Summed step by step rather than as i * dt, so that it rounds the same way as the state and
      // can be compared exactly.
      expected += dt;
      ASSERT_EQ(out.y, expected) << "dt " << dt << " step " << i;
    }
  }
}

TEST(Solver, FirstOrderStepMatchesFourthOrderTaylor) {
  ControlSystem loop = open_loop_plant({0.0, 1.0, 1.0, 1.0}, 0.05);
  const double h = 0.05;
  // The exact answer is 1 - e^(-h); RK4 on a linear plant reproduces its series up to h^4, here
  // about 0.0487706.
  const double taylor = 1.0 - (1.0 - h + h * h / 2 - h * h * h / 6 + h * h * h * h / 24);
  const LoopOutput out = loop.step(1.0, 0.0, true);
  EXPECT_NEAR(out.y, taylor, 1e-15);
  // A first-order plant never touches y'.
  EXPECT_EQ(loop.state[1], 0.0);
}

TEST(Solver, ZeroStepReturnsStateUnchanged) {
  const DifferentialEquationSolver solver;
  const PlantState x{0.25, -1.5};
  // One call for each form of the plant: a = 0.9 is second order, a = 0 first order.
  EXPECT_EQ(solver.step(x, 3.0, {0.9, 1.0, 1.0, 1.0}, 0.0), x);
  EXPECT_EQ(solver.step(x, 3.0, {0.0, 1.0, 1.0, 1.0}, 0.0), x);
}

TEST(Solver, OscillatoryPlantConvergesWithFourthOrder) {
  // y'' + y = 1 from rest: y = 1 - cos t.
  auto error_at_end = [](double dt) {
    ControlSystem loop = open_loop_plant({1.0, 0.0, 1.0, 1.0}, dt);
    // Rounded, not truncated, since 2.0 / dt may fall just under a whole number; the runs take 20,
    // 40 and 80 steps to reach t = 2.
    const int steps = static_cast<int>(std::lround(2.0 / dt));
    for (int i = 0; i < steps; ++i) loop.step(1.0, 0.0, true);
    return std::abs(loop.state[0] - (1.0 - std::cos(2.0)));
  };
  const double e1 = error_at_end(0.1);
  const double e2 = error_at_end(0.05);
  const double e3 = error_at_end(0.025);
  // Halving dt divides a fourth-order error by about 2^4 = 16.
  EXPECT_NEAR(e1 / e2, 16.0, 1.5);
  EXPECT_NEAR(e2 / e3, 16.0, 1.5);
}

TEST(Solver, StiffPlantGrowsWithoutBound) {
  // The fast pole is near -99, so h times it is about -4.95, outside RK4's stable range; each step
  // multiplies that mode by about 13. The true plant is stable, so the growth comes from the step
  // size alone.
  ControlSystem loop = open_loop_plant({0.01, 1.0, 1.0, 1.0}, 0.05);
  double y = 0.0;
  for (int i = 0; i < 200; ++i) y = loop.step(1.0, 0.0, true).y;
  EXPECT_TRUE(!std::isfinite(y) || std::abs(y) > 1e100) << y;
}

TEST(Solver, PlantWithoutDerivativeFailsWithPolishMessage) {
  ControlSystem loop = open_loop_plant({0.0, 0.0, 1.0, 1.0}, 0.05);
  try {
    loop.step(1.0, 0.0, true);
    FAIL() << "no exception";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("a = 0 i b = 0"), std::string::npos);
  }
  // Negative zero is zero too.
  ControlSystem negative = open_loop_plant({-0.0, -0.0, 1.0, 1.0}, 0.05);
  EXPECT_THROW(negative.step(1.0, 0.0, false), std::domain_error);
  EXPECT_EQ(negative.state, (PlantState{0.0, 0.0}));
}

TEST(Loop, OpenLoopLeavesControllerMemoryUntouched) {
  ControlSystem loop(PIDController(2.0, 1.0, 0.5, -50.0, 50.0), {0.9, 1.0, 1.0, 1.0}, 0.05);
  // A closed-loop step first, so the controller has memory that the open-loop step could disturb.
  loop.step(1.0, 0.0, false);
  // A copy, while the later value is read by reference; a reference here would compare the
  // controller with itself.
  const PIDController before = std::get<PIDController>(loop.controller);
  const LoopOutput out = loop.step(0.7, 0.1, true);
  const PIDController& after = std::get<PIDController>(loop.controller);
  EXPECT_EQ(out.u, 0.7);
  EXPECT_EQ(after.integral, before.integral);
  EXPECT_EQ(after.prev_error, before.prev_error);
  EXPECT_EQ(after._first, before._first);

  ControlSystem two(TwoPositionController(0.1, 0.1), {0.0, 1.0, 1.0, 1.0}, 0.05);
  two.step(1.0, 0.0, true);
  EXPECT_EQ(std::get<TwoPositionController>(two.controller).prev_u, 0);
}

// A failed plant step must not leave the controller with memory of a step
// that never happened: fixed, the loop goes on as if it had not been tried.
TEST(Loop, FailedStepLeavesControllerAsItWas) {
  const Controller controllers[] = {PIDController(2.0, 1.0, 0.5, -50.0, 50.0), TwoPositionController(0.1, 0.1)};
  for (const Controller& c : controllers) {
    ControlSystem tried(c, {0.0, 0.0, 1.0, 1.0}, 0.05);
    ControlSystem fresh(c, {0.0, 1.0, 1.0, 1.0}, 0.05);
    EXPECT_THROW(tried.step(1.0, 0.0, false), std::domain_error);
    // Setting b = 1 makes the plant solvable and equal to the fresh loop's. Had the failed step
    // left its error in the PID's integral, the outputs below would differ.
    tried.set_params(0.0, 1.0, 1.0, 1.0);
    for (int i = 0; i < 3; ++i) {
      const LoopOutput a = tried.step(1.0, 0.0, false);
      const LoopOutput b = fresh.step(1.0, 0.0, false);
      EXPECT_EQ(a.u, b.u) << c.index() << " step " << i;
      EXPECT_EQ(a.y, b.y) << c.index() << " step " << i;
    }
    if (const auto* pid = std::get_if<PIDController>(&tried.controller)) {
      EXPECT_EQ(pid->integral, std::get<PIDController>(fresh.controller).integral);
    } else {
      EXPECT_EQ(std::get<TwoPositionController>(tried.controller).prev_u,
                std::get<TwoPositionController>(fresh.controller).prev_u);
    }
  }
}

TEST(Loop, DisturbanceShiftsMeasurementNotPlant) {
  ControlSystem clean = open_loop_plant({0.0, 1.0, 1.0, 1.0}, 0.05);
  ControlSystem noisy = open_loop_plant({0.0, 1.0, 1.0, 1.0}, 0.05);
  const LoopOutput a = clean.step(1.0, 0.0, true);
  const LoopOutput b = noisy.step(1.0, 0.25, true);
  EXPECT_EQ(clean.state, noisy.state);
  // The disturbance is added after the plant step, and the error is then taken from the shifted
  // output.
  EXPECT_EQ(b.y, a.y + 0.25);
  EXPECT_EQ(b.e, 1.0 - b.y);
}

TEST(Loop, ControllerActsOnOutputBeforeTheStep) {
  // With kp = 1 the control equals the error measured before the step.
  ControlSystem loop(PIDController(1.0, 0.0, 0.0, -50.0, 50.0), {0.0, 1.0, 1.0, 1.0}, 0.05);
  const LoopOutput first = loop.step(1.0, 0.0, false);
  EXPECT_EQ(first.u, 1.0);
  const LoopOutput second = loop.step(1.0, 0.0, false);
  // The second control sees the first step's output, not its own: a controller run after the plant
  // would fail here.
  EXPECT_EQ(second.u, 1.0 - first.y);
}

TEST(Loop, SetParamsKeepsStateContinuous) {
  ControlSystem loop = open_loop_plant({0.9, 1.0, 1.0, 1.0}, 0.05);
  for (int i = 0; i < 10; ++i) loop.step(1.0, 0.0, true);
  const PlantState before = loop.state;
  loop.set_params(0.0, 1.0, 0.0, 1.0);
  EXPECT_EQ(loop.state, before);
  EXPECT_EQ(loop.params, (PlantParams{0.0, 1.0, 0.0, 1.0}));
  // Integrator continues from where the oscillatory plant was: y grows by dt
  // and y' is frozen at its last value.
  const LoopOutput out = loop.step(1.0, 0.0, true);
  EXPECT_EQ(out.y, before[0] + 0.05);
  EXPECT_EQ(loop.state[1], before[1]);
}

struct GoldenCase {
  const char* name;
  Controller controller;
  PlantParams params;
  double setpoint;
  int steps;
  const char* y;
  const char* u;
  const char* e;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of its type.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class Golden : public ::testing::TestWithParam<GoldenCase> {};

// These texts fix the arithmetic bit for bit: any reordering of the RK4
// stages or of the PID sum changes at least one of them.
TEST_P(Golden, ClosedLoopFromRest) {
  const GoldenCase& c = GetParam();
  ControlSystem loop(c.controller, c.params, 0.05);
  LoopOutput out{};
  // In the final sample u comes from the output before the last step, but y and e from after it.
  for (int i = 0; i < c.steps; ++i) out = loop.step(c.setpoint, 0.0, false);
  EXPECT_EQ(format_number(out.y), c.y);
  EXPECT_EQ(format_number(out.u), c.u);
  EXPECT_EQ(format_number(out.e), c.e);
}

// The two-position run never switches off: with u = 1 the plant tends to 1.2 / 2 = 0.6, and after
// 15 s it is still 0.6·e^(-30), about 5.6e-14, short of it.
INSTANTIATE_TEST_SUITE_P(
    Runs, Golden,
    ::testing::Values(GoldenCase{"pid_oscillatory", PIDController(2.0, 1.0, 0.1, -50.0, 50.0),
                                 {0.9, 1.0, 1.0, 1.0}, 1.0, 200, "1.0003261846684912", "0.9745925175179914",
                                 "-0.00032618466849121397"},
                      GoldenCase{"two_position_inertial", TwoPositionController(0.1, 0.3), {0.0, 1.0, 2.0, 1.2},
                                 0.5, 300, "0.5999999999999439", "1.0", "-0.09999999999994391"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regsim

namespace regsim {
namespace {

// The documented stage sums, written out once more as the text gives them,
// as an oracle for every step (the golden texts above only see the last
// sample, where a converged run hides a change in the order of the sum).
PlantState documented_rk4(const PlantState& x, double u, const PlantParams& p, double h,
                          bool alternative_sum = false) {
  const auto f = [&](double x0, double x1) -> PlantState {
    const auto [a, b, c, k] = p;
    if (a != 0) return {x1, ((k * u - b * x1) - c * x0) / a};
    // First order: y' is computed directly and the second slot has slope 0, so it keeps its value.
    // This needs b to be nonzero, as it is in the cases below.
    return {(k * u - c * x0) / b, 0.0};
  };
  const PlantState k1 = f(x[0], x[1]);
  const PlantState k2 = f(x[0] + (0.5 * h) * k1[0], x[1] + (0.5 * h) * k1[1]);
  const PlantState k3 = f(x[0] + (0.5 * h) * k2[0], x[1] + (0.5 * h) * k2[1]);
  const PlantState k4 = f(x[0] + h * k3[0], x[1] + h * k3[1]);
  PlantState next{};
  for (int i = 0; i < 2; ++i) {
    // Both sums weigh the stages 1, 2, 2, 1 and are equal in exact arithmetic; only their rounding
    // differs.
    const double sum = alternative_sum ? (k1[i] + k4[i]) + 2 * (k2[i] + k3[i])
                                       : ((k1[i] + 2 * k2[i]) + 2 * k3[i]) + k4[i];
    next[i] = x[i] + (h / 6.0) * sum;
  }
  return next;
}

struct TrajectoryCase {
  const char* name;
  Controller controller;
  PlantParams params;
  double setpoint;
  int steps;
};

void PrintTo(const TrajectoryCase& c, std::ostream* os) { *os << c.name; }

class GoldenTrajectory : public ::testing::TestWithParam<TrajectoryCase> {};

TEST_P(GoldenTrajectory, EveryStepFollowsTheDocumentedSums) {
  const TrajectoryCase& c = GetParam();
  ControlSystem loop(c.controller, c.params, 0.05);
  Controller oracle_controller = c.controller;
  PlantState x{0.0, 0.0};
  bool alternative_ever_differs = false;
  for (int i = 0; i < c.steps; ++i) {
    // The oracle's controller lives across ticks, so its memory advances alongside the loop's. It
    // must be called once per tick, before the plant moves.
    const double u = calculate(oracle_controller, c.setpoint, x[0], 0.05);
    const PlantState expected = documented_rk4(x, u, c.params, 0.05);
    alternative_ever_differs |= documented_rk4(x, u, c.params, 0.05, true) != expected;
    const LoopOutput out = loop.step(c.setpoint, 0.0, false);
    // Stops at the first tick that differs, since every later one would inherit the difference.
    ASSERT_EQ(out.u, u) << "step " << i;
    ASSERT_EQ(loop.state, expected) << "step " << i;
    ASSERT_EQ(out.y, expected[0]) << "step " << i;
    ASSERT_EQ(out.e, c.setpoint - expected[0]) << "step " << i;
    x = expected;
  }
  // Otherwise this trajectory could not tell the orders apart.
  EXPECT_TRUE(alternative_ever_differs);
}

// The third case drives the PID into its limits: the first proportional term is 30 · 2 = 60
// against a limit of 3. Holding y = 2 needs u = 2 / 0.8 = 2.5, so the setpoint stays within reach.
INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenTrajectory,
    ::testing::Values(TrajectoryCase{"pid_oscillatory", PIDController(2.0, 1.0, 0.1, -50.0, 50.0),
                                     {0.9, 1.0, 1.0, 1.0}, 1.0, 200},
                      TrajectoryCase{"two_position_inertial", TwoPositionController(0.1, 0.3),
                                     {0.0, 1.0, 2.0, 1.2}, 0.5, 300},
                      TrajectoryCase{"pid_saturating_second_order", PIDController(30.0, 8.0, 2.0, -3.0, 3.0),
                                     {1.2, 0.5, 1.0, 0.8}, 2.0, 400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace regsim
