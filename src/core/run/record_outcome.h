#pragma once

#include <string>

#include "series/run_series.h"

namespace regsim {

// What recording one sample did, for whoever shows the run.
struct RecordOutcome {
  bool recorded = false;
  // The loop's reason when its step failed: nothing was recorded and the
  // run cannot advance until the loop is rebuilt.
  std::string failure;
  Sample sample{};      // the new sample, as recorded before trimming
  bool closed = false;  // the controller closed the loop for it
  // The kept-sample limit dropped the oldest samples, which the window of
  // time would have kept.
  bool beyond_kept_limit = false;
};

}  // namespace regsim
