// The parts of the plant-floor PID: setpoint weights, a filtered
// derivative and manual mode, each against a small reference written here
// from its rule, bit for bit, and the tick map that the analysis builds for
// a filtered derivative against the simulator itself.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sim/controllers.h"
#include "analysis/loop_analysis.h"
#include "sim/systems.h"

namespace regsim {
namespace {

// One tick of the controller in the order its rule gives: e = SP - y,
// ep = beta·SP - y, ed = gamma·SP - y; the derivative filtered by backward
// Euler when tf > 0; u = (kp·ep + ki·I) + D, clamped; in manual mode u is
// u_manual clamped and I is what makes kp·ep + ki·I + D equal to it.
struct ReferencePid {
  double kp, ki, kd, u_min, u_max, beta, gamma, tf;
  bool manual = false;
  double u_manual = 0.0;
  double integral = 0.0, d_prev = 0.0, ed_prev = 0.0;
  bool first = true;

  double tick(double sp, double y, double dt) {
    const double e = sp - y, ep = beta * sp - y, ed = gamma * sp - y;
    if (first) {
      ed_prev = ed;
      first = false;
    }
    double d = 0.0;
    if (tf > 0) {
      d = (tf * d_prev + kd * (ed - ed_prev)) / (tf + dt);
    } else {
      d = kd * (dt > 0 ? (ed - ed_prev) / dt : 0.0);
    }
    double u = 0.0;
    if (manual) {
      u = std::min(std::max(u_manual, u_min), u_max);
      if (ki != 0) integral = (u - (kp * ep + d)) / ki;
    } else {
      integral = integral + e * dt;
      u = std::min(std::max((kp * ep + ki * integral) + d, u_min), u_max);
    }
    d_prev = d;
    ed_prev = ed;
    return u;
  }
};

struct PartsCase {
  const char* name;
  ReferencePid pid;
  double noise;       // amplitude of a seeded uniform noise on the measurement
  bool square;        // a square setpoint between 0 and 1, else a constant 1
  int manual_from;    // tick from which manual mode holds, -1 for never
};

PIDController controller_of(const ReferencePid& r) {
  PIDController pid(r.kp, r.ki, r.kd, r.u_min, r.u_max);
  pid.beta = r.beta;
  pid.gamma = r.gamma;
  pid.tf = r.tf;
  pid.u_manual = r.u_manual;
  return pid;
}

TEST(PidParts, EachPartIsItsRuleBitForBit) {
  const PartsCase cases[] = {
      {"weights_on_a_square_setpoint", {2.0, 1.0, 0.3, -50, 50, 0.4, 0.7, 0.0}, 0.0, true, -1},
      {"derivative_on_the_measurement", {2.0, 1.0, 0.3, -50, 50, 1.0, 0.0, 0.0}, 0.0, true, -1},
      {"filter_on_a_noisy_measurement", {2.0, 1.0, 0.3, -50, 50, 1.0, 1.0, 0.03}, 0.05, false, -1},
      {"filter_and_weights_at_the_limits", {8.0, 4.0, 0.5, -0.5, 1.2, 0.5, 0.0, 0.05}, 0.02, true, -1},
      {"manual_held_and_clamped", {2.0, 1.0, 0.3, -0.5, 1.2, 1.0, 1.0, 0.02, false, 3.0}, 0.01, true, 150},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReferencePid reference = c.pid;
    PIDController pid = controller_of(c.pid);
    ControlSystem plant(PIDController(0, 0, 0, 0, 0), {0.5, 1.0, 1.0, 1.0}, 0.05);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> noise(-c.noise, c.noise);
    const double dt = 0.05;
    for (int i = 0; i < 600; ++i) {
      const double sp = c.square ? ((i / 100) % 2 == 0 ? 1.0 : 0.0) : 1.0;
      const double y = plant.state[0] + (c.noise > 0 ? noise(rng) : 0.0);
      if (i == c.manual_from) pid.manual = reference.manual = true;
      const double u = pid.calculate(sp, y, dt);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(u), std::bit_cast<std::uint64_t>(reference.tick(sp, y, dt)))
          << "tick " << i;
      plant.state = plant.solver.step(plant.state, u, plant.params, dt);
    }
  }
}

TEST(PidParts, DerivativeOnTheMeasurementHasNoKickAtASetpointStep) {
  // At rest at SP = 0, a step to 1: with gamma = 1 the derivative part
  // adds kd·1/dt at once, with gamma = 0 nothing.
  for (const double gamma : {1.0, 0.0}) {
    PIDController pid(1.0, 0.0, 0.5, -1e9, 1e9);
    pid.gamma = gamma;
    pid.calculate(0.0, 0.0, 0.05);
    const double u = pid.calculate(1.0, 0.0, 0.05);
    EXPECT_EQ(u, gamma == 1.0 ? 1.0 + 0.5 / 0.05 : 1.0) << gamma;
  }
}

TEST(PidParts, ManualToAutomaticIsBumpless) {
  // Held in manual at u = 1, the plant y' + y = u comes to rest at the
  // setpoint 1; back in automatic the output goes on from where it was.
  PIDController pid(2.0, 1.5, 0.2, -10, 10);
  pid.tf = 0.02;
  pid.manual = true;
  pid.u_manual = 1.0;
  ControlSystem loop(pid, {0.0, 1.0, 1.0, 1.0}, 0.05);
  double u = 0.0;
  for (int i = 0; i < 2000; ++i) u = loop.step(1.0, 0.0, false).u;
  ASSERT_EQ(u, 1.0);
  std::get<PIDController>(loop.controller).manual = false;
  const double after = loop.step(1.0, 0.0, false).u;
  EXPECT_LT(std::abs(after - u), 1e-9);
  // Had the integral kept its value from before, the return would jump by 1.
  EXPECT_NEAR(std::get<PIDController>(loop.controller).integral * 1.5, 1.0, 1e-9);
}

TEST(PidParts, TickMapOfAFilteredDerivativeIsTheSimulatedLoop) {
  // The loop from a disturbed state with the setpoint at 0: its outputs tick
  // by tick are those the analysis's tick map predicts, and ρ is that map's.
  for (const PlantParams plant : {PlantParams{0.0, 1.5, 1.5, 0.9}, PlantParams{1.0, 0.4, 1.0, 1.0}}) {
    PIDController pid(2.0, 1.0, 0.4, -1e9, 1e9);
    pid.tf = 0.08;
    const double dt = 0.05;
    const std::vector<std::vector<double>> rows = tick_map(plant, dt, pid, true);
    const auto n = static_cast<Eigen::Index>(rows.size());
    ASSERT_EQ(n, (plant[0] == 0 ? 1 : 2) + 3) << "plant, integral, previous error and the filter";
    Eigen::MatrixXd map(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
      for (Eigen::Index j = 0; j < n; ++j) map(i, j) = rows[i][j];
    }
    ControlSystem loop(pid, plant, dt);
    loop.state = {1.0, 0.0};
    // The controller's first call takes e_prev = e: the state the map starts from.
    Eigen::VectorXd x = Eigen::VectorXd::Zero(n);
    x(0) = 1.0;
    const Eigen::Index e_prev = n - 2;
    x(e_prev) = -1.0;
    for (int i = 0; i < 300; ++i) {
      const double y = loop.step(0.0, 0.0, false).y;
      x = map * x;
      ASSERT_NEAR(y, x(0), 1e-9 * std::max(1.0, std::abs(y))) << "tick " << i;
    }
    const double rho = map.eigenvalues().cwiseAbs().maxCoeff();
    EXPECT_NEAR(analyze_loop(plant, dt, pid, true).rho, rho, 1e-12);
  }
}

}  // namespace
}  // namespace regsim
