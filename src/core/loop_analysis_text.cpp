/*
 * Turns the figures of a loop analysis into short UTF-8 texts, with the verdicts and reasons in
 * Polish. describe picks a text for each figure and leaves number formatting to fixed_text and
 * frequency_text, which both go through chars. That helper uses std::to_chars, so the process
 * locale cannot change the decimal point.
 */
#include "loop_analysis_text.h"

#include <charconv>
#include <cmath>
#include <complex>

namespace regsim {
namespace {

constexpr const char* none = "—";

std::string chars(double value, std::chars_format format, int precision) {
  char buffer[400];
  // to_chars writes no terminating zero, so the string ends at result.ptr. Fixed notation is only
  // asked for below 1e6, which keeps the digits before the point few.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

// Four significant digits: frequencies span many decades.
std::string frequency_text(double omega) { return chars(omega, std::chars_format::general, 4) + " rad/s"; }

std::string margin_text(const std::optional<Margin>& margin, const char* unit, int decimals) {
  // A missing margin gives the dash, while a margin without a frequency gives "∞" and its value is
  // not read.
  if (!margin) return none;
  if (!margin->frequency) return "∞";
  return fixed_text(margin->value, decimals) + unit + " przy ω = " + frequency_text(*margin->frequency);
}

std::string pole_text(const DominantPole& pole) {
  std::string text = "λ = " + fixed_text(pole.lambda.real(), 4);
  // The ± already covers both signs, so an imaginary part of -2.5 shows as "± 2.5000j".
  if (pole.lambda.imag() != 0.0) text += " ± " + fixed_text(std::abs(pole.lambda.imag()), 4) + "j";
  if (pole.zeta && pole.omega_n) {
    text += ", ζ = " + fixed_text(*pole.zeta, 3) + ", ωn = " + frequency_text(*pole.omega_n);
  } else {
    text += ", ζ i ωn: —";
  }
  return text;
}

std::string unavailable_text(AnalysisScope scope) {
  switch (scope) {
    case AnalysisScope::NonlinearController:
      return "regulator nieliniowy — analiza liniowa niedostępna";
    case AnalysisScope::UndefinedPlant:
      return "obiekt bez pochodnej (a = 0 i b = 0) — analiza niedostępna";
    case AnalysisScope::NonFinite:
      return "parametry poza zakresem liczb — analiza niedostępna";
    case AnalysisScope::Linear:
      break;
  }
  return none;
}

}  // namespace

std::string fixed_text(double value, int decimals) {
  // NaN fails both comparisons and so ends as "nan".
  if (!std::isfinite(value)) return value > 0 ? "∞" : (value < 0 ? "-∞" : "nan");
  // Past a million the digits before the point say nothing more.
  if (std::abs(value) >= 1e6) return chars(value, std::chars_format::scientific, decimals);
  // With four decimals -0.00004 becomes "-0.0000" and loses its sign below; -0.0001 keeps it
  // because of the 1.
  std::string text = chars(value, std::chars_format::fixed, decimals);
  // -0.0000 reads as a sign where there is none.
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
  return text;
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

AnalysisTexts describe(const LoopAnalysis& analysis) {
  // Outside the linear scope the reason takes the place of the simulation verdict, and no other
  // figure is read.
  if (analysis.scope != AnalysisScope::Linear) {
    return {unavailable_text(analysis.scope), none, none, none, none, none};
  }
  AnalysisTexts t;
  t.simulation = stability_text(analysis.simulation);
  t.rho = fixed_text(analysis.rho, 4);
  t.continuous = analysis.continuous ? stability_text(*analysis.continuous) : none;
  t.gain_margin = margin_text(analysis.gain_margin, " dB", 2);
  t.phase_margin = margin_text(analysis.phase_margin, "°", 2);
  t.dominant_pole = analysis.dominant ? pole_text(*analysis.dominant) : none;
  return t;
}

}  // namespace regsim
