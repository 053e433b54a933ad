#include "sim/controllers.h"

#include <cmath>

namespace regsim {

double PIDController::calculate(double setpoint, double feedback, double dt) {
  const double error = setpoint - feedback;
  // A measurement that is not a number carries no error to act on; folding
  // it into the integral or the previous error would poison every later
  // output. The memory stays as it was and the last output is held.
  if (!std::isfinite(error)) return clamped(last_output);
  // With a weight of 1 these are the error itself, bit for bit (1·SP = SP).
  const double error_p = beta * setpoint - feedback;
  const double error_d = gamma * setpoint - feedback;
  if (_first) {
    // No derivative kick on the first call: pretend the error was always there.
    prev_error = error_d;
    _first = false;
  }
  const double derivative = derivative_part(error_d, dt);
  double u = 0.0;
  if (manual) {
    u = hold_manual(error_p, derivative);
  } else {
    integrate(error, error_p, derivative, dt);
    const double v = unclamped(error_p, derivative);
    u = clamped(v);
    excess = u - v;
  }
  prev_error = error_d;
  last_derivative = derivative;
  last_proportional = kp * error_p;
  last_output = u;
  return u;
}

double PIDController::derivative_part(double error_d, double dt) const {
  if (tf > 0) return (tf * last_derivative + term(kd, error_d - prev_error)) / (tf + dt);
  // A zero or negative step carries no rate information.
  return term(kd, dt > 0 ? (error_d - prev_error) / dt : 0.0);
}

double PIDController::hold_manual(double error_p, double derivative) {
  const double u = clamped(u_manual);
  // The integral that makes the automatic output equal this one, so that
  // the switch back to automatic is bumpless. Nothing to track meanwhile.
  if (ki != 0) integral = (u - (kp * error_p + derivative)) / ki;
  excess = 0.0;
  return u;
}

double PIDController::unclamped(double error_p, double derivative) const {
  return (kp * error_p + term(ki, integral)) + derivative;
}

void PIDController::integrate(double error, double error_p, double derivative, double dt) {
  if (anti_windup == AntiWindup::Conditional && holds_integral(error, error_p, derivative, dt)) return;
  // The same sum with or without anti-windup, so that "none" gives the
  // integral it always gave, bit for bit.
  integral = integral + error * dt;
  // Back-calculation, dI/dt = e + (u − v)/(ki·tt), one Euler step with the
  // excess of the previous call: the present one needs this integral first.
  // With ki = 0 there is no integral to bleed, and tt ≤ 0 has no time
  // constant; an excess that is not finite (an output gone to infinity)
  // would only poison the integral.
  if (anti_windup == AntiWindup::Tracking && ki != 0 && tt > 0 && std::isfinite(excess)) {
    // The step moves the output before the clamp by excess · dt / tt: with
    // tt = dt the whole excess goes in one tick, and beyond dt / tt = 2 the
    // Euler step overshoots further each tick, flipping u from limit to
    // limit. A tt below dt is taken as dt.
    const double time_constant = tt < dt ? dt : tt;
    integral = integral + (excess / (ki * time_constant)) * dt;
  }
}

bool PIDController::holds_integral(double error, double error_p, double derivative, double dt) const {
  // The output sits at a limit when, with the integral as it stands, the
  // clamp would cut it; growing the integral would then only push it
  // further into that limit.
  const double v = unclamped(error_p, derivative);
  const double growth = ki * (error * dt);
  return (v >= u_max && growth > 0) || (v <= u_min && growth < 0);
}

double PIDController::term(double gain, double value) {
  // A switched-off action adds nothing, even where its state has overflowed
  // (0·∞ would make every output nan). For finite values the product is
  // kept as it is, signed zero included: saved runs must not change by a bit.
  if (gain == 0 && !std::isfinite(value)) return 0.0;
  return gain * value;
}

double PIDController::clamped(double u) const {
  // Upper limit first, so that with u_min > u_max the lower limit wins.
  if (u > u_max) u = u_max;
  if (u < u_min) u = u_min;
  return u;
}

double TwoPositionController::calculate(double setpoint, double feedback, double /*dt*/) {
  const double error = setpoint - feedback;
  last_u = prev_u;
  if (error > -x_min) {
    last_u = 1;
  } else if (error < -x_max) {
    last_u = 0;
  }
  prev_u = last_u;
  return last_u != 0 ? u_on : u_off;
}

}  // namespace regsim
