#include "analysis/point_run.h"

#include "analysis/loop_rest.h"

namespace regsim {

namespace {

LoopContext context_for(const Run& run, const FigureNeeds& needs) {
  const bool closed = run.settings().closed_loop;
  std::optional<LinearRest> rest;
  if (needs.steps) rest = linear_rest(run.loop(), closed, needs.rho);
  LoopContext context = loop_context(run, closed, rest);
  context.step_figures = needs.steps;
  return context;
}

}  // namespace

FigureValues figures_of(const Run& run, const FigureNeeds& needs) {
  LoopFigures figures;
  figures.follow(run.series(), context_for(run, needs));
  return figures.values(run.series());
}

FollowedRun run_with_figures(Run& run, const RunLength& length, const FigureNeeds& needs) {
  const LoopContext context = context_for(run, needs);
  LoopFigures figures;
  FollowedRun followed;
  followed.failure = run_from_rest(run, length, &figures, context);
  if (followed.failure) return followed;
  figures.follow(run.series(), context);
  followed.figures = figures.values(run.series());
  return followed;
}

std::vector<TimeBand> saturation_bands_of(const Run& run) {
  LoopFigures figures;
  figures.follow(run.series(), context_for(run, {}));
  return figures.saturation_bands(run.series());
}

PointRun run_point(const RunSettings& settings, const RunLength& length, const FigureNeeds& needs) {
  Run run(settings);
  const FollowedRun followed = run_with_figures(run, length, needs);
  return {followed.failure, followed.figures};
}

}  // namespace regsim
