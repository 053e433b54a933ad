#include "point_run.h"

#include "loop_rest.h"

namespace regsim {

FigureValues figures_of(const Run& run, const FigureNeeds& needs) {
  LoopFigures figures;
  const bool closed = run.settings().closed_loop;
  std::optional<LinearRest> rest;
  if (needs.steps) rest = linear_rest(run.loop(), closed, needs.rho);
  LoopContext context = loop_context(run, closed, rest);
  context.step_figures = needs.steps;
  figures.follow(run.series(), context);
  return figures.values(run.series());
}

PointRun run_point(const RunSettings& settings, const RunLength& length, const FigureNeeds& needs) {
  Run run(settings);
  PointRun point;
  point.failure = run_from_rest(run, length);
  if (point.failure.empty()) point.figures = figures_of(run, needs);
  return point;
}

}  // namespace regsim
