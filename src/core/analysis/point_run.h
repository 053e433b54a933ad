#pragma once

#include <optional>
#include <string>
#include <vector>

#include "figures/loop_figures.h"
#include "run/run.h"
#include "run/run_from_rest.h"
#include "run/run_settings.h"

namespace regsim {

// What a caller needs of the figures: a map that colours the IAE asks
// nothing of the step; one that has worked out ρ of the loop already
// passes it along rather than have it solved again.
struct FigureNeeds {
  bool steps = true;
  std::optional<double> rho;
};

// The quality figures of the series the run holds now, as the window's
// frame would show them for it, the loop's exact rest included.
FigureValues figures_of(const Run& run, const FigureNeeds& needs = {});

// A run from rest (as run_from_rest) with its figures followed along, so
// that they still describe a step whose samples the window has dropped.
struct FollowedRun {
  RunStop failure;  // None when the run went the whole length
  FigureValues figures;
};
FollowedRun run_with_figures(Run& run, const RunLength& length, const FigureNeeds& needs = {});

// Where the run's PID output sat at a limit, over the samples it holds now:
// the bands the window shades in the u panel.
std::vector<TimeBand> saturation_bands_of(const Run& run);

// One run from rest of `settings`, as a batch sweep or the tuning map makes
// it for each of its points: its figures, or why it stopped.
struct PointRun {
  RunStop failure;  // None when the run went the whole length
  FigureValues figures;
};
PointRun run_point(const RunSettings& settings, const RunLength& length, const FigureNeeds& needs = {});

}  // namespace regsim
