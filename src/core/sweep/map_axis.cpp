/*
 * Computes the gains along a tuning map axis, converts them to and from drawn positions, and ties
 * each gain to its name and its settings field. The checks in refusal are what keep the logarithm
 * and the ratio in grid_value defined.
 */
#include "map_axis.h"

#include <cmath>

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
  // Past this line count is at least 3, so the division below never meets zero.
  if (i >= count - 1) return stop;
  const double f = i / static_cast<double>(count - 1);
  // From 1 to 100 with count 3, i = 1 gives f = 0.5: 10 geometric, 50.5 linear.
  return geometric ? start * std::pow(stop / start, f) : start + (stop - start) * f;
}

double MapAxis::value(int i) const { return grid_value(from, to, count, log, i); }

double MapAxis::place(double gain) const { return log ? std::log10(gain) : gain; }

double MapAxis::gain_at(double place) const { return log ? std::pow(10.0, place) : place; }

std::string MapAxis::refusal() const {
  const std::string name = gain_name(gain);
  if (!std::isfinite(from) || !std::isfinite(to)) return "zakres " + name + " musi być skończony";
  if (!(from < to)) return "początek zakresu " + name + " musi być mniejszy niż jego koniec";
  // The previous check put the end above the start, so testing the start covers both.
  if (log && !(from > 0)) return "skala logarytmiczna " + name + " wymaga zakresu powyżej zera";
  if (count < kFewest || count > kMost) return "rozdzielczość musi wynosić od 2 do 1000 punktów";
  return {};
}

}  // namespace regsim
