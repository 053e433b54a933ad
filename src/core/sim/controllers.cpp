#include "sim/controllers.h"

#include <cmath>

namespace regsim {

double PIDController::hold_manual(double error_p, double derivative) {
  const double u = clamped(u_manual);
  // The integral that makes the automatic output equal this one, so that
  // the switch back to automatic is bumpless. Nothing to track meanwhile.
  if (ki != 0) integral = (u - (kp * error_p + derivative)) / ki;
  excess = 0.0;
  return u;
}

bool PIDController::holds_integral(double error, double error_p, double derivative, double dt) const {
  // The output sits at a limit when, with the integral as it stands, the
  // clamp would cut it; growing the integral would then only push it
  // further into that limit.
  const double v = unclamped(error_p, derivative);
  const double growth = ki * (error * dt);
  return (v >= u_max && growth > 0) || (v <= u_min && growth < 0);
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
