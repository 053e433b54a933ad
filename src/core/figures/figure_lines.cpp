/*
 * Turns a run's figures into a fixed list of labelled rows, each holding display text beside the
 * number it came from; a missing figure keeps its row, with an empty value.
 */
#include "figures/figure_lines.h"

#include <cmath>

namespace regsim {

namespace {

FigureLine line(std::string_view label, std::optional<double> value, std::string_view unit = {}) {
  // A figure of an output gone to infinity (or nan) is no figure at all.
  if (value && !std::isfinite(*value)) value.reset();
  // The text is made after the reset above, so text and number agree: an infinite overshoot reads
  // as absent in both.
  return {label, figure_text(value, unit), value};
}

}  // namespace

std::array<FigureLine, kFigureCount> figure_lines(const FigureValues& v) {
  std::optional<double> switches;
  if (v.switches) switches = static_cast<double>(*v.switches);
  const auto& label = kFigureLabels;
  // Rows pair with labels by position, so reordering either side mislabels figures. The switch
  // count skips line() because it has its own text format.
  return {{
      line(label[0], v.overshoot, "%"),
      line(label[1], v.rise_time, "s"),
      line(label[2], v.settling_time, "s"),
      line(label[3], v.steady_error),
      line(label[4], v.saturation, "%"),
      line(label[5], v.iae),
      line(label[6], v.ise),
      {label[7], count_text(v.switches), switches},
      line(label[8], v.cycle_period, "s"),
      line(label[9], v.cycle_amplitude),
      line(label[10], v.load_deviation),
      line(label[11], v.recovery_time, "s"),
  }};
}

}  // namespace regsim
