#include "run/loop_sample.h"

#include <exception>
#include <limits>
#include <variant>

namespace regsim {

namespace {

void take_pid_parts(const ControlSystem& loop, bool open_loop, ComputedSample& out) {
  const auto* pid = std::get_if<PIDController>(&loop.controller);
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

}  // namespace

bool compute_loop_sample(ControlSystem& loop, Disturbance& disturbance, const RunSettings& s, double t,
                         double sp_time_offset, bool pid_parts, ComputedSample& out, std::string& failure) {
  const SetpointValue sp = setpoint_at(s.setpoint, s.sp_base, s.sp_amp, s.sp_freq, t - sp_time_offset);
  const double drawn = s.disturbance ? disturbance.draw(s.disturbance_amp) : 0.0;
  const bool open_loop = !s.closed_loop;
  // The load enters at the sample of its time, at the same t as the setpoint.
  const double load = s.load.enabled && t >= s.load.time ? s.load.amplitude : -0.0;
  // Manual mode is a switch, like the loop's own: it reaches the controller
  // in use at the next sample, without building a new one.
  if (auto* pid = std::get_if<PIDController>(&loop.controller)) {
    pid->manual = s.pid.manual;
    pid->u_manual = s.pid.u_manual;
  }
  LoopOutput y{};
  try {
    y = loop.step(sp.value, drawn, open_loop, load);
  } catch (const std::exception& e) {
    failure = e.what();
    return false;
  }
  std::uint8_t whole_zero = 0;
  if (sp.whole_zero) whole_zero |= Sample::SP;
  // In open loop u is the setpoint itself, whole zero and all.
  if (sp.whole_zero && open_loop) whole_zero |= Sample::U;
  out.sample = Sample{t, y.y, y.u, y.e, sp.value, whole_zero};
  out.closed = !open_loop;
  if (pid_parts) take_pid_parts(loop, open_loop, out);
  return true;
}

}  // namespace regsim
