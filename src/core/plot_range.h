#pragma once

#include <optional>

namespace regsim {

struct AxisBounds {
  double lower;
  double upper;
};

// Largest magnitude an axis shows; plotted values beyond it are left out,
// as inf and nan are (a diverging plant gets there quickly).
inline constexpr double kPlotLimit = 1e250;

// True when a value can be drawn: finite and within kPlotLimit.
bool plottable(double v);

// The axis range shown for data within `bounds`: 5 % of room on each side,
// a small span around a single value, 0..1 with no data at all.
AxisBounds fitted_range(const std::optional<AxisBounds>& bounds);

}  // namespace regsim
