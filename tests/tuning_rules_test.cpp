// The tuning rules a course teaches, against the loop they are taken from.
#include "analysis/tuning_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "delayed_reference_loop.h"
#include "figures/loop_figures.h"
#include "sim/model_presets.h"
#include "run/run.h"
#include "series/run_series.h"

namespace regsim {
namespace tuning_rules_checks {

constexpr double inf = INFINITY;
constexpr double pi = std::numbers::pi;

PlantParams preset(const char* name) { return *find_preset(name); }

double p_loop_growth(const PlantParams& params, double dt, std::size_t delay, double kp) {
  DelayedReferenceLoop loop(PIDController(kp, 0, 0, -inf, inf), params, dt, delay);
  return growth_per_tick(loop, 40'000, 2'000);
}

// Ku is where the simulated P loop turns from decaying to growing: a
// millionth below it the hand-written loop shrinks over 40 000 ticks, a
// millionth above it grows. Tu is the period it then rings with.
TEST(CriticalGain, SimulatedPLoopTurnsFromDecayingToGrowingAtKu) {
  struct Case {
    const char* plant;
    double dt;
    std::size_t delay;
  };
  for (const Case& t : {Case{"Inercyjny 3", 0.05, 10}, Case{"Oscylacyjny 1", 0.05, 4}, Case{"Całkujący 1", 0.05, 6},
                        Case{"Oscylacyjny 2", 0.02, 0}, Case{"Inercyjny 1", 0.01, 50}}) {
    const CriticalSearch search = critical_gain(preset(t.plant), t.dt, t.delay);
    ASSERT_EQ(search.failure, RuleFailure::None) << t.plant;
    ASSERT_TRUE(search.point);
    const double ku = search.point->ku;
    EXPECT_LT(p_loop_growth(preset(t.plant), t.dt, t.delay, ku * (1 - 1e-6)), 1.0) << t.plant;
    EXPECT_GT(p_loop_growth(preset(t.plant), t.dt, t.delay, ku * (1 + 1e-6)), 1.0) << t.plant;
    EXPECT_NEAR(std::abs(search.point->lambda), 1.0, 1e-6) << t.plant;

    // The period between upward zero crossings of y at Ku, late in the run.
    DelayedReferenceLoop loop(PIDController(ku, 0, 0, -inf, inf), preset(t.plant), t.dt, t.delay);
    loop.state() = {1.0, 0.0};
    double previous = loop.y();
    std::vector<double> ups;
    for (int i = 1; i <= 20'000; ++i) {
      loop.step(0.0);
      // Between samples, where the line through them crosses zero.
      if (previous < 0 && loop.y() >= 0) ups.push_back(t.dt * (i - 1 + previous / (previous - loop.y())));
      previous = loop.y();
    }
    ASSERT_GE(ups.size(), 12u) << t.plant;
    const double period = (ups.back() - ups[ups.size() - 11]) / 10;
    EXPECT_NEAR(search.point->tu, period, 2e-3 * period) << t.plant;
  }
}

TEST(CriticalGain, RefusedWhereThereIsNoCriticalOscillation) {
  struct Case {
    PlantParams params;
    double dt;
    std::size_t delay;
    RuleFailure failure;
  };
  for (const Case& t : {
           Case{{0.0, 1.0, -1.0, 1.0}, 0.05, 2, RuleFailure::UnstablePlant},
           Case{{0.0, 1.0, 1.0, 0.0}, 0.05, 2, RuleFailure::NoInput},
           Case{{0.0, 0.0, 1.0, 1.0}, 0.05, 2, RuleFailure::UndefinedPlant},
           Case{{0.0, 1.0, 1.0, 1.0}, 0.0, 2, RuleFailure::BadStep},
           Case{{0.0, 1.0, 1.0, 1.0}, 0.001, max_analysed_delay_ticks + 1, RuleFailure::DelayTooLong},
           // A first-order plant without delay loses stability only where
           // the pole passes -1: every tick flips the sign.
           Case{{0.0, 1.0, 1.0, 1.0}, 0.05, 0, RuleFailure::SamplingCritical},
       }) {
    const CriticalSearch search = critical_gain(t.params, t.dt, t.delay);
    EXPECT_EQ(search.failure, t.failure) << t.params[2] << " " << t.dt << " " << t.delay;
    EXPECT_FALSE(search.point);
  }
}

// The textbook table, read back as the times a student would write down.
TEST(ZieglerNichols, TableFromKuAndTu) {
  const CriticalPoint point{4.0, 2.0, {}};
  struct Row {
    Variant variant;
    double kp;
    double ti;  // inf: no integral action
    double td;
  };
  const Row rows[] = {{Variant::P, 2.0, inf, 0.0}, {Variant::PI, 1.8, 2.0 / 1.2, 0.0}, {Variant::PID, 2.4, 1.0, 0.25}};
  const auto rules = ziegler_nichols(point);
  ASSERT_EQ(rules.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rules[i].variant, rows[i].variant);
    const PidGains& g = rules[i].gains;
    EXPECT_DOUBLE_EQ(g.kp, rows[i].kp);
    EXPECT_DOUBLE_EQ(g.kp / g.ki, rows[i].ti) << "Ti = kp/ki";
    EXPECT_DOUBLE_EQ(g.kd / g.kp, rows[i].td) << "Td = kd/kp";
  }
}

// An on/off run of the simulator, read by the quality figures as the
// window reads them.
FigureValues relay_run(const PlantParams& params, double dt, double delay, double setpoint, int ticks) {
  RunSettings settings;
  settings.plant = params;
  settings.dt = dt;
  settings.delay = delay;
  settings.controller = ControllerKind::TwoPosition;
  settings.closed_loop = true;
  settings.sp_base = setpoint;
  settings.window = ticks * dt + 1.0;
  Run run(settings);
  run.start();
  for (int i = 0; i < ticks; ++i) run.record();
  LoopFigures figures;
  figures.follow(run.series(), LoopContext::of(run.loop().controller, true));
  return figures.values(run.series());
}

TEST(RelayExperiment, EstimatesTheExactCriticalGainWithinTenPercent) {
  // Inercyjny 3 behind 0.5 s of dead time; the on/off controller switches
  // at y = 0.3, where its mean output holds the plant halfway.
  const double dt = 0.05;
  const std::size_t delay = 10;
  const FigureValues figures = relay_run(preset("Inercyjny 3"), dt, 0.5, 0.2, 4000);
  ASSERT_TRUE(figures.cycle_amplitude && figures.cycle_period);
  const CriticalSearch relay = relay_critical_point(figures, 0.0, 1.0, dt);
  ASSERT_EQ(relay.failure, RuleFailure::None);
  EXPECT_DOUBLE_EQ(relay.point->ku, 4.0 / (pi * *figures.cycle_amplitude));
  EXPECT_EQ(relay.point->tu, *figures.cycle_period);

  const CriticalSearch exact = critical_gain(preset("Inercyjny 3"), dt, delay);
  ASSERT_TRUE(exact.point);
  EXPECT_NEAR(relay.point->ku, exact.point->ku, 0.10 * exact.point->ku);
  EXPECT_NEAR(relay.point->tu, exact.point->tu, 0.10 * exact.point->tu);
}

TEST(RelayExperiment, RefusedWithoutACycle) {
  EXPECT_EQ(relay_critical_point(FigureValues{}, 0.0, 1.0, 0.05).failure, RuleFailure::NoCycle);
  FigureValues flat;
  flat.cycle_period = 1.0;
  flat.cycle_amplitude = 0.0;
  EXPECT_EQ(relay_critical_point(flat, 0.0, 1.0, 0.05).failure, RuleFailure::FlatCycle);
  // A setpoint the plant cannot reach: the output never switches off.
  EXPECT_EQ(relay_critical_point(relay_run(preset("Inercyjny 3"), 0.05, 0.5, 1.0, 2000), 0.0, 1.0, 0.05).failure,
            RuleFailure::NoCycle);
  // Without dead time the first-order plant lets the relay flip every tick.
  const FigureValues chatter = relay_run(preset("Inercyjny 3"), 0.05, 0, 0.2, 2000);
  ASSERT_TRUE(chatter.cycle_period);
  EXPECT_NEAR(*chatter.cycle_period, 0.1, 1e-12);
  EXPECT_EQ(relay_critical_point(chatter, 0.0, 1.0, 0.05).failure, RuleFailure::SamplingCycle);
}

// Skogestad (2003), "Simple analytic rules for model reduction and PID
// controller tuning", J. Process Control 13, 291–309: the half rule turns
// 1/((s + 1)(0.2s + 1)) into e^(-0.1s)/(1.1s + 1); SIMC with τc = θ then
// gives Kc = τ1/(k·2θ) = 5.5 and τI = min(τ1, 8θ) = 0.8. With one second of
// dead time in front, PI from e^(-1.1s)/(1.1s + 1): Kc = 0.5, τI = 1.1; PID
// on the second-order model: Kc = 0.5, τI = 1, τD = 0.2 (series form).
TEST(Simc, WorkedExampleOfTheHalfRule) {
  struct Case {
    double dead_time;
    double pi_kc, pi_ti;
    double pid_kc, pid_ti, pid_td;
  };
  for (const Case& t : {Case{0.0, 5.5, 0.8, inf, 0, 0}, Case{1.0, 0.5, 1.1, 0.5, 1.0, 0.2}}) {
    const ModelFit fit = dead_time_model({0.2, 1.2, 1.0, 1.0}, t.dead_time);
    ASSERT_EQ(fit.failure, RuleFailure::None);
    EXPECT_NEAR(fit.model.tau1, 1.0, 1e-15);
    EXPECT_NEAR(fit.model.tau2, 0.2, 1e-15);
    const DeadTimeModel first = half_rule(fit.model);
    EXPECT_NEAR(first.tau1, 1.1, 1e-15);
    EXPECT_NEAR(first.theta, t.dead_time + 0.1, 1e-15);

    const auto rules = simc(fit.model);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].variant, Variant::PI);
    EXPECT_NEAR(rules[0].gains.kp, t.pi_kc, 1e-12);
    EXPECT_NEAR(rules[0].gains.kp / rules[0].gains.ki, t.pi_ti, 1e-12);
    EXPECT_EQ(rules[0].gains.kd, 0.0);
    if (t.dead_time == 0.0) continue;  // θ = 0 leaves the PID without a speed
    // Series Kc·(1 + 1/(τI·s))·(1 + τD·s) in the program's parallel gains.
    EXPECT_EQ(rules[1].variant, Variant::PID);
    EXPECT_NEAR(rules[1].gains.kp, t.pid_kc * (1 + t.pid_td / t.pid_ti), 1e-12);
    EXPECT_NEAR(rules[1].gains.ki, t.pid_kc / t.pid_ti, 1e-12);
    EXPECT_NEAR(rules[1].gains.kd, t.pid_kc * t.pid_td, 1e-12);
  }
  // A first-order plant needs no half rule and has no PID.
  const ModelFit inertial = dead_time_model(preset("Inercyjny 3"), 0.5);
  ASSERT_EQ(inertial.failure, RuleFailure::None);
  EXPECT_DOUBLE_EQ(inertial.model.gain, 0.6);
  EXPECT_DOUBLE_EQ(inertial.model.tau1, 0.5);
  EXPECT_EQ(simc(inertial.model).size(), 1u);
}

TEST(Simc, RefusedWhereTheRuleDoesNotApply) {
  struct Case {
    PlantParams params;
    RuleFailure failure;
  };
  for (const Case& t : {Case{preset("Oscylacyjny 1"), RuleFailure::Oscillatory},
                        Case{preset("Oscylacyjny 2"), RuleFailure::Oscillatory},
                        Case{{1.0, 0.0, 1.0, 1.0}, RuleFailure::Oscillatory},
                        Case{preset("Całkujący 1"), RuleFailure::Integrating},
                        Case{preset("Całkujący 2"), RuleFailure::Integrating},
                        Case{{0.0, 1.0, -1.0, 1.0}, RuleFailure::NotInertial},
                        Case{{1.0, -3.0, 2.0, 1.0}, RuleFailure::NotInertial}}) {
    EXPECT_EQ(dead_time_model(t.params, 0.5).failure, t.failure) << t.params[0] << " " << t.params[1];
  }
  for (const char* name : {"Inercyjny 1", "Inercyjny 2", "Inercyjny 3"}) {
    EXPECT_EQ(dead_time_model(preset(name), 0.5).failure, RuleFailure::None) << name;
  }
}

// The quick step runs the settings' loop with the gains: P control of
// y' + y = u settles at r·kp/(1 + kp), leaving an error of r/(1 + kp).
TEST(QuickStep, FiguresOfAUnitStepWithTheGains) {
  RunSettings settings;
  settings.plant = {0.0, 1.0, 1.0, 1.0};
  settings.disturbance = true;  // switched off for the step
  settings.load = {true, 5.0, 0.0};
  const FigureValues p = quick_step(settings, {3.0, 0.0, 0.0}, 20.0);
  ASSERT_TRUE(p.steady_error);
  EXPECT_NEAR(*p.steady_error, 0.25, 1e-9);
  ASSERT_TRUE(p.settling_time);
  EXPECT_LT(*p.settling_time, 2.0);
  const FigureValues pi_loop = quick_step(settings, {3.0, 2.0, 0.0}, 20.0);
  EXPECT_NEAR(*pi_loop.steady_error, 0.0, 1e-5);
  EXPECT_TRUE(pi_loop.overshoot);
}

}  // namespace tuning_rules_checks
}  // namespace regsim
