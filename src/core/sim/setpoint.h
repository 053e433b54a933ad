#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace regsim {

// The waveform of the setpoint. Other stands for any text of the setpoint
// type that names none of the three (the texts are mapped to kinds where the
// window meets the core): it gives a whole-number zero.
enum class SetpointKind : std::uint8_t { Constant, Sine, Square, Other };

// A setpoint value and whether it is the exact whole-number zero that an
// unknown setpoint type yields (the run file writes that one as "0").
struct SetpointValue {
  double value;
  bool whole_zero;
};

// setpoint_at for a moving waveform (a sine, a square wave, an unknown type).
SetpointValue waveform_at(SetpointKind kind, double base, double amp, double freq, double tau);

// The setpoint of waveform `kind` at tau seconds after the waveform's time
// origin. A constant one, the common case at every sample of a run, costs
// no call.
inline SetpointValue setpoint_at(SetpointKind kind, double base, double amp, double freq, double tau) {
  if (kind == SetpointKind::Constant) return {base, false};
  return waveform_at(kind, base, amp, freq, tau);
}

// The values the setpoint of `kind` can take: its constant, the two
// extremes of the sine, the two levels of the square wave; 0 for any other text.
std::vector<double> setpoint_levels(SetpointKind kind, double base, double amp);

// Number of whole square-wave periods in tau, as a floor division computed
// from the remainder, so a quotient that rounds up to a whole number does not
// count an unfinished period (tau 1.0, period 0.1 gives 9, not 10).
double whole_periods(double tau, double period);

// The written floor division, through the exact remainder: what
// whole_periods falls back on. Public for its inline caller only.
double whole_periods_by_remainder(double tau, double period);

inline double whole_periods(double tau, double period) {
  // Rounding is monotonic and whole numbers below 2^52 are exact: a rounded
  // quotient strictly between two of them puts the exact quotient there
  // too, so its floor is the exact floor, which the remainder route yields
  // as well. Only a quotient that came out whole (it may have been rounded
  // up to it), zero, huge or not finite needs the remainder. Inline: a
  // square setpoint asks it at every sample.
  const double q = tau / period;
  if (period > 0 && std::fabs(q) < 0x1p52) {
    const double below = std::floor(q);
    if (q != below) return below;
  }
  return whole_periods_by_remainder(tau, period);
}

}  // namespace regsim
