#pragma once

#include <string>

#include "loop_figures.h"
#include "run.h"
#include "run_from_rest.h"
#include "run_settings.h"

namespace regsim {

// The quality figures of the series the run holds now, as the window's
// frame would show them for it, the loop's exact rest included.
FigureValues figures_of(const Run& run);

// One run from rest of `settings`, as a batch sweep or the tuning map makes
// it for each of its points: its figures, or why it stopped.
struct PointRun {
  std::string failure;  // empty when the run went the whole length
  FigureValues figures;
};
PointRun run_point(const RunSettings& settings, const RunLength& length);

}  // namespace regsim
