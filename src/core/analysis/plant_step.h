#pragma once

#include "run/run_settings.h"
#include "analysis/step_identification.h"

namespace regsim {

// The step test a student would make of the present plant: the loop open,
// u from 0 to 1 at the first tick from rest, no noise and no load, run
// until its slowest mode has died away, and fitted as a recorded step is.
StepIdentification identify_plant_step(const RunSettings& settings);

}  // namespace regsim
