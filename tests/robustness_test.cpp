// Ms and the delay margin against the loop's frequency response written out
// here and sampled densely.
#include "analysis/loop_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace regsim {
namespace robustness_checks {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

struct Loop {
  PlantParams plant;
  double kp, ki, kd;
  double dt;
  std::size_t delay_ticks;
};

// L(jω) = k·(kd·s² + kp·s + ki) / (s·(a·s² + b·s + c)) · e^(-sτ).
cd loop_at(const Loop& l, double omega) {
  const cd s(0.0, omega);
  const auto [a, b, c, k] = l.plant;
  const double tau = static_cast<double>(l.delay_ticks) * l.dt;
  return k * (l.kd * s * s + l.kp * s + l.ki) / (s * (a * s * s + b * s + c)) * std::exp(-s * tau);
}

// Dense enough in log ω that neither a peak nor a crossover slips between
// two points (the delay turns by under 0.002 rad per point up to 1000 rad/s).
template <class F>
void on_grid(F&& visit) {
  const int points = 2'000'000;
  for (int i = 0; i <= points; ++i) visit(std::pow(10.0, -3.0 + 6.0 * i / points));
}

const Loop loops[] = {
    {{0.0, 1.5, 1.5, 0.9}, 2.0, 1.0, 0.1, 0.05, 0},
    {{0.0, 0.5, 1.0, 2.0}, 1.0, 0.5, 0.2, 0.05, 0},
    {{0.9, 1.0, 1.0, 1.0}, 5.0, 1.0, 0.05, 0.05, 0},
    {{0.0, 1.0, 2.0, 1.2}, 1.5, 2.0, 0.0, 0.05, 10},
    {{1.0, 2.0, 1.0, 1.0}, 1.0, 0.5, 0.5, 0.02, 15},
    {{1.2, 0.5, 1.0, 0.8}, 0.8, 0.3, 0.4, 0.05, 4},
};

TEST(Robustness, MsIsThePeakOfTheSensitivityOnADenseGrid) {
  for (const Loop& l : loops) {
    const LoopAnalysis analysis = analyze_loop(l.plant, l.dt, PIDController(l.kp, l.ki, l.kd, -1e9, 1e9), true,
                                               l.delay_ticks);
    ASSERT_TRUE(analysis.sensitivity_peak) << l.kp;
    double peak = 0.0;
    double at = 0.0;
    on_grid([&](double omega) {
      const double s = 1.0 / std::abs(1.0 + loop_at(l, omega));
      if (s > peak) {
        peak = s;
        at = omega;
      }
    });
    // Far beyond the grid the response has reached its limit (k·kd/b for a
    // first-order plant); a sensitivity still rising there has no peak.
    const double far = 1.0 / std::abs(1.0 + loop_at(l, 1e12));
    if (far > peak) {
      EXPECT_NEAR(analysis.sensitivity_peak->value, far, 1e-6 * far) << l.kp;
      EXPECT_EQ(analysis.sensitivity_peak->frequency, INFINITY) << l.kp;
      continue;
    }
    EXPECT_NEAR(analysis.sensitivity_peak->value, peak, 1e-6 * peak) << l.kp;
    EXPECT_NEAR(analysis.sensitivity_peak->frequency, at, 1e-3 * at) << l.kp;
  }
}

// The extra dead time that brings L to -1 at one of its gain crossovers,
// the least of them.
TEST(Robustness, DelayMarginIsTheLeastExtraDeadTimeThatReachesMinusOne) {
  for (const Loop& l : loops) {
    const LoopAnalysis analysis = analyze_loop(l.plant, l.dt, PIDController(l.kp, l.ki, l.kd, -1e9, 1e9), true,
                                               l.delay_ticks);
    ASSERT_EQ(analysis.continuous, Stability::Stable) << l.kp;
    ASSERT_TRUE(analysis.delay_margin && analysis.delay_margin->frequency) << l.kp;
    double least = INFINITY;
    double previous = NAN;
    double previous_omega = 0.0;
    on_grid([&](double omega) {
      const double above = std::abs(loop_at(l, omega)) - 1.0;
      if (previous * above < 0) {
        // Between the two points, where |L| = 1 on the line through them.
        const double wc = previous_omega + (omega - previous_omega) * previous / (previous - above);
        double lag = pi + std::arg(loop_at(l, wc));
        if (lag < 0) lag += 2 * pi;
        least = std::min(least, lag / wc);
      }
      previous = above;
      previous_omega = omega;
    });
    ASSERT_TRUE(std::isfinite(least)) << l.kp;
    EXPECT_NEAR(analysis.delay_margin->value, least, 1e-5 * least) << l.kp;
    const double wc = *analysis.delay_margin->frequency;
    const cd shifted = loop_at(l, wc) * std::exp(cd(0.0, -wc * analysis.delay_margin->value));
    EXPECT_LT(std::abs(1.0 + shifted), 1e-9) << l.kp;
  }
}

TEST(Robustness, DelayMarginWithoutCrossoverOrWithAGainAboveOneForEver) {
  // |L| < 1 everywhere: no dead time can bring it to -1.
  const LoopAnalysis low = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, PIDController(0.5, 0.0, 0.0, -1e9, 1e9), true);
  ASSERT_TRUE(low.delay_margin);
  EXPECT_FALSE(low.delay_margin->frequency);
  EXPECT_EQ(low.delay_margin->value, INFINITY);
  // b·y' + c·y = k·u with k·kd/b = 2: |L| tends to 2, and any dead time
  // turns that part of the response around -1.
  const LoopAnalysis high = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.001, PIDController(1.0, 1.0, 2.0, -1e9, 1e9), true);
  ASSERT_EQ(high.continuous, Stability::Stable);
  ASSERT_TRUE(high.delay_margin);
  EXPECT_EQ(high.delay_margin->value, 0.0);
  // An unstable loop has no margin to speak of.
  const LoopAnalysis unstable = analyze_loop({0.0, 1.0, 2.0, 1.2}, 0.05, PIDController(10.0, 20.0, 0.0, -1e9, 1e9), true, 10);
  ASSERT_EQ(unstable.continuous, Stability::Unstable);
  EXPECT_FALSE(unstable.delay_margin);
}

}  // namespace robustness_checks
}  // namespace regsim
