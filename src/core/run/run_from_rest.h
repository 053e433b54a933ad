#pragma once

#include <optional>
#include <string>

#include "run.h"
#include "run_settings.h"

namespace regsim {

// How long a run from rest goes on: samples after the start sample, or
// until the last sample's time reaches a duration.
struct RunLength {
  std::optional<long long> steps;
  std::optional<double> duration;
};

// A run as the window makes it after "Zastosuj regulator" and "Start": the
// loop built from rest, the start sample, then one recorded sample per
// tick. Returns why it stopped early (the loop's reason, or a step that
// cannot reach the duration), or an empty text.
std::string run_from_rest(Run& run, const RunLength& length);

}  // namespace regsim
