#pragma once

#include "series/run_series.h"

namespace regsim {

// One sample as the loop computed it, before the run keeps it: its values
// and what a plot of the PID's parts would keep beside it.
struct ComputedSample {
  Sample sample{};
  bool closed = false;  // the controller closed the loop for it
  double proportional = 0.0;
  double integral = 0.0;
  double derivative = 0.0;
};

}  // namespace regsim
