#include "plot_range.h"

#include <algorithm>
#include <cmath>

namespace regsim {

AxisBounds fitted_range(const std::optional<AxisBounds>& bounds) {
  if (!bounds) return {0.0, 1.0};
  const double lo = bounds->lower;
  const double hi = bounds->upper;
  // Halves first, so the span cannot overflow near the plot limit.
  double margin = (hi * 0.5 - lo * 0.5) * 0.1;
  if (margin <= 0) margin = std::max(std::abs(lo) * 0.05, 0.05);
  return {lo - margin, hi + margin};
}

}  // namespace regsim
