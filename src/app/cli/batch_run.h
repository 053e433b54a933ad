#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "batch_options.h"
#include "run.h"

// How long a batch run goes on: samples after the start sample, or until
// the last sample's time reaches a duration.
struct RunLength {
  std::optional<long long> steps;
  std::optional<double> duration;
};

// A run as the window makes it after "Zastosuj regulator" and "Start": the
// loop built from rest, the start sample, then one recorded sample per
// tick. Returns why it stopped early (the loop's reason, or a step that
// cannot reach the duration), or an empty text.
std::string run_from_rest(regsim::Run& run, const RunLength& length);

// Memory a run of `length` keeps at most, with what writing its file takes:
// what a batch run gives the heap at once (reserve_heap) before it starts.
std::size_t batch_memory(const regsim::RunSettings& settings, const RunLength& length);

// `regsim --batch`: reads the exercise, applies the --set values and runs
// it once or, with sweeps, once per combination. Messages go to `err`, the
// quality figures to `out`. Returns the exit code: 0 done, 1 a result could
// not be written, 2 bad arguments, a bad exercise or a stopped simulation.
int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err);
