/*
 * Reads the PID's parts of the latest step out of the loop for a plot to draw.
 */
#include "run/loop_sample.h"

#include <limits>
#include <variant>

namespace regsim {

void take_pid_parts(const ControlSystem& loop, bool open_loop, ComputedSample& out) {
  const auto* pid = std::get_if<PIDController>(&loop.controller);
  // A PID in open loop gets nan too, as u is then the setpoint.
  if (pid && !open_loop) {
    out.proportional = pid->last_proportional;
    out.integral = pid->last_integral_part();
    out.derivative = pid->last_derivative;
    return;
  }
  // No controller acted: nothing of it to draw.
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  out.proportional = out.integral = out.derivative = none;
}

}  // namespace regsim
