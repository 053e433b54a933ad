#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "sim/controllers.h"
#include "sim/systems.h"

// The poles of the loop as simulated while one factor scales Kp, Ki and Kd
// together: the root locus of the tick map, dead time included.
namespace regsim {

struct LocusPoint {
  double factor;
  std::complex<double> pole;
};

struct RootLocus {
  // The factor at which ρ reaches 1: for a loop stable as it stands, the
  // least above 1; otherwise the least at which a stable loop turns
  // unstable. Absent when no factor does.
  std::optional<double> critical;
  double end = 0.0;                // the locus runs from 0 to here: 1.5 × critical, or 10
  std::vector<LocusPoint> points;  // every pole at every factor drawn
  std::vector<std::complex<double>> present;  // the poles at a factor of 1
};

// `steps` factors evenly from end/steps to end.
RootLocus root_locus(const PlantParams& params, double dt, const PIDController& pid, std::size_t delay_ticks,
                     int steps);

// The spectral radius of the tick map with the gains scaled by `factor`.
double scaled_rho(const PlantParams& params, double dt, const PIDController& pid, std::size_t delay_ticks,
                  double factor);

}  // namespace regsim
