#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "figures/loop_figures.h"

namespace regsim {

// One quality figure as the frame "Wskaźniki jakości" shows it.
struct FigureLine {
  std::string_view label;  // UTF-8, with its colon: "Przeregulowanie:"
  std::string text;        // as shown: "12.35 %", "—" where not defined
  // The figure itself; nullopt where the frame shows "—". The number of
  // switches comes as a whole number.
  std::optional<double> value;
};

inline constexpr std::size_t kFigureCount = 12;

// The labels, UTF-8, in the frame's order.
inline constexpr std::array<std::string_view, kFigureCount> kFigureLabels{
    "Przeregulowanie:", "Czas narastania:", "Czas regulacji:", "Uchyb ustalony:", "Nasycenie:",
    "IAE:",             "ISE:",             "Przełączenia:",   "Okres cyklu:",    "Amplituda cyklu:",
    "Odchyłka maks.:",  "Czas powrotu:",
};

// Every figure in the frame's order: the step figures, then those of the
// whole window, then those of the load step.
std::array<FigureLine, kFigureCount> figure_lines(const FigureValues& values);

}  // namespace regsim
