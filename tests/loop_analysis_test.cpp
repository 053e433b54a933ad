#include "loop_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "loop_analysis_text.h"
#include "model_presets.h"
#include "pid_tuning.h"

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

  // L = 2 at every frequency (PD cancels the pole): no crossover, and no
  // margin to speak of, rather than an infinite one.
  const LoopAnalysis flat = analyze_loop({0.0, 1.0, 1.0, 1.0}, 0.05, pid(2, 0, 2), true);
  EXPECT_FALSE(flat.phase_margin);
  EXPECT_FALSE(flat.gain_margin);

  const AnalysisTexts texts = describe(third);
  EXPECT_EQ(texts.gain_margin, "6.02 dB przy ω = 1 rad/s");
  EXPECT_EQ(describe(cancel).gain_margin, "∞");
  EXPECT_EQ(describe(cancel).phase_margin, "90.00° przy ω = 1 rad/s");
  EXPECT_EQ(describe(flat).phase_margin, "—");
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

  // Limits with no room pin the output: the plant runs open, however wild the gains.
  const LoopAnalysis pinned =
      analyze_loop({0.0, 1.0, 0.0, 1.0}, 0.05, PIDController(1e6, 0.0, 0.0, 10.0, 5.0), true);
  EXPECT_EQ(pinned.discrete_poles.size(), 1u);
  EXPECT_EQ(pinned.rho, 1.0);
  EXPECT_FALSE(pinned.gain_margin);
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
    // The model's poles sit where they were placed (a repeated root is
    // only found to about the cube root of the rounding error).
    ASSERT_EQ(loop.continuous_poles.size(), preset.params[0] != 0 ? 3u : 2u);
    for (const auto& p : loop.continuous_poles) EXPECT_NEAR(std::abs(p + r.omega), 0.0, 1e-4 * r.omega);
    EXPECT_EQ(r.omega, repeated_pole_settling_product(preset.params[0] != 0 ? 3 : 2) / 5.0);
    EXPECT_FALSE(simulation_grows(preset.params, pid(r.gains.kp, r.gains.ki, r.gains.kd), 0.05));
  }
}

// Time after which a unit step response stays within ±2 % of 1, as the
// window's loop computes it (default limits ±50).
double simulated_settling_time(const PlantParams& params, const PidGains& g, double dt) {
  ControlSystem loop(PIDController(g.kp, g.ki, g.kd, -50.0, 50.0), params, dt);
  const int steps = static_cast<int>(std::lround(200.0 / dt));
  double settled_since = 0.0;
  for (int i = 1; i <= steps; ++i) {
    const double y = loop.step(1.0, 0.0, false).y;
    if (std::abs(y - 1.0) > 0.02) settled_since = i * dt;
  }
  return settled_since;
}

// Prints the requested against the simulated settling time for every preset
// (run with --gtest_filter='PidTuning.SettlingTimeTable'). The pole pattern
// alone meets the request; the controller's zeros add overshoot, so the
// check only guards against a wrong ω, not the zeros' share.
TEST(PidTuning, SettlingTimeTable) {
  std::printf("%-15s %7s %7s %6s %9s %9s %9s %9s  %s\n", "preset", "Ts [s]", "sim [s]", "ratio", "overshoot", "Kp",
              "Ki", "Kd", "zeros of Kd·s²+Kp·s+Ki / placed pole");
  for (const double requested : {2.5, 5.0, 10.0}) {
    for (const ModelPreset& preset : model_presets) {
      const TuningResult r = tune_pid(preset.params, requested, 0.05);
      if (r.failure != TuningFailure::None) {
        std::printf("%-15s %7.2f  refused: %s\n", std::string(preset.name).c_str(), requested,
                    r.failure == TuningFailure::NegativeGain ? "a gain would be negative" : "other");
        continue;
      }
      ControlSystem loop(PIDController(r.gains.kp, r.gains.ki, r.gains.kd, -50.0, 50.0), preset.params, 0.05);
      double peak = 0.0;
      for (int i = 0; i < 4000; ++i) peak = std::max(peak, loop.step(1.0, 0.0, false).y);
      const double settled = simulated_settling_time(preset.params, r.gains, 0.05);
      std::string zeros;
      for (const auto& z : polynomial_roots({r.gains.kd, r.gains.kp, r.gains.ki})) {
        char text[64];
        std::snprintf(text, sizeof text, " %.3g%+.3gj", z.real(), z.imag());
        zeros += text;
      }
      std::printf("%-15s %7.2f %7.2f %6.2f %8.1f%% %9.4f %9.4f %9.4f %s / %.3g\n", std::string(preset.name).c_str(),
                  requested, settled, settled / requested, std::max(0.0, peak - 1.0) * 100, r.gains.kp, r.gains.ki,
                  r.gains.kd, zeros.c_str(), -r.omega);
      // The zeros move it both ways, but never by a factor of two.
      EXPECT_GT(settled / requested, 0.5) << preset.name;
      EXPECT_LT(settled / requested, 1.5) << preset.name;
    }
  }
}

TEST(PidTuning, RefusesWhatCannotBeTuned) {
  struct Case {
    PlantParams params;
    double settling_time, dt;
    TuningFailure failure;
  };
  const Case cases[] = {
      {{0.0, 1.0, 1.0, 1.0}, 0.0, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 1.0, 1.0, 1.0}, -2.0, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 1.0, 1.0, 1.0}, NAN, 0.05, TuningFailure::BadSettlingTime},
      {{0.0, 0.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::UndefinedPlant},
      {{0.9, 1.0, 1.0, 0.0}, 5.0, 0.05, TuningFailure::NoInput},
      // ω = 0.25: 3aω < b, so the derivative gain would have to be negative.
      {{0.9, 1.0, 1.0, 1.0}, 30.0, 0.05, TuningFailure::NegativeGain},
      {{0.0, 1.0, 1.0, -1.0}, 5.0, 0.05, TuningFailure::NegativeGain},
      // The stiff plant's own fast pole needs kd = 3aω - b < 0 at any sane time.
      {{0.01, 1.0, 1.0, 1.0}, 5.0, 0.05, TuningFailure::NegativeGain},
      // Poles at -117 rad/s are far beyond what a step of 0.05 s can follow.
      {{0.0, 2.0, 1.0, 1.0}, 0.05, 0.05, TuningFailure::UnstableSimulation},
      {{0.0, 2.0, 1.0, 1.0}, 0.05, 0.001, TuningFailure::None},
  };
  for (const Case& t : cases) {
    const TuningResult r = tune_pid(t.params, t.settling_time, t.dt);
    EXPECT_EQ(r.failure, t.failure) << "Ts " << t.settling_time << " dt " << t.dt << " a " << t.params[0] << " k "
                                    << t.params[3];
  }
}

}  // namespace
}  // namespace regsim
