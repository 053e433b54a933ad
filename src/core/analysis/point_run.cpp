#include "analysis/point_run.h"

#include "analysis/loop_rest.h"

#include <array>
#include <optional>

#include "run/sample_stepper.h"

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

// Samples handed to the figures at once when a run keeps none: enough for
// the figures' passes to run in tight loops, few enough to stay in cache.
constexpr std::size_t kUnkeptBlock = 256;

// Whether a run of `length` keeps every one of its samples: its window
// never drops one (the samples' times are known before the run, each dt
// after the last) and the kept-sample limit is not reached.
bool keeps_every_sample(const Run& run, const RunLength& length) {
  const RunSettings& s = run.settings();
  const double first = run.previous_time();
  double time = first;
  std::size_t samples = 1;
  const auto within = [&] { return !(time - first > s.window) && samples <= run.kept_sample_limit(); };
  if (length.steps) {
    for (long long i = 0; i < *length.steps && within(); ++i, ++samples) time = time + s.dt;
  } else {
    while (time < *length.duration && within()) {
      time = time + s.dt;
      ++samples;
    }
  }
  return within();
}

// run_point for a run that keeps every sample, without keeping them: a
// stepper of the run computes them, and the figures take them in blocks.
// Nothing where this does not hold or for an on/off loop, whose cycles
// are timed from the kept samples: the run is then made as a window
// makes it.
std::optional<PointRun> unkept_point(const RunSettings& settings, const RunLength& length, const FigureNeeds& needs) {
  Run run(settings);
  const LoopContext context = context_for(run, needs);
  if (context.kind != LoopContext::Kind::PID) return std::nullopt;
  if (RunStop refusal = length_refusal(length, settings.dt)) return PointRun{std::move(refusal), {}};
  run.start();
  if (!length.steps && !(settings.dt > 0)) {
    return PointRun{{RunStop::Kind::StepDoesNotAdvance, {}, settings.dt}, {}};
  }
  if (!keeps_every_sample(run, length)) return std::nullopt;
  LoopFigures figures;
  figures.start_unkept(context);
  std::array<double, kUnkeptBlock> t, y, u, e, sp;
  const LoopFigures::Columns columns{t.data(), y.data(), u.data(), e.data(), sp.data()};
  std::size_t held = 0;
  const auto hold = [&](const Sample& sample) {
    t[held] = sample.t;
    y[held] = sample.y;
    u[held] = sample.u;
    e[held] = sample.e;
    sp[held] = sample.sp;
    if (++held == kUnkeptBlock) {
      figures.take_unkept(columns, held);
      held = 0;
    }
  };
  hold(run.series().at(0));
  SampleStepper stepper = run.stepper();
  ComputedSample computed;
  double time = run.previous_time();
  for (long long i = 0; length.steps ? i < *length.steps : time < *length.duration; ++i) {
    if (!stepper.next(computed)) return PointRun{{RunStop::Kind::PlantFailed, stepper.failure(), 0.0}, {}};
    hold(computed.sample);
    time = computed.sample.t;
  }
  figures.take_unkept(columns, held);
  return PointRun{{}, figures.unkept_values()};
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
  if (std::optional<PointRun> point = unkept_point(settings, length, needs)) return std::move(*point);
  Run run(settings);
  const FollowedRun followed = run_with_figures(run, length, needs);
  return {followed.failure, followed.figures};
}

}  // namespace regsim
