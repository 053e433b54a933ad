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
  integral = integral + error * dt;
  // A zero or negative step carries no rate information.
  const double derivative = dt > 0 ? (error - prev_error) / dt : 0.0;
  double u = (kp * error + term(ki, integral)) + term(kd, derivative);
  u = clamped(u);
  prev_error = error;
  last_output = u;
  return u;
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
  return static_cast<double>(last_u);
}

}  // namespace regsim
