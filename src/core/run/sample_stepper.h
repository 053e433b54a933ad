#pragma once

#include <limits>
#include <string>

#include "run/computed_sample.h"
#include "run/disturbance.h"
#include "run/run_settings.h"
#include "sim/systems.h"

namespace regsim {

// A run's loop and disturbance, copied out of it, stepping the samples that
// follow its last one with its settings as they stood. It lets the samples
// be computed away from the run that keeps them (on another thread) and
// then hands the loop back, so the run goes on as if it had stepped them
// itself.
class SampleStepper {
 public:
  SampleStepper(const ControlSystem& loop, const Disturbance& disturbance, const RunSettings& settings,
                double sp_time_offset, double previous_time, bool pid_parts);

  // The next sample; false when the loop's step failed, with its reason in
  // failure(). Each sample's time adds dt to the last, as the run's does.
  bool next(ComputedSample& out);
  const std::string& failure() const { return failure_; }

  ControlSystem& loop() { return loop_; }
  Disturbance& disturbance() { return disturbance_; }

 private:
  ControlSystem loop_;
  Disturbance disturbance_;
  RunSettings settings_;
  double sp_time_offset_;
  double time_;
  bool pid_parts_;
  std::string failure_;
};

}  // namespace regsim
