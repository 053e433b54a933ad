// The root locus of the loop as simulated against a sweep of its ρ.
#include "analysis/root_locus.h"

#include <gtest/gtest.h>

#include <cmath>

namespace regsim {
namespace root_locus_checks {

struct Loop {
  PlantParams plant;
  double kp, ki, kd;
  double dt;
  std::size_t delay;
};

// The least factor on a geometric grid of 0.1 % steps from 10⁻³ at which
// the loop, stable just below it, is unstable: narrowed by bisection.
std::optional<double> swept_critical(const Loop& l, const PIDController& pid, bool from_one) {
  double previous = from_one ? 1.0 : 1e-3;
  bool stable_before = scaled_rho(l.plant, l.dt, pid, l.delay, previous) < 1.0;
  for (double g = previous * 1.001; g < 1e3; g *= 1.001) {
    const bool stable = scaled_rho(l.plant, l.dt, pid, l.delay, g) < 1.0;
    if (stable_before && !stable) {
      double low = previous, high = g;
      for (int i = 0; i < 60; ++i) {
        const double middle = std::sqrt(low * high);
        (scaled_rho(l.plant, l.dt, pid, l.delay, middle) < 1.0 ? low : high) = middle;
      }
      return std::sqrt(low * high);
    }
    stable_before = stable;
    previous = g;
  }
  return std::nullopt;
}

TEST(RootLocus, ReachesTheUnitCircleAtTheFactorTheSweepOfRhoGives) {
  const Loop loops[] = {
      {{0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1, 0.05, 6},     // stable, grows to instability
      {{0.9, 1.0, 1.0, 1.0}, 5.0, 1.0, 0.05, 0.05, 0},
      {{1.0, -0.5, -1.0, 1.0}, 4.0, 0.0, 2.0, 0.05, 0},   // held only above a factor
      {{0.0, 1.0, 2.0, 1.2}, 30.0, 20.0, 0.0, 0.02, 20},  // unstable as it stands
  };
  for (const Loop& l : loops) {
    const PIDController pid(l.kp, l.ki, l.kd, -INFINITY, INFINITY);
    const RootLocus locus = root_locus(l.plant, l.dt, pid, l.delay, 50);
    const bool stable = scaled_rho(l.plant, l.dt, pid, l.delay, 1.0) < 1.0;
    const std::optional<double> swept = swept_critical(l, pid, stable);
    ASSERT_EQ(locus.critical.has_value(), swept.has_value()) << l.kp;
    if (!swept) continue;
    EXPECT_NEAR(*locus.critical, *swept, 1e-6 * *swept) << l.kp;
    EXPECT_NEAR(scaled_rho(l.plant, l.dt, pid, l.delay, *locus.critical), 1.0, 1e-5) << l.kp;
    EXPECT_DOUBLE_EQ(locus.end, 1.5 * *locus.critical);
    ASSERT_FALSE(locus.points.empty());
    EXPECT_DOUBLE_EQ(locus.points.back().factor, locus.end);
    EXPECT_EQ(locus.present.size() * 50, locus.points.size()) << "every pole at every factor";
  }
}

// Gains of zero scale to zero: the stable plant stays as it is, and the
// locus shows ten times the gains.
TEST(RootLocus, TenTimesTheGainsWhenNoFactorMakesItUnstable) {
  const PIDController pid(0.0, 0.0, 0.0, -INFINITY, INFINITY);
  const RootLocus locus = root_locus({1.0, 2.0, 1.0, 1.0}, 0.05, pid, 3, 20);
  ASSERT_FALSE(locus.critical.has_value());
  EXPECT_EQ(locus.end, 10.0);
  EXPECT_DOUBLE_EQ(locus.points.back().factor, 10.0);
}

}  // namespace root_locus_checks
}  // namespace regsim
