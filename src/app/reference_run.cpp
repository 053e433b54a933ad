#include "reference_run.h"

#include <new>

bool ReferenceRun::keep(const regsim::RunSeries& series) {
  try {
    // Copied aside first: a copy cut short by memory must not have written
    // over the reference there was.
    regsim::RunSeries copy(series);
    series_ = std::move(copy);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
