#include "sweep/tick_radius.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "analysis/loop_analysis.h"

namespace regsim {

double tick_radius(const RunSettings& settings) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  // The poles alone rather than the whole analysis: the map needs only ρ,
  // and the analysis would search a stable step at every point where the
  // step breaks a loop that its model keeps stable.
  const std::vector<std::complex<double>> poles =
      tick_map_poles(settings.plant, settings.dt, settings.make_controller(), settings.closed_loop,
                     settings.delay_ticks_at(settings.dt));
  if (poles.empty()) return none;
  double rho = 0.0;
  for (const std::complex<double>& p : poles) rho = std::max(rho, std::abs(p));
  return rho;
}

}  // namespace regsim
