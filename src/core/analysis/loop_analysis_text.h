#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/loop_analysis.h"
#include "analysis/simulated_margins.h"

namespace regsim {

// What the analysis shows, one UTF-8 text per figure; "—" where a figure
// does not exist for the loop.
struct AnalysisTexts {
  std::string simulation;     // verdict on the tick map
  std::string rho;            // four decimals, more where ρ would read as 1 off the boundary
  std::string continuous;     // verdict on the continuous model
  std::string gain_margin;    // dB and crossover frequency, or "∞"
  std::string phase_margin;   // degrees and crossover frequency, or "∞"
  std::string dominant_pole;  // λ (as many decimals as ρ) with ζ and ωn
  std::string sensitivity_peak;  // Ms and the ω of its peak
  std::string delay_margin;      // s and the crossover it is taken at, or "∞"
  // The loop as simulated: the limits of the gains, its phase margin, Ms
  // and delay margin in one line; and every crossing with its frequency.
  std::string simulated = "—";
  std::string simulated_detail = "—";
};

AnalysisTexts describe(const LoopAnalysis& analysis);

// `texts` of `analysis` with the simulated loop's margins filled in.
AnalysisTexts describe(const LoopAnalysis& analysis, const std::optional<SimulatedMargins>& simulated);

// One figure of the tab: its label, with the colon, and its text.
struct AnalysisLine {
  std::string label;
  std::string text;
};

// Every figure in the order a listing gives them: ρ, the two verdicts, the
// margins, Ms, the delay margin, the dominant pole.
std::vector<AnalysisLine> analysis_lines(const AnalysisTexts& texts);

std::string stability_text(Stability verdict);

// The text "Stabilność (symulacja):" shows for the verdict: describe()'s
// `simulation` without the rest of the analysis.
std::string simulation_text(const TickMapVerdict& verdict);

// ρ as the tab shows it beside `verdict`.
std::string rho_text(double rho, Stability verdict);

// What decides whether a closed PID loop's output limits are active.
struct OutputLimitsCheck {
  double u_min;
  double u_max;
  struct Equilibrium {
    double setpoint;
    double u;  // the output the loop rests at for that setpoint
  };
  std::optional<Equilibrium> equilibrium;  // the one farthest outside, if any
  std::optional<double> saturation;        // "Nasycenie" of the latest run, %
};

// The note that the linear figures assume u inside its limits, with why
// they may not be (a rest that needs u outside them, or a run more than
// half of the time at a limit); empty when neither holds.
std::string output_limits_note(const OutputLimitsCheck& check);

// `value` with exactly `decimals` digits after the point, whatever the
// process locale says about decimal separators.
std::string fixed_text(double value, int decimals);

}  // namespace regsim
