#pragma once

#include <string>

#include "run/computed_sample.h"
#include "run/disturbance.h"
#include "run/run_settings.h"
#include "sim/systems.h"

namespace regsim {

// The loop's arithmetic of one sample at time t: setpoint, disturbance,
// load, controller and plant. Shared by a run recording in place and by a
// stepper working ahead of it on copies of its loop, so both make the same
// bits. False with the loop's reason in `failure` when its step failed.
// The PID's parts are taken only when `pid_parts` asks for them.
bool compute_loop_sample(ControlSystem& loop, Disturbance& disturbance, const RunSettings& settings, double t,
                         double sp_time_offset, bool pid_parts, ComputedSample& out, std::string& failure);

}  // namespace regsim
