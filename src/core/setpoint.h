#pragma once

#include <string_view>
#include <vector>

namespace regsim {

// A setpoint value and whether it is the exact whole-number zero that an
// unknown setpoint type yields (the run file writes that one as "0").
struct SetpointValue {
  double value;
  bool whole_zero;
};

// The setpoint of type `type` ("Stała", "Sinusoidalna", "Schodkowa", UTF-8)
// at tau seconds after the waveform's time origin.
SetpointValue setpoint_at(std::string_view type, double base, double amp, double freq, double tau);

// The values the setpoint of `type` can take: its constant, the two
// extremes of the sine, the two levels of the square wave; 0 for an unknown type.
std::vector<double> setpoint_levels(std::string_view type, double base, double amp);

// Number of whole square-wave periods in tau, as a floor division computed
// from the remainder, so a quotient that rounds up to a whole number does not
// count an unfinished period (tau 1.0, period 0.1 gives 9, not 10).
double whole_periods(double tau, double period);

}  // namespace regsim
