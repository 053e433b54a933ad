// The margins of the loop as simulated, against the tick map's own ρ as
// the gains are scaled, and against its response written out here.
#include "analysis/simulated_margins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/loop_analysis.h"
#include "sim/systems.h"

namespace regsim {
namespace simulated_margins_checks {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

struct Loop {
  PlantParams plant;
  double kp, ki, kd;
  double dt;
  std::size_t delay;
  double tf = 0.0;  // s, the derivative filter

  PIDController pid(double factor = 1.0) const {
    PIDController p(factor * kp, factor * ki, factor * kd, -INFINITY, INFINITY);
    p.tf = tf;
    return p;
  }
};

double rho_at(const Loop& l, double factor) {
  const auto poles = tick_map_poles(l.plant, l.dt, l.pid(factor), true, l.delay);
  double rho = 0.0;
  for (const auto& p : poles) rho = std::max(rho, std::abs(p));
  return rho;
}

// The first factor from 1 outwards (up, or down) at which the scaled loop's
// ρ reaches 1, on geometric steps of 0.1 % and narrowed by bisection.
std::optional<double> first_unstable_factor(const Loop& l, bool up) {
  const double step = up ? 1.001 : 1 / 1.001;
  double previous = 1.0;
  for (double g = step; up ? g < 1e4 : g > 1e-4; g *= step) {
    if (rho_at(l, g) >= 1.0) {
      double stable = previous, unstable = g;
      for (int i = 0; i < 60; ++i) {
        const double middle = std::sqrt(stable * unstable);
        (rho_at(l, middle) >= 1.0 ? unstable : stable) = middle;
      }
      return std::sqrt(stable * unstable);
    }
    previous = g;
  }
  return std::nullopt;
}

// y' of an order-2 plant, or nothing for order 1: one solver step from each
// unit state and from a unit input gives Φ and Γ column by column.
cd written_out_loop(const Loop& l, double omega) {
  const DifferentialEquationSolver solver;
  const bool second = l.plant[0] != 0;
  const PlantState x0 = solver.step({1.0, 0.0}, 0.0, l.plant, l.dt);
  const PlantState x1 = solver.step({0.0, 1.0}, 0.0, l.plant, l.dt);
  const PlantState g = solver.step({0.0, 0.0}, 1.0, l.plant, l.dt);
  const cd z = std::polar(1.0, omega * l.dt);
  cd h;
  if (second) {
    // (zI − Φ)⁻¹Γ, first component, by Cramer's rule.
    const cd a = z - x0[0], b = -x1[0], c = -x0[1], d = z - x1[1];
    h = (g[0] * d - b * g[1]) / (a * d - b * c);
  } else {
    h = g[0] / (z - x0[0]);
  }
  const cd back = 1.0 / z;
  // The derivative as the controller filters it: D = (tf·D⁻ + kd·Δe)/(tf + dt).
  cd controller = l.kp + l.kd * (1.0 - back) / (l.tf + l.dt - l.tf * back);
  if (l.ki != 0) controller += l.ki * l.dt / (1.0 - back);
  return controller * h * std::pow(back, static_cast<double>(l.delay));
}

const Loop loops[] = {
    // Finite in the simulation, "∞" in the continuous model; unstable below 0.56.
    {{0.773, 0.318, 0.783, 2.06}, 3.40, 2.35, 0.127, 0.01, 0},
    // y'' − 0.5y' − y = u held by PD: unstable below a factor of about 0.24.
    {{1.0, -0.5, -1.0, 1.0}, 4.0, 0.0, 2.0, 0.05, 0},
    {{0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1, 0.05, 6},
    {{0.9, 1.0, 1.0, 1.0}, 5.0, 1.0, 0.05, 0.05, 0},
    {{0.0, 1.0, 2.0, 1.2}, 1.5, 2.0, 0.3, 0.02, 20},
    {{1.2, 0.5, 1.0, 0.8}, 0.8, 0.3, 0.4, 0.05, 4},
    // A filtered derivative: its own state in the tick map.
    {{0.0, 1.0, 2.0, 1.2}, 1.5, 2.0, 0.3, 0.02, 20, 0.05},
    {{0.9, 1.0, 1.0, 1.0}, 5.0, 1.0, 0.5, 0.05, 0, 0.2},
};

TEST(SimulatedMargins, HeadlinesAreTheFactorsAtWhichRhoReachesOne) {
  for (const Loop& l : loops) {
    ASSERT_LT(rho_at(l, 1.0), 1.0) << l.kp;
    const SimulatedMargins m = simulated_margins(l.plant, l.dt, l.pid(), l.delay, true);
    for (const bool up : {true, false}) {
      const std::optional<GainCrossing>& headline = up ? m.grow : m.shrink;
      const std::optional<double> swept = first_unstable_factor(l, up);
      ASSERT_EQ(headline.has_value(), swept.has_value()) << l.kp << (up ? " up" : " down");
      if (!swept) continue;
      EXPECT_NEAR(headline->factor, *swept, 1e-6 * *swept) << l.kp << (up ? " up" : " down");
    }
  }
}

TEST(SimulatedMargins, LoopsThatTheContinuousModelCallsUnlimited) {
  const SimulatedMargins first = simulated_margins(loops[0].plant, 0.01, PIDController(3.40, 2.35, 0.127, -1e9, 1e9), 0, true);
  ASSERT_TRUE(first.shrink);
  EXPECT_NEAR(first.shrink->factor, 0.56, 0.01);
  const LoopAnalysis continuous = analyze_loop(loops[0].plant, 0.01, PIDController(3.40, 2.35, 0.127, -1e9, 1e9), true);
  ASSERT_TRUE(continuous.gain_margin);
  EXPECT_FALSE(continuous.gain_margin->frequency) << "the continuous model's is infinite";

  // L(0) = kp·k/c = −4 is a crossing at ω = 0 (factor 1/4); the one that
  // limits the shrinking gains lies just above it.
  const SimulatedMargins pd = simulated_margins(loops[1].plant, 0.05, PIDController(4.0, 0.0, 2.0, -1e9, 1e9), 0, true);
  ASSERT_FALSE(pd.crossings.empty());
  EXPECT_EQ(pd.crossings.front().frequency, 0.0);
  EXPECT_NEAR(pd.crossings.front().factor, 0.25, 1e-12);
  ASSERT_TRUE(pd.shrink);
  EXPECT_GE(pd.shrink->factor, 0.25);
}

// Every crossing and crossover is where the response written out here
// says, and the grid of the test finds no other.
TEST(SimulatedMargins, CrossingsAreThoseOfTheTickResponse) {
  for (const Loop& l : loops) {
    const SimulatedMargins m = simulated_margins(l.plant, l.dt, l.pid(), l.delay, true);
    for (const GainCrossing& c : m.crossings) {
      const cd value = written_out_loop(l, c.frequency);
      EXPECT_NEAR(value.imag(), 0.0, 1e-7 * std::abs(value)) << l.kp << " ω = " << c.frequency;
      EXPECT_NEAR(-1.0 / value.real(), c.factor, 1e-6 * c.factor) << l.kp;
    }
    for (const Margin& crossover : m.phase_crossings) {
      const cd value = written_out_loop(l, *crossover.frequency);
      EXPECT_NEAR(std::abs(value), 1.0, 1e-7) << l.kp;
      double pm = 180.0 + std::arg(value) * 180.0 / pi;
      if (pm > 180.0) pm -= 360.0;
      EXPECT_NEAR(crossover.value, pm, 1e-6) << l.kp;
    }
    // Sign changes on a grid of 10⁶ points below π/dt, where L is real
    // again, as it is at ω = 0 without integral action.
    int crossings = 0, crossovers = 0;
    const double nyquist = pi / l.dt;
    cd previous = written_out_loop(l, nyquist * 1e-6);
    for (int i = 1; i < 1'000'000; ++i) {
      const double omega = nyquist * std::pow(10.0, -6.0 * (1.0 - i / 1e6));
      const cd value = written_out_loop(l, omega);
      if ((previous.imag() < 0) != (value.imag() < 0) && value.real() < 0) ++crossings;
      if ((std::abs(previous) < 1) != (std::abs(value) < 1)) ++crossovers;
      previous = value;
    }
    if (written_out_loop(l, nyquist).real() < 0) ++crossings;
    if (l.ki == 0 && written_out_loop(l, 0.0).real() < 0) ++crossings;
    EXPECT_EQ(static_cast<int>(m.crossings.size()), crossings) << l.kp;
    EXPECT_EQ(static_cast<int>(m.phase_crossings.size()), crossovers) << l.kp;
  }
}

}  // namespace simulated_margins_checks
}  // namespace regsim
