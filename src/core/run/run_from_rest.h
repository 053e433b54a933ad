#pragma once

#include <optional>
#include <string>

#include "figures/loop_figures.h"
#include "run/run.h"
#include "run/run_settings.h"
#include "run/run_stop.h"

namespace regsim {

// How long a run from rest goes on: samples after the start sample, or
// until the last sample's time reaches a duration.
struct RunLength {
  std::optional<long long> steps;
  std::optional<double> duration;

  // Beyond this many ticks a run is refused before it starts: at tens of
  // nanoseconds a tick it would take hours, and a tiny dt with a duration
  // (1e-17, 1e-300) would run for ever.
  static constexpr double kMostTicks = 1e10;
};

// Why a run of `length` at a step of `step` seconds is not started (more
// ticks than RunLength::kMostTicks), or None.
RunStop length_refusal(const RunLength& length, double step);

// A run as the window makes it after "Zastosuj regulator" and "Start": the
// loop built from rest, the start sample, then one recorded sample per
// tick. Returns why it stopped early (the loop's reason), why it did not
// start (a step that cannot reach the duration, more ticks than
// RunLength::kMostTicks), or None. With `figures`, they follow the
// run as it goes (for `context`), so that a step whose samples the window
// drops before the end is still described.
RunStop run_from_rest(Run& run, const RunLength& length, LoopFigures* figures = nullptr,
                          const LoopContext& context = {});

}  // namespace regsim
