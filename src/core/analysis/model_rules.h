#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/run_settings.h"
#include "analysis/step_identification.h"
#include "analysis/tuning_rules.h"

// The tuning rules that read a dead-time model of the plant (SIMC, AMIGO,
// Lambda), with the model taken where "Model:" says: the half rule on the
// plant's own equation, or a step identified on the plant.
namespace regsim {

enum class ModelSource : std::uint8_t { HalfRule, StepIdentification };

struct ChosenModel {
  std::string failure;  // why there is no model, in Polish; empty when there is one
  DeadTimeModel full;   // as its source gives it: second order from the half rule's plant
  DeadTimeModel first;  // first order: what AMIGO, Lambda and SIMC's PI read
  std::string text;     // "Model: …", with where it came from
};

// The model of the plant in `settings` (step, dead time). The half rule
// adds the half step of the sampled controller's hold to the dead time; an
// identification takes `fit` when one is given (the last "Identyfikuj ze
// skoku"), otherwise an open-loop step of the plant simulated for it.
ChosenModel choose_model(const RunSettings& settings, ModelSource source,
                         const std::optional<StepIdentification>& fit = std::nullopt);

enum class ModelRule : std::uint8_t { Simc, Amigo, Lambda };

struct ModelRuleResult {
  std::string failure;  // in Polish; empty when there are gains
  std::string heading;  // the model and the closed-loop time constant used
  std::vector<RuleGains> rules;
  double step_duration = 0.0;  // s: long enough a quick step to show them settle
};

// The rule on the model. `speed` is SIMC's τc or Lambda's λ when one is
// asked for; otherwise SIMC takes default_tau_c and Lambda max(L, T).
ModelRuleResult apply_model_rule(ModelRule rule, const ChosenModel& model, std::optional<double> speed, double dt);

}  // namespace regsim
