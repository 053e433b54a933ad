#pragma once

#include <optional>
#include <vector>

#include "grading/criterion.h"
#include "analysis/loop_analysis.h"
#include "figures/loop_figures.h"
#include "run/run.h"
#include "run/run_settings.h"
#include "run/run_stop.h"

namespace regsim {

// A solution graded: the run from rest of the task's length with its
// settings, each criterion's value (nothing where the figure is "—") and
// mark, and the points.
struct GradedRun {
  RunStop failure;  // the run did not go its whole length: no marks
  FigureValues figures;  // at the run's end, as --figures prints them
  std::vector<std::optional<double>> values;
  std::vector<bool> passed;
  int points = 0;
  int most = 0;
};

// A criterion's figure among a run's figures and the loop's analysis, as
// the frame and the tab show it: nothing where they show "—"; a margin
// never reached is infinite; "stable" is 1 for a stable simulation, else 0.
std::optional<double> criterion_value(GradedFigure figure, const FigureValues& figures, const LoopAnalysis& analysis);

GradedRun grade_run(const RunSettings& settings, double duration, const std::vector<Criterion>& criteria);
// The same with the run the caller holds, built with the settings graded:
// its samples stay, for a report that draws the run graded.
GradedRun grade_run(Run& run, double duration, const std::vector<Criterion>& criteria);

}  // namespace regsim
