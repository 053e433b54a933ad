#include "run_settings.h"

namespace regsim {

Controller RunSettings::make_controller() const {
  if (controller == ControllerKind::PID) return PIDController(pid.kp, pid.ki, pid.kd, pid.u_min, pid.u_max);
  return TwoPositionController(two_position.x_min, two_position.x_max);
}

}  // namespace regsim
