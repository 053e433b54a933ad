/*
 * Gets from plant settings to controller gains in two steps. choose_model() builds a dead-time
 * model by the half rule or from a step identification, and apply_model_rule() feeds it to SIMC,
 * AMIGO or Lambda. A failure travels as text: the second step passes on the first one's and
 * computes nothing.
 */
#include "analysis/model_rules.h"

#include <algorithm>

#include "analysis/identification_text.h"
#include "figures/loop_figures.h"
#include "analysis/plant_step.h"
#include "analysis/tuning_rule_text.h"

namespace regsim {
namespace {

// Stores the time constant in `used` as well as naming it in the text, so the heading and the
// gains rest on the same number.
std::string speed_clause(ModelRule rule, const DeadTimeModel& first, std::optional<double> speed, double dt,
                         double& used) {
  if (rule == ModelRule::Lambda) {
    // Without a requested λ, a dead time of 2 s and a time constant of 5 s give 5 s.
    used = speed.value_or(std::max(first.theta, first.tau1));
    return "; λ = " + figure_text(used, "s") + (speed ? " (z pola „λ [s]:”)" : " (domyślnie max(L, T))");
  }
  if (speed) {
    used = *speed;
    return "; τc = " + figure_text(used, "s") + " (z pola „τc [s]:”).";
  }
  const SpeedChoice choice = default_tau_c(first, dt);
  used = choice.tau_c;
  if (choice.from_dead_time) return "; τc = θ = " + figure_text(used, "s") + ".";
  return "; τc = T/2 = " + figure_text(used, "s") + ": θ krótsze niż 10·dt to głównie pół kroku próbkowania, a nie " +
         "opóźnienie obiektu, więc τc = θ dałoby nastawy samego próbkowania.";
}

}  // namespace

ChosenModel choose_model(const RunSettings& s, ModelSource source, const std::optional<StepIdentification>& fit) {
  ChosenModel chosen;
  const std::size_t ticks = s.delay_ticks_at(s.dt);
  // A delay of 3 ticks at dt = 0.1 s enters the model as 0.3 + 0.05 = 0.35 s.
  if (source == ModelSource::HalfRule) {
    // The sampled controller holds u over a step: half a step more delay.
    const ModelFit half = dead_time_model(s.plant, static_cast<double>(ticks) * s.dt + s.dt / 2);
    if (half.failure != RuleFailure::None) {
      chosen.failure = rule_failure_text(half.failure);
      return chosen;
    }
    chosen.full = half.model;
    chosen.first = half_rule(half.model);
    chosen.text = simc_model_text(half.model, s.dt, ticks);
    return chosen;
  }
  // The plant step is simulated only when no earlier fit is supplied.
  const StepIdentification step = fit ? *fit : identify_plant_step(s);
  if (step.failure != IdentificationFailure::None) {
    chosen.failure = "identyfikacja ze skoku: " + identification_failure_text(step.failure);
    return chosen;
  }
  chosen.full = {step.model.gain, step.model.time_constant, 0.0, step.model.dead_time};
  // An identified model is already first order, so it needs no half rule.
  chosen.first = chosen.full;
  chosen.text = "Model: " + first_order_model_text(step.model) + ", RMS = " + fit_error_text(step.rms) +
                (fit ? " (ostatnia identyfikacja ze skoku)" : " (identyfikacja symulowanego skoku obiektu, u: 0 → 1)");
  return chosen;
}

ModelRuleResult apply_model_rule(ModelRule rule, const ChosenModel& model, std::optional<double> speed, double dt) {
  ModelRuleResult result;
  if (!model.failure.empty()) {
    result.failure = model.failure;
    return result;
  }
  double used = 0.0;
  // AMIGO has no speed to choose: `speed` is ignored and `used` stays zero.
  result.heading = rule == ModelRule::Amigo ? model.text : model.text + speed_clause(rule, model.first, speed, dt, used);
  result.step_duration = 10.0 * (model.full.tau1 + model.full.tau2 + model.full.theta);
  if (rule == ModelRule::Simc) {
    // Negated so that a nan is refused along with a sum of zero or less; τc = -0.5 s with θ = 0.5
    // s fails.
    if (!(used + model.first.theta > 0)) {
      result.failure = rule_failure_text(RuleFailure::BadSpeed);
      return result;
    }
    result.rules = simc(model.full, used);
    return result;
  }
  const RuleModel r = rule == ModelRule::Amigo ? amigo(model.first) : lambda_tuning(model.first, used);
  if (r.failure != RuleFailure::None) {
    result.failure = rule_failure_text(r.failure);
    return result;
  }
  result.rules = r.rules;
  return result;
}

}  // namespace regsim
