// The analysis of a loop with dead time against the loop it describes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "delayed_reference_loop.h"
#include "analysis/loop_analysis.h"
#include "analysis/loop_analysis_text.h"
#include "sim/model_presets.h"
#include "analysis/tuning_rules.h"

namespace regsim {
namespace delay_analysis_checks {

constexpr double inf = INFINITY;
constexpr double pi = std::numbers::pi;

PIDController pid(double kp, double ki, double kd) { return PIDController(kp, ki, kd, -inf, inf); }

PlantParams preset(const char* name) { return *find_preset(name); }

// The hand-written loop the analysis is checked against is the simulator's
// loop, bit for bit: dead time, load and all.
TEST(DelayTickMap, ReferenceLoopIsTheSimulatedLoop) {
  for (const std::size_t delay : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    const PIDController controller = pid(2.0, 1.5, 0.1);
    DelayedReferenceLoop reference(controller, preset("Oscylacyjny 2"), 0.05, delay);
    ControlSystem simulated(controller, preset("Oscylacyjny 2"), 0.05, delay);
    for (int i = 0; i < 500; ++i) {
      const double load = i < 200 ? 0.0 : -0.4;
      const double u = reference.step(1.0, load);
      const LoopOutput out = simulated.step(1.0, 0.0, false, load);
      ASSERT_EQ(out.u, u) << "tick " << i << ", delay " << delay;
      ASSERT_EQ(out.y, reference.y()) << "tick " << i << ", delay " << delay;
    }
  }
}

// The tick map and its input columns against one tick of the hand-written
// loop, caught mid-run with a setpoint and a load acting.
TEST(DelayTickMap, OneTickOfTheDelayedLoopIsTheMapWithItsInputs) {
  struct Case {
    PlantParams params;
    double kp, ki, kd;
    bool closed;
    std::size_t delay;
  };
  const Case cases[] = {
      {{0.9, 1.0, 1.0, 1.0}, 2.0, 0.7, 0.3, true, 1}, {{0.9, 1.0, 1.0, 1.0}, 2.0, 0.7, 0.3, true, 5},
      {{0.0, 1.0, 2.0, 1.2}, 3.0, 1.1, 0.0, true, 3}, {{0.0, 2.0, 0.0, 0.8}, 1.5, 0.0, 0.4, true, 2},
      {{1.2, 0.5, 1.0, 0.8}, 1.0, 0.0, 0.0, false, 4}, {{0.0, 1.0, 2.0, 1.2}, 3.0, 1.1, 0.2, true, 0},
  };
  const double dt = 0.07;
  const double setpoint = 0.8;
  const double load = -0.35;
  for (const Case& t : cases) {
    const PIDController controller = pid(t.kp, t.ki, t.kd);
    const auto map = tick_map(t.params, dt, controller, t.closed, t.delay);
    const TickInputs inputs = tick_inputs(t.params, dt, controller, t.closed, t.delay);
    DelayedReferenceLoop loop(controller, t.params, dt, t.delay, t.closed);
    for (int i = 0; i < 7; ++i) loop.step(setpoint, load);
    auto state = [&] {
      std::vector<double> z{loop.y()};
      if (t.params[0] != 0) z.push_back(loop.state()[1]);
      const auto& c = std::get<PIDController>(loop.controller());
      if (t.closed && t.ki != 0) z.push_back(c.integral);
      if (t.closed && t.kd != 0) z.push_back(c.prev_error);
      for (const double u : loop.line()) z.push_back(u);
      return z;
    };
    const std::vector<double> z = state();
    ASSERT_EQ(map.size(), z.size()) << "delay " << t.delay;
    loop.step(setpoint, load);
    const std::vector<double> expected = state();
    for (std::size_t i = 0; i < map.size(); ++i) {
      double next = setpoint * inputs.setpoint[i] + load * inputs.load[i];
      for (std::size_t j = 0; j < z.size(); ++j) next += map[i][j] * z[j];
      EXPECT_NEAR(next, expected[i], 1e-13) << "row " << i << ", delay " << t.delay << ", closed " << t.closed;
    }
  }
}

// ρ is the growth rate of the simulated loop: a power iteration of the
// hand-written loop over 40 000 ticks, renormalised as it goes.
TEST(DelayTickMap, SpectralRadiusIsTheGrowthRateOfTheSimulatedLoop) {
  struct Case {
    PlantParams params;
    double kp, ki, kd;
    double dt;
    std::size_t delay;
  };
  const Case cases[] = {
      {preset("Inercyjny 3"), 3.5, 0.0, 0.0, 0.05, 10},   // just inside Ku
      {preset("Inercyjny 3"), 3.8, 0.0, 0.0, 0.05, 10},   // just outside
      {preset("Oscylacyjny 1"), 0.8, 0.3, 0.0, 0.05, 8},
      {preset("Całkujący 1"), 0.5, 0.0, 0.1, 0.02, 25},
      {preset("Inercyjny 1"), 2.5, 0.8, 0.0, 0.1, 3},
  };
  for (const Case& t : cases) {
    const LoopAnalysis analysis = analyze_loop(t.params, t.dt, pid(t.kp, t.ki, t.kd), true, t.delay);
    ASSERT_EQ(analysis.scope, AnalysisScope::Linear);
    ASSERT_EQ(analysis.discrete_poles.size(),
              (t.params[0] != 0 ? 2u : 1u) + (t.ki != 0) + (t.kd != 0) + t.delay);
    DelayedReferenceLoop loop(pid(t.kp, t.ki, t.kd), t.params, t.dt, t.delay);
    const double growth = growth_per_tick(loop, 40'000, 2'000);
    EXPECT_NEAR(analysis.rho, growth, 2e-5) << "kp " << t.kp << ", delay " << t.delay;
    EXPECT_EQ(analysis.simulation, growth < 1 ? Stability::Stable : Stability::Unstable) << "kp " << t.kp;
  }
}

// L = K·e^(-sτ)/(s + 1), the textbook loop with dead time: the phase
// crossover solves ω·τ + atan ω = π and the gain margin is 1/|L| there; the
// gain crossover is ω = √(K² − 1), where the phase margin is
// 180° − (ω·τ + atan ω). τ is the delay the loop simulates: N·dt.
TEST(DelayMargins, FirstOrderLoopWithDeadTimeAgainstClosedForms) {
  struct Case {
    double gain;
    std::size_t delay;
  };
  const double dt = 0.05;
  for (const Case& t : {Case{2.0, 10}, Case{5.0, 2}, Case{0.5, 20}, Case{5.0, 10}, Case{1.5, 37}}) {
    const double tau = static_cast<double>(t.delay) * dt;
    // ω·τ + atan ω rises from 0 to beyond π: halving finds its crossing.
    double low = 0.0;
    double high = 1e3;
    for (int i = 0; i < 200; ++i) {
      const double middle = 0.5 * (low + high);
      (middle * tau + std::atan(middle) < pi ? low : high) = middle;
    }
    const double w180 = 0.5 * (low + high);
    const double gain_margin = -20.0 * std::log10(t.gain / std::hypot(1.0, w180));

    const LoopAnalysis r = analyze_loop({0.0, 1.0, 1.0, t.gain}, dt, pid(1.0, 0.0, 0.0), true, t.delay);
    ASSERT_EQ(r.scope, AnalysisScope::Linear);
    EXPECT_DOUBLE_EQ(r.delay, tau);
    ASSERT_TRUE(r.gain_margin && r.gain_margin->frequency) << "K " << t.gain;
    EXPECT_NEAR(*r.gain_margin->frequency, w180, 1e-9 * w180) << "K " << t.gain << ", τ " << tau;
    EXPECT_NEAR(r.gain_margin->value, gain_margin, 1e-9) << "K " << t.gain << ", τ " << tau;
    ASSERT_TRUE(r.phase_margin);
    if (t.gain > 1.0) {
      const double wc = std::sqrt(t.gain * t.gain - 1.0);
      const double phase_margin = 180.0 - (wc * tau + std::atan(wc)) * 180.0 / pi;
      ASSERT_TRUE(r.phase_margin->frequency);
      EXPECT_NEAR(*r.phase_margin->frequency, wc, 1e-9 * wc);
      EXPECT_NEAR(r.phase_margin->value, std::remainder(phase_margin, 360.0), 1e-7);
    } else {
      EXPECT_EQ(r.phase_margin->value, inf) << "|L| < 1 everywhere";
    }
    // Nyquist on this L: stable exactly when the gain margin is positive.
    EXPECT_EQ(r.continuous, gain_margin > 0 ? Stability::Stable : Stability::Unstable) << "K " << t.gain;
    // The Bode phase carries the delay's -ωτ on top of -atan ω.
    ASSERT_TRUE(r.transfer);
    for (const BodePoint& p : bode_points(*r.transfer, 50)) {
      EXPECT_NEAR(p.phase_deg, -(std::atan(p.omega) + p.omega * tau) * 180.0 / pi, 1e-9) << p.omega;
    }
  }
}

// The continuous verdict by Nyquist, on loops well away from the boundary,
// agrees with the simulation at a step small enough to follow the model.
TEST(DelayMargins, NyquistVerdictAgreesWithAFineSimulation) {
  struct Case {
    PlantParams params;
    double kp, ki, kd;
    double delay;  // s
    Stability verdict;
  };
  const Case cases[] = {
      {preset("Oscylacyjny 1"), 0.5, 0.2, 0.0, 0.5, Stability::Stable},
      {preset("Oscylacyjny 1"), 3.0, 1.0, 0.0, 0.5, Stability::Unstable},
      {preset("Oscylacyjny 2"), 1.0, 0.5, 0.5, 0.3, Stability::Stable},
      {preset("Inercyjny 3"), 2.0, 2.0, 0.0, 0.5, Stability::Stable},
      {preset("Inercyjny 3"), 6.0, 0.0, 0.0, 0.5, Stability::Unstable},
      {preset("Całkujący 1"), 1.0, 0.0, 0.0, 1.0, Stability::Stable},
      {preset("Całkujący 1"), 2.0, 0.0, 0.0, 1.0, Stability::Unstable},
      {preset("Całkujący 2"), 0.5, 0.05, 0.0, 0.5, Stability::Stable},
      {preset("Inercyjny 1"), 1.0, 0.0, 0.5, 0.2, Stability::Stable},   // neutral type, k·kd/b = 0.25
      {preset("Inercyjny 1"), 1.0, 0.0, 3.0, 0.2, Stability::Unstable},  // k·kd/b = 1.5
  };
  const double dt = 0.005;
  for (const Case& t : cases) {
    RunSettings settings;
    settings.delay = t.delay;
    const std::size_t ticks = settings.delay_ticks_at(dt);
    const LoopAnalysis r = analyze_loop(t.params, dt, pid(t.kp, t.ki, t.kd), true, ticks);
    ASSERT_EQ(r.scope, AnalysisScope::Linear);
    EXPECT_EQ(r.continuous, t.verdict) << "kp " << t.kp << ", ki " << t.ki << ", kd " << t.kd;
    if (t.kd == 0) {
      EXPECT_EQ(r.simulation, t.verdict) << "kp " << t.kp << ", ki " << t.ki;
    }
    EXPECT_TRUE(r.continuous_poles.empty()) << "a delay has infinitely many";
  }
}

TEST(DelayTickMap, TextNamesTheCriterionAndTheSimulatedDelay) {
  const LoopAnalysis r = analyze_loop(preset("Inercyjny 3"), 0.05, pid(2.0, 1.0, 0.0), true, 10);
  const AnalysisTexts texts = describe(r);
  EXPECT_EQ(texts.continuous.rfind("stabilna — ", 0), 0u) << texts.continuous;
  for (const char* says : {"Nyquista", "e^(−jωτ)", "bez aproksymacji Padé", "τ = N·dt = 10·dt = 0.5 s"}) {
    EXPECT_NE(texts.continuous.find(says), std::string::npos) << says << " in " << texts.continuous;
  }
  // Without delay the text is the verdict alone, as before.
  EXPECT_EQ(describe(analyze_loop(preset("Inercyjny 3"), 0.05, pid(2.0, 1.0, 0.0), true)).continuous, "stabilna");

  const LoopAnalysis too_long =
      analyze_loop(preset("Inercyjny 3"), 0.001, pid(2.0, 1.0, 0.0), true, max_analysed_delay_ticks + 1);
  EXPECT_EQ(too_long.scope, AnalysisScope::DelayTooLong);
  EXPECT_NE(describe(too_long).simulation.find("zwiększ dt"), std::string::npos);
}

// The load shifts where the loop rests, not whether it gets there.
TEST(DelayTickMap, LoadMovesTheRestOnly) {
  struct Case {
    double kp, ki;
    double load;
    double u;
  };
  // Inercyjny 3: 1·y' + 2·y = 1.2·(u + d), setpoint 1.
  for (const Case& t : {Case{2.0, 1.0, 0.5, 2.0 / 1.2 - 0.5}, Case{2.0, 0.0, 0.5, 2.0 * (2.0 - 0.6) / 4.4},
                        Case{2.0, 1.0, 0.0, 2.0 / 1.2}}) {
    const auto u = equilibrium_control(preset("Inercyjny 3"), pid(t.kp, t.ki, 0), 1.0, t.load);
    ASSERT_TRUE(u);
    EXPECT_NEAR(*u, t.u, 1e-15) << "ki " << t.ki << ", load " << t.load;
    // The simulated loop settles there, delay and all.
    DelayedReferenceLoop loop(pid(t.kp, t.ki, 0), preset("Inercyjny 3"), 0.05, 4);
    double last = 0.0;
    for (int i = 0; i < 4000; ++i) last = loop.step(1.0, t.load);
    EXPECT_NEAR(last, t.u, 1e-9) << "ki " << t.ki << ", load " << t.load;
  }
}

}  // namespace delay_analysis_checks
}  // namespace regsim
