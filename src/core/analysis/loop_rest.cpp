#include "analysis/loop_rest.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <variant>

#include "analysis/loop_analysis.h"

namespace regsim {

namespace {

bool tick_map_stable(const ControlSystem& loop, bool closed, std::optional<double> known_rho) {
  if (known_rho) return classify_spectral_radius(*known_rho) == Stability::Stable && std::isfinite(*known_rho);
  // Beyond this the eigen-solve would hold up the repaint that asked.
  if (loop.delay_ticks > max_analysed_delay_ticks) return false;
  const auto poles = tick_map_poles(loop.params, loop.dt, loop.controller, closed, loop.delay_ticks);
  if (poles.empty()) return false;
  double rho = 0.0;
  for (const auto& p : poles) rho = std::max(rho, std::abs(p));
  return classify_spectral_radius(rho) == Stability::Stable;
}

std::optional<LinearRest> rest_of_closed_pid(const PlantParams& params, const PIDController& pid) {
  const auto [a, b, c, k] = params;
  LinearRest rest;
  if (pid.ki != 0) {
    // The integral holds the error at zero: y = r whatever the load.
    if (k == 0) return std::nullopt;
    rest.y_per_setpoint = 1.0;
    rest.y_per_load = 0.0;
    rest.u_per_setpoint = c / k;
    rest.u_per_load = -1.0;
    return rest;
  }
  // The proportional part sees the weighted setpoint: u = kp·(beta·r - y).
  const double denominator = c + k * pid.kp;
  if (denominator == 0) return std::nullopt;
  rest.y_per_setpoint = k * pid.kp * pid.beta / denominator;
  rest.y_per_load = k / denominator;
  rest.u_per_setpoint = pid.kp * pid.beta * c / denominator;
  rest.u_per_load = -pid.kp * k / denominator;
  return rest;
}

std::optional<LinearRest> rest_of_open_loop(const PlantParams& params) {
  const auto [a, b, c, k] = params;
  if (c == 0) return std::nullopt;
  LinearRest rest;
  rest.y_per_setpoint = k / c;
  rest.y_per_load = k / c;
  rest.u_per_setpoint = 1.0;
  rest.u_per_load = 0.0;
  return rest;
}

bool finite(const LinearRest& r) {
  return std::isfinite(r.y_per_setpoint) && std::isfinite(r.y_per_load) && std::isfinite(r.u_per_setpoint) &&
         std::isfinite(r.u_per_load);
}

}  // namespace

std::optional<LinearRest> linear_rest(const ControlSystem& loop, bool closed, std::optional<double> rho) {
  const auto* pid = std::get_if<PIDController>(&loop.controller);
  if (closed && !pid) return std::nullopt;
  // Limits that leave no room pin the output, and so does manual mode: the
  // output holds what it is given, not a function of the setpoint.
  if (closed && (!(pid->u_min < pid->u_max) || pid->manual)) return std::nullopt;
  const auto [a, b, c, k] = loop.params;
  if (a == 0 && b == 0) return std::nullopt;
  std::optional<LinearRest> rest = closed ? rest_of_closed_pid(loop.params, *pid) : rest_of_open_loop(loop.params);
  if (!rest || !finite(*rest) || !tick_map_stable(loop, closed, rho)) return std::nullopt;
  return rest;
}

LoopContext loop_context(const Run& run, bool closed) {
  return loop_context(run, closed, linear_rest(run.loop(), closed));
}

LoopContext loop_context(const Run& run, bool closed, const std::optional<LinearRest>& rest) {
  LoopContext context = LoopContext::of(run.loop().controller, closed);
  const RunSettings& s = run.settings();
  context.rest = rest;
  context.setpoint_steps = s.setpoint != SetpointKind::Sine;
  context.load_enabled = s.load.enabled;
  context.load_amplitude = s.load.amplitude;
  context.load_time = s.load.time;
  return context;
}

}  // namespace regsim
