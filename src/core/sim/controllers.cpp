#include "controllers.h"

#include <cmath>

namespace regsim {

double PIDController::calculate(double setpoint, double feedback, double dt) {
  const double error = setpoint - feedback;
  // A measurement that is not a number carries no error to act on; folding
  // it into the integral or the previous error would poison every later
  // output. The memory stays as it was and the last output is held.
  if (!std::isfinite(error)) return clamped(last_output);
  if (_first) {
    // No derivative kick on the first call: pretend the error was always there.
    prev_error = error;
    _first = false;
  }
  // A zero or negative step carries no rate information.
  const double derivative = dt > 0 ? (error - prev_error) / dt : 0.0;
  integrate(error, derivative, dt);
  const double v = unclamped(error, derivative);
  const double u = clamped(v);
  excess = u - v;
  prev_error = error;
  last_output = u;
  return u;
}

double PIDController::unclamped(double error, double derivative) const {
  return (kp * error + term(ki, integral)) + term(kd, derivative);
}

void PIDController::integrate(double error, double derivative, double dt) {
  if (anti_windup == AntiWindup::Conditional && holds_integral(error, derivative, dt)) return;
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

bool PIDController::holds_integral(double error, double derivative, double dt) const {
  // The output sits at a limit when, with the integral as it stands, the
  // clamp would cut it; growing the integral would then only push it
  // further into that limit.
  const double v = unclamped(error, derivative);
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
