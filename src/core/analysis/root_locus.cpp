#include "analysis/root_locus.h"

#include <algorithm>
#include <cmath>

#include "analysis/loop_analysis.h"
#include "analysis/simulated_margins.h"

namespace regsim {
namespace {

// When no factor makes the loop unstable, the locus shows this much.
constexpr double unlimited_end = 10.0;

// The gains scaled, the derivative filter and the weights as they are, the
// output unlimited as the linear loop is.
PIDController scaled(const PIDController& pid, double factor) {
  PIDController p = pid;
  p.kp *= factor;
  p.ki *= factor;
  p.kd *= factor;
  p.u_min = -INFINITY;
  p.u_max = INFINITY;
  return p;
}

std::vector<std::complex<double>> poles_at(const PlantParams& params, double dt, const PIDController& pid,
                                           std::size_t delay, double factor) {
  return tick_map_poles(params, dt, scaled(pid, factor), true, delay);
}

// A pole reaches the unit circle only where L(e^(jω·dt)) crosses the
// negative real axis at -1/factor: the candidates are those crossings,
// each checked on ρ just below and just above it.
std::optional<double> critical_factor(const PlantParams& params, double dt, const PIDController& pid,
                                      std::size_t delay) {
  const bool stable = scaled_rho(params, dt, pid, delay, 1.0) < 1.0;
  const SimulatedMargins m = simulated_margins(params, dt, pid, delay, stable);
  if (stable) {
    if (!m.grow) return std::nullopt;
    return m.grow->factor;
  }
  std::vector<double> factors;
  for (const GainCrossing& c : m.crossings) factors.push_back(c.factor);
  std::sort(factors.begin(), factors.end());
  for (const double f : factors) {
    if (!(f > 0)) continue;
    if (scaled_rho(params, dt, pid, delay, f * (1 - 1e-7)) < 1.0 &&
        scaled_rho(params, dt, pid, delay, f * (1 + 1e-7)) >= 1.0) {
      return f;
    }
  }
  return std::nullopt;
}

}  // namespace

double scaled_rho(const PlantParams& params, double dt, const PIDController& pid, std::size_t delay_ticks,
                  double factor) {
  double rho = 0.0;
  for (const auto& p : poles_at(params, dt, pid, delay_ticks, factor)) rho = std::max(rho, std::abs(p));
  return rho;
}

RootLocus root_locus(const PlantParams& params, double dt, const PIDController& pid, std::size_t delay_ticks,
                     int steps) {
  RootLocus locus;
  locus.critical = critical_factor(params, dt, pid, delay_ticks);
  locus.end = locus.critical ? 1.5 * *locus.critical : unlimited_end;
  for (int i = 1; i <= steps; ++i) {
    const double factor = locus.end * i / steps;
    for (const auto& pole : poles_at(params, dt, pid, delay_ticks, factor)) locus.points.push_back({factor, pole});
  }
  locus.present = poles_at(params, dt, pid, delay_ticks, 1.0);
  return locus;
}

}  // namespace regsim
