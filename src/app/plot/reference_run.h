#pragma once

#include <optional>

#include "plot/plot_index.h"
#include "series/run_series.h"

// An earlier run kept for comparison: a copy of the series at the moment
// the user kept it, or a run file read as "Wczytaj CSV" reads it (by the
// window's one loader). It is only drawn; the run series, the saved file and
// the readout never see it.
class ReferenceRun {
 public:
  // Keeps a copy of `series` and its plot index. False when memory ran
  // out: the reference there was stays.
  bool keep(const regsim::RunSeries& series, const regsim::PlotIndex& index);
  // Takes over a series read from a file, with the index built where it
  // was read.
  void adopt(regsim::RunSeries&& series, regsim::PlotIndex&& index) {
    series_ = std::move(series);
    index_ = std::move(index);
  }
  void clear() { series_.reset(); }
  // The kept series, or nullptr when there is none.
  const regsim::RunSeries* series() const { return series_ ? &*series_ : nullptr; }
  // What the plot keeps beside it, or nullptr when there is none.
  const regsim::PlotIndex* index() const { return series_ ? &index_ : nullptr; }

 private:
  std::optional<regsim::RunSeries> series_;
  regsim::PlotIndex index_;
};
