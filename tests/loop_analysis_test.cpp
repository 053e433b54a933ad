#include "analysis/loop_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "analysis/loop_analysis_text.h"
#include "figures/loop_figures.h"
#include "text/number_text.h"
#include "sim/model_presets.h"
#include "analysis/pid_tuning.h"
#include "series/run_series.h"

namespace regsim {
namespace {

constexpr double inf = INFINITY;

PIDController pid(double kp, double ki, double kd) { return PIDController(kp, ki, kd, -inf, inf); }

// The fourth-order Taylor polynomial of e^z that one RK4 step applies to a
// mode with eigenvalue z/h.
std::complex<double> rk4_factor(std::complex<double> z) {
  return 1.0 + z + z * z / 2.0 + z * z * z / 6.0 + z * z * z * z / 24.0;
}

TEST(TickMap, OneTickOfTheLoopIsTheMap) {
  struct Case {
    PlantParams params;
    double kp, ki, kd;
    std::size_t size;
  };
  // Every combination of kept states, on both plant orders.
  const Case cases[] = {
      {{0.9, 1.0, 1.0, 1.0}, 2.0, 0.7, 0.3, 4}, {{0.9, 1.0, 1.0, 1.0}, 2.0, 0.0, 0.3, 3},
      {{1.2, 0.5, 1.0, 0.8}, 2.0, 0.7, 0.0, 3}, {{1.2, 0.5, 1.0, 0.8}, 2.0, 0.0, 0.0, 2},
      {{0.0, 1.5, 1.5, 0.9}, 3.0, 1.1, 0.4, 3}, {{0.0, 2.0, 0.0, 0.8}, 3.0, 0.0, 0.0, 1},
  };
  for (const Case& t : cases) {
    const double dt = 0.07;
    const auto map = tick_map(t.params, dt, pid(t.kp, t.ki, t.kd), true);
    ASSERT_EQ(map.size(), t.size);
    // A loop caught mid-run, with the setpoint at zero.
    ControlSystem loop(pid(t.kp, t.ki, t.kd), t.params, dt);
    loop.state = {0.3, t.params[0] != 0 ? -0.8 : 0.0};
    auto& c = std::get<PIDController>(loop.controller);
    c.integral = 0.45;
    c.prev_error = -0.2;
    c._first = false;
    std::vector<double> z{loop.state[0]};
    if (t.params[0] != 0) z.push_back(loop.state[1]);
    if (t.ki != 0) z.push_back(c.integral);
    if (t.kd != 0) z.push_back(c.prev_error);
    loop.step(0.0, 0.0, false);
    std::vector<double> expected{loop.state[0]};
    if (t.params[0] != 0) expected.push_back(loop.state[1]);
    if (t.ki != 0) expected.push_back(c.integral);
    if (t.kd != 0) expected.push_back(c.prev_error);
    for (std::size_t i = 0; i < map.size(); ++i) {
      double next = 0.0;
      for (std::size_t j = 0; j < z.size(); ++j) next += map[i][j] * z[j];
      EXPECT_NEAR(next, expected[i], 1e-14) << "row " << i << " of a " << t.size << "-state loop";
    }
  }
}

TEST(TickMap, FirstOrderOpenLoopHasTheTaylorFactorOfItsPole) {
  struct Case {
    double b, c, dt;
    Stability verdict;
  };
  // hc/b = 0.05, 1, 2.5, 3: the last two lie beyond RK4's real stability
  // limit of about 2.785 only for 3.
  for (const Case& t : {Case{1.0, 1.0, 0.05, Stability::Stable}, Case{2.0, 1.0, 2.0, Stability::Stable},
                        Case{1.0, 2.5, 1.0, Stability::Stable}, Case{1.5, 1.5, 3.0, Stability::Unstable}}) {
    const double x = t.dt * t.c / t.b;
    const double expected = std::abs(1 - x + x * x / 2 - x * x * x / 6 + x * x * x * x / 24);
    const LoopAnalysis r = analyze_loop({0.0, t.b, t.c, 1.0}, t.dt, pid(1, 0, 0), false);
    ASSERT_EQ(r.scope, AnalysisScope::Linear);
    ASSERT_EQ(r.discrete_poles.size(), 1u) << "first-order plant: the state is y alone";
    EXPECT_NEAR(r.rho, expected, 1e-14 * std::max(1.0, expected)) << "hc/b " << x;
    EXPECT_EQ(r.simulation, t.verdict) << "hc/b " << x;
    EXPECT_EQ(r.continuous, Stability::Stable);
  }
}

TEST(TickMap, PureIntegratorWithPControlHasPoleOneMinusHkKpOverB) {
  struct Case {
    double kp;
    double lambda;
    Stability verdict;
  };
  // Plant y' = u (a = 0, b = 1, c = 0, k = 1) at dt 0.05: λ = 1 - 0.05·kp.
  for (const Case& t : {Case{1.0, 0.95, Stability::Stable}, Case{30.0, -0.5, Stability::Stable},
                        Case{40.0, -1.0, Stability::Marginal}, Case{50.0, -1.5, Stability::Unstable}}) {
    const LoopAnalysis r = analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, pid(t.kp, 0, 0), true);
    ASSERT_EQ(r.discrete_poles.size(), 1u);
    EXPECT_NEAR(r.discrete_poles[0].real(), t.lambda, 1e-15) << "kp " << t.kp;
    EXPECT_EQ(r.discrete_poles[0].imag(), 0.0);
    EXPECT_EQ(r.simulation, t.verdict) << "kp " << t.kp;
    // Continuously, s + kp = 0 is stable for every positive kp.
    EXPECT_EQ(r.continuous, Stability::Stable);
    EXPECT_EQ(r.dt_too_large(), t.verdict == Stability::Unstable);
  }
  // The step at which kp = 50 puts λ on -1 is 2/50.
  const LoopAnalysis fast = analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, pid(50, 0, 0), true);
  ASSERT_TRUE(fast.stable_step_limit);
  EXPECT_NEAR(*fast.stable_step_limit, 0.04, 1e-9);
  // In open loop the integrator neither grows nor decays: exactly on the boundary.
  const LoopAnalysis open = analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, pid(1, 0, 0), false);
  EXPECT_EQ(open.rho, 1.0);
  EXPECT_EQ(open.simulation, Stability::Marginal);
  EXPECT_EQ(open.continuous, Stability::Marginal);
}

TEST(TickMap, UndampedOscillatorIsDampedByTheIntegrator) {
  // y'' + y = u: poles ±j. RK4 maps them to R(±jh), slightly inside the
  // unit circle, while the model itself sits on the boundary.
  const double h = 0.3;
  const LoopAnalysis r = analyze_loop({1.0, 0.0, 1.0, 1.0}, h, pid(1, 0, 0), false);
  ASSERT_EQ(r.discrete_poles.size(), 2u);
  EXPECT_NEAR(r.rho, std::abs(rk4_factor({0.0, h})), 1e-15);
  EXPECT_EQ(r.simulation, Stability::Stable);
  EXPECT_EQ(r.continuous, Stability::Marginal);
  EXPECT_NEAR(std::abs(r.discrete_poles[0].imag()), std::abs(rk4_factor({0.0, h}).imag()), 1e-15);
}

TEST(TickMap, StiffPlantNeedsASmallerStepThanItsModel) {
  // 0.01·y'' + y' + y = u: poles near -1 and -99; at dt 0.05 the fast one
  // falls outside RK4's stability region, at dt 0.01 it does not.
  for (const bool closed : {false, true}) {
    const LoopAnalysis coarse = analyze_loop({0.01, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), closed);
    EXPECT_EQ(coarse.simulation, Stability::Unstable);
    EXPECT_EQ(coarse.continuous, Stability::Stable);
    EXPECT_TRUE(coarse.dt_too_large());
    const LoopAnalysis fine = analyze_loop({0.01, 1.0, 1.0, 1.0}, 0.01, pid(1, 0, 0), closed);
    EXPECT_EQ(fine.simulation, Stability::Stable);
    EXPECT_FALSE(fine.dt_too_large());
  }
  const double fast_pole = (-1.0 - std::sqrt(1.0 - 0.04)) / 0.02;
  // RK4's real stability limit is h·|s| ≈ 2.7853 (the real root of its
  // Taylor polynomial equal to -1).
  const LoopAnalysis stiff = analyze_loop({0.01, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), false);
  ASSERT_TRUE(stiff.stable_step_limit);
  EXPECT_NEAR(*stiff.stable_step_limit * -fast_pole, 2.785293563, 1e-6);
  const LoopAnalysis open = analyze_loop({0.01, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), false);
  EXPECT_NEAR(open.rho, std::abs(rk4_factor(0.05 * fast_pole)), 1e-12);
}

// Runs the loop as the window does, with unbounded limits so the output
// stays linear, and says whether it ran away.
bool simulation_grows(const PlantParams& params, const PIDController& controller, double dt) {
  ControlSystem loop(controller, params, dt);
  double late_peak = 0.0;
  const int steps = 40000;
  for (int i = 0; i < steps; ++i) {
    const double y = loop.step(1.0, 0.0, false).y;
    if (!std::isfinite(y)) return true;
    if (i > steps - 1000) late_peak = std::max(late_peak, std::abs(y));
  }
  return late_peak > 1e3;
}

TEST(TickMap, VerdictAgreesWithALongSimulation) {
  struct Case {
    const char* preset;
    double kp, ki, kd, dt;
    bool grows;
  };
  const Case cases[] = {
      {"Oscylacyjny 1", 1.0, 0.5, 0.2, 0.05, false},
      {"Oscylacyjny 1", 20.0, 10.0, 0.0, 0.05, false},
      {"Oscylacyjny 2", 2.0, 1.0, 0.0, 0.05, false},
      {"Oscylacyjny 2", 1.0, 2.0, 0.0, 0.05, true},  // 0.5·1.8 < 1.2·1.6: unstable as a model too
      {"Oscylacyjny 2", 8.0, 4.0, 2.0, 0.05, false},
      {"Inercyjny 1", 5.0, 2.0, 0.0, 0.05, false},
      {"Inercyjny 1", 5.0, 2.0, 1.5, 0.05, false},
      {"Inercyjny 2", 1.0, 1.0, 0.5, 0.05, false},
      {"Inercyjny 2", 1.0, 1.0, 2.0, 0.05, true},  // k·kd/b > 1: the tick's derivative flips each step
      {"Inercyjny 3", 40.0, 1.0, 0.0, 0.05, true},  // kp·k·dt/b = 2.4: the discrete loop flips
      {"Całkujący 1", 30.0, 0.0, 0.0, 0.05, false},
      {"Całkujący 1", 50.0, 0.0, 0.0, 0.05, true},
      {"Całkujący 2", 2.0, 0.5, 0.3, 0.05, false},
      {"Całkujący 2", 12.0, 0.5, 0.3, 0.5, true},
  };
  for (const Case& t : cases) {
    const PlantParams params = *find_preset(t.preset);
    const PIDController controller = pid(t.kp, t.ki, t.kd);
    const LoopAnalysis r = analyze_loop(params, t.dt, controller, true);
    const bool grows = simulation_grows(params, controller, t.dt);
    SCOPED_TRACE(std::string(t.preset) + " kp " + std::to_string(t.kp) + " ki " + std::to_string(t.ki) + " kd " +
                 std::to_string(t.kd) + " dt " + std::to_string(t.dt) + " rho " + std::to_string(r.rho));
    EXPECT_EQ(grows, t.grows) << "the table row itself is wrong";
    EXPECT_EQ(r.simulation == Stability::Unstable, grows);
    EXPECT_EQ(r.simulation == Stability::Stable, !grows);
  }
  // A first-order plant under a derivative larger than b/k diverges at any
  // step: the derivative of one tick's error is the whole of the next tick's
  // change, scaled by -k·kd/b. A smaller dt does not help; the model's own
  // leading coefficient b + k·kd stays positive.
  const LoopAnalysis flip = analyze_loop(*find_preset("Inercyjny 2"), 0.05, pid(1, 1, 2), true);
  EXPECT_TRUE(flip.diverges_at_every_step());
  EXPECT_FALSE(flip.dt_too_large());
}

TEST(TickMap, DominantPoleGivesTheContinuousDampingBack) {
  // Oscylacyjny 1 in open loop: 0.9 s² + s + 1, ωn = 1/√0.9, ζ = 1/(2√0.9).
  // RK4's error at dt 0.05 is of order (ωn·dt)^5 per step.
  const LoopAnalysis r = analyze_loop({0.9, 1.0, 1.0, 1.0}, 0.05, TwoPositionController(0.1, 0.1), false);
  ASSERT_EQ(r.scope, AnalysisScope::Linear) << "an open loop bypasses even a nonlinear controller";
  ASSERT_TRUE(r.dominant && r.dominant->zeta && r.dominant->omega_n);
  EXPECT_GT(r.dominant->lambda.imag(), 0.0) << "the member of the pair above the axis";
  EXPECT_NEAR(*r.dominant->omega_n, 1 / std::sqrt(0.9), 1e-6);
  EXPECT_NEAR(*r.dominant->zeta, 1 / (2 * std::sqrt(0.9)), 1e-6);

  // A real negative pole is a mode flipping sign each tick: its equivalent
  // oscillates at the Nyquist frequency π/dt.
  const LoopAnalysis flip = analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, pid(30, 0, 0), true);
  ASSERT_TRUE(flip.dominant && flip.dominant->omega_n && flip.dominant->zeta);
  const double re = std::log(0.5) / 0.05, im = std::numbers::pi / 0.05;
  EXPECT_NEAR(*flip.dominant->omega_n, std::hypot(re, im), 1e-9);
  EXPECT_NEAR(*flip.dominant->zeta, -re / std::hypot(re, im), 1e-12);
}

TEST(Margins, LoopsWithKnownMargins) {
  // L = 1/(s(s+1)²) (I-only on (s+1)²): the phase reaches -180° at ω = 1
  // where |L| = 1/2, so GM = 20·log10 2; |L| = 1 at the real root of
  // ω³ + ω - 1 = 0, where PM = 90° - 2·atan ω.
  const double q = std::sqrt(0.25 + 1.0 / 27.0);
  const double omega_gc = std::cbrt(0.5 + q) + std::cbrt(0.5 - q);
  const LoopAnalysis third = analyze_loop({1.0, 2.0, 1.0, 1.0}, 0.05, pid(0, 1, 0), true);
  ASSERT_TRUE(third.gain_margin && third.gain_margin->frequency);
  EXPECT_NEAR(third.gain_margin->value, 20 * std::log10(2.0), 1e-9);
  EXPECT_NEAR(*third.gain_margin->frequency, 1.0, 1e-9);
  ASSERT_TRUE(third.phase_margin && third.phase_margin->frequency);
  EXPECT_NEAR(*third.phase_margin->frequency, omega_gc, 1e-9);
  EXPECT_NEAR(third.phase_margin->value, 90.0 - 2 * std::atan(omega_gc) * 180 / std::numbers::pi, 1e-7);

  // PI that cancels the plant's pole: L = 1/s. PM = 90° at ω = 1, GM infinite.
  const LoopAnalysis cancel = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, pid(1, 1, 0), true);
  ASSERT_TRUE(cancel.phase_margin && cancel.phase_margin->frequency);
  EXPECT_NEAR(cancel.phase_margin->value, 90.0, 1e-9);
  EXPECT_NEAR(*cancel.phase_margin->frequency, 1.0, 1e-9);
  ASSERT_TRUE(cancel.gain_margin);
  EXPECT_EQ(cancel.gain_margin->value, inf);

  // A gain of 10 raises the phase crossover's |L| tenfold: GM falls by 20 dB.
  const LoopAnalysis louder = analyze_loop({1.0, 2.0, 1.0, 1.0}, 0.05, pid(0, 10, 0), true);
  ASSERT_TRUE(louder.gain_margin);
  EXPECT_NEAR(louder.gain_margin->value, 20 * std::log10(2.0) - 20, 1e-9);
  EXPECT_EQ(louder.continuous, Stability::Unstable);

  // |L| = 1/2 everywhere below... L = 0.5/(s+1): never crosses 1 nor -180°.
  const LoopAnalysis quiet = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, pid(0.5, 0, 0), true);
  ASSERT_TRUE(quiet.gain_margin && quiet.phase_margin);
  EXPECT_EQ(quiet.gain_margin->value, inf);
  EXPECT_EQ(quiet.phase_margin->value, inf);

  // L = 2 at every frequency (PD cancels the pole): |L| never reaches 1, so
  // no phase margin to speak of; L never reaches the negative real axis, so
  // any gain is tolerated: the gain margin is unlimited.
  const LoopAnalysis flat = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, pid(2, 0, 2), true);
  EXPECT_FALSE(flat.phase_margin);
  ASSERT_TRUE(flat.gain_margin);
  EXPECT_EQ(flat.gain_margin->value, inf);
  EXPECT_FALSE(flat.gain_margin->frequency);

  const AnalysisTexts texts = describe(third);
  EXPECT_EQ(texts.gain_margin, "6.02 dB przy ω = 1 rad/s");
  EXPECT_EQ(describe(cancel).gain_margin, "∞");
  EXPECT_EQ(describe(cancel).phase_margin, "90.00° przy ω = 1 rad/s");
  EXPECT_EQ(describe(flat).phase_margin, "—");
  EXPECT_EQ(describe(flat).gain_margin, "∞");
}

TEST(Margins, BodePointsFollowTheTransfer) {
  const LoopAnalysis third = analyze_loop({1.0, 2.0, 1.0, 1.0}, 0.05, pid(0, 1, 0), true);
  ASSERT_TRUE(third.transfer);
  EXPECT_LE(third.transfer->omega_low, 0.1);
  EXPECT_GE(third.transfer->omega_high, 10.0);
  const auto points = bode_points(*third.transfer, 401);
  ASSERT_EQ(points.size(), 401u);
  for (const BodePoint& p : points) {
    const double w = p.omega;
    // |L| = 1/(ω(1+ω²)), phase = -90° - 2·atan ω, continuous past -180°.
    ASSERT_NEAR(p.magnitude_db, -20 * std::log10(w * (1 + w * w)), 1e-9) << w;
    ASSERT_NEAR(p.phase_deg, -90.0 - 2 * std::atan(w) * 180 / std::numbers::pi, 1e-9) << w;
  }
}

TEST(LoopAnalysisScope, LoopsWithoutALinearAnalysis) {
  const LoopAnalysis on_off = analyze_loop({0.9, 1.0, 1.0, 1.0}, 0.05, TwoPositionController(0.1, 0.1), true);
  EXPECT_EQ(on_off.scope, AnalysisScope::NonlinearController);
  const AnalysisTexts t = describe(on_off);
  EXPECT_EQ(t.simulation, "regulator nieliniowy — analiza liniowa niedostępna");
  for (const std::string& figure : {t.rho, t.continuous, t.gain_margin, t.phase_margin, t.dominant_pole}) {
    EXPECT_EQ(figure, "—");
  }
  EXPECT_FALSE(on_off.dt_too_large());

  EXPECT_EQ(analyze_loop({0.0, 0.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), true).scope, AnalysisScope::UndefinedPlant);
  EXPECT_EQ(analyze_loop({1e-320, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), true).scope, AnalysisScope::NonFinite);

  // Limits with no room pin the output: the plant runs open, however wild
  // the gains. Equal limits leave no room either.
  for (const double u_min : {10.0, 5.0}) {
    const LoopAnalysis pinned =
        analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, PIDController(1e6, 0.0, 0.0, u_min, 5.0), true);
    EXPECT_EQ(pinned.discrete_poles.size(), 1u) << "u_min " << u_min;
    EXPECT_EQ(pinned.rho, 1.0) << "u_min " << u_min;
    EXPECT_FALSE(pinned.gain_margin) << "u_min " << u_min;
    EXPECT_EQ(tick_map({0.0, 1.0, 0.0, 1.0}, 0.05, PIDController(1e6, 0.0, 0.0, u_min, 5.0), true).size(), 1u);
  }
}

// A sweep's table shows the tick map's verdict without the rest of the
// analysis: it must be the analysis' own, bit for bit, for every kind of
// loop, those without a linear analysis included.
TEST(LoopAnalysisScope, TheVerdictAloneIsTheAnalysisOwn) {
  struct Case {
    const char* name;
    PlantParams params;
    double dt;
    Controller controller;
    bool closed;
    std::size_t delay_ticks;
  };
  const Case cases[] = {
      {"stable PID", {0.9, 1.0, 1.0, 1.0}, 0.05, pid(2.0, 1.0, 0.1), true, 0},
      {"unstable PID", {1.0, 0.2, 1.0, 1.0}, 0.2, pid(60.0, 5.0, 0.0), true, 0},
      {"first order with filter", {0.0, 1.5, 1.5, 0.9}, 0.01, [] {
         PIDController c = pid(2.0, 1.0, 0.3);
         c.tf = 0.05;
         return Controller(c);
       }(), true, 0},
      {"dead time", {0.9, 1.0, 1.0, 1.0}, 0.05, pid(1.0, 0.5, 0.0), true, 12},
      {"open loop", {1.2, 0.5, 1.0, 0.8}, 0.05, pid(2.0, 1.0, 0.1), false, 3},
      {"integrator at the boundary", {0.0, 1.0, 0.0, 1.0}, 0.05, pid(0.0, 0.0, 0.0), true, 0},
      {"pinned limits", {0.0, 1.0, 0.0, 1.0}, 0.05, PIDController(1e6, 0.0, 0.0, 10.0, 5.0), true, 0},
      {"two-position", {0.9, 1.0, 1.0, 1.0}, 0.05, TwoPositionController(0.1, 0.1), true, 0},
      {"two-position open", {0.9, 1.0, 1.0, 1.0}, 0.05, TwoPositionController(0.1, 0.1), false, 0},
      {"no derivative", {0.0, 0.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), true, 0},
      {"overflow", {1e-320, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), true, 0},
      {"delay too long", {0.9, 1.0, 1.0, 1.0}, 0.001, pid(1, 0, 0), true, max_analysed_delay_ticks + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopAnalysis full = analyze_loop(c.params, c.dt, c.controller, c.closed, c.delay_ticks);
    const TickMapVerdict alone = tick_map_verdict(c.params, c.dt, c.controller, c.closed, c.delay_ticks);
    EXPECT_EQ(alone.scope, full.scope);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(alone.rho), std::bit_cast<std::uint64_t>(full.rho));
    EXPECT_EQ(alone.simulation, full.simulation);
    EXPECT_EQ(simulation_text(alone), describe(full).simulation);
  }
}

TEST(LoopAnalysisText, FiguresAsTheTabShowsThem) {
  const LoopAnalysis start = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, pid(1, 0, 0), false);
  const AnalysisTexts t = describe(start);
  EXPECT_EQ(t.simulation, "stabilna");
  EXPECT_EQ(t.rho, "0.9512");
  EXPECT_EQ(t.continuous, "stabilna");
  EXPECT_EQ(t.gain_margin, "—") << "no loop, no margins";
  EXPECT_EQ(t.phase_margin, "—");
  EXPECT_EQ(t.dominant_pole.rfind("λ = 0.9512, ζ = 1.000, ωn = 1 rad/s", 0), 0u) << t.dominant_pole;
  EXPECT_EQ(stability_text(Stability::Marginal), "na granicy stabilności");
  EXPECT_EQ(stability_text(Stability::Unstable), "niestabilna");
  EXPECT_EQ(fixed_text(-0.00001, 4), "0.0000");
  EXPECT_EQ(fixed_text(12345678.0, 4), "1.2346e+07");
  EXPECT_EQ(classify_spectral_radius(1.0 - 2e-9), Stability::Stable);
  EXPECT_EQ(classify_spectral_radius(1.0 + 0.5e-9), Stability::Marginal);
  EXPECT_EQ(classify_spectral_radius(1.0 + 2e-9), Stability::Unstable);
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.text; }

class FixedText : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedText, ScientificFromAMillion) {
  EXPECT_EQ(fixed_text(GetParam().value, GetParam().decimals), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Magnitudes, FixedText,
    ::testing::Values(FixedCase{999999.25, 2, "999999.25"}, FixedCase{1e6, 2, "1.00e+06"},
                      FixedCase{-2.5e6, 4, "-2.5000e+06"}, FixedCase{9999999.0, 2, "1.00e+07"},
                      FixedCase{12345678.0, 4, "1.2346e+07"}, FixedCase{-0.00001, 4, "0.0000"}));

TEST(PidTuning, SettlingProductsPutTheStepResponseOnTheBandEdge) {
  const double t2 = repeated_pole_settling_product(2);
  const double t3 = repeated_pole_settling_product(3);
  EXPECT_NEAR(std::exp(-t2) * (1 + t2), 0.02, 1e-15);
  EXPECT_NEAR(std::exp(-t3) * (1 + t3 + t3 * t3 / 2), 0.02, 1e-15);
  EXPECT_NEAR(t2, 5.834, 1e-3);
  EXPECT_NEAR(t3, 7.516, 1e-3);
}

TEST(PidTuning, EveryPresetTunedLoopIsStableAtTheDefaultStep) {
  for (const ModelPreset& preset : model_presets) {
    SCOPED_TRACE(std::string(preset.name));
    const TuningResult r = tune_pid(preset.params, 5.0, 0.05);
    ASSERT_EQ(r.failure, TuningFailure::None);
    EXPECT_GE(r.gains.kp, 0.0);
    EXPECT_GT(r.gains.ki, 0.0);
    EXPECT_GE(r.gains.kd, 0.0);
    const LoopAnalysis loop = analyze_loop(preset.params, 0.05, pid(r.gains.kp, r.gains.ki, r.gains.kd), true);
    EXPECT_EQ(loop.simulation, Stability::Stable);
    EXPECT_LT(loop.rho, 1.0);
    EXPECT_EQ(loop.continuous, Stability::Stable);
    EXPECT_EQ(r.rho, loop.rho);
    EXPECT_FALSE(simulation_grows(preset.params, pid(r.gains.kp, r.gains.ki, r.gains.kd), 0.05));
    // The gains are the ones the fields get, "%.4g", so what was checked on
    // the simulation is what "Zastosuj regulator" applies.
    for (const double g : {r.gains.kp, r.gains.ki, r.gains.kd}) {
      EXPECT_EQ(parse_number(figure_text(g)), g) << g;
    }
  }
}

// The settling time the window's quality figures show for a unit setpoint
// step from rest: the start sample at t = 0 with the setpoint 0, then one
// tick of dt per sample, as Start runs a loop.
std::optional<double> figure_settling_time(const PlantParams& params, const PidGains& g, double dt, double u_min,
                                           double u_max, double horizon) {
  const PIDController controller(g.kp, g.ki, g.kd, u_min, u_max);
  ControlSystem loop(controller, params, dt);
  RunSeries series;
  series.push({0.0, 0.0, 0.0, 0.0, 0.0, Sample::ALL});
  double t = 0.0;
  for (int i = 0; i < static_cast<int>(std::ceil(horizon / dt)); ++i) {
    t += dt;
    const LoopOutput out = loop.step(1.0, 0.0, false);
    series.push({t, out.y, out.u, out.e, 1.0});
  }
  LoopFigures figures;
  figures.follow(series, LoopContext::of(controller, true));
  return figures.values(series).settling_time;
}

// The promise of "Dobierz nastawy": the settling time of the figures within
// ±10 % of the request, for every preset at the default limits. Prints the
// table (requested, reached, ratio) with
//   build/tests/core_tests --gtest_filter='PidTuning.SettlingTimeTable'
TEST(PidTuning, SettlingTimeTable) {
  std::printf("%-15s %5s %8s %9s %6s %9s %9s %9s\n", "preset", "dt [s]", "Ts [s]", "sim [s]", "ratio", "Kp", "Ki",
              "Kd");
  for (const double dt : {0.05, 0.01}) {
    for (const double requested : {1.0, 2.0, 5.0, 10.0, 20.0}) {
      for (const ModelPreset& preset : model_presets) {
        SCOPED_TRACE(std::string(preset.name) + " Ts " + std::to_string(requested) + " dt " + std::to_string(dt));
        const TuningResult r = tune_pid(preset.params, requested, dt, -50.0, 50.0);
        ASSERT_EQ(r.failure, TuningFailure::None);
        // Long after the request, so that the last sample is the final value.
        const auto reached = figure_settling_time(preset.params, r.gains, dt, -50.0, 50.0, 10 * requested);
        ASSERT_TRUE(reached);
        const double ratio = *reached / requested;
        // Padded by characters, not bytes: "Całkujący" has two of two bytes.
        std::string name(preset.name);
        const auto characters = std::count_if(name.begin(), name.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
        name.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, 15 - characters)), ' ');
        std::printf("%s %5.2f %8.2f %9.3f %6.3f %9.4g %9.4g %9.4g\n", name.c_str(), dt, requested, *reached, ratio,
                    r.gains.kp, r.gains.ki, r.gains.kd);
        EXPECT_GE(ratio, 0.9);
        EXPECT_LE(ratio, 1.1);
        // The tuning measures as the figure does, over its own shorter run.
        EXPECT_EQ(r.reached, figure_settling_time(preset.params, r.gains, dt, -50.0, 50.0, 4 * requested + 10 * dt));
      }
    }
  }
}

TEST(PidTuning, RefusesWhatCannotBeTuned) {
  struct Case {
    PlantParams params;
    double settling_time, dt;
    TuningFailure failure;
    double u_min = -inf, u_max = inf;
  };
  const Case cases[] = {
      {{0.0, 1.0, 1.0, 1.0}, 0.0, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 1.0, 1.0, 1.0}, -2.0, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 1.0, 1.0, 1.0}, NAN, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 0.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::UndefinedPlant},
      {{0.9, 1.0, 1.0, 0.0}, 5.0, 0.05, TuningFailure::NoInput},
      // ω = 0.25: 3aω < b, so a triple pole would need negative kp and kd;
      // the third pole moves out instead, where kp = 0.
      {{0.9, 1.0, 1.0, 1.0}, 30.0, 0.05, TuningFailure::None},
      {{0.0, 1.0, 1.0, -1.0}, 5.0, 0.05, TuningFailure::NegativeGain},
      // The same equation written with every sign turned is tuned the same.
      {{0.0, -1.0, -1.0, -1.0}, 5.0, 0.05, TuningFailure::None},
      // The stiff plant's own fast pole (-99) stays in the loop, beyond what
      // a step of 0.05 s can integrate; 0.01 s can.
      {{0.01, 1.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::UnstableSimulation},
      {{0.01, 1.0, 1.0, 1.0}, 5.0, 0.01, TuningFailure::None},
      // Out of the band at the first step only, the first-order loop has
      // settled in one step; less than one step cannot be shown.
      {{0.0, 2.0, 1.0, 1.0}, 0.05, 0.05, TuningFailure::None},
      {{0.0, 2.0, 1.0, 1.0}, 0.001, 0.05, TuningFailure::BelowStep},
      {{0.0, 2.0, 1.0, 1.0}, 0.05, 0.001, TuningFailure::None},
      // dt 0 never advances; at dt 1e-9 a 20 s loop's |λ| = 1 - 4e-10 is
      // within the boundary band, and a 5 s loop would need 2e10 steps.
      {{0.0, 1.0, 1.0, 1.0}, 5.0, 0.0, TuningFailure::BadStep},
      {{0.0, 1.0, 1.0, 1.0}, 5.0, -0.05, TuningFailure::BadStep},
      {{0.0, 1.0, 1.0, 1.0}, 20.0, 1e-9, TuningFailure::MarginalSimulation},
      {{0.9, 1.0, 1.0, 1.0}, 20.0, 1e-9, TuningFailure::MarginalSimulation},
      {{0.0, 1.0, 1.0, 1.0}, 5.0, 1e-9, TuningFailure::TooManySteps},
      // Holding y at 1 needs u = c/k = 1: outside the limits, or limits
      // with no room, nothing can settle there.
      {{0.0, 2.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::LimitsExcludeRest, -0.5, 0.5},
      {{0.0, 2.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::LimitsExcludeRest, 1.0, 1.0},
      // u ≤ 1.2 lets 2y' + y = u reach 0.98 no sooner than 3.4 s.
      {{0.0, 2.0, 1.0, 1.0}, 1.0, 0.05, TuningFailure::Unreachable, 0.0, 1.2},
      {{0.0, 2.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::None, 0.0, 1.2},
  };
  for (const Case& t : cases) {
    const TuningResult r = tune_pid(t.params, t.settling_time, t.dt, t.u_min, t.u_max);
    EXPECT_EQ(r.failure, t.failure) << "Ts " << t.settling_time << " dt " << t.dt << " a " << t.params[0] << " b "
                                    << t.params[1] << " k " << t.params[3] << " u in [" << t.u_min << ", " << t.u_max
                                    << "]";
    if (r.failure == TuningFailure::None) {
      ASSERT_TRUE(r.reached);
      EXPECT_LE(std::abs(*r.reached / t.settling_time - 1.0), settling_tolerance);
    }
  }
  // What it reached, if anything settled at all, is no faster than the
  // limited input allows, and the message can say the limit held it back.
  const TuningResult slow = tune_pid({0.0, 2.0, 1.0, 1.0}, 1.0, 0.05, 0.0, 1.2);
  EXPECT_FALSE(slow.reached && *slow.reached <= 3.4);
  EXPECT_TRUE(slow.reached_at_limit);
}

// Where the plant already has a pole faster than the pattern, a triple
// pole would need a negative kd (3aω < b) or kp (3aω² < c): the tuning
// never writes one.
TEST(PidTuning, NoGainIsEverNegative) {
  const PlantParams plants[] = {
      {1.0, 10.0, 0.01, 1.0}, {1.0, 0.01, 10.0, 1.0}, {0.9, 1.0, 1.0, 1.0}, {0.0, 1.0, 5.0, 2.0}, {2.0, 30.0, 100.0, 0.5},
  };
  for (const PlantParams& plant : plants) {
    for (const double ts : {2.0, 5.0, 20.0, 60.0}) {
      const TuningResult r = tune_pid(plant, ts, 0.01);
      SCOPED_TRACE("a " + std::to_string(plant[0]) + " b " + std::to_string(plant[1]) + " Ts " + std::to_string(ts));
      EXPECT_EQ(r.failure, TuningFailure::None);
      EXPECT_GE(r.gains.kp, 0.0);
      EXPECT_GE(r.gains.ki, 0.0);
      EXPECT_GE(r.gains.kd, 0.0);
    }
  }
}

// The continuous verdict on the characteristic polynomial itself
// (Routh–Hurwitz), not on roots found numerically.
TEST(ContinuousVerdict, ExactAtEveryScale) {
  struct Case {
    const char* what;
    PlantParams params;
    double kp, ki, kd;
    bool closed;
    Stability verdict;
  };
  std::vector<Case> cases;
  // 1/s² under PID (p², p³, p): s³ + p·s² + p²·s + p³ = (s + p)(s² + p²),
  // exactly on the boundary whatever p; half the integral gain is inside,
  // twice is outside, by a margin that shrinks relative to nothing.
  for (const double p : {1e-3, 1.0, 1000.0, 1000.1, 1e5, 1e5 + 0.1}) {
    cases.push_back({"double integrator, PID on the boundary", {1.0, 0.0, 0.0, 1.0}, p * p, p * p * p, p, true,
                     Stability::Marginal});
    cases.push_back({"half the integral gain", {1.0, 0.0, 0.0, 1.0}, p * p, 0.5 * p * p * p, p, true,
                     Stability::Stable});
    cases.push_back({"twice the integral gain", {1.0, 0.0, 0.0, 1.0}, p * p, 2 * p * p * p, p, true,
                     Stability::Unstable});
  }
  // s² = 0: y grows like t under a constant input.
  cases.push_back({"double integrator, open", {1.0, 0.0, 0.0, 1.0}, 1, 0, 0, false, Stability::Unstable});
  cases.push_back({"integrator, open", {0.0, 1.0, 0.0, 1.0}, 1, 0, 0, false, Stability::Marginal});
  cases.push_back({"oscillator, open", {1.0, 0.0, 4.0, 1.0}, 1, 0, 0, false, Stability::Marginal});
  cases.push_back({"s·(s + 1), open", {1.0, 1.0, 0.0, 1.0}, 1, 0, 0, false, Stability::Marginal});
  cases.push_back({"s³ + s² + 1, integral alone on s·(s + 1)", {1.0, 1.0, 0.0, 1.0}, 0, 1, 0, true,
                   Stability::Unstable});
  // b + k·kd = 0.3 - 0.30000000000000004: a damping that is zero but for
  // the rounding of its two terms leaves s² + 1.
  cases.push_back({"cancelled damping", {1.0, 0.3, 1.0, 1.0}, 0, 0, -0.1 * 3, true, Stability::Marginal});
  // A loop of ordinary size and the same loop scaled far up and down.
  for (const double f : {1.0, 1e160, 1e-300}) {
    cases.push_back({"scaled plant", {f, 2 * f, f, f}, 1, 0.5, 0.2, true, Stability::Stable});
    cases.push_back({"scaled plant, small stable coefficients", {1e-10 * f, 2e-10 * f, 2e-10 * f, 1e-10 * f}, 0, 0,
                     0, false, Stability::Stable});
  }
  for (const Case& t : cases) {
    const LoopAnalysis r = analyze_loop(t.params, 0.001, pid(t.kp, t.ki, t.kd), t.closed);
    ASSERT_EQ(r.scope, AnalysisScope::Linear) << t.what;
    EXPECT_EQ(r.continuous, t.verdict) << t.what << ", a " << t.params[0] << " kp " << t.kp << " kd " << t.kd;
  }
  EXPECT_EQ(describe(analyze_loop({1.0, 0.0, 0.0, 1.0}, 0.05, pid(1, 0, 0), false)).continuous, "niestabilna");
}

TEST(ContinuousVerdict, PolesOfWidelySpreadCoefficientsKeepTheirDigits) {
  // (s + p)(s² + p²) has the roots -p and ±jp; coefficients spanning fifteen
  // decades must not cost them their digits.
  for (const double p : {1e-3, 1.0, 1e5}) {
    const auto roots = polynomial_roots({1.0, p, p * p, p * p * p});
    ASSERT_EQ(roots.size(), 3u);
    for (const auto& r : roots) {
      const double nearest =
          std::min({std::abs(r + p), std::abs(r - std::complex<double>(0, p)), std::abs(r + std::complex<double>(0, p))});
      EXPECT_LT(nearest, 1e-9 * p) << "p " << p << " root " << r;
    }
  }
}

TEST(Margins, SurviveACommonFactorOfThePlant) {
  const LoopAnalysis unit = analyze_loop({1.0, 1.0, 1.0, 1.0}, 0.05, pid(1, 0.5, 0.2), true);
  ASSERT_TRUE(unit.gain_margin && unit.phase_margin && unit.phase_margin->frequency);
  for (const double f : {1e160, 1e-300, 1e300, 1e-150}) {
    const LoopAnalysis scaled = analyze_loop({f, f, f, f}, 0.05, pid(1, 0.5, 0.2), true);
    ASSERT_TRUE(scaled.gain_margin && scaled.phase_margin) << f;
    EXPECT_EQ(scaled.gain_margin->value, unit.gain_margin->value) << f;
    ASSERT_TRUE(scaled.phase_margin->frequency) << f;
    EXPECT_NEAR(scaled.phase_margin->value, unit.phase_margin->value, 1e-12 * std::abs(unit.phase_margin->value))
        << f;
    EXPECT_NEAR(*scaled.phase_margin->frequency, *unit.phase_margin->frequency, 1e-12) << f;
    EXPECT_EQ(scaled.continuous, unit.continuous) << f;
    ASSERT_TRUE(scaled.transfer);
    EXPECT_NEAR(bode_points(*scaled.transfer, 3)[1].magnitude_db, bode_points(*unit.transfer, 3)[1].magnitude_db,
                1e-9)
        << f;
  }
  // With a finite gain margin too: 1/(s(s+1)²) under I-only control.
  const LoopAnalysis third = analyze_loop({1e200, 2e200, 1e200, 1e200}, 0.05, pid(0, 1, 0), true);
  ASSERT_TRUE(third.gain_margin && third.gain_margin->frequency);
  EXPECT_NEAR(third.gain_margin->value, 20 * std::log10(2.0), 1e-9);
}

TEST(Margins, ControllerZeroOnTheImaginaryAxisIsNoCrossing) {
  // kp = 0: the controller's zeros kd·s² + ki sit at ±j·√(ki/kd) = ±j, where
  // L passes through 0 on its way round; it never reaches -1 there.
  const LoopAnalysis r = analyze_loop(*find_preset("Oscylacyjny 1"), 0.05, pid(0, 5, 5), true);
  ASSERT_TRUE(r.gain_margin);
  EXPECT_EQ(r.gain_margin->value, inf);
  EXPECT_EQ(describe(r).gain_margin, "∞");
}

TEST(Margins, PhaseMarginIsTheCrossingNearestTheCriticalPoint) {
  // A lightly damped plant whose resonance lifts |L| through 1 three times:
  // near ω = 0.01 (about 96°), just below the resonance (about -165°) and
  // just above it (about 29°). The margin is the crossing whose phase comes
  // closest to -180°, not the most negative number.
  const PlantParams plant{1.0, 0.01, 1.0, 1.0};
  const PIDController controller = pid(0.1, 0.01, 0.05);
  const LoopAnalysis r = analyze_loop(plant, 0.05, controller, true);
  ASSERT_TRUE(r.phase_margin && r.phase_margin->frequency);
  auto L = [&](double w) {
    const std::complex<double> s(0, w);
    return evaluate_at({0.05, 0.1, 0.01}, s) / evaluate_at({1.0, 0.01, 1.0, 0.0}, s);
  };
  // |L| falls through 1 between 1.02 and 1.1.
  double low = 1.02, high = 1.1;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (low + high);
    (std::abs(L(mid)) > 1 ? low : high) = mid;
  }
  EXPECT_NEAR(*r.phase_margin->frequency, low, 1e-9);
  EXPECT_NEAR(r.phase_margin->value, 180.0 + std::arg(L(low)) * 180 / std::numbers::pi, 1e-6);
  EXPECT_GT(r.phase_margin->value, 20.0);
}

TEST(TickMap, HugeProportionalGainNeedsASmallStepNotLessDerivative) {
  // kp 1e8 on 2y' + y = u: u held over the step gives λ ≈ 1 - h·(c + k·kp)/b,
  // which reaches -1 at h = 4e-8; the search for that step once gave up at
  // a millionth of dt and blamed the derivative, which is zero.
  const LoopAnalysis p_only = analyze_loop(*find_preset("Inercyjny 1"), 0.05, pid(1e8, 0, 0), true);
  EXPECT_EQ(p_only.simulation, Stability::Unstable);
  ASSERT_TRUE(p_only.stable_step_limit);
  EXPECT_NEAR(*p_only.stable_step_limit, 2 * 2.0 / (1.0 + 1e8), 1e-6 * *p_only.stable_step_limit);
  EXPECT_FALSE(p_only.derivative_breaks_loop);
  // k·kd/b > 1 on a first-order plant: the derivative flips the loop at any step.
  const LoopAnalysis flip = analyze_loop(*find_preset("Inercyjny 2"), 0.05, pid(1, 1, 2), true);
  EXPECT_TRUE(flip.derivative_breaks_loop);
}

TEST(LoopAnalysisText, RadiusNearOneShowsTheDigitsThatTellTheVerdict) {
  struct Case {
    double rho;
    Stability verdict;
    const char* text;
  };
  for (const Case& t : {Case{0.95123, Stability::Stable, "0.9512"}, Case{0.99999, Stability::Stable, "0.99999"},
                        Case{0.99999999, Stability::Stable, "0.99999999"},
                        Case{1.0 - 2e-9, Stability::Stable, "0.999999998"},
                        Case{1.0 + 2e-9, Stability::Unstable, "1.000000002"},
                        Case{1.0 + 5e-10, Stability::Marginal, "1.0000"}, Case{1.00007, Stability::Unstable, "1.0001"}}) {
    EXPECT_EQ(rho_text(t.rho, t.verdict), t.text) << t.rho;
  }
  // At dt 1e-8 the start-up plant's pole is 1 - 1e-8: stable, and shown so.
  const AnalysisTexts small_step = describe(analyze_loop({0.0, 1.0, 1.0, 1.0}, 1e-8, pid(1, 0, 0), false));
  EXPECT_EQ(small_step.simulation, "stabilna");
  EXPECT_EQ(small_step.rho, "0.99999999");
  EXPECT_EQ(small_step.dominant_pole.rfind("λ = 0.99999999, ", 0), 0u) << small_step.dominant_pole;
}

TEST(SPlane, TickPolesAsContinuousEquivalents) {
  // One tick of the start-up plant multiplies y by R(-h): ln of it over h
  // gives the model's pole -1 back to RK4's fifth order.
  const double h = 0.05;
  const LoopAnalysis r = analyze_loop({0.0, 1.0, 1.0, 1.0}, h, pid(1, 0, 0), false);
  const auto s = continuous_equivalents(r.discrete_poles, h);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].real(), -1.0, 1e-6);
  EXPECT_EQ(s[0].imag(), 0.0);
  // A pole flipping sign each tick sits at the Nyquist frequency; λ = 0 has
  // no logarithm; no step, no plane.
  const auto flip = continuous_equivalents({{-0.5, 0.0}, {0.0, 0.0}}, 0.1);
  ASSERT_EQ(flip.size(), 1u);
  EXPECT_NEAR(flip[0].real(), std::log(0.5) / 0.1, 1e-12);
  EXPECT_NEAR(flip[0].imag(), std::numbers::pi / 0.1, 1e-12);
  EXPECT_TRUE(continuous_equivalents({{0.5, 0.0}}, 0.0).empty());
}

TEST(OutputLimits, EquilibriumControlAndTheNote) {
  struct Case {
    PlantParams params;
    double kp, ki;
    double setpoint;
    std::optional<double> u;
  };
  // a = 0, b = 1, c = -1, k = 1 under kp 5: y = 5/4·r, u = 5·(r - y) = -5/4·r.
  for (const Case& t : {Case{{0.0, 1.0, -1.0, 1.0}, 5.0, 0.0, 1.0, -1.25}, Case{{0.0, 2.0, 1.0, 0.5}, 1.0, 1.0, 2.0, 4.0},
                        Case{{0.9, 1.0, 1.0, 1.0}, 1.0, 0.0, 1.0, 0.5}, Case{{0.0, 1.0, 0.0, 1.0}, 3.0, 0.0, 1.0, 0.0},
                        Case{{0.0, 1.0, -1.0, 1.0}, 1.0, 0.0, 1.0, std::nullopt},
                        Case{{0.0, 1.0, 1.0, 0.0}, 1.0, 1.0, 1.0, std::nullopt}}) {
    EXPECT_EQ(equilibrium_control(t.params, pid(t.kp, t.ki, 0), t.setpoint), t.u)
        << "c " << t.params[2] << " kp " << t.kp << " ki " << t.ki;
  }
  const std::string note = output_limits_note({-0.5, 0.5, {{1.0, -1.25}}, std::nullopt});
  EXPECT_EQ(note.rfind("Analiza zakłada, że u pozostaje w granicach [u_min, u_max]; ", 0), 0u) << note;
  EXPECT_NE(note.find("u = -1.25"), std::string::npos) << note;
  EXPECT_NE(note.find("[-0.5, 0.5]"), std::string::npos) << note;
  const std::string saturated = output_limits_note({-50, 50, std::nullopt, 73.25});
  EXPECT_NE(saturated.find("73.25 %"), std::string::npos) << saturated;
  EXPECT_EQ(output_limits_note({-0.5, 0.5, {{1.0, 0.5}}, 50.0}), "") << "on the limit, not beyond; half the time";
  EXPECT_EQ(output_limits_note({-0.5, 0.5, std::nullopt, std::nullopt}), "");
}

}  // namespace
}  // namespace regsim
