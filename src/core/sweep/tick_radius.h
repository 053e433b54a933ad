#pragma once

#include "run/run_settings.h"

namespace regsim {

// ρ, the spectral radius of one tick of the loop the settings build, as
// the analysis tab computes it: below 1 every disturbance of a run decays,
// above 1 some grows. NaN for a loop without a linear analysis.
double tick_radius(const RunSettings& settings);

}  // namespace regsim
