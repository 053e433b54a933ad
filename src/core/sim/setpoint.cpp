#include "sim/setpoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace regsim {

namespace {

// The written floor division, through the exact remainder. glibc's fmod
// walks the quotient's bits one by one: on a long run it costs more than
// the whole loop step, hence the shortcut below.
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

// Whole numbers only: parity without a second fmod. Not finite counts as
// odd, as fmod's nan would.
bool even_whole(double n) {
  if (!std::isfinite(n)) return false;
  const double half = 0.5 * n;
  return half == std::floor(half);
}

}  // namespace

double whole_periods(double tau, double period) {
  // Rounding is monotonic and whole numbers below 2^52 are exact: a rounded
  // quotient strictly between two of them puts the exact quotient there
  // too, so its floor is the exact floor, which the remainder route yields
  // as well. Only a quotient that came out whole (it may have been rounded
  // up to it), zero, huge or not finite needs the remainder.
  const double q = tau / period;
  if (period > 0 && std::fabs(q) < 0x1p52) {
    const double below = std::floor(q);
    if (q != below) return below;
  }
  return whole_periods_by_remainder(tau, period);
}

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
