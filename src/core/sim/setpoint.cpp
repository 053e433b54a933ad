#include "sim/setpoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace regsim {

// glibc's fmod walks the quotient's bits one by one: on a long run it costs
// more than the whole loop step, hence the shortcut in whole_periods.
double whole_periods_by_remainder(double tau, double period) {
  const double mod = std::fmod(tau, period);
  double div = (tau - mod) / period;
  if (mod != 0 && ((period < 0) != (mod < 0))) div -= 1.0;
  if (div == 0) return std::copysign(0.0, tau / period);
  double floor_div = std::floor(div);
  // (tau - mod) / period is a whole number up to rounding; snap to it.
  if (div - floor_div > 0.5) floor_div += 1.0;
  return floor_div;
}

namespace {

// Whole numbers only: parity without a second fmod. Not finite counts as
// odd, as fmod's nan would.
bool even_whole(double n) {
  if (!std::isfinite(n)) return false;
  const double half = 0.5 * n;
  return half == std::floor(half);
}

}  // namespace

SetpointValue waveform_at(SetpointKind kind, double base, double amp, double freq, double tau) {
  switch (kind) {
    case SetpointKind::Constant:
      return {base, false};
    case SetpointKind::Sine:
      return {base + amp * std::sin(((2 * std::numbers::pi) * freq) * tau), false};
    case SetpointKind::Square: {
      // Frequencies at or below 1e-6 Hz (zero and negative included) hold the
      // high level for a million seconds instead of dividing by zero.
      const double period = 1.0 / std::max(1e-06, freq);
      const double n = whole_periods(tau, period);
      return {even_whole(n) ? base + amp : base + 0, false};
    }
    case SetpointKind::Other:
      break;
  }
  return {0.0, true};
}

std::vector<double> setpoint_levels(SetpointKind kind, double base, double amp) {
  switch (kind) {
    case SetpointKind::Constant:
      return {base};
    case SetpointKind::Sine:
      return {base - amp, base + amp};
    case SetpointKind::Square:
      return {base, base + amp};
    default:
      return {0.0};
  }
}

}  // namespace regsim
