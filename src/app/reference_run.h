#pragma once

#include <QString>
#include <optional>

#include "plot_index.h"
#include "run_series.h"

// An earlier run kept for comparison: a copy of the series at the moment
// the user kept it, or a run file read as "Wczytaj CSV" reads it. It is only
// drawn; the run series, the saved file and the readout never see it.
class ReferenceRun {
 public:
  void keep(const regsim::RunSeries& series, const regsim::PlotIndex& index) {
    series_ = series;
    index_ = index;
  }
  // Reads the run file at `path` with the same reader and strictness as a
  // load. On failure the present reference stays and the Polish reason is
  // returned.
  std::optional<QString> load(const QString& path);
  void clear() { series_.reset(); }
  // The kept series, or nullptr when there is none.
  const regsim::RunSeries* series() const { return series_ ? &*series_ : nullptr; }
  // What the plot keeps beside it, or nullptr when there is none.
  const regsim::PlotIndex* index() const { return series_ ? &index_ : nullptr; }

 private:
  std::optional<regsim::RunSeries> series_;
  regsim::PlotIndex index_;
};
