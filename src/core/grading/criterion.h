#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace regsim {

// What a task's criterion bounds: a figure of the graded run (as --figures
// prints it at its end), a figure of the loop's analysis, or its verdict.
enum class GradedFigure : std::uint8_t {
  Overshoot,
  RiseTime,
  SettlingTime,
  SteadyError,
  Saturation,
  Iae,
  Ise,
  Switches,
  CyclePeriod,
  CycleAmplitude,
  Rho,
  GainMargin,   // dB
  PhaseMargin,  // degrees
  Stable,       // "Stabilność (symulacja)" is "stabilna"; takes no bound
};

// One criterion: the figure and its bounds (min ≤ value ≤ max, |value| ≤
// max_abs), each optional; `points` for passing it.
struct Criterion {
  GradedFigure figure = GradedFigure::Overshoot;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> max_abs;
  int points = 1;

  bool operator==(const Criterion&) const = default;
  // A figure that is not there ("—") fails every bound.
  bool passes(std::optional<double> value) const;
};

// The criterion as the table of marks and the tab "Zadanie" name it:
// "overshoot ≤ 10,0", "steady_error |·| ≤ 0,01", numbers with `point`.
std::string criterion_text(const Criterion& criterion, char point);
// The criterion in Polish, as a student reads it: "Przeregulowanie ≤ 10 %",
// "|Uchyb ustalony| ≤ 0.01", "Stabilność (symulacja): stabilna".
std::string criterion_label(const Criterion& criterion, char point);

// The unit a figure is given in: "%", "s", "dB", "°", or empty.
std::string_view graded_figure_unit(GradedFigure figure);

// The name a task file gives the figure ("settling_time"), and back.
std::string_view graded_figure_name(GradedFigure figure);
std::optional<GradedFigure> graded_figure_named(std::string_view name);

}  // namespace regsim
