#pragma once

#include <QString>
#include <vector>

struct ExerciseKey;

// One swept setting: COUNT values from START to STOP, both ends included,
// evenly spaced or, for --log-sweep, in a geometric progression.
struct SweepAxis {
  const ExerciseKey* key = nullptr;  // a key that holds a number
  double start = 0.0;
  double stop = 0.0;
  int count = 2;
  bool geometric = false;

  std::vector<double> values() const;

  // Reads "KEY=START:STOP:COUNT" (numbers with a decimal point or comma).
  // Returns why it is refused, in Polish, or an empty text.
  QString parse(const QString& text, bool log_sweep);
};
