#pragma once

#include <string>

#include "loop_analysis.h"

namespace regsim {

// What the analysis shows, one UTF-8 text per figure; "—" where a figure
// does not exist for the loop.
struct AnalysisTexts {
  std::string simulation;     // verdict on the tick map
  std::string rho;            // four decimals
  std::string continuous;     // verdict on the continuous model
  std::string gain_margin;    // dB and crossover frequency, or "∞"
  std::string phase_margin;   // degrees and crossover frequency, or "∞"
  std::string dominant_pole;  // λ with ζ and ωn
};

AnalysisTexts describe(const LoopAnalysis& analysis);

std::string stability_text(Stability verdict);

// `value` with exactly `decimals` digits after the point, whatever the
// process locale says about decimal separators.
std::string fixed_text(double value, int decimals);

}  // namespace regsim
