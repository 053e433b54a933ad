#include "analysis/point_run.h"

#include "analysis/loop_rest.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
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

// Samples handed to the figures at once when a run keeps none: the whole
// of a short run, so that the step figures follow only its last step; few
// enough to stay in the second-level cache.
constexpr std::size_t kUnkeptBlock = 2048;

// A window at least this many samples wide drops the oldest as the newest
// come, a sample or two at a time, so it always holds samples the figures
// have followed: they never read the series afresh.
constexpr double kSamplesInWindow = 16;

// What a run from rest of `length` makes, known before it runs: its
// samples' times are dt apart. How many samples, and the number of the
// first that the window still holds at the end.
struct SamplePlan {
  std::uint64_t samples = 1;
  std::uint64_t first_kept = 0;
};

// The plan of a run whose window drops no sample, or drops them steadily
// from a window of kSamplesInWindow samples or more; nothing for any
// other run, and for one whose kept-sample limit would drop samples.
std::optional<SamplePlan> plan_samples(const Run& run, const RunLength& length) {
  const RunSettings& s = run.settings();
  const std::uint64_t most = run.kept_sample_limit();
  const double start = run.previous_time();
  double time = start;
  SamplePlan plan;
  bool drops = false;
  const auto next = [&] {
    time = time + s.dt;
    ++plan.samples;
    drops = drops || time - start > s.window;
    return plan.samples <= most || drops;
  };
  if (length.steps) {
    for (long long i = 0; i < *length.steps; ++i) {
      if (!next()) return std::nullopt;
    }
  } else {
    while (time < *length.duration) {
      if (!next()) return std::nullopt;
    }
  }
  if (!drops) return plan;
  // Steady drops: times that only grow, a window many steps wide. The
  // window then holds, at the end, the samples within it of the last one.
  if (!(s.dt > 0) || !std::isfinite(time) || !(s.window >= kSamplesInWindow * s.dt)) return std::nullopt;
  const double last = time;
  time = start;
  while (last - time > s.window) {
    time = time + s.dt;
    ++plan.first_kept;
  }
  if (plan.samples - plan.first_kept > most) return std::nullopt;
  return plan;
}

// run_point for a run whose samples need not be kept: a stepper of the run
// computes them, and the figures take them in blocks; of the samples the
// window holds at the end only the first kHeadSamples are kept aside,
// which the figures add up again. Nothing for a run that plan_samples has no plan for, or
// an on/off loop, whose cycles are timed from the kept samples: the run is
// then made as a window makes it.
std::optional<PointRun> unkept_point(const RunSettings& settings, const RunLength& length, const FigureNeeds& needs) {
  Run run(settings);
  const LoopContext context = context_for(run, needs);
  if (context.kind != LoopContext::Kind::PID) return std::nullopt;
  if (RunStop refusal = length_refusal(length, settings.dt)) return PointRun{std::move(refusal), {}};
  run.start();
  if (!length.steps && !(settings.dt > 0)) {
    return PointRun{{RunStop::Kind::StepDoesNotAdvance, {}, settings.dt}, {}};
  }
  const std::optional<SamplePlan> plan = plan_samples(run, length);
  if (!plan) return std::nullopt;
  LoopFigures figures;
  figures.start_unkept(context);
  // Written before they are read: no need to clear them first.
  const auto column = [] { return std::make_unique_for_overwrite<double[]>(kUnkeptBlock); };
  const auto t = column(), y = column(), u = column(), e = column(), sp = column();
  const LoopFigures::Columns columns{t.get(), y.get(), u.get(), e.get(), sp.get()};
  const std::uint64_t first = plan->first_kept;
  std::array<double, LoopFigures::kHeadSamples> head_t, head_e, head_u;
  std::size_t held = 0;
  std::size_t head = 0;
  std::uint64_t number = 0;
  const auto hold = [&](const Sample& sample) {
    if (number >= first && head < LoopFigures::kHeadSamples) [[unlikely]] {
      head_t[head] = sample.t;
      head_e[head] = sample.e;
      head_u[head] = sample.u;
      ++head;
    }
    ++number;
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
  for (std::uint64_t i = 1; i < plan->samples; ++i) {
    if (!stepper.next(computed)) return PointRun{{RunStop::Kind::PlantFailed, stepper.failure(), 0.0}, {}};
    hold(computed.sample);
  }
  figures.take_unkept(columns, held);
  const LoopFigures::Columns head_columns{head_t.data(), nullptr, head_u.data(), head_e.data(), nullptr};
  return PointRun{{}, figures.unkept_values(first, head_columns, head)};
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
