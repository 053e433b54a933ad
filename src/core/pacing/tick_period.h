#pragma once

#include <climits>
#include <cmath>

namespace regsim {

// The timer period of a run for step dt: dt * 1000 ms truncated towards zero
// (0.05 -> 50, 0.0015 -> 1, below 0.001 -> 0). Negative products arm at once;
// products beyond an int wait as long as an int can say.
inline int tick_period_ms(double dt) {
  const double ms = std::trunc(dt * 1000);
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

}  // namespace regsim
