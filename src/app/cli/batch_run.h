#pragma once

#include "cli/exit_code.h"

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/batch_options.h"
#include "cli/run_pictures.h"
#include "run/run.h"
#include "analysis/point_run.h"


// Memory a run of `length` keeps at most, with what writing its file takes:
// what a batch run gives the heap at once (reserve_heap) before it starts.
std::size_t batch_memory(const regsim::RunSettings& settings, const regsim::RunLength& length);

// `regsim --batch`: reads the exercise, applies the --set values and runs
// it once or, with sweeps, once per combination. Messages go to `err`, the
// quality figures to `out`. Returns the exit code: 0 done, 1 a result could
// not be written, 2 bad arguments, a bad exercise or a stopped simulation.
// The figure and the report are drawn by `pictures`, which --plot and
// --report need.
ExitCode run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err,
                   const RunPictures& pictures = {});
