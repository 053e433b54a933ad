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

// Spans below this share of the values' magnitude are rounding noise
// (a settled output that differs from its setpoint in the last bits): the
// axis shows them as one value.
inline constexpr double kNoiseSpan = 1e-9;

// True when a value can be drawn: finite and within kPlotLimit (false for
// nan). Inline: the plot index asks it of every column of every sample.
inline bool plottable(double v) { return std::abs(v) <= kPlotLimit; }

// The axis range shown for data within `bounds`: 5 % of room on each side,
// a small span around a single value (or around the middle of a span that
// is only rounding noise), 0..1 with no data at all.
AxisBounds fitted_range(const std::optional<AxisBounds>& bounds);

// Significant digits of the tick labels ("%.*g") on an axis showing `range`,
// enough that neighbouring ticks never read alike ("1.66667" five times),
// and never fewer than the usual 6.
int tick_label_precision(const AxisBounds& range);

}  // namespace regsim
