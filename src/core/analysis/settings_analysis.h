#pragma once

#include <vector>

#include "analysis/loop_analysis_text.h"
#include "run/run_settings.h"

namespace regsim {

// The figures of the "Analiza" tab for the loop `settings` build, as
// "Zastosuj regulator" builds it from rest and the next tick computes it:
// ρ and the verdicts, the margins of the model and of the simulation, the
// dominant pole. What --analysis prints and a lab report shows.
std::vector<AnalysisLine> settings_analysis_lines(const RunSettings& settings);

}  // namespace regsim
