#pragma once

#include <cmath>
#include <optional>

namespace regsim {

struct AxisBounds {
  double lower;
  double upper;
};

// Largest magnitude an axis shows; plotted values beyond it are left out,
// as inf and nan are (a diverging plant gets there quickly).
inline constexpr double kPlotLimit = 1e250;

// True when a value can be drawn: finite and within kPlotLimit (false for
// nan). Inline: the plot index asks it of every column of every sample.
inline bool plottable(double v) { return std::abs(v) <= kPlotLimit; }

// The axis range shown for data within `bounds`: 5 % of room on each side,
// a small span around a single value, 0..1 with no data at all.
AxisBounds fitted_range(const std::optional<AxisBounds>& bounds);

}  // namespace regsim
