/*
 * Grades a run: it is driven for the given duration, its loop is analysed from the same settings,
 * and each criterion is marked in turn. A value is first picked from the run's figures or the
 * analysis, then filtered to what is shown as a number, then handed to the criterion, which fails
 * when nothing is left. A failed run leaves no values, so no criterion earns points.
 */
#include "grading/graded_run.h"

#include <cmath>
#include <limits>

#include "analysis/loop_analysis.h"
#include "analysis/point_run.h"

namespace regsim {

namespace {

// A margin never reached is infinite: it passes every lower bound.
std::optional<double> margin_value(const std::optional<Margin>& margin) {
  // No margin at all gives nothing and fails, unlike a margin without a frequency, which becomes
  // infinite and fails only a finite upper bound.
  if (!margin) return std::nullopt;
  if (!margin->frequency) return std::numeric_limits<double>::infinity();
  return margin->value;
}

std::optional<double> value_of(GradedFigure figure, const FigureValues& f, const LoopAnalysis& a) {
  // Figures taken from the analysis count only in the linear scope; those of the run itself are
  // given in any scope.
  const bool linear = a.scope == AnalysisScope::Linear;
  switch (figure) {
    case GradedFigure::Overshoot:
      return f.overshoot;
    case GradedFigure::RiseTime:
      return f.rise_time;
    case GradedFigure::SettlingTime:
      return f.settling_time;
    case GradedFigure::SteadyError:
      return f.steady_error;
    case GradedFigure::Saturation:
      return f.saturation;
    case GradedFigure::Iae:
      return f.iae;
    case GradedFigure::Ise:
      return f.ise;
    case GradedFigure::Switches:
      if (!f.switches) return std::nullopt;
      return static_cast<double>(*f.switches);
    case GradedFigure::CyclePeriod:
      return f.cycle_period;
    case GradedFigure::CycleAmplitude:
      return f.cycle_amplitude;
    case GradedFigure::Rho:
      if (!linear) return std::nullopt;
      return a.rho;
    case GradedFigure::GainMargin:
      return linear ? margin_value(a.gain_margin) : std::nullopt;
    case GradedFigure::PhaseMargin:
      return linear ? margin_value(a.phase_margin) : std::nullopt;
    case GradedFigure::Stable:
      if (!linear) return std::nullopt;
      // Any verdict other than stable becomes 0, which is still a value to show, while outside the
      // linear scope there is none; both fail the criterion.
      return a.simulation == Stability::Stable ? 1.0 : 0.0;
  }
  return std::nullopt;
}

// The figures as shown: one that is not finite is "—".
std::optional<double> shown(std::optional<double> value, GradedFigure figure) {
  if (!value) return value;
  const bool margin = figure == GradedFigure::GainMargin || figure == GradedFigure::PhaseMargin;
  // Infinity survives only for the two margins, where it has a meaning; nan is dropped for them
  // too.
  if (std::isnan(*value) || (!margin && !std::isfinite(*value))) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> criterion_value(GradedFigure figure, const FigureValues& figures, const LoopAnalysis& analysis) {
  return shown(value_of(figure, figures, analysis), figure);
}

GradedRun grade_run(const RunSettings& settings, double duration, const std::vector<Criterion>& criteria) {
  // This run lives only for the call, so its samples are gone on return.
  Run run(settings);
  return grade_run(run, duration, criteria);
}

GradedRun grade_run(Run& run, double duration, const std::vector<Criterion>& criteria) {
  GradedRun graded;
  // Summed before the run starts, so the attainable total is there even when the run fails.
  for (const Criterion& c : criteria) graded.most += c.points;
  const FollowedRun followed = run_with_figures(run, RunLength{std::nullopt, duration});
  graded.failure = followed.failure;
  graded.figures = followed.figures;
  const RunSettings& settings = run.settings();
  const LoopAnalysis analysis = analyze_loop(settings.plant, settings.dt, settings.make_controller(),
                                             settings.closed_loop, settings.delay_ticks_at(settings.dt));
  for (const Criterion& c : criteria) {
    // Values and marks get one entry per criterion in the same order, failed run included, so an
    // index fits all three lists. With criteria of 2 and 3 points and only the second passed,
    // points is 3 and most is 5.
    const std::optional<double> value =
        graded.failure ? std::nullopt : criterion_value(c.figure, graded.figures, analysis);
    const bool passed = c.passes(value);
    graded.values.push_back(value);
    graded.passed.push_back(passed);
    if (passed) graded.points += c.points;
  }
  return graded;
}

}  // namespace regsim
