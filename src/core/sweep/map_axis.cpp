/*
 * Spaces the values of a sweep or map axis and converts gains to and from their position on the
 * drawn axis. The log forms need the positive range that refusal() demands, since they divide by
 * the start and take logarithms.
 */
#include "sweep/map_axis.h"

#include <cmath>

#include "sweep/map_refusal.h"

namespace regsim {

const char* gain_name(Gain gain) {
  switch (gain) {
    case Gain::Kp:
      return "Kp";
    case Gain::Ki:
      return "Ki";
    case Gain::Kd:
      return "Kd";
  }
  return "";
}

double& gain_in(RunSettings& settings, Gain gain) {
  switch (gain) {
    case Gain::Ki:
      return settings.pid.ki;
    case Gain::Kd:
      return settings.pid.kd;
    case Gain::Kp:
      break;
  }
  return settings.pid.kp;
}

double grid_value(double start, double stop, int count, bool geometric, int i) {
  // The ends are the values given, not what the arithmetic makes of them.
  if (i <= 0) return start;
  if (i >= count - 1) return stop;
  // At least three points remain here, so the divisor is 2 or more. From 1 to 100 with count 3, i
  // = 1 gives f = 0.5: 10 geometric, 50.5 even.
  const double f = i / static_cast<double>(count - 1);
  return geometric ? start * std::pow(stop / start, f) : start + (stop - start) * f;
}

double MapAxis::value(int i) const { return grid_value(from, to, count, log, i); }

double MapAxis::place(double gain) const { return log ? std::log10(gain) : gain; }

double MapAxis::gain_at(double place) const { return log ? std::pow(10.0, place) : place; }

MapRefusal MapAxis::refusal() const {
  using Kind = MapRefusal::Kind;
  const auto refused = [this](Kind kind) { return MapRefusal{kind, gain}; };
  if (!std::isfinite(from) || !std::isfinite(to)) return refused(Kind::AxisNotFinite);
  if (!(from < to)) return refused(Kind::AxisReversed);
  // The ends are already known to ascend, so a positive start covers both.
  if (log && !(from > 0)) return refused(Kind::LogAxisAtZero);
  if (count < kFewest || count > kMost) return refused(Kind::Resolution);
  return {};
}

}  // namespace regsim
