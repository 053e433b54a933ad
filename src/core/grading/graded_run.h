#pragma once

#include <optional>
#include <vector>

#include "criterion.h"
#include "run_settings.h"
#include "run_stop.h"

namespace regsim {

// A solution graded: the run from rest of the task's length with its
// settings, each criterion's value (nothing where the figure is "—") and
// mark, and the points.
struct GradedRun {
  RunStop failure;  // the run did not go its whole length: no marks
  std::vector<std::optional<double>> values;
  std::vector<bool> passed;
  int points = 0;
  int most = 0;
};

GradedRun grade_run(const RunSettings& settings, double duration, const std::vector<Criterion>& criteria);

}  // namespace regsim
