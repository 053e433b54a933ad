/*
 * Gives each figure of a tuning map its label, its unit and its number among a run's results. A
 * new enumerator needs a case in each switch, or it ends up with empty text or NaN.
 */
#include "sweep/map_figure.h"

#include <limits>
#include <optional>

namespace regsim {

std::string_view figure_name(MapFigure figure) {
  switch (figure) {
    case MapFigure::IAE:
      return "IAE";
    case MapFigure::ISE:
      return "ISE";
    case MapFigure::Overshoot:
      return "Przeregulowanie";
    case MapFigure::SettlingTime:
      return "Czas regulacji";
    case MapFigure::Saturation:
      return "Nasycenie";
  }
  return {};
}

std::string_view figure_unit(MapFigure figure) {
  switch (figure) {
    case MapFigure::Overshoot:
    case MapFigure::Saturation:
      return "%";
    case MapFigure::SettlingTime:
      return "s";
    case MapFigure::IAE:
    case MapFigure::ISE:
      break;
  }
  return {};
}

// compute_tuning_map passes this on to run_point: a step figure missing here would be read from a
// run that was not asked to follow the step.
bool is_step_figure(MapFigure figure) { return figure == MapFigure::Overshoot || figure == MapFigure::SettlingTime; }

double figure_value(MapFigure figure, const FigureValues& values) {
  std::optional<double> value;
  switch (figure) {
    case MapFigure::IAE:
      value = values.iae;
      break;
    case MapFigure::ISE:
      value = values.ise;
      break;
    case MapFigure::Overshoot:
      value = values.overshoot;
      break;
    case MapFigure::SettlingTime:
      value = values.settling_time;
      break;
    case MapFigure::Saturation:
      value = values.saturation;
      break;
  }
  // best_of skips values that are not finite, so an undefined figure cannot win as the smallest.
  return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace regsim
