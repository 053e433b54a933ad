#pragma once

#include <exception>
#include <string>
#include <variant>

#include "run/computed_sample.h"
#include "run/disturbance.h"
#include "run/run_settings.h"
#include "sim/systems.h"

namespace regsim {

// The PID's parts of the sample just computed into `out` (nan without a
// controller acting).
void take_pid_parts(const ControlSystem& loop, bool open_loop, ComputedSample& out);

// The loop's arithmetic of one sample at time t: setpoint, disturbance,
// load, controller and plant. Shared by a run recording in place and by a
// stepper working ahead of it on copies of its loop, so both make the same
// bits. False with the loop's reason in `failure` when its step failed.
// The PID's parts are taken only when `pid_parts` asks for them. Inline:
// it is the whole of a sample's arithmetic, and its callers make millions
// of samples a second.
inline bool compute_loop_sample(ControlSystem& loop, Disturbance& disturbance, const RunSettings& s, double t,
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
