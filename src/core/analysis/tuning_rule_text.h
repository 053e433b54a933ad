#pragma once

#include <string>

#include "figures/loop_figures.h"
#include "analysis/tuning_rules.h"

// What the "Analiza" tab says about a tuning rule's result, in Polish.
namespace regsim {

// Why a rule gives no gains, as a sentence.
std::string rule_failure_text(RuleFailure failure);

// "P", "PI", "PID".
std::string variant_text(Variant variant);

// Ku and Tu of the simulated P loop, with the eigenvalue Tu comes from and
// the loop they belong to.
std::string critical_gain_text(const CriticalPoint& point, double dt, std::size_t delay_ticks);

// Ku and Tu estimated from an on/off cycle: the cycle's A and period, and
// the levels.
std::string relay_text(const CriticalPoint& point, const FigureValues& cycle, double u_off, double u_on);

// The dead-time model SIMC is applied to, with where its θ comes from.
std::string simc_model_text(const DeadTimeModel& model, double dt, std::size_t delay_ticks);

// One variant's gains: "PID: Kp = …, Ki = …, Kd = …".
std::string rule_gains_text(const RuleGains& rule);
// ", Tf = 0.01 s (Td/10)" for a rule with a derivative part, ", Tf = 0 s"
// for one without.
std::string rule_filter_text(const PidGains& gains);

// The figures of a quick step, as the quality figures name them.
std::string step_figures_text(const FigureValues& step);

}  // namespace regsim
