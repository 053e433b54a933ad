#pragma once

#include "cli/exit_code.h"

#include <iosfwd>

#include "cli/batch_options.h"
#include "files/exercise.h"

// The parameter sweep of `regsim --batch … --sweep …`: one run from rest per
// combination of the swept values, spread over worker threads, and one row
// of the table per run in a fixed order (the first sweep varies slowest),
// whatever the number of threads. Each thread holds one run at a time, so
// memory is bounded by the window per thread. Writes the table through
// QSaveFile; returns the exit code as run_batch does.
ExitCode run_sweep(const Exercise& base, const BatchOptions& options, std::ostream& err);
