#include "point_run.h"

#include "loop_rest.h"

namespace regsim {

FigureValues figures_of(const Run& run) {
  LoopFigures figures;
  figures.follow(run.series(), loop_context(run));
  return figures.values(run.series());
}

PointRun run_point(const RunSettings& settings, const RunLength& length) {
  Run run(settings);
  PointRun point;
  point.failure = run_from_rest(run, length);
  if (point.failure.empty()) point.figures = figures_of(run);
  return point;
}

}  // namespace regsim
