#pragma once

#include <cstdint>
#include <string>

#include "run/run_settings.h"

namespace regsim {

struct MapRefusal;

// A PID gain that an axis of the tuning map varies.
enum class Gain : std::uint8_t { Kp, Ki, Kd };

// "Kp", "Ki", "Kd".
const char* gain_name(Gain gain);
// The gain's place in the settings.
double& gain_in(RunSettings& settings, Gain gain);

// Value i of `count` from `start` to `stop`, both ends included, evenly
// spaced or in a geometric progression: the grid of a sweep and of a
// tuning map.
double grid_value(double start, double stop, int count, bool geometric, int i);

// One axis of the tuning map: `count` values of a gain from `from` to `to`,
// both ends included, evenly spaced or, on a log scale, in a geometric
// progression.
struct MapAxis {
  Gain gain = Gain::Kp;
  double from = 0.0;
  double to = 10.0;
  int count = 100;
  bool log = false;

  double value(int i) const;
  // Where a gain lies on the drawn axis: the gain itself, or its decimal
  // logarithm on a log scale, so that the grid is evenly spaced there.
  double place(double gain) const;
  double gain_at(double place) const;
  // Why the axis cannot be computed (map_refusal_text tells it), or None.
  MapRefusal refusal() const;

  static constexpr int kFewest = 2;
  static constexpr int kMost = 1000;
};

}  // namespace regsim
