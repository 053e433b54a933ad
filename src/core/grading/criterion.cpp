#include "grading/criterion.h"

#include <array>
#include <cmath>
#include <utility>

#include "text/number_text.h"

namespace regsim {

namespace {

constexpr std::array<std::pair<GradedFigure, std::string_view>, 14> kNames{{
    {GradedFigure::Overshoot, "overshoot"},
    {GradedFigure::RiseTime, "rise_time"},
    {GradedFigure::SettlingTime, "settling_time"},
    {GradedFigure::SteadyError, "steady_error"},
    {GradedFigure::Saturation, "saturation"},
    {GradedFigure::Iae, "iae"},
    {GradedFigure::Ise, "ise"},
    {GradedFigure::Switches, "switches"},
    {GradedFigure::CyclePeriod, "cycle_period"},
    {GradedFigure::CycleAmplitude, "cycle_amplitude"},
    {GradedFigure::Rho, "rho"},
    {GradedFigure::GainMargin, "gain_margin"},
    {GradedFigure::PhaseMargin, "phase_margin"},
    {GradedFigure::Stable, "stable"},
}};

}  // namespace

bool Criterion::passes(std::optional<double> value) const {
  if (!value || std::isnan(*value)) return false;
  if (figure == GradedFigure::Stable) return *value == 1.0;
  if (min && !(*value >= *min)) return false;
  if (max && !(*value <= *max)) return false;
  if (max_abs && !(std::abs(*value) <= *max_abs)) return false;
  return true;
}

std::string criterion_text(const Criterion& c, char point) {
  const auto number = [point](double x) {
    char text[32];
    return std::string(text, write_number_text(text, x, point));
  };
  std::string text(graded_figure_name(c.figure));
  if (c.min) text += " ≥ " + number(*c.min);
  if (c.max) text += " ≤ " + number(*c.max);
  if (c.max_abs) text += " |·| ≤ " + number(*c.max_abs);
  return text;
}

std::string_view graded_figure_unit(GradedFigure figure) {
  switch (figure) {
    case GradedFigure::Overshoot:
    case GradedFigure::Saturation:
      return "%";
    case GradedFigure::RiseTime:
    case GradedFigure::SettlingTime:
    case GradedFigure::CyclePeriod:
      return "s";
    case GradedFigure::GainMargin:
      return "dB";
    case GradedFigure::PhaseMargin:
      return "°";
    default:
      return {};
  }
}

std::string_view graded_figure_name(GradedFigure figure) {
  for (const auto& [f, name] : kNames) {
    if (f == figure) return name;
  }
  return {};
}

std::optional<GradedFigure> graded_figure_named(std::string_view name) {
  for (const auto& [f, n] : kNames) {
    if (n == name) return f;
  }
  return std::nullopt;
}

}  // namespace regsim
