#include "run/run_settings.h"

#include <algorithm>
#include <cmath>

namespace regsim {

Controller RunSettings::make_controller() const {
  if (controller == ControllerKind::PID) {
    PIDController made(pid.kp, pid.ki, pid.kd, pid.u_min, pid.u_max);
    made.anti_windup = pid.anti_windup;
    made.tt = pid.tt;
    made.beta = pid.beta;
    made.gamma = pid.gamma;
    made.tf = pid.tf;
    made.manual = pid.manual;
    made.u_manual = pid.u_manual;
    return made;
  }
  TwoPositionController made(two_position.x_min, two_position.x_max);
  made.u_off = two_position.u_off;
  made.u_on = two_position.u_on;
  return made;
}

std::size_t RunSettings::delay_ticks_at(double step) const {
  // No dead time for a step that does not advance time, nor for a delay of
  // less than half a tick (negative, or not a number, included).
  if (!(step > 0)) return 0;
  const double ticks = std::round(delay / step);
  if (!(ticks >= 1)) return 0;
  // Beyond any run's reach: a run of that many ticks would take years.
  constexpr double kMostTicks = 1e15;
  return static_cast<std::size_t>(std::min(ticks, kMostTicks));
}

}  // namespace regsim
