// The tuning rules that read a dead-time model, each against its formula
// written out here, and the model they are given.
#include "analysis/model_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/model_presets.h"
#include "analysis/tuning_rules.h"

namespace regsim {
namespace model_rules_checks {

struct Pid {
  double kc;
  double ti;  // INFINITY: no integral action
  double td;
};

void expect_gains(const RuleGains& rule, const Pid& expected, const char* what) {
  EXPECT_NEAR(rule.gains.kp, expected.kc, 1e-12 * std::abs(expected.kc)) << what;
  EXPECT_NEAR(rule.gains.ki, expected.kc / expected.ti, 1e-12 * std::abs(expected.kc / expected.ti)) << what;
  EXPECT_NEAR(rule.gains.kd, expected.kc * expected.td, 1e-12 * std::abs(expected.kc) + 1e-300) << what;
}

const DeadTimeModel models[] = {{0.6, 0.5, 0.0, 0.525}, {1.0, 1.0, 0.0, 0.1}, {2.5, 10.0, 0.0, 3.0},
                                {-0.8, 2.0, 0.0, 2.0}, {0.9, 0.3, 0.0, 4.0}};

// Åström and Hägglund (2004), "Revisiting the Ziegler–Nichols step response
// method for PID control", J. Process Control 14, 635–650.
TEST(Amigo, GainsAreTheFormulasOfTheFirstOrderModel) {
  for (const DeadTimeModel& m : models) {
    const double K = m.gain, T = m.tau1, L = m.theta;
    const Pid pi{0.15 / K + (0.35 - L * T / std::pow(L + T, 2)) * T / (K * L),
                 0.35 * L + 13 * L * T * T / (T * T + 12 * L * T + 7 * L * L), 0.0};
    const Pid pid{(0.2 + 0.45 * T / L) / K, (0.4 * L + 0.8 * T) * L / (L + 0.1 * T), 0.5 * L * T / (0.3 * L + T)};
    const RuleModel r = amigo(m);
    ASSERT_EQ(r.failure, RuleFailure::None);
    ASSERT_EQ(r.rules.size(), 2u);
    EXPECT_EQ(r.rules[0].variant, Variant::PI);
    expect_gains(r.rules[0], pi, "PI");
    EXPECT_EQ(r.rules[1].variant, Variant::PID);
    expect_gains(r.rules[1], pid, "PID");
  }
}

TEST(LambdaTuning, PiFromTheModelAndTheChosenSpeed) {
  for (const DeadTimeModel& m : models) {
    for (const double lambda : {0.2, 1.0, std::max(m.theta, m.tau1)}) {
      const RuleModel r = lambda_tuning(m, lambda);
      ASSERT_EQ(r.failure, RuleFailure::None);
      ASSERT_EQ(r.rules.size(), 1u);
      EXPECT_EQ(r.rules[0].variant, Variant::PI);
      expect_gains(r.rules[0], {m.tau1 / (m.gain * (lambda + m.theta)), m.tau1, 0.0}, "PI");
    }
  }
}

TEST(ModelRules, RefuseModelsTheyCannotRead) {
  struct Case {
    DeadTimeModel model;
    double lambda;
    RuleFailure amigo;
    RuleFailure lambda_rule;
  };
  for (const Case& c : {Case{{1.0, 1.0, 0.0, 0.0}, 1.0, RuleFailure::NoDeadTime, RuleFailure::None},
                        Case{{0.0, 1.0, 0.0, 0.5}, 1.0, RuleFailure::BadModel, RuleFailure::BadModel},
                        Case{{1.0, 0.0, 0.0, 0.5}, 1.0, RuleFailure::BadModel, RuleFailure::BadModel},
                        Case{{1.0, 1.0, 0.0, 0.5}, -0.5, RuleFailure::None, RuleFailure::BadSpeed}}) {
    EXPECT_EQ(amigo(c.model).failure, c.amigo);
    EXPECT_EQ(lambda_tuning(c.model, c.lambda).failure, c.lambda_rule);
  }
}

TEST(ZieglerNichols, NamedVariantsFromKuAndTu) {
  const CriticalPoint point{5.0, 3.0, {}};
  const auto rules = ziegler_nichols_variants(point);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].variant, Variant::Pessen);
  expect_gains(rules[0], {0.7 * 5.0, 3.0 / 2.5, 3 * 3.0 / 20}, "Pessen");
  EXPECT_EQ(rules[1].variant, Variant::SomeOvershoot);
  expect_gains(rules[1], {0.33 * 5.0, 3.0 / 2, 3.0 / 3}, "some overshoot");
  EXPECT_EQ(rules[2].variant, Variant::NoOvershoot);
  expect_gains(rules[2], {0.2 * 5.0, 3.0 / 2, 3.0 / 3}, "no overshoot");
}

// SIMC on a plant without dead time used to take θ = dt/2, the sampling's
// half step, as its τc: Kp = 33.33 on Inercyjny 3 at dt 0.05, and more the
// smaller dt. Under ten steps θ says nothing of the plant; τc is T/2 then.
TEST(Simc, ClosedLoopTimeConstantIsNeverTheSamplingsOwn) {
  struct Case {
    double delay;
    double dt;
    bool from_dead_time;
  };
  for (const Case& c : {Case{0.0, 0.05, false}, Case{0.0, 0.01, false}, Case{0.0, 0.001, false},
                        Case{0.5, 0.05, true}, Case{0.4, 0.05, false}}) {
    RunSettings s;
    s.plant = *find_preset("Inercyjny 3");  // k/c = 0.6, b/c = 0.5
    s.delay = c.delay;
    s.dt = c.dt;
    const ChosenModel model = choose_model(s, ModelSource::HalfRule);
    ASSERT_TRUE(model.failure.empty());
    const double theta = std::round(c.delay / c.dt) * c.dt + c.dt / 2;
    EXPECT_DOUBLE_EQ(model.first.theta, theta);
    const double tau_c = c.from_dead_time ? theta : 0.5 / 2;
    const ModelRuleResult r = apply_model_rule(ModelRule::Simc, model, std::nullopt, c.dt);
    ASSERT_TRUE(r.failure.empty());
    ASSERT_EQ(r.rules.size(), 1u);
    const double kc = 0.5 / (0.6 * (tau_c + theta));
    expect_gains(r.rules[0], {kc, std::min(0.5, 4 * (tau_c + theta)), 0.0}, "PI");
    EXPECT_LT(r.rules[0].gains.kp, 0.5 / (0.6 * 0.25) + 1e-9) << "bounded however small dt";
    EXPECT_NE(r.heading.find(c.from_dead_time ? "τc = θ" : "τc = T/2"), std::string::npos) << r.heading;
    // A τc asked for is the one used.
    const ModelRuleResult asked = apply_model_rule(ModelRule::Simc, model, 1.5, c.dt);
    expect_gains(asked.rules[0], {0.5 / (0.6 * (1.5 + theta)), std::min(0.5, 4 * (1.5 + theta)), 0.0}, "asked");
  }
}

// The relay used to accept a chatter of three ticks as the plant's cycle.
TEST(RelayExperiment, CycleShorterThanTenTicksIsTheSamplings) {
  for (const double ticks : {2.0, 3.0, 9.0, 10.0, 40.0}) {
    FigureValues cycle;
    cycle.cycle_period = ticks * 0.05;
    cycle.cycle_amplitude = 0.2;
    const CriticalSearch search = relay_critical_point(cycle, 0.0, 1.0, 0.05);
    EXPECT_EQ(search.failure, ticks < 10 ? RuleFailure::SamplingCycle : RuleFailure::None) << ticks;
  }
}

// "identyfikacja ze skoku" without a fit of its own steps the plant open
// loop and fits it: on a first-order plant with dead time, the plant itself.
TEST(ModelRules, IdentifiedModelOfTheSimulatedStep) {
  RunSettings s;
  s.plant = {0.0, 3.0, 2.0, 1.4};  // K = 0.7, T = 1.5
  s.delay = 0.6;
  s.dt = 0.02;
  s.disturbance = true;  // the simulated step is clean whatever the run's noise
  const ChosenModel model = choose_model(s, ModelSource::StepIdentification);
  ASSERT_TRUE(model.failure.empty()) << model.failure;
  EXPECT_NEAR(model.first.gain, 0.7, 0.007);
  EXPECT_NEAR(model.first.tau1, 1.5, 0.015);
  EXPECT_NEAR(model.first.theta, 0.6, 0.02);
  EXPECT_EQ(model.first.tau2, 0.0);
  const ModelRuleResult lambda = apply_model_rule(ModelRule::Lambda, model, std::nullopt, s.dt);
  ASSERT_TRUE(lambda.failure.empty());
  const double l = std::max(model.first.theta, model.first.tau1);
  expect_gains(lambda.rules[0], {model.first.tau1 / (model.first.gain * (l + model.first.theta)), model.first.tau1, 0},
               "Lambda");

  // A fit given is used instead; a plant that never settles is refused.
  StepIdentification fit;
  fit.model = {2.0, 4.0, 1.0};
  EXPECT_EQ(choose_model(s, ModelSource::StepIdentification, fit).first.gain, 2.0);
  s.plant = *find_preset("Całkujący 1");
  EXPECT_FALSE(choose_model(s, ModelSource::StepIdentification).failure.empty());
}

}  // namespace model_rules_checks
}  // namespace regsim
