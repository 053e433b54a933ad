/*
 * Turns the numbers of a loop analysis into Polish texts for display. describe() fills an
 * AnalysisTexts from a LoopAnalysis, or puts the reason in place of the verdict when the scope is
 * not linear; its overload adds the simulated loop's margins, and analysis_lines() pairs the
 * result with labels in display order. The small formatters turn an absent optional into a dash
 * and a margin without a frequency into an infinity sign. Fixed-decimal numbers go through
 * fixed_text(), with rho_decimals() choosing a precision that keeps ρ from contradicting its
 * verdict.
 */
#include "analysis/loop_analysis_text.h"

#include <charconv>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "figures/loop_figures.h"
#include "text/number_text.h"

namespace regsim {
namespace {

constexpr const char* none = "—";

std::string chars(double value, std::chars_format format, int precision) {
  char buffer[400];
  // to_chars ignores the locale and writes no terminating zero, so the string has to end at
  // result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

// Four significant digits: frequencies span many decades.
std::string frequency_text(double omega) { return format_significant(omega, 4) + " rad/s"; }

// `unit` follows the number directly and brings its own space where one is wanted: 6.0206 with "
// dB" and two decimals gives "6.02 dB", while "°" stays attached.
std::string margin_text(const std::optional<Margin>& margin, const char* unit, int decimals) {
  if (!margin) return none;
  if (!margin->frequency) return "∞";
  return fixed_text(margin->value, decimals) + unit + " przy ω = " + frequency_text(*margin->frequency);
}

std::string sensitivity_text(const std::optional<SensitivityPeak>& peak) {
  if (!peak) return none;
  // A peak without a finite frequency is one approached as ω grows without end, so the limit is
  // written instead of a number.
  if (!std::isfinite(peak->frequency)) return fixed_text(peak->value, 3) + " przy ω → ∞";
  return fixed_text(peak->value, 3) + " przy ω = " + frequency_text(peak->frequency);
}

std::string delay_margin_text(const std::optional<Margin>& margin) {
  if (!margin) return none;
  if (!margin->frequency) return "∞";
  // Tested before the value is formatted: with the crossover at infinity the text is a fixed zero
  // and margin->value is not read.
  if (!std::isfinite(*margin->frequency)) return "0 s (|L| > 1 przy dowolnie dużych ω)";
  return figure_text(margin->value, "s") + " przy ω = " + frequency_text(*margin->frequency);
}

std::string pole_text(const DominantPole& pole, int decimals) {
  std::string text = "λ = " + fixed_text(pole.lambda.real(), decimals);
  // One text stands for the conjugate pair, hence ± and the absolute value; a real pole, with an
  // imaginary part of exactly zero, gets no such term.
  if (pole.lambda.imag() != 0.0) text += " ± " + fixed_text(std::abs(pole.lambda.imag()), decimals) + "j";
  if (pole.zeta && pole.omega_n) {
    text += ", ζ = " + fixed_text(*pole.zeta, 3) + ", ωn = " + frequency_text(*pole.omega_n);
  } else {
    text += ", ζ i ωn: —";
  }
  return text;
}

// The tab describes the loop as simulated: its delay is N whole steps, which
// may differ from the field's seconds by up to half a step.
std::string delay_verdict_note(const LoopAnalysis& analysis) {
  return " — kryterium Nyquista na dokładnej charakterystyce L(jω) z e^(−jωτ), bez aproksymacji Padé; τ = N·dt = " +
         std::to_string(analysis.delay_ticks) + "·dt = " + figure_text(analysis.delay, "s") +
         " (opóźnienie symulacji)";
}

std::string unavailable_text(AnalysisScope scope) {
  switch (scope) {
    case AnalysisScope::NonlinearController:
      return "regulator nieliniowy — analiza liniowa niedostępna";
    case AnalysisScope::UndefinedPlant:
      return "obiekt bez pochodnej (a = 0 i b = 0) — analiza niedostępna";
    case AnalysisScope::NonFinite:
      return "parametry poza zakresem liczb — analiza niedostępna";
    case AnalysisScope::DelayTooLong:
      return "opóźnienie dłuższe niż " + std::to_string(max_analysed_delay_ticks) +
             " kroków dt — dokładna analiza niedostępna; zwiększ dt";
    // Linear has no reason to give and falls through to the dash. With no default case, a compiler
    // can still warn when a new scope is left out.
    case AnalysisScope::Linear:
      break;
  }
  return none;
}

}  // namespace

std::string fixed_text(double value, int decimals) {
  // A nan fails both comparisons and so ends up as "nan".
  if (!std::isfinite(value)) return value > 0 ? "∞" : (value < 0 ? "-∞" : "nan");
  // Past a million the digits before the point say nothing more.
  if (std::abs(value) >= 1e6) return chars(value, std::chars_format::scientific, decimals);
  // For example, -0.00003 at four decimals is written "-0.0000"; only signs, zeros and the point
  // are found in it, so the minus goes. "-0.0001" contains a 1 and keeps its minus.
  std::string text = chars(value, std::chars_format::fixed, decimals);
  // -0.0000 reads as a sign where there is none.
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
  return text;
}

// Adds decimals until the text no longer reads as 1. A stable ρ of 0.99998 is "1.0000" at four
// decimals and "0.99998" at five, so the answer is 5.
int rho_decimals(double rho, Stability verdict) {
  // A radius inside or outside the boundary band must not read as exactly
  // 1: "stabilna" beside "1.0000" would contradict itself. The band is 1e-9
  // wide, so eleven decimals always tell the two apart.
  int decimals = 4;
  if (verdict == Stability::Marginal || !std::isfinite(rho)) return decimals;
  auto reads_as_one = [](const std::string& text) {
    // The search starts at index 2, just past "1.", so "1.0000" matches and "1.00004" does not.
    return text.rfind("1.", 0) == 0 && text.find_first_not_of('0', 2) == std::string::npos;
  };
  while (decimals < 12 && reads_as_one(fixed_text(rho, decimals))) ++decimals;
  return decimals;
}

std::string rho_text(double rho, Stability verdict) { return fixed_text(rho, rho_decimals(rho, verdict)); }

std::string output_limits_note(const OutputLimitsCheck& check) {
  std::vector<std::string> reasons;
  // Written as a negated "inside" test so that a nan u, which fails both comparisons, is reported
  // as outside the limits.
  if (check.equilibrium && !(check.equilibrium->u >= check.u_min && check.equilibrium->u <= check.u_max)) {
    reasons.push_back("spoczynek przy wartości zadanej " + figure_text(check.equilibrium->setpoint) +
                      " wymaga u = " + figure_text(check.equilibrium->u) + ", poza [" + figure_text(check.u_min) +
                      ", " + figure_text(check.u_max) + "]");
  }
  // Strictly more than half: a run at a limit for exactly 50% of the time gives no reason.
  if (check.saturation && *check.saturation > 50.0) {
    reasons.push_back("w przebiegu u leżało na ograniczeniu przez " + figure_text(check.saturation, "%") +
                      " czasu (Nasycenie)");
  }
  // This return also guards reasons[0] below, which needs at least one entry.
  if (reasons.empty()) return {};
  std::string text = "Analiza zakłada, że u pozostaje w granicach [u_min, u_max]; tu " + reasons[0];
  for (std::size_t i = 1; i < reasons.size(); ++i) text += ", a " + reasons[i];
  return text + ". Ograniczenie działa, więc werdykty i zapasy liniowe mogą nie opisywać przebiegu.";
}

std::string stability_text(Stability verdict) {
  switch (verdict) {
    case Stability::Stable:
      return "stabilna";
    case Stability::Marginal:
      return "na granicy stabilności";
    case Stability::Unstable:
      return "niestabilna";
  }
  return none;
}

std::string simulation_text(const TickMapVerdict& verdict) {
  // Outside the linear scope verdict.simulation is not read; the reason takes its place.
  return verdict.scope == AnalysisScope::Linear ? stability_text(verdict.simulation) : unavailable_text(verdict.scope);
}

AnalysisTexts describe(const LoopAnalysis& analysis) {
  if (analysis.scope != AnalysisScope::Linear) {
    // The initialisers follow the member order of AnalysisTexts: the reason lands in `simulation`,
    // the next seven members get the dash, and the two simulated texts keep their defaults.
    return {unavailable_text(analysis.scope), none, none, none, none, none, none, none};
  }
  AnalysisTexts t;
  t.simulation = simulation_text({analysis.scope, analysis.rho, analysis.simulation});
  // Shared with the dominant pole below, so that a real pole at 0.99998 is not rounded to 1.0000
  // beside a ρ shown with five decimals.
  const int decimals = rho_decimals(analysis.rho, analysis.simulation);
  t.rho = fixed_text(analysis.rho, decimals);
  t.continuous = analysis.continuous ? stability_text(*analysis.continuous) : none;
  // The note belongs to a verdict reached with dead time, so it is appended only for a delay of at
  // least one tick and when a transfer function is present.
  if (analysis.delay_ticks > 0 && analysis.transfer) t.continuous += delay_verdict_note(analysis);
  t.gain_margin = margin_text(analysis.gain_margin, " dB", 2);
  t.phase_margin = margin_text(analysis.phase_margin, "°", 2);
  t.dominant_pole = analysis.dominant ? pole_text(*analysis.dominant, decimals) : none;
  t.sensitivity_peak = sensitivity_text(analysis.sensitivity_peak);
  t.delay_margin = delay_margin_text(analysis.delay_margin);
  return t;
}

namespace {

std::string factor_text(double factor) { return "×" + figure_text(factor); }

std::string decibels(double factor) {
  const double db = 20.0 * std::log10(factor);
  return (db > 0 ? "+" : "") + fixed_text(db, 2) + " dB";
}

std::string gain_limits_text(const SimulatedMargins& m) {
  // `shrink` is the lower limit and `grow` the upper; either may be absent, which leaves that side
  // unbounded. Factors 0.5 and 4 give the range -6.02 dB…+12.04 dB.
  if (m.grow && m.shrink) {
    return "wzmocnienia " + factor_text(m.shrink->factor) + "…" + factor_text(m.grow->factor) + " (" +
           decibels(m.shrink->factor) + "…" + decibels(m.grow->factor) + ")";
  }
  if (m.grow) return "wzmocnienia do " + factor_text(m.grow->factor) + " (" + decibels(m.grow->factor) + ")";
  if (m.shrink) return "wzmocnienia od " + factor_text(m.shrink->factor) + " (" + decibels(m.shrink->factor) + ")";
  return "wzmocnienia bez granic";
}

std::string simulated_headline(const SimulatedMargins& m, Stability simulation) {
  // A marginal loop is refused here too, not only an unstable one, before any margin is read.
  if (simulation != Stability::Stable) return "pętla symulacji nie jest stabilna (ρ ≥ 1): zapasów nie ma";
  std::string text = gain_limits_text(m) + "; faza ";
  // Unlike margin_text(), an absent phase margin also reads as "∞" here, not as a dash.
  text += m.phase && m.phase->frequency ? fixed_text(m.phase->value, 2) + "° przy ω = " + frequency_text(*m.phase->frequency) : "∞";
  if (m.sensitivity_peak) text += "; Ms " + fixed_text(m.sensitivity_peak->value, 3);
  if (m.delay_margin) text += "; opóźnienie " + delay_margin_text(m.delay_margin);
  return text;
}

std::string simulated_detail(const SimulatedMargins& m) {
  std::string text = "przecięcia osi ujemnej (czynnik Kp, Ki, Kd, przy którym ρ = 1):";
  if (m.crossings.empty()) text += " brak";
  // The first entry follows the heading after a space; later ones are set off by a comma.
  for (std::size_t i = 0; i < m.crossings.size(); ++i) {
    text += (i ? ", ω = " : " ω = ") + frequency_text(m.crossings[i].frequency) + " " + factor_text(m.crossings[i].factor);
  }
  text += "; |L| = 1:";
  if (m.phase_crossings.empty()) text += " brak";
  for (std::size_t i = 0; i < m.phase_crossings.size(); ++i) {
    text += (i ? ", ω = " : " ω = ") + frequency_text(*m.phase_crossings[i].frequency) + " " +
            fixed_text(m.phase_crossings[i].value, 2) + "°";
  }
  // sensitivity_text() would give a dash for a missing peak; the test leaves the whole clause out
  // instead.
  if (m.sensitivity_peak) text += "; Ms " + sensitivity_text(m.sensitivity_peak);
  return text;
}

}  // namespace

AnalysisTexts describe(const LoopAnalysis& analysis, const std::optional<SimulatedMargins>& simulated) {
  AnalysisTexts t = describe(analysis);
  // Depends on `simulated` alone: without it both texts keep the dash they were built with, and
  // with it they are filled whatever the scope.
  if (simulated) {
    t.simulated = simulated_headline(*simulated, analysis.simulation);
    t.simulated_detail = simulated_detail(*simulated);
  }
  return t;
}

std::vector<AnalysisLine> analysis_lines(const AnalysisTexts& t) {
  // Members are picked by name, so the listing order is set here and does not follow the struct's.
  return {{"ρ:", t.rho},
          {"Stabilność (symulacja):", t.simulation},
          {"Stabilność (model ciągły):", t.continuous},
          {"Zapas wzmocnienia:", t.gain_margin},
          {"Zapas fazy:", t.phase_margin},
          {"Ms:", t.sensitivity_peak},
          {"Zapas opóźnienia:", t.delay_margin},
          {"Zapasy (symulacja):", t.simulated},
          {"Przecięcia (symulacja):", t.simulated_detail},
          {"Biegun dominujący:", t.dominant_pole}};
}

}  // namespace regsim
