#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "sim/controllers.h"
#include "sim/delay_line.h"

namespace regsim {

// [y, y'] of the plant.
using PlantState = std::array<double, 2>;
// (a, b, c, k) of a*y'' + b*y' + c*y = k*u, always in this order.
using PlantParams = std::array<double, 4>;

// Right-hand side of the plant equation; holds nothing.
class Equation2ndOrder {
 public:
  // Throws std::domain_error when a = 0 and b = 0: that plant has no derivative.
  PlantState compute(const PlantState& stan, double control, const PlantParams& parametry) const;
};

// Classical RK4. The caller owns state and parameters; the solver only
// knows which equation it integrates.
class DifferentialEquationSolver {
 public:
  explicit DifferentialEquationSolver(Equation2ndOrder equation = {}) : equation(equation) {}

  PlantState step(const PlantState& x, double u, const PlantParams& params, double h) const;

  Equation2ndOrder equation;
};

struct LoopOutput {
  double y;
  double u;
  double e;
};

// The closed loop: one controller, one plant, a fixed integration step.
class ControlSystem {
 public:
  ControlSystem(Controller controller, PlantParams params_abck, double dt, std::size_t delay_ticks = 0)
      : controller(std::move(controller)), dt(dt), params(params_abck), solver(eq), delay_ticks(delay_ticks),
        past_u(delay_ticks) {}

  void set_params(double a, double b, double c, double k) { params = {a, b, c, k}; }

  // open_loop (named `controller` in the loop's documented interface): true
  // bypasses the controller and feeds the setpoint straight to the plant.
  // `load` is added to the plant's input (after the dead time) and nowhere
  // else; its default -0.0 leaves every input as it is, -0.0 included.
  LoopOutput step(double setpoint, double disturbance, bool open_loop, double load = -0.0);

  Controller controller;
  double dt;
  PlantParams params;
  Equation2ndOrder eq;
  DifferentialEquationSolver solver;
  PlantState state{0.0, 0.0};
  // Dead time in ticks: the plant is driven by the output computed this
  // many ticks earlier (0: the present one). The one place the loop keeps
  // it: a new value here restarts the line of past outputs empty at the
  // next step.
  std::size_t delay_ticks = 0;
  // The last delay_ticks outputs (u, or the setpoint in open loop); zeros
  // stand for the ticks before the loop was built.
  DelayLine past_u;
};

// The hot path lives here so that callers in other units can inline it; a
// run makes up to a thousand of these calls a second.

[[noreturn]] void throw_no_derivative();
// Throws std::length_error naming `ticks` and DelayLine::kMostLength.
[[noreturn]] void throw_delay_too_long(std::size_t ticks);

inline PlantState Equation2ndOrder::compute(const PlantState& stan, double control,
                                            const PlantParams& parametry) const {
  const auto [a, b, c, k] = parametry;
  const double x0 = stan[0];
  const double x1 = stan[1];
  if (a != 0) {
    return {x1, ((k * control - b * x1) - c * x0) / a};
  }
  if (b == 0) [[unlikely]] {
    throw_no_derivative();
  }
  // First-order plant: y' stays whatever it was.
  return {(k * control - c * x0) / b, 0.0};
}

inline PlantState DifferentialEquationSolver::step(const PlantState& x, double u, const PlantParams& params,
                                                   double h) const {
  // (0.5 * h) is formed once and then multiplies each slope, as in the
  // textbook tableau; the order matters for bit-identical results.
  const double half_h = 0.5 * h;
  // Stage 1: slope at the start.
  const PlantState k1 = equation.compute(x, u, params);
  // Stage 2: slope at the midpoint reached with k1.
  const PlantState k2 = equation.compute({x[0] + half_h * k1[0], x[1] + half_h * k1[1]}, u, params);
  // Stage 3: slope at the midpoint reached with k2.
  const PlantState k3 = equation.compute({x[0] + half_h * k2[0], x[1] + half_h * k2[1]}, u, params);
  // Stage 4: slope at the end reached with k3.
  const PlantState k4 = equation.compute({x[0] + h * k3[0], x[1] + h * k3[1]}, u, params);
  const double sixth = h / 6.0;
  return {x[0] + sixth * (((k1[0] + 2 * k2[0]) + 2 * k3[0]) + k4[0]),
          x[1] + sixth * (((k1[1] + 2 * k2[1]) + 2 * k3[1]) + k4[1])};
}

inline LoopOutput ControlSystem::step(double setpoint, double disturbance, bool open_loop, double load) {
  // The one step that fails is that of a plant without a derivative, and
  // it fails before anything changes: the controller's memory and the line
  // of past outputs stay as they were, with no copy to keep them.
  if (params[0] == 0 && params[1] == 0) [[unlikely]] throw_no_derivative();
  if (delay_ticks > DelayLine::kMostLength) [[unlikely]] throw_delay_too_long(delay_ticks);
  if (delay_ticks != 0 && past_u.length() != delay_ticks) [[unlikely]] past_u = DelayLine(delay_ticks);
  // The controller sees the output before the step...
  const double measured = state[0] + disturbance;
  const double u = open_loop ? setpoint : calculate(controller, setpoint, measured, dt);
  // The plant gets the output of delay_ticks ticks ago; without dead time
  // (the common case, at millions of steps a second) the branch is all it costs.
  const double drive = delay_ticks != 0 ? past_u.oldest() : u;
  state = solver.step(state, drive + load, params, dt);
  if (delay_ticks != 0) [[unlikely]] past_u.push(u);
  // ...while the caller is told the output after it, with the same disturbance.
  const double y = state[0] + disturbance;
  return {y, u, setpoint - y};
}

}  // namespace regsim
