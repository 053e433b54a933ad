#include "plot/plot_range.h"

#include <algorithm>
#include <cmath>

namespace regsim {

namespace {

// A ticker places about five ticks at steps of 1, 2, 2.5 or 5 times a power
// of ten: never closer than a tenth of the span.
constexpr double kTicksAtMost = 10.0;

// 17 significant digits tell every double apart; more say nothing.
constexpr int kMostDigits = 17;
constexpr int kUsualDigits = 6;

}  // namespace

AxisBounds fitted_range(const std::optional<AxisBounds>& bounds) {
  if (!bounds) return {0.0, 1.0};
  const double lo = bounds->lower;
  const double hi = bounds->upper;
  // Halves first, so neither the span nor the middle can overflow near the
  // plot limit.
  const double half_span = hi * 0.5 - lo * 0.5;
  const double magnitude = std::max(std::abs(lo), std::abs(hi));
  if (half_span <= magnitude * (kNoiseSpan * 0.5)) {
    const double middle = lo * 0.5 + hi * 0.5;
    const double margin = std::max(std::abs(middle) * 0.05, 0.05);
    return {middle - margin, middle + margin};
  }
  const double margin = half_span * 0.1;
  return {lo - margin, hi + margin};
}

int tick_label_precision(const AxisBounds& range) {
  const double span = range.upper * 0.5 - range.lower * 0.5;
  const double magnitude = std::max(std::abs(range.lower), std::abs(range.upper));
  if (!(span > 0) || !std::isfinite(span) || !(magnitude > 0) || !std::isfinite(magnitude)) return kUsualDigits;
  const double smallest_step = 2.0 * span / kTicksAtMost;
  // Digits from the leading one of the largest label down to the step's,
  // and one more for steps of 2.5.
  const double digits = std::floor(std::log10(magnitude)) - std::floor(std::log10(smallest_step)) + 2.0;
  return static_cast<int>(std::clamp(digits, double{kUsualDigits}, double{kMostDigits}));
}

}  // namespace regsim
