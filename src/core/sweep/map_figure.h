#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "figures/loop_figures.h"

namespace regsim {

// The quality figure a tuning map shows; every one is better smaller.
enum class MapFigure : std::uint8_t { IAE, ISE, Overshoot, SettlingTime, Saturation };

inline constexpr std::array<MapFigure, 5> kMapFigures{MapFigure::IAE, MapFigure::ISE, MapFigure::Overshoot,
                                                      MapFigure::SettlingTime, MapFigure::Saturation};

// Its name as the list "Wskaźnik:" shows it (UTF-8) and its unit, empty
// for none.
std::string_view figure_name(MapFigure figure);
std::string_view figure_unit(MapFigure figure);
// Whether it is one of the step's figures, which a run only follows when asked.
bool is_step_figure(MapFigure figure);
// Its value among a run's figures; NaN where the run does not define it.
double figure_value(MapFigure figure, const FigureValues& values);

}  // namespace regsim
