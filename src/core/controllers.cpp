#include "controllers.h"

namespace regsim {

double PIDController::calculate(double setpoint, double feedback, double dt) {
  const double error = setpoint - feedback;
  if (_first) {
    // No derivative kick on the first call: pretend the error was always there.
    prev_error = error;
    _first = false;
  }
  integral = integral + error * dt;
  // A zero or negative step carries no rate information.
  const double derivative = dt > 0 ? (error - prev_error) / dt : 0.0;
  double u = (kp * error + ki * integral) + kd * derivative;
  // Upper limit first, so that with u_min > u_max the lower limit wins.
  if (u > u_max) u = u_max;
  if (u < u_min) u = u_min;
  prev_error = error;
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
