#include "plot/reference_run.h"

#include <new>

bool ReferenceRun::keep(const regsim::RunSeries& series, const regsim::PlotIndex& index) {
  try {
    // Copied aside first: a copy cut short by memory must not have written
    // over the reference there was.
    regsim::RunSeries copy(series);
    regsim::PlotIndex index_copy(index);
    series_ = std::move(copy);
    index_ = std::move(index_copy);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
