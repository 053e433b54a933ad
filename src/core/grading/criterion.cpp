/*
 * Judges a value against a criterion's bounds and words criteria for two readers, the table of
 * marks and the student. One constant table ties each figure to its task file name, Polish label
 * and unit, and the lookups scan it in either direction. Both text builders take the decimal point
 * character from the caller and keep no state.
 */
#include "grading/criterion.h"

#include <array>
#include <cmath>
#include <utility>

#include "text/number_text.h"

namespace regsim {

namespace {

// The name a task file gives each figure, and the Polish name and unit a
// student reads beside it.
struct FigureNames {
  GradedFigure figure;
  std::string_view name;
  std::string_view label;
  std::string_view unit;
};

// A unit carries its own leading space, so it can be appended straight to a number; the degree
// sign has none and stays attached. A new figure needs a row here and a larger array size.
constexpr std::array<FigureNames, 14> kNames{{
    {GradedFigure::Overshoot, "overshoot", "Przeregulowanie", " %"},
    {GradedFigure::RiseTime, "rise_time", "Czas narastania", " s"},
    {GradedFigure::SettlingTime, "settling_time", "Czas regulacji", " s"},
    {GradedFigure::SteadyError, "steady_error", "Uchyb ustalony", ""},
    {GradedFigure::Saturation, "saturation", "Nasycenie", " %"},
    {GradedFigure::Iae, "iae", "IAE", ""},
    {GradedFigure::Ise, "ise", "ISE", ""},
    {GradedFigure::Switches, "switches", "Przełączenia", ""},
    {GradedFigure::CyclePeriod, "cycle_period", "Okres cyklu", " s"},
    {GradedFigure::CycleAmplitude, "cycle_amplitude", "Amplituda cyklu", ""},
    {GradedFigure::Rho, "rho", "ρ", ""},
    {GradedFigure::GainMargin, "gain_margin", "Zapas wzmocnienia", " dB"},
    {GradedFigure::PhaseMargin, "phase_margin", "Zapas fazy", "°"},
    {GradedFigure::Stable, "stable", "Stabilność (symulacja)", ""},
}};

// A figure without a row gets the first one, so it would read as overshoot instead of failing.
const FigureNames& names_of(GradedFigure figure) {
  for (const FigureNames& names : kNames) {
    if (names.figure == figure) return names;
  }
  return kNames.front();
}

}  // namespace

// A criterion without bounds passes for any number. Bounds are inclusive and combine: with min 5
// and max 10, 10 passes and 10.1 fails.
bool Criterion::passes(std::optional<double> value) const {
  if (!value || std::isnan(*value)) return false;
  if (figure == GradedFigure::Stable) return *value == 1.0;
  // Negated comparisons make a nan bound fail as well.
  if (min && !(*value >= *min)) return false;
  if (max && !(*value <= *max)) return false;
  if (max_abs && !(std::abs(*value) <= *max_abs)) return false;
  return true;
}

std::string criterion_text(const Criterion& c, char point) {
  const auto number = [point](double x) {
    char text[32];
    // The writer returns the length, which sizes the string; no terminator is needed.
    return std::string(text, write_number_text(text, x, point));
  };
  std::string text(graded_figure_name(c.figure));
  if (c.min) text += " ≥ " + number(*c.min);
  if (c.max) text += " ≤ " + number(*c.max);
  if (c.max_abs) text += " |·| ≤ " + number(*c.max_abs);
  return text;
}

std::string criterion_label(const Criterion& c, char point) {
  const auto number = [point](double x) {
    char text[32];
    return std::string(text, write_number_text(text, x, point));
  };
  const FigureNames& names = names_of(c.figure);
  if (c.figure == GradedFigure::Stable) return std::string(names.label) + ": stabilna";
  std::string text;
  const std::string unit(names.unit);
  if (c.min) text = std::string(names.label) + " ≥ " + number(*c.min) + unit;
  // Text still empty means no lower bound was written, so the label goes here; otherwise a comma
  // joins the two, as in "label ≥ 5, ≤ 10".
  if (c.max) text += (text.empty() ? std::string(names.label) : std::string(",")) + " ≤ " + number(*c.max) + unit;
  if (c.max_abs) {
    text += (text.empty() ? "" : ", ") + ("|" + std::string(names.label) + "| ≤ " + number(*c.max_abs) + unit);
  }
  return text;
}

std::string_view graded_figure_name(GradedFigure figure) { return names_of(figure).name; }

std::string_view graded_figure_unit(GradedFigure figure) {
  std::string_view unit = names_of(figure).unit;
  // Drops the space that the table keeps for joining.
  if (unit.starts_with(' ')) unit.remove_prefix(1);
  return unit;
}

std::optional<GradedFigure> graded_figure_named(std::string_view name) {
  for (const FigureNames& names : kNames) {
    if (names.name == name) return names.figure;
  }
  return std::nullopt;
}

}  // namespace regsim
