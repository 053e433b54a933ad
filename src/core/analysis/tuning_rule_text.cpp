/*
 * Turns the results of the tuning rules into Polish text: failure reasons, critical points,
 * models, gains and the figures of a step. Nothing is tuned here; apart from an angle, half a tick
 * and the filter time, the numbers come ready from the caller, and each function just builds and
 * returns a string. The arguments of one call therefore have to belong to the same computation,
 * since a formula and its result are printed side by side without being checked against each
 * other.
 */
#include "analysis/tuning_rule_text.h"

#include <charconv>
#include <cmath>

#include "analysis/loop_analysis.h"

namespace regsim {

std::string rule_failure_text(RuleFailure failure) {
  switch (failure) {
    case RuleFailure::BadStep:
      return "krok dt nie jest dodatnią liczbą.";
    case RuleFailure::UndefinedPlant:
      return "obiekt z a = 0 i b = 0 nie ma pochodnej.";
    case RuleFailure::NoInput:
      return "przy k = 0 sterowanie nie działa na obiekt.";
    case RuleFailure::DelayTooLong:
      // The limit is read from the constant critical_gain compares with, so the sentence follows a
      // change of it.
      return "opóźnienie ma więcej niż " + std::to_string(max_analysed_delay_ticks) +
             " kroków dt; zwiększ dt, aby policzyć je dokładnie.";
    case RuleFailure::UnstablePlant:
      return "obiekt jest niestabilny już przy najmniejszym wzmocnieniu: pętla P nie ma wzmocnienia krytycznego, "
             "od którego zaczynałaby drgać.";
    case RuleFailure::NoCriticalGain:
      return "żadne dodatnie wzmocnienie nie wprowadza pętli P na granicę stabilności.";
    // At λ = −1 the angle is π, so Tu = 2π·dt/π = 2·dt, whatever the plant.
    case RuleFailure::SamplingCritical:
      return "pętla P traci stabilność dopiero przy λ = −1, drgając z okresem dwóch kroków dt: to drganie samego "
             "próbkowania, nie obiektu. Bez opóźnienia obiekt pierwszego rzędu nie ma wzmocnienia krytycznego.";
    case RuleFailure::NoCycle:
      return "w przebiegu nie ma jeszcze pełnego cyklu regulatora dwupozycyjnego. Uruchom pętlę zamkniętą z "
             "regulatorem dwupozycyjnym i poczekaj na dwa załączenia.";
    // The 10 is written out here, while relay_critical_point compares with
    // shortest_relay_cycle_ticks: change both together.
    case RuleFailure::SamplingCycle:
      return "cykl krótszy niż 10 kroków dt — to drganie próbkowania, nie obiektu. Eksperyment wymaga opóźnienia "
             "lub bezwładności, które wydłużą cykl.";
    case RuleFailure::FlatCycle:
      return "amplituda ostatniego cyklu jest zerowa.";
    case RuleFailure::Oscillatory:
      return "obiekt oscylacyjny (bieguny zespolone) nie daje się przybliżyć modelem inercyjnym z opóźnieniem; "
             "reguła połówkowa go nie obejmuje (model: „identyfikacja ze skoku” przybliża jego skok).";
    case RuleFailure::Integrating:
      return "obiekt całkujący (c = 0) nie ma wzmocnienia statycznego; model inercyjny z opóźnieniem go nie obejmuje.";
    // dead_time_model first makes the leading coefficient positive, then finds b or c negative: a
    // = 1, b = −3, c = 2 has poles at 1 and 2.
    case RuleFailure::NotInertial:
      return "obiekt ma biegun w prawej półpłaszczyźnie; reguły z modelu inercyjnego dotyczą obiektów stabilnych.";
    case RuleFailure::NoDeadTime:
      return "model nie ma opóźnienia (L = 0), a reguła AMIGO dzieli przez L; wybierz inny model lub inną metodę.";
    case RuleFailure::BadModel:
      return "model ma zerowe wzmocnienie K albo niedodatnią stałą czasową T.";
    // This λ is the closed loop's time constant, not an eigenvalue. Only the sum is limited, as
    // lambda_tuning divides by it: λ = −1 with L = 2 passes.
    case RuleFailure::BadSpeed:
      return "stała czasowa pętli zamkniętej musi być liczbą, dla której λ + L > 0.";
    // None yields the empty string.
    case RuleFailure::None:
      break;
  }
  return {};
}

std::string variant_text(Variant variant) {
  switch (variant) {
    case Variant::P:
      return "P";
    case Variant::PI:
      return "PI";
    case Variant::PID:
      return "PID";
    case Variant::Pessen:
      return "Pessen";
    case Variant::SomeOvershoot:
      return "małe przeregulowanie";
    case Variant::NoOvershoot:
      return "bez przeregulowania";
  }
  return {};
}

std::string critical_gain_text(const CriticalPoint& point, double dt, std::size_t delay_ticks) {
  // Either member of a conjugate pair gives the same angle, hence abs. With an angle of 0.1 and dt
  // = 0.01 s, Tu is 0.628 s. The point must come from critical_gain: relay_critical_point leaves
  // lambda at zero.
  const double angle = std::abs(std::arg(point.lambda));
  return "Ku = " + figure_text(point.ku) + ", Tu = " + figure_text(point.tu) + " s: przy Ku ρ pętli P symulacji osiąga 1 w λ = " +
         figure_text(std::abs(point.lambda)) + "·e^(±j" + figure_text(angle) + "), Tu = 2π·dt/|arg λ|; dt = " + figure_text(dt) +
         " s, opóźnienie N = " + std::to_string(delay_ticks) + " kroków.";
}

std::string relay_text(const CriticalPoint& point, const FigureValues& cycle, double u_off, double u_on) {
  // Ku is taken from `point`, not recomputed, so `cycle` and the levels must be those it was
  // estimated from. Levels 0 and 1 with A = 0.5 give 4/(π·0.5) ≈ 2.55.
  return "Ostatni cykl: A = " + figure_text(cycle.cycle_amplitude) + " (Amplituda cyklu), Tu = " +
         figure_text(cycle.cycle_period, "s") + " (Okres cyklu); Ku = 4·(u_zał − u_wył)/(π·A) = 4·(" + figure_text(u_on) +
         " − " + figure_text(u_off) + ")/(π·" + figure_text(cycle.cycle_amplitude) + ") = " + figure_text(point.ku) + ".";
}

std::string simc_model_text(const DeadTimeModel& model, double dt, std::size_t delay_ticks) {
  std::string text = "Model: k = " + figure_text(model.gain) + ", τ1 = " + figure_text(model.tau1) + " s";
  // tau2 is 0 for a first-order model, and then simc gives no PID, just the PI.
  if (model.tau2 > 0) text += ", τ2 = " + figure_text(model.tau2) + " s (PI z reguły połówkowej)";
  // The sum is spelled out from dt and N but its result is model.theta, so the model must have
  // been built with that dead time: N = 5 and dt = 0.1 s make 0.55 s.
  return text + ", θ = N·dt + dt/2 = " + std::to_string(delay_ticks) + "·" + figure_text(dt) + " + " + figure_text(dt / 2) + " = " +
         figure_text(model.theta) + " s (opóźnienie symulacji i pół kroku podtrzymania)";
}

std::string rule_gains_text(const RuleGains& rule) {
  return variant_text(rule.variant) + ": Kp = " + figure_text(rule.gains.kp) + ", Ki = " + figure_text(rule.gains.ki) +
         ", Kd = " + figure_text(rule.gains.kd);
}

std::string rule_filter_text(const PidGains& gains) {
  // Kp = 6 and Kd = 1.5 give Td = 0.25 s and Tf = 0.025 s. The leading comma lets the text follow
  // rule_gains_text.
  const double tf = rule_filter_time(gains);
  return ", Tf = " + figure_text(tf, "s") + (tf > 0 ? " (Td/10)" : "");
}

std::string step_figures_text(const FigureValues& step) {
  return "przeregulowanie " + figure_text(step.overshoot, "%") + ", czas regulacji " +
         figure_text(step.settling_time, "s") + ", uchyb ustalony " + figure_text(step.steady_error) + ", IAE " +
         figure_text(step.iae);
}

}  // namespace regsim
