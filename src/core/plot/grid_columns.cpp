#include "plot/grid_columns.h"

namespace regsim {

GridColumns::GridColumns(double scale, double t0, double t1) {
  // Whole numbers up to 2^52 are exact in a double, so columns compare and
  // subtract exactly; more than 2^20 columns is no pixel row of any screen.
  constexpr double kExact = 4503599627370496.0;
  constexpr double kMostColumns = 1048576.0;
  if (!(scale > 0.0) || !std::isfinite(scale) || !(t1 >= t0)) return;
  const double first = std::floor(t0 * scale);
  const double last = std::floor(t1 * scale);
  if (!(std::abs(first) < kExact) || !(std::abs(last) < kExact) || last - first + 1.0 > kMostColumns) return;
  scale_ = scale;
  first_ = first;
  width_ = static_cast<int>(last - first + 1.0);
}

}  // namespace regsim
