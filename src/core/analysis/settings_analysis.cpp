#include "analysis/settings_analysis.h"

#include "analysis/loop_analysis.h"
#include "analysis/simulated_margins.h"
#include "run/run.h"

namespace regsim {

std::vector<AnalysisLine> settings_analysis_lines(const RunSettings& settings) {
  // The loop as a run builds it: its dead time in ticks, its controller.
  const Run run(settings);
  const ControlSystem& loop = run.loop();
  const LoopAnalysis analysis = analyze_loop(loop.params, loop.dt, loop.controller, settings.closed_loop, loop.delay_ticks);
  const auto simulated = simulated_margins_of(analysis, loop.params, loop.dt, loop.controller);
  return analysis_lines(describe(analysis, simulated));
}

}  // namespace regsim
