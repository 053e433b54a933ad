/*
 * Steps its own copies of a loop and disturbance one dt per call, carrying the time of the last
 * completed sample between calls.
 */
#include "run/sample_stepper.h"

#include "run/loop_sample.h"

namespace regsim {

SampleStepper::SampleStepper(const ControlSystem& loop, const Disturbance& disturbance, const RunSettings& settings,
                             double sp_time_offset, double previous_time, bool pid_parts)
    : loop_(loop),
      disturbance_(disturbance),
      settings_(settings),
      sp_time_offset_(sp_time_offset),
      time_(previous_time),
      pid_parts_(pid_parts) {}

bool SampleStepper::next(ComputedSample& out) {
  const double t = time_ + settings_.dt;
  if (!compute_loop_sample(loop_, disturbance_, settings_, t, sp_time_offset_, pid_parts_, out, failure_)) {
    return false;
  }
  // Time moves on only after success, so a failed step leaves it at the last completed sample.
  time_ = t;
  return true;
}

}  // namespace regsim
